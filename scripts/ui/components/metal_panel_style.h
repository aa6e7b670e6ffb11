#pragma once
// The style kit of the cockpit instruments: the named colour tables of the
// brushed-metal look and the lamps, the status word -> lamp colour table,
// three flat style boxes and three generated textures. Never instantiated:
// tables and static functions only; every call returns a new object that
// the caller owns.
//
// The texture generators draw their noise and scratches from the random
// source they are given (the tree's), so every call differs unless the
// caller seeds it.
#include <array>
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/render/color.h"

namespace vz {
struct Image;
class Random;
struct StyleBox;
}  // namespace vz

namespace game {

struct NamedColor {
  std::string_view key;
  vz::Color color;
};

class MetalPanelStyle {
 public:
  MetalPanelStyle() = delete;

  static constexpr std::array<NamedColor, 13> PANEL_COLORS{{
      {"base_metal", {0.15f, 0.16f, 0.18f, 1.0f}},
      {"dark_metal", {0.08f, 0.09f, 0.1f, 1.0f}},
      {"light_metal", {0.22f, 0.23f, 0.25f, 1.0f}},
      {"highlight", {0.28f, 0.29f, 0.31f, 1.0f}},
      {"shadow", {0.05f, 0.05f, 0.06f, 1.0f}},
      {"rivet", {0.2f, 0.21f, 0.22f, 1.0f}},
      {"rivet_shadow", {0.1f, 0.1f, 0.11f, 1.0f}},
      {"screw_slot", {0.04f, 0.04f, 0.05f, 1.0f}},
      {"warning_yellow", {0.9f, 0.7f, 0.1f, 1.0f}},
      {"caution_orange", {0.9f, 0.4f, 0.1f, 1.0f}},
      {"danger_red", {0.8f, 0.15f, 0.1f, 1.0f}},
      {"panel_border", {0.12f, 0.12f, 0.14f, 1.0f}},
      {"text_engraved", {0.6f, 0.6f, 0.55f, 1.0f}},
  }};

  // Lamp colours: a lamp's colour is the state the pilot reads.
  static constexpr std::array<NamedColor, 8> LED_COLORS{{
      {"off", {0.08f, 0.08f, 0.08f, 1.0f}},
      {"off_dim", {0.04f, 0.04f, 0.04f, 1.0f}},
      {"standby", {0.4f, 0.35f, 0.1f, 1.0f}},
      {"ready", {0.1f, 0.85f, 0.15f, 1.0f}},
      {"active", {0.15f, 0.6f, 0.95f, 1.0f}},
      {"warning", {0.95f, 0.7f, 0.1f, 1.0f}},
      {"fault", {0.95f, 0.15f, 0.1f, 1.0f}},
      {"charging", {0.2f, 0.5f, 0.9f, 1.0f}},
  }};

  static constexpr std::array<NamedColor, 5> SWITCH_COLORS{{
      {"handle_up", {0.25f, 0.26f, 0.28f, 1.0f}},
      {"handle_down", {0.18f, 0.19f, 0.21f, 1.0f}},
      {"guard_red", {0.7f, 0.15f, 0.1f, 1.0f}},
      {"guard_yellow", {0.7f, 0.6f, 0.1f, 1.0f}},
      {"slot_dark", {0.03f, 0.03f, 0.04f, 1.0f}},
  }};

  // Lookups by key. Used with a literal key in a constant expression, a
  // misspelt key does not compile.
  static constexpr vz::Color panel(std::string_view key) { return lookup(PANEL_COLORS, key); }
  static constexpr vz::Color led(std::string_view key) { return lookup(LED_COLORS, key); }
  static constexpr vz::Color switch_color(std::string_view key) { return lookup(SWITCH_COLORS, key); }

  // The lamp colour of a status word, in any case; a word it does not know
  // (the empty word too) gives "off".
  static vz::Color get_status_color(std::string_view status);
  // The lamp key behind get_status_color ("ready", "fault", ...).
  static std::string_view get_status_led_key(std::string_view status);

  static std::shared_ptr<vz::StyleBox> create_panel_stylebox(int corner_radius = 4);
  static std::shared_ptr<vz::StyleBox> create_recessed_stylebox();
  static std::shared_ptr<vz::StyleBox> create_raised_stylebox();

  // Brushed metal with a rivet grid (none when rivet_spacing <= 0) and
  // random scratches (one per 5000 pixels).
  static std::shared_ptr<vz::Image> create_panel_texture(glm::ivec2 size, vz::Random& random, int rivet_spacing = 50,
                                                         bool add_scratches = true);
  // Diagonal stripes, stripe_width pixels wide along a row; pixel (0, 0)
  // begins a stripe of the first colour.
  static std::shared_ptr<vz::Image> create_warning_stripe_texture(glm::ivec2 size, int stripe_width = 20);
  static std::shared_ptr<vz::Image> create_danger_stripe_texture(glm::ivec2 size, int stripe_width = 15);

 private:
  template <std::size_t N>
  static constexpr vz::Color lookup(const std::array<NamedColor, N>& table, std::string_view key) {
    for (const NamedColor& c : table)
      if (c.key == key) return c.color;
    // Reached only for a key that is not in the table: a constant
    // expression stops here, at run time it is magenta so it shows.
    return unknown_key();
  }
  static vz::Color unknown_key() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
};

}  // namespace game
