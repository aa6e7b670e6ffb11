#pragma once
// A full-window notice over everything else (ship destroyed, disconnected):
// lines of centred text on a dark veil that fades in. The game manager shows
// one by name and replaces or removes it; line i is the label "Line<i>".
#include <string>
#include <vector>

#include "engine/ui/color_rect.h"

namespace vz {
class Label;
class SceneRegistry;
}  // namespace vz

namespace game {

class MessageOverlay : public vz::ColorRect {
 public:
  static constexpr const char* SCENE = "scenes/ui/message_overlay";
  static constexpr float FADE_IN_TIME = 0.5f;

  struct Line {
    std::string text;
    vz::Color color;
    int font_size;
    float gap_above;
  };

  MessageOverlay();
  // Builds the labels, stacked and centred vertically in the window.
  void set_lines(const std::vector<Line>& lines);
  vz::Label* get_line(int index) const;

  void _ready() override;
};

void register_ui_overlay_scenes(vz::SceneRegistry& registry);

}  // namespace game
