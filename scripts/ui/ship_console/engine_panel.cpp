/*
 * Shows the ship's throttle and one column per engine, and sends power and shutdown requests back
 * to the engine system. The constructor builds the fixed widgets; initialize stores the system and
 * ship, connects the signals and has _build_columns fill the grid. After that, status signals and
 * refresh redraw whole columns through _update_column, while _process updates the throttle and
 * temperatures each frame. The system and ship are fetched and tested on use, because either can
 * be absent. sort_children and _get_minimum_size lay out extra controls placed beside the main
 * box.
 */
#include "scripts/ui/ship_console/engine_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/vbox_container.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/ship_console/panel_kit.h"

namespace game {

namespace {

// Space left before each side control. sort_children and _get_minimum_size both count it once per
// control and have to agree.
constexpr float SIDE_GAP = 6.0f;

std::shared_ptr<vz::StyleBox> flat(vz::Color color) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = color;
  s->corner_radius = 2.0f;
  return s;
}

void set_fill(vz::ProgressBar* bar, vz::Color color) {
  const vz::StyleBox* now = bar->get_theme_stylebox("fill");
  // _update_throttle comes here every frame, so a new style box is made when the colour differs
  // and not otherwise.
  if (!now || now->bg_color != color) bar->add_theme_stylebox_override("fill", flat(color));
}

}  // namespace

EnginePanel::EnginePanel(std::string name) : vz::PanelContainer(std::move(name)) {
  // box_ has to exist before _build_throttle_section, which adds its section to it.
  box_ = panel_kit::frame(*this, "ENGINES");
  _build_throttle_section();

  auto grid = std::make_unique<vz::GridContainer>("EngineGrid");
  grid->columns = 2;
  grid->add_theme_constant_override("h_separation", 6);
  grid->add_theme_constant_override("v_separation", 6);
  grid_ = box_->add_child(std::move(grid));

  auto* total = box_->add_child(std::make_unique<vz::HBoxContainer>("TotalThrust"));
  auto* caption = panel_kit::label(*total, "Caption", "TOTAL THRUST", 11, panel_kit::GREY);
  caption->size_flags_horizontal = SIZE_EXPAND_FILL;
  total_ = panel_kit::label(*total, "Value", "0%", 13);

  auto* shutdown = panel_kit::button(*box_, "ShutdownAllButton", "EMERGENCY SHUTDOWN", 11);
  shutdown->add_theme_color_override("font_color", {1.0f, 0.45f, 0.35f, 1.0f});
  shutdown->pressed.connect(this, [this] {
    // The button is there before initialize has run, so the system is tested at the time of the
    // press.
    if (engine_system) engine_system->emergency_shutdown_all();
  });
}

