/*
 * Builds the small controls that the console's panels are assembled from. Each builder makes a
 * control, sets its fields while it still holds it in a unique_ptr, then moves it into the parent
 * and hands back a raw pointer for the caller to adjust. The frame and the slider row also create
 * their texts through the label builder, so those share one way of setting font size and colour.
 */
#include "scripts/ui/ship_console/panel_kit.h"

#include <fmt/format.h>

#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/hslider.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/slider.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/components/metal_panel_style.h"

namespace game::panel_kit {

vz::VBoxContainer* frame(vz::PanelContainer& panel, const std::string& title) {
  auto style = MetalPanelStyle::create_panel_stylebox();
  style->content_margin = 6.0f;
  panel.add_theme_stylebox_override("panel", style);
  auto* box = panel.add_child(std::make_unique<vz::VBoxContainer>("VBox"));
  box->add_theme_constant_override("separation", 3);
  label(*box, "Title", title, 13, MetalPanelStyle::panel("text_engraved"));
  return box;
}

vz::Label* label(vz::Node& parent, const std::string& name, const std::string& text, int font_size, vz::Color color) {
  auto l = std::make_unique<vz::Label>(name, text);
  l->font_size = font_size;
  l->font_color = color;
  return parent.add_child(std::move(l));
}

// The row is named after the slider, so "Gain" gives "GainRow" holding "Caption", "Gain" and
// "Value". The fixed widths of the caption and read-out leave the rest of the row to the slider.
vz::HSlider* slider_row(vz::Node& parent, const std::string& caption, const std::string& name, double min, double max,
                        double step, double value) {
  auto* row = parent.add_child(std::make_unique<vz::HBoxContainer>(name + "Row"));
  auto* cap = label(*row, "Caption", caption, 11, GREY);
  cap->custom_minimum_size = {62.0f, 0.0f};
  auto s = std::make_unique<vz::HSlider>(name);
  s->min_value = min;
  s->max_value = max;
  s->step = step;
  // The range is set before the value. No signal is needed here, because the read-out below takes
  // its first text from the same `value`.
  s->set_value_no_signal(value);
  s->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  auto* slider = row->add_child(std::move(s));
  auto* readout = label(*row, "Value", fmt::format("{:.0f}", value), 11);
  readout->custom_minimum_size = {34.0f, 0.0f};
  readout->horizontal_alignment = vz::Label::Align::RIGHT;
  // The read-out follows the slider's signal, so a later silent change of the value leaves its
  // text as it was. The format drops decimals: 0.25 reads "0".
  slider->value_changed.connect(readout, [readout](double v) { readout->text = fmt::format("{:.0f}", v); });
  return slider;
}

vz::Button* button(vz::Node& parent, const std::string& name, const std::string& text, int font_size) {
  auto b = std::make_unique<vz::Button>(name, text);
  b->font_size = font_size;
  return parent.add_child(std::move(b));
}

vz::ProgressBar* bar(vz::Node& parent, const std::string& name, float height) {
  auto b = std::make_unique<vz::ProgressBar>(name);
  b->show_percentage = false;
  b->custom_minimum_size = {0.0f, height};
  b->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  return parent.add_child(std::move(b));
}

// Shrinking on both axes keeps the lamp square when its container has room to spare.
vz::ColorRect* lamp(vz::Node& parent, const std::string& name, float side, vz::Color color) {
  auto l = std::make_unique<vz::ColorRect>(name);
  l->color = color;
  l->custom_minimum_size = {side, side};
  l->size_flags_horizontal = vz::Control::SIZE_SHRINK_CENTER;
  l->size_flags_vertical = vz::Control::SIZE_SHRINK_CENTER;
  l->mouse_filter = vz::Control::MouseFilter::IGNORE;
  return parent.add_child(std::move(l));
}

}  // namespace game::panel_kit
