/*
 * Stacks lines of text in the middle of a dark veil that covers the window, and registers the
 * scene under its name. The constructor leaves the veil transparent, set_lines fills it, and
 * _ready starts the fade.
 */
#include "scripts/ui/message_overlay.h"

#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/core/tween.h"
#include "engine/ui/label.h"

namespace game {

MessageOverlay::MessageOverlay() : vz::ColorRect("MessageOverlay") {
  full_rect = true;
  color = {0.0f, 0.0f, 0.0f, 0.85f};
  // Must start at zero, as the tween in _ready raises this same field to 1.
  modulate.a = 0.0f;
  z_index = 100;
}

void MessageOverlay::set_lines(const std::vector<Line>& lines) {
  free_children();
  const glm::vec2 window = get_viewport_size();
  float total = 0.0f;
  // Lines of size 40 and 20 with gaps 0 and 10 total 70, so in a window 720 high they start at 325
  // and 375.
  for (const Line& l : lines) total += static_cast<float>(l.font_size) + l.gap_above;
  float y = (window.y - total) * 0.5f;
  int index = 0;
  for (const Line& l : lines) {
    y += l.gap_above;
    auto label = std::make_unique<vz::Label>("Line" + std::to_string(index++), l.text);
    label->font_size = l.font_size;
    label->font_color = l.color;
    label->horizontal_alignment = vz::Label::Align::CENTER;
    label->position = {0.0f, y};
    label->size = {window.x, static_cast<float>(l.font_size)};
    y += static_cast<float>(l.font_size);
    add_child(std::move(label));
  }
}

vz::Label* MessageOverlay::get_line(int index) const {
  return find_child_as<vz::Label>("Line" + std::to_string(index));
}

void MessageOverlay::_ready() { create_tween()->tween_field(&modulate.a, 1.0f, FADE_IN_TIME); }

void register_ui_overlay_scenes(vz::SceneRegistry& registry) {
  registry.add(MessageOverlay::SCENE, [] { return std::make_unique<MessageOverlay>(); });
}

}  // namespace game