void EnginePanel::_build_throttle_section() {
  auto section = std::make_unique<vz::VBoxContainer>("ThrottleSection");
  section->add_theme_constant_override("separation", 4);
  // Moving the unique_ptr into box_ below does not move the section itself, so this pointer stays
  // good for adding children and for move_child.
  auto* s = section.get();
  panel_kit::label(*s, "Header", "THROTTLE", 14, {0.7f, 0.9f, 1.0f, 1.0f});

  auto row = std::make_unique<vz::Control>("BarRow");
  row->custom_minimum_size = {0.0f, 24.0f};
  row->mouse_filter = MouseFilter::IGNORE;
  auto* r = s->add_child(std::move(row));
  auto bar = std::make_unique<vz::ProgressBar>("ThrottleBar");
  bar->show_percentage = false;
  bar->min_value = 0.0;
  // The bar works in percent, so _update_throttle multiplies the 0 to 1 throttle by 100.
  bar->max_value = 100.0;
  bar->custom_minimum_size = {0.0f, 20.0f};
  bar->full_rect = true;
  bar->add_theme_stylebox_override("background", flat({0.1f, 0.1f, 0.15f, 1.0f}));
  bar->add_theme_stylebox_override("fill", flat(THROTTLE_LOW));
  throttle_bar_ = r->add_child(std::move(bar));
  auto marker = std::make_unique<vz::ColorRect>("TargetMarker");
  marker->color = panel_kit::YELLOW;
  marker->size = {3.0f, 20.0f};
  // Minus half the marker's width of 3 centres it on the bar's left edge, which is zero throttle;
  // 2 from the top centres its height of 20 in the row of 24.
  marker->position = {-1.5f, 2.0f};
  marker->mouse_filter = MouseFilter::IGNORE;
  marker_ = r->add_child(std::move(marker));

  auto status_row = std::make_unique<vz::HBoxContainer>("StatusRow");
  status_row->add_theme_constant_override("separation", 10);
  auto* sr = s->add_child(std::move(status_row));
  status_ = panel_kit::label(*sr, "Status", "IDLE", 11, panel_kit::GREY_NAMED);
  rpm_ = panel_kit::label(*sr, "RPM", "0 RPM", 11, STATUS_BLUE);
  rpm_->size_flags_horizontal = SIZE_EXPAND_FILL;
  rpm_->horizontal_alignment = vz::Label::Align::RIGHT;

  auto separator = std::make_unique<vz::Control>("Separator");
  separator->custom_minimum_size = {0.0f, 8.0f};
  separator->mouse_filter = MouseFilter::IGNORE;
  // The lambda is stored in the control it points to, so the raw pointer does not outlive its
  // target. The line is drawn at half the height, 4 in a strip 8 high.
  separator->on_draw = [sep = separator.get()](vz::Canvas& c) {
    const float y = sep->get_rect_size().y * 0.5f;
    c.draw_line({0.0f, y}, {sep->get_rect_size().x, y}, {0.3f, 0.32f, 0.36f, 1.0f}, 1.0f);
  };
  s->add_child(std::move(separator));

  box_->add_child(std::move(section));
  // Puts the section ahead of whatever frame has already placed in the box; the grid, total and
  // button are added later and so follow it.
  box_->move_child(s, 0);
}

vz::Color EnginePanel::status_color(EngineSystem::EngineStatus status) {
  switch (status) {
    case EngineSystem::ONLINE:
      return panel_kit::GREEN;
    case EngineSystem::OFFLINE:
      return panel_kit::GREY_NAMED;
    case EngineSystem::DAMAGED:
      return panel_kit::YELLOW;
    case EngineSystem::CRITICAL:
      return panel_kit::ORANGE_NAMED;
    case EngineSystem::DESTROYED:
      return panel_kit::RED;
  }
  // Reached by a value outside the listed states. With no default label, compilers can warn when a
  // new state is not handled above.
  return panel_kit::WHITE;
}

// A null system is stored but connects and builds nothing. The ship may be null too, as for a
// console bound to a double; the throttle display is then left as it is.
void EnginePanel::initialize(EngineSystem* system, BaseShip* ship) {
  engine_system = system;
  ship_reference = ship;
  if (system) {
    system->engine_status_changed.connect(this, [this](int id, EngineSystem::EngineStatus) { _update_column(id); });
    system->thrust_changed.connect(this, [this](float) { _show_total(); });
    _build_columns();
  }
}

// Leaves the engine columns alone; the next _process reads the throttle from the new ship.
void EnginePanel::set_ship(BaseShip* ship) { ship_reference = ship; }

