#pragma once
// What every front-end screen shares: moving to another screen, the sounds
// they play, text from the network made safe to show, number formats and
// the few widget recipes that give the screens one look.
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"

namespace vz {
class Button;
class LineEdit;
class MarginContainer;
class Node;
struct StyleBox;
}  // namespace vz

namespace game {

class UiSounds;

// Replaces the screen `from` with the scene at `path`, at the end of the
// frame (the caller may still be running code of `from`). Inside the game's
// entry the scene goes into its container; elsewhere it takes the place of
// `from` in its parent. False, and nothing changes, when no scene is
// registered under `path`.
bool change_screen(vz::Node* from, const std::string& path);

// The root "AudioManager" seen as the screens' sound player, or null.
UiSounds* ui_sounds(const vz::Node* from);
void play_ui_sound(const vz::Node* from, const std::string& name);
void play_sfx_2d(const vz::Node* from, const std::string& name);

// A text from outside shown as plain text: control characters and broken
// UTF-8 removed, at most `max_chars` characters.
std::string plain_text(std::string_view text, std::size_t max_chars = 64);

// 999, 1.5K, 1000.0K, 1.0M: the currency read-out of the menus.
std::string format_compact(long long value);

namespace look {
inline constexpr vz::Color BACKGROUND{0.03f, 0.04f, 0.08f, 1.0f};
inline constexpr vz::Color PANEL{0.07f, 0.09f, 0.15f, 0.95f};
inline constexpr vz::Color ACCENT{0.3f, 0.7f, 1.0f, 1.0f};
inline constexpr vz::Color TEXT_DIM{0.65f, 0.7f, 0.8f, 1.0f};
inline constexpr vz::Color ERROR_RED{0.8f, 0.2f, 0.2f, 1.0f};
inline constexpr vz::Color GREEN{0.2f, 0.8f, 0.2f, 1.0f};
inline constexpr vz::Color AMBER{0.9f, 0.7f, 0.1f, 1.0f};

// The screen-filling backdrop every screen starts with.
void add_background(vz::Control& screen);
// A full-screen container that keeps the page 32 pixels from each edge.
std::unique_ptr<vz::MarginContainer> page_margin();
std::shared_ptr<vz::StyleBox> panel_style(vz::Color bg = PANEL, float border = 1.0f);
std::unique_ptr<vz::Button> button(const std::string& name, const std::string& text, glm::vec2 min_size = {180, 40});
std::unique_ptr<vz::LineEdit> field(const std::string& name, const std::string& placeholder, bool secret = false);
std::unique_ptr<vz::Label> label(const std::string& name, const std::string& text, int font_size = 16,
                                 vz::Color color = vz::Color(1.0f));
}  // namespace look

}  // namespace game
