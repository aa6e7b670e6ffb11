/*
 * Shows the hull's state as coloured plates, an integrity bar, a status word, speed readings and a
 * short damage log. `initialize` connects to the structural system and then calls `refresh`, which
 * loads a full snapshot; after that, signals update single parts. Speed has no signal here and is
 * read each frame from the ship. Plate colours have two writers, the status summary and the hit
 * flash, and `flashes_` keeps the first from interrupting the second.
 */
#include "scripts/ui/ship_console/structural_panel.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/ship_console/panel_kit.h"

namespace game {

namespace {

using Segment = StructuralSystem::HullSegment;

// Indexed by the integer value of HullSegment, as are `SUMMARY_KEYS`, `segments_` and `flashes_`.
// The order must also match `places` in HullDiagram, or a plate would show another segment's
// state.
constexpr const char* SEGMENT_NODES[] = {"Forward", "Port", "Starboard", "Aft"};
constexpr const char* SUMMARY_KEYS[] = {"forward", "port", "starboard", "aft"};
constexpr vz::Color FLASH{1.0f, 1.0f, 1.0f, 1.0f};

// A top view, nose up: the forward plate, the two flanks and the aft plate
// about the centre line.
class HullDiagram : public vz::Container {
 public:
  HullDiagram() : vz::Container("ShipDiagram") {
    custom_minimum_size = {0.0f, 58.0f};
    mouse_filter = MouseFilter::IGNORE;
  }
  // Places the first four controls by their order, measured from the centre line. In a width of
  // 200 the centre is 100: forward spans 78 to 122, port 60 to 76 and starboard 124 to 140.
  void sort_children() override {
    struct Place {
      glm::vec2 pos, size;
    } static constexpr places[] = {
        {{-22, 0}, {44, 14}}, {{-40, 16}, {16, 26}}, {{24, 16}, {16, 26}}, {{-22, 44}, {44, 14}}};
    const float cx = get_rect_size().x * 0.5f;
    int i = 0;
    for (vz::Node* n : get_children()) {
      auto* c = dynamic_cast<vz::Control*>(n);
      // A child that is not a control does not use up a place.
      if (!c || i >= 4) continue;
      c->position = {cx + places[i].pos.x, places[i].pos.y};
      c->size = places[i].size;
      ++i;
    }
  }
  // The plates span 80 across, from -40 to 40, and 58 down, 44 + 14; the width leaves 2 to spare
  // on each side.
  glm::vec2 _get_minimum_size() const override { return {84.0f, 58.0f}; }
};

}  // namespace

// Fills in placeholder texts, which stay until a system is connected and `refresh` replaces them.
StructuralPanel::StructuralPanel(std::string name) : vz::PanelContainer(std::move(name)) {
  box_ = panel_kit::frame(*this, "HULL STRUCTURE");
  using panel_kit::label;
  _build_diagram();

  auto* integrity = box_->add_child(std::make_unique<vz::HBoxContainer>("IntegrityDisplay"));
  integrity->add_theme_constant_override("separation", 6);
  bar_ = panel_kit::bar(*integrity, "Bar", 10.0f);
  bar_->size_flags_vertical = SIZE_SHRINK_CENTER;
  percent_ = label(*integrity, "Percent", "100%", 12);
  percent_->custom_minimum_size = {38.0f, 0.0f};
  percent_->horizontal_alignment = vz::Label::Align::RIGHT;
  status_ = label(*integrity, "Status", "NOMINAL", 12, panel_kit::GREEN);
  status_->custom_minimum_size = {64.0f, 0.0f};

  auto* speed = box_->add_child(std::make_unique<vz::HBoxContainer>("SpeedInfo"));
  speed->add_theme_constant_override("separation", 8);
  speed_ = label(*speed, "CurrentSpeed", "Speed: 0", 11);
  speed_->custom_minimum_size = {72.0f, 0.0f};
  max_safe_ = label(*speed, "MaxSafe", "Max Safe: 400", 11, panel_kit::GREY);
  max_safe_->size_flags_horizontal = SIZE_EXPAND_FILL;
  auto toggle = std::make_unique<vz::CheckBox>("OverrideToggle", "OVERRIDE");
  toggle->font_size = 11;
  override_ = speed->add_child(std::move(toggle));
  // The choice goes to the system first, so listeners to `override_toggled` find it already
  // applied. The signal is sent even when no system is present.
  override_->toggled.connect(this, [this](bool on) {
    if (structural_system) structural_system->set_speed_override(on);
    override_toggled.emit(on);
  });

  auto log = std::make_unique<vz::ItemList>("DamageLog");
  log->font_size = 10;
  log->focus_mode = FocusMode::NONE;
  log->mouse_filter = MouseFilter::IGNORE;
  log_ = box_->add_child(std::move(log));
  // The height is built from the row height, so the font size has to be set before this line.
  log_->custom_minimum_size = {0.0f, log_->get_row_height() * LOG_LINES + 4.0f};
}

void StructuralPanel::_build_diagram() {
  auto* d = box_->add_child(std::make_unique<HullDiagram>());
  for (int i = 0; i < StructuralSystem::SEGMENT_COUNT; ++i) {
    auto rect = std::make_unique<vz::ColorRect>(SEGMENT_NODES[i]);
    rect->color = segment_color(100.0f);
    rect->mouse_filter = MouseFilter::IGNORE;
    segments_[i] = d->add_child(std::move(rect));
  }
  // Places the plates straight away, without waiting for the container's next layout.
  d->sort_children();
}

// Gives null for a value outside the segment range, which `_on_segment_damaged` relies on before
// it indexes `flashes_`.
vz::ColorRect* StructuralPanel::segment_rect(Segment segment) const {
  const int i = static_cast<int>(segment);
  return i >= 0 && i < StructuralSystem::SEGMENT_COUNT ? segments_[i] : nullptr;
}

// The lower bounds are inclusive: 75 is still green and 74.9 is yellow. Anything below 25,
// negative values included, is red.
vz::Color StructuralPanel::segment_color(float percent) {
  if (percent >= 75.0f) return {0.2f, 0.8f, 0.2f, 0.8f};
  if (percent >= 50.0f) return {0.8f, 0.8f, 0.2f, 0.8f};
  if (percent >= 25.0f) return {0.8f, 0.5f, 0.2f, 0.8f};
  return {0.8f, 0.2f, 0.2f, 0.8f};
}

std::string StructuralPanel::severity_word(int severity) {
  switch (severity) {
    case StructuralSystem::NONE:
      return "NOMINAL";
    case StructuralSystem::CAUTION:
      return "CAUTION";
    case StructuralSystem::WARNING:
      return "WARNING";
    case StructuralSystem::CRITICAL:
      return "CRITICAL";
    case StructuralSystem::FAILURE:
      return "FAILURE";
    default:
      return "UNKNOWN";
  }
}

// Unknown numbers get white. `refresh` makes use of this by passing -1 when the summary has no
// severity.
vz::Color StructuralPanel::severity_color(int severity) {
  switch (severity) {
    case StructuralSystem::NONE:
      return panel_kit::GREEN;
    case StructuralSystem::CAUTION:
      return panel_kit::YELLOW;
    case StructuralSystem::WARNING:
      return panel_kit::ORANGE_NAMED;
    case StructuralSystem::CRITICAL:
      return panel_kit::RED;
    case StructuralSystem::FAILURE:
      return {1.0f, 0.2f, 0.2f, 1.0f};
    default:
      return panel_kit::WHITE;
  }
}

// Either pointer may be null: without a system nothing is connected and `refresh` returns early.
// The closing `refresh` is needed because the signals report changes, not the state at the time of
// connecting.
void StructuralPanel::initialize(StructuralSystem* system, BaseShip* player_ship) {
  structural_system = system;
  ship = player_ship;
  if (system) {
    system->integrity_changed.connect(this, [this](float c, float m) {
      _show_integrity(c, m);
      // The signal carries only the totals, so the plates take their values from the summary.
      if (structural_system) _color_segments(structural_system->get_status_summary());
    });
    system->segment_damaged.connect(this, [this](Segment s, float integrity) { _on_segment_damaged(s, integrity); });
    system->structural_warning.connect(this, [this](StructuralSystem::AlertSeverity s) { _show_severity(s); });
    system->max_safe_speed_changed.connect(
        this, [this](float speed) { max_safe_->text = fmt::format("Max Safe: {:.0f}", speed); });
  }
  refresh();
}

// Loads everything from one summary, with a fallback for each key that is absent. The damage log
// is rebuilt here and not on each hit, so new entries appear at the next refresh.
void StructuralPanel::refresh() {
  StructuralSystem* system = structural_system.get();
  if (!system) return;
  const vz::Variant s = system->get_status_summary();
  // The maximum goes first, so that the new value is set against the new range.
  bar_->max_value = s.value("max_integrity", 100.0);
  bar_->set_value_no_signal(s.value("total_integrity", 0.0));
  percent_->text = fmt::format("{:.0f}%", s.value("percent", 0.0));
  status_->text = s.value("severity_name", std::string("UNKNOWN"));
  status_->font_color = severity_color(s.value("severity", -1));
  _color_segments(s);
  max_safe_->text = fmt::format("Max Safe: {:.0f}", s.value("max_safe_speed", 0.0));
  override_->set_pressed(s.value("override_enabled", false), false);
  _rebuild_log();
}

void StructuralPanel::_show_severity(int severity) {
  status_->text = severity_word(severity);
  status_->font_color = severity_color(severity);
}

void StructuralPanel::_show_integrity(float current, float maximum) {
  bar_->max_value = maximum;
  bar_->set_value_no_signal(current);
  // 150 of 200 gives "75%". A maximum of zero shows "0%" instead of dividing by it.
  percent_->text = fmt::format("{:.0f}%", maximum > 0.0f ? current / maximum * 100.0f : 0.0f);
}

void StructuralPanel::_color_segments(const vz::Variant& summary) {
  for (int i = 0; i < StructuralSystem::SEGMENT_COUNT; ++i) {
    // A plate in its hit flash fades to this same colour by itself.
    if (flashes_[i] && flashes_[i]->is_valid()) continue;
    segments_[i]->color = segment_color(summary.value(SUMMARY_KEYS[i], 0.0f));
  }
}

// Turns the plate white, then fades it over 0.2 seconds to the colour for its new integrity.
void StructuralPanel::_on_segment_damaged(Segment segment, float integrity) {
  vz::ColorRect* rect = segment_rect(segment);
  StructuralSystem* system = structural_system.get();
  if (!rect || !system) return;
  const float maximum = system->get_segment_data(segment).max_integrity;
  // 30 of 60 is 50 percent, so the plate settles on yellow. A maximum of zero counts as 0 percent,
  // which is red.
  const vz::Color target = segment_color(maximum > 0.0f ? integrity / maximum * 100.0f : 0.0f);
  rect->color = FLASH;
  auto& flash = flashes_[static_cast<int>(segment)];
  // A second hit during a flash must stop the first fade, or both would write the same colour.
  if (flash) flash->kill();
  flash = rect->create_tween();
  flash->tween_field(&rect->color, target, 0.2);
}

// Needs a live system, which `refresh` checks before calling.
void StructuralPanel::_rebuild_log() {
  log_->clear();
  const auto& entries = structural_system->get_damage_log();
  // Keeps the newest LOG_LINES entries, oldest of them first. The comparison comes before the
  // subtraction because the sizes are unsigned and a short log would wrap to a huge index.
  const std::size_t first = entries.size() > LOG_LINES ? entries.size() - LOG_LINES : 0;
  for (std::size_t i = first; i < entries.size(); ++i) {
    const auto& e = entries[i];
    log_->add_item(fmt::format("[{:.1f}s] {}: -{:.0f} ({})", e.time, e.segment, e.amount, e.source));
  }
}

void StructuralPanel::_process(double) {
  if (!visible || !ship) return;
  const float speed = ship->get_current_speed();
  speed_->text = fmt::format("Speed: {:.0f}", speed);
  StructuralSystem* system = structural_system.get();
  // Red starts strictly above the limit; flying exactly at the maximum safe speed stays white.
  if (system) speed_->font_color = speed > system->get_max_safe_speed() ? panel_kit::RED : panel_kit::WHITE;
}

}  // namespace game