void EnginePanel::_build_columns() {
  // Freed at the end of the frame; out of the layout at once.
  for (vz::Control* c : engine_widgets) {
    c->visible = false;
    c->queue_free();
  }
  // The old columns are gone after this frame, so their pointers must not stay in the list that
  // refresh and _process walk.
  engine_widgets.clear();
  EngineSystem* system = engine_system.get();
  if (!system) return;
  // Columns are added in the order of get_all_engines, and _process relies on that when it pairs
  // them by index.
  for (const EngineSystem::EngineData& e : system->get_all_engines()) {
    auto column = std::make_unique<vz::VBoxContainer>(fmt::format("Engine{}", e.id));
    column->custom_minimum_size = {80.0f, 100.0f};
    column->add_theme_constant_override("separation", 5);
    // engine_column finds a column by this value, so it has to be set for status signals to reach
    // the column.
    column->set_meta("engine_id", e.id);
    auto* c = column.get();
    auto* name = panel_kit::label(*c, "Name", e.name, 12);
    name->horizontal_alignment = vz::Label::Align::CENTER;
    panel_kit::lamp(*c, "LED", 20.0f, status_color(e.status));
    panel_kit::bar(*c, "IntegrityBar", 8.0f)->set_value_no_signal(e.integrity);
    auto* temp = panel_kit::bar(*c, "TempBar", 8.0f);
    temp->set_value_no_signal(e.temperature);
    set_fill(temp, {0.9f, 0.5f, 0.15f, 1.0f});
    auto toggle = std::make_unique<vz::CheckBox>("PowerToggle", "POWER");
    toggle->font_size = 11;
    toggle->size_flags_horizontal = SIZE_SHRINK_CENTER;
    // Damaged and critical engines count as switched on; a destroyed one shows as off and is also
    // locked on the next line.
    toggle->set_pressed(e.status != EngineSystem::OFFLINE && e.status != EngineSystem::DESTROYED, false);
    toggle->disabled = e.status == EngineSystem::DESTROYED;
    // Copied because the handler outlives this loop, and the reference e is gone by then.
    const int id = e.id;
    c->add_child(std::move(toggle))->toggled.connect(this, [this, id](bool on) {
      if (engine_system) engine_system->set_engine_power(id, on);
      // Emitted after the system has been told, and also when the system is gone.
      engine_toggled.emit(id, on);
    });
    engine_widgets.push_back(grid_->add_child(std::move(column)));
  }
  _show_total();
}

vz::Control* EnginePanel::engine_column(int engine_id) const {
  for (vz::Control* c : engine_widgets)
    if (c->get_meta("engine_id", vz::Variant(-1)) == vz::Variant(engine_id)) return c;
  return nullptr;
}

void EnginePanel::_update_column(int engine_id) {
  vz::Control* column = engine_column(engine_id);
  EngineSystem* system = engine_system.get();
  const EngineSystem::EngineData* e = system ? system->get_engine_status(engine_id) : nullptr;
  // A signal can name an engine that has no column, and the system may be gone; both end here
  // before anything is touched.
  if (!column || !e) return;
  // The names looked up here must match those given in _build_columns, since a child that is not
  // found is silently passed over.
  if (auto* led = column->get_node_as<vz::ColorRect>("LED")) led->color = status_color(e->status);
  if (auto* b = column->get_node_as<vz::ProgressBar>("IntegrityBar")) b->set_value_no_signal(e->integrity);
  if (auto* b = column->get_node_as<vz::ProgressBar>("TempBar")) b->set_value_no_signal(e->temperature);
  if (auto* t = column->get_node_as<vz::CheckBox>("PowerToggle")) {
    t->set_pressed(e->status != EngineSystem::OFFLINE && e->status != EngineSystem::DESTROYED, false);
    t->disabled = e->status == EngineSystem::DESTROYED;
  }
}

void EnginePanel::_show_total() {
  // The multiplier is a fraction, so 0.75 shows as "75%". Without a system the last text stays.
  if (EngineSystem* system = engine_system.get())
    total_->text = fmt::format("{:.0f}%", system->get_total_thrust_multiplier() * 100.0f);
}

void EnginePanel::refresh() {
  EngineSystem* system = engine_system.get();
  if (!system) return;
  const auto& engines = system->get_all_engines();
  // The engine list can differ in length from the columns built earlier; the smaller count keeps
  // the loop inside both. Columns are then found by id.
  const std::size_t n = std::min(engines.size(), engine_widgets.size());
  for (std::size_t i = 0; i < n; ++i) _update_column(engines[i].id);
  _show_total();
}

