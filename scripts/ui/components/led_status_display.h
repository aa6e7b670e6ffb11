#pragma once
// A one-line seven-segment LED read-out drawn in code: a row of character
// cells, each seven bar segments and a decimal point, with unlit segments
// always showing as faint ghosts. It upper-cases what it shows (the stored
// text keeps its case), can scroll a text longer than its cells, blink,
// flash a message for a while and type a text out. Timing runs on the
// tree's clock, so tests step it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace game {

class LEDStatusDisplay : public vz::Control {
 public:
  static constexpr float SCROLL_SPEED = 0.3f;
  static constexpr float BLINK_RATE = 0.5f;
  // Segment bits.
  enum Segment : uint8_t {
    SEG_G = 1,
    SEG_F = 2,
    SEG_E = 4,
    SEG_D = 8,
    SEG_C = 16,
    SEG_B = 32,
    SEG_A = 64,
    SEG_POINT = 128
  };

  explicit LEDStatusDisplay(std::string name = "LEDStatusDisplay");

  // Settings.
  std::string display_text = "READY";
  int char_count = 12;
  float char_width = 12.0f;
  float char_height = 20.0f;
  float char_spacing = 2.0f;
  vz::Color led_color{0.1f, 0.85f, 0.15f, 1.0f};
  vz::Color off_color{0.05f, 0.08f, 0.05f, 1.0f};
  bool show_background = true;
  bool scrolling = false;

  vz::Signal<std::string> text_changed;

  void set_text(const std::string& text);
  const std::string& get_text() const { return current_text_; }
  void set_color(vz::Color color);
  void set_status_color(const std::string& status);
  void set_blinking(bool enabled);
  void set_scrolling(bool enabled);
  void flash_message(const std::string& message, double duration = 2.0);
  void animate_typing(const std::string& text, double speed = 0.05);

  bool is_blinking() const { return is_blinking_; }
  bool is_blink_on() const { return blink_on_; }
  int get_scroll_offset() const { return scroll_offset_; }

  // The segment bits of a character (upper-cased first); 0 for one the
  // display cannot show.
  static uint8_t segment_pattern(char c);
  // What the cells show now, before upper-casing; at most char_count long.
  std::string get_visible_text() const;
  // One cell as drawn: which segments are lit (0 while dark or past the text).
  uint8_t get_cell_lit(int index) const;
  glm::vec2 _get_minimum_size() const override;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;
  void _draw(vz::Canvas& canvas) override;

 private:
  void _update_processing();
  vz::Task<> _flash(std::string message, double duration);
  vz::Task<> _type(std::string text, double speed);
  void _draw_cell(vz::Canvas& canvas, glm::vec2 origin, uint8_t pattern, bool lit);

  std::string current_text_;
  int scroll_offset_ = 0;
  float scroll_timer_ = 0.0f;
  float blink_timer_ = 0.0f;
  bool is_blinking_ = false;
  bool blink_on_ = true;
  std::vector<glm::vec2> poly_;
};

}  // namespace game
