#include "scripts/ui/docked_startup_ui.h"

#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/style_box.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/ship_console/ship_console.h"

namespace game {

DockedStartupUI::DockedStartupUI() : vz::CanvasLayer("DockedStartupUI") {
  layer = LAYER;
  set_process_input(true);
}

void DockedStartupUI::initialize(BaseShip* player_ship) { ship_ = player_ship; }

void DockedStartupUI::_ready() {
  auto centre = std::make_unique<vz::CenterContainer>("Center");
  centre->full_rect = true;
  centre->mouse_filter = vz::Control::MouseFilter::IGNORE;
  auto column = std::make_unique<vz::VBoxContainer>("VBox");
  column->mouse_filter = vz::Control::MouseFilter::IGNORE;
  column->add_theme_constant_override("separation", 10);

  auto title = std::make_unique<vz::Label>("Title", "SHIP READY");
  title->font_size = 24;
  title->font_color = {0.2f, 0.9f, 0.3f, 1.0f};
  title->horizontal_alignment = vz::Label::Align::CENTER;
  column->add_child(std::move(title));

  auto button = std::make_unique<vz::Button>("LaunchButton", "LAUNCH");
  button->custom_minimum_size = {200.0f, 60.0f};
  button->font_size = 22;
  button->add_theme_color_override("font_color", vz::Color(1.0f));
  auto box = [](glm::vec4 bg) {
    auto s = std::make_shared<vz::StyleBox>();
    s->bg_color = bg;
    s->border_color = {0.2f, 0.8f, 0.4f, 1.0f};
    s->border_width = 3.0f;
    s->corner_radius = 8.0f;
    return s;
  };
  button->add_theme_stylebox_override("normal", box({0.1f, 0.5f, 0.2f, 1.0f}));
  button->add_theme_stylebox_override("pressed", box({0.1f, 0.5f, 0.2f, 1.0f}));
  button->add_theme_stylebox_override("hover", box({0.15f, 0.65f, 0.3f, 1.0f}));
  button->pressed.connect(this, [this] { _on_launch_pressed(); });
  button_ = column->add_child(std::move(button));
  centre->add_child(std::move(column));
  add_child(std::move(centre));
}

bool DockedStartupUI::console_open() const {
  vz::SceneTree* tree = get_tree();
  return tree && tree->get_first_node_in_group(ShipConsole::OPEN_GROUP);
}

void DockedStartupUI::_input(vz::InputEvent& e) {
  if (console_open()) return;
  // The typed space that follows the Space key must not reach a focused
  // chat field either.
  if (e.type == vz::InputEvent::Type::CHAR && e.codepoint == ' ') {
    e.handled = true;
    return;
  }
  if (e.type != vz::InputEvent::Type::KEY || !e.pressed) return;
  if (e.keycode != vz::keys::ESCAPE && e.keycode != vz::keys::SPACE && e.keycode != vz::keys::ENTER) return;
  e.handled = true;
  _on_launch_pressed();
}

void DockedStartupUI::_process(double /*delta*/) {
  // The cockpit console, once open, is where the pilot starts the ship: the
  // prompt steps aside so its button and keys do not launch past it.
  visible = !console_open();
  // Undocked another way (the console's start-up): the prompt has no more
  // to offer, and must not hold on to the keys it takes.
  BaseShip* ship = ship_.get();
  if (launched_ || !ship || ship->is_docked) return;
  launched_ = true;
  queue_free();
}

void DockedStartupUI::_on_launch_pressed() {
  if (launched_) return;
  launched_ = true;
  if (BaseShip* ship = ship_.get()) ship->launch_from_dock();
  undock_completed.emit();
  queue_free();
}

}  // namespace game
