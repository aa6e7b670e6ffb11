/*
 * Shows text in a row of cells, each drawn as seven bars and a point from a bit pattern.
 * current_text_ is what is on display, display_text the setting it is loaded from on entering the
 * tree. get_visible_text cuts the window that fits the cells, and both _draw and get_cell_lit go
 * through it. _process advances the scroll and blink clocks, and _update_processing turns it off
 * when neither is wanted. Flashing and typing are coroutines that wait on scene tree timers, so
 * they need the node in the tree.
 */
#include "scripts/ui/components/led_status_display.h"

#include <cctype>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/ui/canvas.h"
#include "scripts/ui/components/metal_panel_style.h"

namespace game {

namespace {

constexpr float SEGMENT_THICKNESS = 2.0f;
constexpr float DRAW_MARGIN = 8.0f;
// Spaces between the end of a scrolling text and its start again.
constexpr int SCROLL_GAP = 3;
// Frame times summed in floats land a hair short of a step they reach.
constexpr float STEP_SLACK = 1e-5f;

}  // namespace

LEDStatusDisplay::LEDStatusDisplay(std::string name) : vz::Control(std::move(name)) {
  mouse_filter = MouseFilter::IGNORE;
}

uint8_t LEDStatusDisplay::segment_pattern(char c) {
  // The cast matters: a byte above 127 may be a negative char, which toupper must not be given.
  // Lower-case letters share the upper-case patterns.
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case '0':
      return 126;
    case '1':
      return 48;
    case '2':
      return 109;
    case '3':
      return 121;
    case '4':
      return 51;
    case '5':
      return 91;
    case '6':
      return 95;
    case '7':
      return 112;
    case '8':
      return 127;
    case '9':
      return 123;
    case 'A':
      return 119;
    case 'B':
      return 31;
    case 'C':
      return 78;
    case 'D':
      return 61;
    case 'E':
      return 79;
    case 'F':
      return 71;
    case 'G':
      return 94;
    case 'H':
      return 55;
    case 'I':
      return 48;
    case 'J':
      return 60;
    case 'K':
      return 55;
    case 'L':
      return 14;
    case 'M':
      return 118;
    case 'N':
      return 21;
    case 'O':
      return 126;
    case 'P':
      return 103;
    case 'Q':
      return 115;
    case 'R':
      return 5;
    case 'S':
      return 91;
    case 'T':
      return 15;
    case 'U':
      return 62;
    case 'V':
      return 62;
    case 'W':
      return 62;
    case 'X':
      return 55;
    case 'Y':
      return 59;
    case 'Z':
      return 109;
    case '-':
      return 1;
    case '_':
      return 8;
    case ' ':
      return 0;
    case '.':
      return 128;
    case ':':
      return 129;
    case '/':
      return 37;
    case '%':
      return 35;
    default:
      // An unknown character takes up a blank cell, so the ones after it keep their places.
      return 0;
  }
}

glm::vec2 LEDStatusDisplay::_get_minimum_size() const {
  return {static_cast<float>(char_count) * (char_width + char_spacing) + 2.0f * DRAW_MARGIN,
          char_height + 2.0f * DRAW_MARGIN};
}

void LEDStatusDisplay::_enter_tree() {
  custom_minimum_size = _get_minimum_size();
  if (size.x < custom_minimum_size.x || size.y < custom_minimum_size.y) size = custom_minimum_size;
  // Loads the setting into current_text_, and starts the scroll over each time the node enters a
  // tree.
  set_text(display_text);
  _update_processing();
}

void LEDStatusDisplay::set_text(const std::string& text) {
  // Compared before the assignment, so that setting the same text again restarts the scroll but
  // emits nothing.
  const bool changed = text != current_text_;
  current_text_ = text;
  display_text = text;
  scroll_offset_ = 0;
  scroll_timer_ = 0.0f;
  queue_redraw();
  if (changed) text_changed.emit(text);
}

void LEDStatusDisplay::set_color(vz::Color color) {
  led_color = color;
  // Unlit segments get 30 percent of the colour at half opacity: (1, 0.5, 0) becomes (0.3, 0.15,
  // 0). Writing led_color directly would leave this shade behind.
  off_color = vz::Color(color.r * 0.3f, color.g * 0.3f, color.b * 0.3f, 0.5f);
  queue_redraw();
}

void LEDStatusDisplay::set_status_color(const std::string& status) {
  set_color(MetalPanelStyle::get_status_color(status));
}

void LEDStatusDisplay::set_blinking(bool enabled) {
  is_blinking_ = enabled;
  blink_timer_ = 0.0f;
  // Blinking begins with a lit phase, so the text shows at once.
  blink_on_ = true;
  queue_redraw();
  _update_processing();
}

void LEDStatusDisplay::set_scrolling(bool enabled) {
  scrolling = enabled;
  scroll_offset_ = 0;
  scroll_timer_ = 0.0f;
  queue_redraw();
  _update_processing();
}

void LEDStatusDisplay::_update_processing() { set_process(scrolling || is_blinking_); }

void LEDStatusDisplay::flash_message(const std::string& message, double duration) {
  if (!is_inside_tree()) return;
  run(_flash(message, duration));
}

// The message is taken by value because the coroutine outlives the call; a reference could dangle
// after the wait.
vz::Task<> LEDStatusDisplay::_flash(std::string message, double duration) {
  const std::string before = current_text_;
  set_text(message);
  co_await get_tree()->create_timer(duration)->timeout;
  set_text(before);
}

void LEDStatusDisplay::animate_typing(const std::string& text, double speed) {
  if (!is_inside_tree()) return;
  run(_type(text, speed));
}

