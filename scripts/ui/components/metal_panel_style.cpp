/*
 * Maps status words to lamp colours and builds the style boxes and pixel textures of the metal
 * look. A status word becomes a lamp key in get_status_led_key, and get_status_color passes that
 * key to led(), so the two cannot disagree. The builders look up panel colours by key and return a
 * newly made shared object. No state is kept here between calls; create_panel_texture only
 * advances the random source it is handed.
 */
#include "scripts/ui/components/metal_panel_style.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/random.h"
#include "engine/render/image.h"
#include "engine/ui/style_box.h"

namespace game {

namespace {

struct StatusRow {
  std::string_view word;
  std::string_view led;
};

// Words must be in upper case, because the lookup upper-cases its argument and then compares
// exactly. The led text must be a key of LED_COLORS, or the lamp turns magenta. Keep the array
// size equal to the row count: a spare slot would hold an empty word and match an empty status.
constexpr std::array<StatusRow, 19> STATUS_WORDS{{
    {"OFF", "off"},           {"OFFLINE", "off"},      {"STANDBY", "standby"}, {"IDLE", "standby"},
    {"READY", "ready"},       {"ONLINE", "ready"},     {"OK", "ready"},        {"ACTIVE", "active"},
    {"RUNNING", "active"},    {"ON", "active"},        {"WARNING", "warning"}, {"CAUTION", "warning"},
    {"FAULT", "fault"},       {"ERROR", "fault"},      {"FAILED", "fault"},    {"CRITICAL", "fault"},
    {"CHARGING", "charging"}, {"INITIALIZING", "charging"}, {"LOADING", "charging"},
}};

vz::Color lerp(vz::Color a, vz::Color b, float t) { return a + (b - a) * t; }

vz::Color clamp01(vz::Color c) { return glm::clamp(c, vz::Color(0.0f), vz::Color(1.0f)); }

std::shared_ptr<vz::Image> stripes(glm::ivec2 size, int stripe_width, vz::Color first, vz::Color second) {
  auto img = std::make_shared<vz::Image>(vz::Image::create(size.x, size.y));
  // A width below one would make every pixel the second colour and the
  // modulo below divide by zero.
  int w = std::max(1, stripe_width);
  // Adding y shifts each row by one pixel, which makes the stripes diagonal. With w = 20, sums 0
  // to 19 take the first colour, 20 to 39 the second, and 40 starts again.
  for (int y = 0; y < img->height; ++y)
    for (int x = 0; x < img->width; ++x) img->set_pixel(x, y, (x + y) % (2 * w) < w ? first : second);
  return img;
}

}  // namespace

// The returned view points at a literal in the table, so it stays valid after the local copy and
// the caller's text are gone.
std::string_view MetalPanelStyle::get_status_led_key(std::string_view status) {
  std::string upper(status);
  // The unsigned char parameter matters: std::toupper is undefined for negative values other than
  // EOF.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const StatusRow& row : STATUS_WORDS)
    if (row.word == upper) return row.led;
  return "off";
}

vz::Color MetalPanelStyle::get_status_color(std::string_view status) { return led(get_status_led_key(status)); }

std::shared_ptr<vz::StyleBox> MetalPanelStyle::create_panel_stylebox(int corner_radius) {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = panel("base_metal");
  s->border_color = panel("panel_border");
  s->border_width = 2.0f;
  s->corner_radius = static_cast<float>(corner_radius);
  s->shadow_color = panel("shadow");
  s->shadow_size = 3.0f;
  s->shadow_offset = {2.0f, 2.0f};
  return s;
}

std::shared_ptr<vz::StyleBox> MetalPanelStyle::create_recessed_stylebox() {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = panel("dark_metal");
  s->border_color = panel("shadow");
  s->border_width = 1.0f;
  s->corner_radius = 2.0f;
  return s;
}

std::shared_ptr<vz::StyleBox> MetalPanelStyle::create_raised_stylebox() {
  auto s = std::make_shared<vz::StyleBox>();
  s->bg_color = panel("light_metal");
  s->border_color = panel("highlight");
  s->border_width = 1.0f;
  s->corner_radius = 3.0f;
  // A faint white shadow shifted up and left reads as a lit edge, the opposite of the dark one
  // under the plain panel.
  s->shadow_color = {1.0f, 1.0f, 1.0f, 0.1f};
  s->shadow_size = 1.0f;
  s->shadow_offset = {-1.0f, -1.0f};
  return s;
}

// Random numbers are drawn in a fixed order: one per pixel, row by row, then five per scratch.
// Changing that order changes the picture a given seed produces.
std::shared_ptr<vz::Image> MetalPanelStyle::create_panel_texture(glm::ivec2 size, vz::Random& random,
                                                                int rivet_spacing, bool add_scratches) {
  auto img = std::make_shared<vz::Image>(vz::Image::create(size.x, size.y));
  const int width = img->width;
  const int height = img->height;
  const vz::Color base = panel("base_metal");
  const vz::Color rivet = panel("rivet");
  const vz::Color highlight = panel("highlight");

  for (int y = 0; y < height; ++y) {
    // Constant along a row, so it forms horizontal bands that repeat about every 12.6 rows.
    const float brush = std::sin(0.5f * static_cast<float>(y)) * 0.005f;
    for (int x = 0; x < width; ++x) {
      const auto n = static_cast<float>(random.randf_range(-0.015, 0.015));
      vz::Color c = base + vz::Color(n + brush, n + brush, n + brush, 0.0f);
      c.a = 1.0f;
      img->set_pixel(x, y, clamp01(c));
    }
  }

  if (rivet_spacing > 0) {
    // Half a spacing of margin: with spacing 50 and width 200 the rivet centres fall at x = 25,
    // 75, 125 and 175.
    const int margin = rivet_spacing / 2;
    for (int ry = margin; ry < height; ry += rivet_spacing)
      for (int rx = margin; rx < width; rx += rivet_spacing)
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int d2 = dx * dx + dy * dy;
            // Cuts the 7 by 7 square to a disc of radius 3: offset (2, 2) gives 8 and stays, (3,
            // 1) gives 10 and is dropped.
            if (d2 > 9) continue;
            // Falls from 1 at the centre to 0 at the rim, so the highlight adds at most 30
            // percent.
            const float h = 1.0f - std::sqrt(static_cast<float>(d2)) / 3.0f;
            vz::Color c = lerp(rivet, highlight, 0.3f * h);
            // Lit from the upper left.
            float k = 1.0f;
            if (dx < 0 && dy < 0) k = 1.2f;
            if (dx > 0 && dy > 0) k = 0.7f;
            c = vz::Color(glm::vec3(c) * k, 1.0f);
            img->set_pixel(rx + dx, ry + dy, clamp01(c));  // set_pixel clips at the border
          }
  }

