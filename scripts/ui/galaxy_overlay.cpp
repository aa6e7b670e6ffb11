#include "scripts/ui/galaxy_overlay.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/core/tween.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_2d.h"
#include "engine/ui/vbox_container.h"
#include "resources/galaxy_data/galaxy_data.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

// One line of the burst: fades out over its own life, then goes.
class WarpLine : public vz::Line2D {
 public:
  WarpLine() : vz::Line2D("WarpLine") {}
  double life = 1.0;
  double age = 0.0;
  void _process(double delta) override {
    age += delta;
    default_color.a = static_cast<float>(0.8 * std::max(0.0, 1.0 - age / life));
    if (age >= life) queue_free();
  }
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

GalaxyOverlay::GalaxyOverlay() : vz::Control("GalaxyOverlay") {
  set_process_input(true);
  full_rect = true;
  visible = false;
  auto bg = std::make_unique<vz::ColorRect>("Background");
  bg->full_rect = true;
  bg->color = {0.0f, 0.01f, 0.04f, 0.82f};
  bg->mouse_filter = MouseFilter::IGNORE;
  add_child(std::move(bg));
  auto warp = std::make_unique<vz::Control>("WarpLines");
  warp->full_rect = true;
  warp->mouse_filter = MouseFilter::IGNORE;
  warp_layer = add_child(std::move(warp));

  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  center->mouse_filter = MouseFilter::IGNORE;
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 10);
  auto add = [&](const char* name, int font, vz::Color color) {
    auto l = look::label(name, "", font, color);
    l->horizontal_alignment = vz::Label::Align::CENTER;
    return box->add_child(std::move(l));
  };
  title_label = add("TitleLabel", 18, look::TEXT_DIM);
  title_label->text = "ENTERING GALAXY";
  name_label = add("NameLabel", 44, vz::Color(1.0f));
  type_label = add("TypeLabel", 20, look::ACCENT);
  operator_label = add("OperatorLabel", 16, look::TEXT_DIM);
  pilots_label = add("PilotsLabel", 16, look::TEXT_DIM);
  description_label = add("DescriptionLabel", 16, vz::Color(0.85f, 0.9f, 1.0f, 1.0f));
  description_label->autowrap = true;
  description_label->custom_minimum_size = {560.0f, 0.0f};
  center->add_child(std::move(box));
  add_child(std::move(center));
}

void GalaxyOverlay::_ready() { visible = false; }

vz::Color GalaxyOverlay::type_color(int galaxy_type) {
  switch (galaxy_type) {
    case GalaxyData::PRACTICE: return {0.5f, 1.0f, 0.5f, 1.0f};
    case GalaxyData::COMPETITIVE: return {1.0f, 0.5f, 0.5f, 1.0f};
    case GalaxyData::CUSTOM: return {1.0f, 0.8f, 0.5f, 1.0f};
    default: return {0.5f, 0.8f, 1.0f, 1.0f};
  }
}

void GalaxyOverlay::show_galaxy(std::shared_ptr<GalaxyData> galaxy_data, bool auto_dismiss) {
  if (!galaxy_data) return;
  galaxy = std::move(galaxy_data);
  exiting_ = false;
  name_label->text = plain_text(galaxy->galaxy_name);
  type_label->text = upper(galaxy->get_type_name());
  type_label->font_color = type_color(galaxy->galaxy_type);
  operator_label->text = "Operated by: " + plain_text(galaxy->owner_name, 32);
  pilots_label->text = "Pilots Online: " + galaxy->get_player_count_text();
  description_label->text = plain_text(galaxy->description, 256);
  visible = true;
  modulate.a = 0.0f;
  _animate(1.0f);
  for (int i = 0; i < BURST_LINES; ++i) _add_warp_line();
  const int generation = ++timer_generation_;
  if (auto_dismiss) {
    auto timer = get_tree()->create_timer(auto_dismiss_time);
    timer->timeout.connect(this, [this, generation] {
      if (generation == timer_generation_) run(dismiss());
    });
  }
}

void GalaxyOverlay::_animate(float to_alpha) {
  if (animation_) animation_->kill();
  animation_ = create_tween();
  animation_->tween_property<float>([this] { return modulate.a; }, [this](float v) { modulate.a = v; }, to_alpha,
                                    ANIMATION_TIME);
}

vz::Task<> GalaxyOverlay::dismiss() {
  if (!visible || exiting_) co_return;
  ++timer_generation_;  // stops the dismiss timer
  exiting_ = true;
  _animate(0.0f);
  auto self = ref<GalaxyOverlay>();
  co_await animation_->finished;
  if (!self || !exiting_) co_return;  // a new show meanwhile wins
  exiting_ = false;
  visible = false;
  warp_layer->free_children();
  overlay_dismissed.emit();
}

int GalaxyOverlay::get_warp_line_count() const {
  int n = 0;
  for (vz::Node* c : warp_layer->get_children())
    if (!c->is_queued_for_deletion()) ++n;
  return n;
}

void GalaxyOverlay::_add_warp_line() {
  vz::Random& rng = get_tree()->random();
  auto line = std::make_unique<WarpLine>();
  const double angle = rng.randf_range(0.0, 2.0 * M_PI);
  const glm::vec2 dir(std::cos(angle), std::sin(angle));
  const glm::vec2 centre = get_rect_size() * 0.5f;
  line->add_point(centre + dir * static_cast<float>(rng.randf_range(50.0, 150.0)));
  line->add_point(centre + dir * static_cast<float>(rng.randf_range(400.0, 800.0)));
  line->width = static_cast<float>(rng.randf_range(1.0, 3.0));
  line->default_color = {0.5f, 0.7f, 1.0f, 0.8f};
  line->life = rng.randf_range(0.5, 1.5);
  warp_layer->add_child(std::move(line));
}

void GalaxyOverlay::_process(double) {
  if (!visible || exiting_) return;
  if (get_warp_line_count() < REFILL_BELOW && get_tree()->random().randf() < REFILL_CHANCE) _add_warp_line();
}

void GalaxyOverlay::_input(vz::InputEvent& event) {
  if (!visible || exiting_) return;
  using T = vz::InputEvent::Type;
  const vz::Input& input = get_tree()->input();
  const bool dismisses = ((event.type == T::SCREEN_TOUCH || event.type == T::MOUSE_BUTTON) && event.pressed) ||
                         input.is_action_event(event, "ui_accept") || input.is_action_event(event, "ui_cancel");
  if (!dismisses) return;
  event.handled = true;
  run(dismiss());
}

}  // namespace game