// Writes current_text_ directly, so the partial texts emit no text_changed. "abc" at 0.1 s shows
// a, ab and abc in turn, and display_text follows only after the last wait, at about 0.3 s.
vz::Task<> LEDStatusDisplay::_type(std::string text, double speed) {
  for (std::size_t n = 1; n <= text.size(); ++n) {
    current_text_ = text.substr(0, n);
    queue_redraw();
    co_await get_tree()->create_timer(speed)->timeout;
  }
  display_text = text;
}

void LEDStatusDisplay::_process(double delta) {
  const float dt = static_cast<float>(delta);
  const int length = static_cast<int>(current_text_.size());
  // A text that fits its cells stands still even with scrolling on.
  if (scrolling && length > char_count) {
    scroll_timer_ += dt;
    if (scroll_timer_ + STEP_SLACK >= SCROLL_SPEED) {
      scroll_timer_ = 0.0f;
      // The gap counts as part of the cycle: a text of 12 characters is back at its start after 15
      // steps.
      scroll_offset_ = (scroll_offset_ + 1) % (length + SCROLL_GAP);
      queue_redraw();
    }
  }
  if (is_blinking_) {
    blink_timer_ += dt;
    if (blink_timer_ + STEP_SLACK >= BLINK_RATE) {
      blink_timer_ = 0.0f;
      blink_on_ = !blink_on_;
      queue_redraw();
    }
  }
}

std::string LEDStatusDisplay::get_visible_text() const {
  const int length = static_cast<int>(current_text_.size());
  // The lower limit of 0 matters: a negative count would turn into a huge unsigned one, and substr
  // would return the whole text.
  if (!scrolling || length <= char_count) return current_text_.substr(0, std::max(0, char_count));
  // Text plus gap, read as a ring: "ABCDE" in 4 cells shows "E" and three spaces at offset 4, and
  // two spaces and "AB" at offset 6.
  const std::string ring = current_text_ + std::string(SCROLL_GAP, ' ');
  const int ring_length = static_cast<int>(ring.size());
  std::string out;
  for (int i = 0; i < char_count; ++i) out += ring[static_cast<std::size_t>((scroll_offset_ + i) % ring_length)];
  return out;
}

// Returns 0 for an index beyond the shown text and for the dark blink phase, the same as for a
// space.
uint8_t LEDStatusDisplay::get_cell_lit(int index) const {
  const std::string shown = get_visible_text();
  if (index < 0 || index >= static_cast<int>(shown.size())) return 0;
  if (is_blinking_ && !blink_on_) return 0;
  return segment_pattern(shown[static_cast<std::size_t>(index)]);
}

void LEDStatusDisplay::_draw(vz::Canvas& canvas) {
  if (show_background) canvas.draw_rect({0.0f, 0.0f}, _get_minimum_size(), MetalPanelStyle::panel("dark_metal"));
  const std::string shown = get_visible_text();
  const bool dark = is_blinking_ && !blink_on_;
  for (int i = 0; i < char_count; ++i) {
    const glm::vec2 origin{DRAW_MARGIN + static_cast<float>(i) * (char_width + char_spacing), DRAW_MARGIN};
    const bool within = i < static_cast<int>(shown.size());
    const uint8_t pattern = within ? segment_pattern(shown[static_cast<std::size_t>(i)]) : 0;
    // Cells past the end of the text are still drawn, with their bars unlit, so the row keeps its
    // full width. In the dark phase the pattern stays and only the colour changes.
    _draw_cell(canvas, origin, pattern, within && !dark);
  }
}

void LEDStatusDisplay::_draw_cell(vz::Canvas& canvas, glm::vec2 origin, uint8_t pattern, bool lit) {
  const float w = char_width, h = char_height, t = SEGMENT_THICKNESS;
  const float horizontal = w - 4.0f;
  // Two vertical bars and three horizontal ones of thickness 2 fill the height: at 26 each
  // vertical is 10 long, the upper from 2 to 12, the middle bar from 12 to 14, the lower from 14
  // to 24.
  const float vertical = (h - 6.0f) / 2.0f;
  const vz::Color on = lit ? led_color : off_color;
  // Builds a six-sided bar with pointed ends at the origin and then shifts it into the cell. poly_
  // is a member, so its storage is reused from bar to bar.
  auto bar = [&](glm::vec2 at, bool is_horizontal, float length, bool segment_lit) {
    poly_.clear();
    if (is_horizontal)
      poly_ = {{t / 2, 0}, {length - t / 2, 0}, {length, t / 2}, {length - t / 2, t}, {t / 2, t}, {0, t / 2}};
    else
      poly_ = {{t / 2, 0}, {t, t / 2}, {t, length - t / 2}, {t / 2, length}, {0, length - t / 2}, {0, t / 2}};
    for (auto& p : poly_) p += origin + at;
    canvas.draw_polygon(poly_, segment_lit ? on : off_color);
  };
  bar({2.0f, 0.0f}, true, horizontal, pattern & SEG_A);
  bar({w - 2.0f, 2.0f}, false, vertical, pattern & SEG_B);
  bar({w - 2.0f, vertical + 4.0f}, false, vertical, pattern & SEG_C);
  bar({2.0f, h - 2.0f}, true, horizontal, pattern & SEG_D);
  bar({0.0f, vertical + 4.0f}, false, vertical, pattern & SEG_E);
  bar({0.0f, 2.0f}, false, vertical, pattern & SEG_F);
  bar({2.0f, vertical + 2.0f}, true, horizontal, pattern & SEG_G);
  // The point sits just right of the cell, in the spacing. Unlike the bars it has no unlit form
  // and is left out when its bit is clear.
  if (pattern & SEG_POINT) canvas.draw_circle(origin + glm::vec2(w + 1.0f, h - 2.0f), 2.0f, on);
}

}  // namespace game