  if (add_scratches) {
    // Widened before multiplying so a large image cannot overflow int. The division rounds down:
    // 64 by 64 gives no scratch, 256 by 256 gives 13. An empty image gives 0, so the ranges below
    // never end at -1.
    const long long count = static_cast<long long>(width) * height / 5000;
    const vz::Color tone = lerp(base, highlight, 0.15f);
    for (long long s = 0; s < count; ++s) {
      const auto sx = static_cast<int>(random.randi_range(0, width - 1));
      const auto sy = static_cast<int>(random.randi_range(0, height - 1));
      const auto length = static_cast<int>(random.randi_range(5, 25));
      const auto angle = static_cast<float>(random.randf_range(0.0, 2.0 * std::numbers::pi));
      const auto alpha = static_cast<float>(random.randf_range(0.3, 0.6));
      const vz::Color scratch(glm::vec3(tone), alpha);
      for (int i = 0; i < length; ++i) {
        // The cast truncates toward the start point, so a slanted scratch can visit a pixel twice
        // and blend it twice.
        const int px = sx + static_cast<int>(std::cos(angle) * static_cast<float>(i));
        const int py = sy + static_cast<int>(std::sin(angle) * static_cast<float>(i));
        // Tested before get_pixel, so a scratch that leaves the image is cut at the edge.
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        img->set_pixel(px, py, lerp(img->get_pixel(px, py), scratch, alpha));
      }
    }
  }
  return img;
}

std::shared_ptr<vz::Image> MetalPanelStyle::create_warning_stripe_texture(glm::ivec2 size, int stripe_width) {
  return stripes(size, stripe_width, panel("warning_yellow"), panel("dark_metal"));
}

std::shared_ptr<vz::Image> MetalPanelStyle::create_danger_stripe_texture(glm::ivec2 size, int stripe_width) {
  return stripes(size, stripe_width, panel("danger_red"), {0.9f, 0.9f, 0.9f, 1.0f});
}

}  // namespace game