void EnginePanel::_update_throttle() {
  BaseShip* ship = ship_reference.get();
  if (!ship || !ship->physics) return;
  const float c = ship->physics->get_throttle_percent();
  const float t = ship->physics->target_throttle;
  throttle_bar_->set_value_no_signal(c * 100.0);
  // The limits are exclusive: a throttle of 0.6 gives the middle colour, and exactly 0.5 still
  // gives the low one.
  set_fill(throttle_bar_, c > 0.8f ? THROTTLE_HIGH : c > 0.5f ? THROTTLE_MID : THROTTLE_LOW);
  // Centres the marker on the target: with a bar 200 wide and a target of 0.5 it sits at 100 - 1.5
  // = 98.5.
  marker_->position.x = t * throttle_bar_->get_rect_size().x - marker_->size.x * 0.5f;
  auto show = [this](const std::string& text, vz::Color color) {
    status_->text = text;
    status_->font_color = color;
  };
  // The order decides the text. Near zero reads IDLE even when the target is high. Then a gap over
  // 0.05 counts as spooling: 0.40 against 0.60 is below 0.55, so it reads SPOOLING UP. FULL THRUST
  // needs more than 0.95 and a target within that band, as with 0.96 against 1.0.
  if (c < 0.01f)
    show("IDLE", panel_kit::GREY_NAMED);
  else if (c < t - 0.05f)
    show("SPOOLING UP", panel_kit::YELLOW);
  else if (c > t + 0.05f)
    show("SPOOLING DOWN", panel_kit::ORANGE_NAMED);
  else if (c > 0.95f)
    show("FULL THRUST", panel_kit::GREEN);
  else
    show(fmt::format("{:.0f}%", c * 100.0f), STATUS_BLUE);
  // The reading is derived from the throttle and not measured: 0 gives 800, 0.5 gives 4800 and 1
  // gives 8800.
  rpm_->text = fmt::format("{} RPM", static_cast<int>(std::floor(c * 8000.0f + 800.0f)));
}

void EnginePanel::_process(double) {
  // Its own flag: the console clears it while docked, closing does not.
  if (!visible) return;
  _update_throttle();
  EngineSystem* system = engine_system.get();
  if (!system) return;
  const auto& engines = system->get_all_engines();
  const std::size_t n = std::min(engines.size(), engine_widgets.size());
  // Temperature is copied every frame; the lamp, integrity and power toggle wait for a status
  // signal or refresh.
  for (std::size_t i = 0; i < n; ++i)
    if (auto* b = engine_widgets[i]->get_node_as<vz::ProgressBar>("TempBar"))
      b->set_value_no_signal(engines[i].temperature);
}

// Picks the visible controls beside the main box, leaving out those that fill the whole rectangle.
// Both layout methods use this list, so the space asked for matches the space used.
std::vector<vz::Control*> EnginePanel::_side_controls() const {
  std::vector<vz::Control*> out;
  for (vz::Node* n : get_children())
    if (auto* c = dynamic_cast<vz::Control*>(n); c && c != box_ && c->visible && !c->full_rect) out.push_back(c);
  return out;
}

void EnginePanel::sort_children() {
  const float m = get_style().content_margin;
  const glm::vec2 inner = get_rect_size() - glm::vec2(2.0f * m);
  float side = 0.0f;
  for (vz::Control* c : _side_controls()) side += c->get_combined_minimum_size().x + SIDE_GAP;
  // The box takes what the side controls leave, but not less than its own minimum. With 300 inside
  // and one control 80 wide, side is 86 and the box gets 214; the control starts 220 in and ends
  // at 300.
  const float left = std::max(box_->get_combined_minimum_size().x, inner.x - side);
  fit_child_in_rect(box_, {m, m}, {left, inner.y});
  float x = m + left + SIDE_GAP;
  for (vz::Control* c : _side_controls()) {
    const glm::vec2 min = c->get_combined_minimum_size();
    // Centres the control vertically: 40 high within 100 starts 30 down. One taller than the space
    // starts at the top margin instead of above it.
    c->position = {x, m + std::max(0.0f, (inner.y - min.y) * 0.5f)};
    c->size = min;
    x += min.x + SIDE_GAP;
  }
}

// Widths add up and the largest height wins, since the controls stand side by side. The margin is
// added last, once for each edge, mirroring what sort_children takes off.
glm::vec2 EnginePanel::_get_minimum_size() const {
  const float m = get_style().content_margin;
  glm::vec2 need = box_->get_combined_minimum_size();
  for (vz::Control* c : _side_controls()) {
    const glm::vec2 min = c->get_combined_minimum_size();
    need.x += min.x + SIDE_GAP;
    need.y = std::max(need.y, min.y);
  }
  return need + glm::vec2(2.0f * m);
}

}  // namespace game
