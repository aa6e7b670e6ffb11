#pragma once
// What the console's flight panels share: the metal frame with its engraved
// title, small labels, slider rows with their read-out, lamps and the named
// colours the panels use. Each builder adds to `parent` and returns the new
// control, which the parent owns.
#include <string>

#include "engine/ui/vbox_container.h"

namespace vz {
class VBoxContainer;
class PanelContainer;
class ColorRect;
class Button;
class HSlider;
class Label;
class ProgressBar;
}  // namespace vz

namespace game::panel_kit {

// The weapons and warp pages round orange and grey to two places; the
// engine and hull pages use the standard named colours (_NAMED).
inline constexpr vz::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr vz::Color ORANGE{1.0f, 0.65f, 0.0f, 1.0f};
inline constexpr vz::Color ORANGE_NAMED{1.0f, 0.647f, 0.0f, 1.0f};
inline constexpr vz::Color YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr vz::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr vz::Color GREY{0.75f, 0.75f, 0.75f, 1.0f};
inline constexpr vz::Color GREY_NAMED{0.745f, 0.745f, 0.745f, 1.0f};
inline constexpr vz::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// Styles `panel` as a metal plate and gives it a column "VBox" under an
// engraved title; returns the column.
vz::VBoxContainer* frame(vz::PanelContainer& panel, const std::string& title);
vz::Label* label(vz::Node& parent, const std::string& name, const std::string& text, int font_size = 12,
                 vz::Color color = WHITE);
// A caption, a slider named `name` and a read-out of its value.
vz::HSlider* slider_row(vz::Node& parent, const std::string& caption, const std::string& name, double min, double max,
                        double step, double value);
vz::Button* button(vz::Node& parent, const std::string& name, const std::string& text, int font_size = 12);
vz::ProgressBar* bar(vz::Node& parent, const std::string& name, float height);
// A square lamp.
vz::ColorRect* lamp(vz::Node& parent, const std::string& name, float side, vz::Color color);

}  // namespace game::panel_kit
