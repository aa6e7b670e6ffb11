/*
 * Keeps a shown value and derives needle angle, read-out text and colour from it, which _draw then
 * paints. Control runs from show_value, through a tween if animated, to refresh_needle, which asks
 * the subclass's virtual functions and caches their answers. Marks and band arrive as fractions
 * and pass through the same angle mapping as the needle, so they line up with it. Those functions
 * are pure virtual here, so refresh_needle must not be called from this class's constructor.
 */
#include "scripts/ui/components/dial_instrument.h"

#include <algorithm>
#include <cmath>

#include "engine/core/tween.h"
#include "engine/ui/canvas.h"
#include "scripts/ui/components/metal_panel_style.h"

namespace game {

DialInstrument::DialInstrument(std::string name, Look look) : vz::Control(std::move(name)), look_(look) {
  mouse_filter = MouseFilter::IGNORE;
}

DialInstrument::~DialInstrument() = default;

void DialInstrument::_ready() {
  custom_minimum_size = _get_minimum_size();
  // A size that falls short on either axis is replaced whole by the minimum, which is 150 by 160
  // with the default radius and look.
  if (size.x < custom_minimum_size.x || size.y < custom_minimum_size.y) size = custom_minimum_size;
  refresh_needle();
}

glm::vec2 DialInstrument::_get_minimum_size() const {
  return glm::vec2(2.0f * gauge_radius) + (show_digital ? look_.extra : look_.extra_bare);
}

float DialInstrument::angle_for_fraction(float fraction) const {
  // NaN reads as the scale start.
  const float f = fraction > 0.0f ? std::min(fraction, 1.0f) : 0.0f;
  // With the defaults a fraction of 0.5 gives 225 - 135 = 90 degrees, and 1 gives -45.
  return arc_start_angle - arc_sweep * f;
}

glm::vec2 DialInstrument::point_at(float angle_degrees, float distance) const {
  const float a = glm::radians(angle_degrees);
  // The sine is negated because screen y grows downwards while dial angles grow upwards.
  return get_dial_center() + distance * glm::vec2(std::cos(a), -std::sin(a));
}

glm::vec2 DialInstrument::get_dial_center() const {
  return {get_rect_size().x * 0.5f, gauge_radius + look_.centre_below_top};
}

void DialInstrument::show_value(float value, bool animate, double smoothing) {
  // The old tween must go first, or two transitions would both write display_value_.
  if (needle_tween_) needle_tween_->kill();
  needle_tween_.reset();
  if (animate) needle_tween_ = create_tween();
  if (!needle_tween_) {  // no animation, or outside a tree
    display_value_ = value;
    refresh_needle();
    return;
  }
  needle_tween_->tween_method<float>(
      [this](float v) {
        display_value_ = v;
        refresh_needle();
      },
      display_value_, value, smoothing);
}

// Everything derived from display_value_ is computed here, so a change of range, unit or
// thresholds needs this call even when the value stays the same.
void DialInstrument::refresh_needle() {
  display_fraction_ = fraction_of(display_value_);
  needle_angle = angle_for_fraction(display_fraction_);
  readout_text_ = readout_for(display_value_);
  readout_color_ = readout_color_for(display_value_);
  queue_redraw();
}

void DialInstrument::_draw(vz::Canvas& canvas) {
  const float r = gauge_radius;
  const glm::vec2 c = get_dial_center();
  const float w = get_rect_size().x;

  canvas.draw_circle(c, r, MetalPanelStyle::panel("base_metal"));
  canvas.draw_circle(c, r - look_.face_inset, MetalPanelStyle::panel("dark_metal"));

  for (const Mark& m : marks_) {
    const float a = angle_for_fraction(m.fraction);
    canvas.draw_line(point_at(a, m.inner), point_at(a, m.outer), m.color, m.width);
    if (m.number.empty()) continue;
    const glm::vec2 t = canvas.get_string_size(m.number, look_.number_font);
    canvas.draw_string(point_at(a, r - look_.number_inset) - t * 0.5f, m.number, look_.number_font, m.color);
  }

  // Canvas arcs turn clockwise on screen from +x, the dial's angles the
  // other way: negate.
  for (const BandSegment& b : band_) {
    // Written as a negation so that a NaN bound is skipped too, along with empty and reversed
    // segments.
    if (!(b.to > b.from)) continue;
    const float a0 = -glm::radians(angle_for_fraction(b.from));
    const float a1 = -glm::radians(angle_for_fraction(b.to));
    canvas.draw_arc(c, r - look_.band_inset, a0, a1, b.points, b.color, look_.band_width);
  }

  const float len = r - look_.needle_inset;
  const float a = glm::radians(needle_angle);
  const glm::vec2 dir(std::cos(a), -std::sin(a));
  // The needle's direction turned by a right angle, used to give it width: pointing straight up,
  // dir is (0, -1) and side is (1, 0).
  const glm::vec2 side(-dir.y, dir.x);
  const glm::vec2 tip = c + dir * len;
  canvas.draw_polygon({c + side * look_.needle_hub_half, tip + side * look_.needle_tip_half,
                       tip - side * look_.needle_tip_half, c - side * look_.needle_hub_half},
                      needle_color());
  canvas.draw_line(c, tip, needle_line_color(), 1.5f);
  // Drawn after the needle so that the hub covers its wide base.
  canvas.draw_circle(c, look_.hub_outer, MetalPanelStyle::panel("dark_metal"));
  canvas.draw_circle(c, look_.hub_inner, MetalPanelStyle::panel("base_metal"));

  if (show_digital) {
    const glm::vec2 t = canvas.get_string_size(readout_text_, look_.readout_font);
    canvas.draw_string({(w - t.x) * 0.5f, 2 * r + look_.readout_below}, readout_text_, look_.readout_font,
                       readout_color_);
  }
  if (!gauge_label.empty()) {
    const glm::vec2 t = canvas.get_string_size(gauge_label, look_.caption_font);
    // The caption moves up when there is no read-out: at radius 60 from y = 154 to y = 134.
    const float y = 2 * r + (show_digital ? look_.caption_below : look_.caption_below_bare);
    canvas.draw_string({(w - t.x) * 0.5f, y}, gauge_label, look_.caption_font, MetalPanelStyle::panel("text_engraved"));
  }
}

}  // namespace game
