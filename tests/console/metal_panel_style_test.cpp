/*
 * Checks the shared metal look of the panels: the lamp colour for a status word, the style boxes,
 * and the generated stripe and metal textures. There is no scene tree; the static functions are
 * called directly and their results are read back as fields or pixels. Pixel checks need a
 * tolerance because textures keep colours in 8 bits, and the metal textures draw on a random
 * source that the test seeds itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "engine/render/image.h"
#include "engine/ui/style_box.h"
#include "scripts/ui/components/metal_panel_style.h"

using game::MetalPanelStyle;
using vz::Color;

namespace {

// Compared at the 8-bit precision textures keep.
void expect_color(Color got, Color want, float eps = 1.5f / 255.0f) {
  EXPECT_NEAR(got.r, want.r, eps);
  EXPECT_NEAR(got.g, want.g, eps);
  EXPECT_NEAR(got.b, want.b, eps);
  EXPECT_NEAR(got.a, want.a, eps);
}

// Red and alpha stand in for the whole colour. The alpha part also catches scratches, which leave
// a pixel slightly transparent.
bool differs_from_metal(Color c) {
  // The brushed base stays within noise + brush of base_metal.
  Color base = MetalPanelStyle::panel("base_metal");
  return std::abs(c.r - base.r) > 0.025f || std::abs(c.a - 1.0f) > 0.01f;
}

}  // namespace

TEST(MetalPanelStyle, StatusWordsMapToLampColoursInAnyCase) {
  // The second column is the lamp key expected for the word. An empty word gives off, and so does
  // "READY " with its trailing space, because words are matched without trimming.
  struct Case {
    const char* word;
    const char* led;
  } cases[] = {
      {"ready", "ready"},     {"READY", "ready"},         {"online", "ready"},   {"Ok", "ready"},
      {"OFF", "off"},         {"offline", "off"},         {"", "off"},           {"DESTROYED", "off"},
      {"CAUTION", "warning"}, {"warning", "warning"},     {"CRITICAL", "fault"}, {"failed", "fault"},
      {"error", "fault"},     {"INITIALIZING", "charging"}, {"loading", "charging"}, {"IDLE", "standby"},
      {"standby", "standby"}, {"on", "active"},           {"Running", "active"}, {"READY ", "off"},
  };
  for (const auto& c : cases) {
    // Names the word in a failure message, since all the cases share the same two checks.
    SCOPED_TRACE(c.word);
    EXPECT_EQ(MetalPanelStyle::get_status_led_key(c.word), c.led);
    EXPECT_EQ(MetalPanelStyle::get_status_color(c.word), MetalPanelStyle::led(c.led));
  }
  // The loop compares the palette with itself, so one colour is pinned to real numbers here.
  EXPECT_EQ(MetalPanelStyle::led("ready"), Color(0.1f, 0.85f, 0.15f, 1.0f));
}

TEST(MetalPanelStyle, StyleBoxes) {
  auto panel = MetalPanelStyle::create_panel_stylebox();
  EXPECT_EQ(panel->bg_color, MetalPanelStyle::panel("base_metal"));
  EXPECT_EQ(panel->border_color, MetalPanelStyle::panel("panel_border"));
  EXPECT_EQ(panel->border_width, 2.0f);
  EXPECT_EQ(panel->corner_radius, 4.0f);
  EXPECT_EQ(panel->shadow_offset, glm::vec2(2.0f, 2.0f));
  // The argument replaces the default corner radius of 4.
  EXPECT_EQ(MetalPanelStyle::create_panel_stylebox(9)->corner_radius, 9.0f);
  // Each call gives its own box, so one panel's change leaves the others.
  EXPECT_NE(MetalPanelStyle::create_panel_stylebox().get(), MetalPanelStyle::create_panel_stylebox().get());
  auto raised = MetalPanelStyle::create_raised_stylebox();
  // A raised box turns the recessed look round: a faint white shadow is thrown up and to the left,
  // where the plain panel's goes down and right.
  EXPECT_EQ(raised->shadow_offset, glm::vec2(-1.0f, -1.0f));
  EXPECT_EQ(raised->shadow_color, Color(1.0f, 1.0f, 1.0f, 0.1f));
  EXPECT_EQ(MetalPanelStyle::create_recessed_stylebox()->bg_color, MetalPanelStyle::panel("dark_metal"));
}

TEST(MetalPanelStyle, StripesRunDiagonallyFromTheFirstColour) {
  auto warn = MetalPanelStyle::create_warning_stripe_texture({64, 64});
  Color yellow = MetalPanelStyle::panel("warning_yellow");
  Color dark = MetalPanelStyle::panel("dark_metal");
  // The colour depends on (x + y) / 20, even for yellow and odd for dark. So (19, 0) is still
  // yellow, (20, 0) is dark and (40, 0) yellow again; (10, 10) also sums to 20 and is dark, which
  // shows the stripes are diagonal.
  expect_color(warn->get_pixel(0, 0), yellow);
  expect_color(warn->get_pixel(19, 0), yellow);
  expect_color(warn->get_pixel(20, 0), dark);
  expect_color(warn->get_pixel(39, 0), dark);
  expect_color(warn->get_pixel(40, 0), yellow);
  expect_color(warn->get_pixel(0, 40), yellow);
  expect_color(warn->get_pixel(10, 10), dark);

  auto danger = MetalPanelStyle::create_danger_stripe_texture({40, 4});
  // Danger stripes are 15 pixels wide by default, so the change falls between x = 14 and x = 15.
  expect_color(danger->get_pixel(14, 0), MetalPanelStyle::panel("danger_red"));
  expect_color(danger->get_pixel(15, 0), Color(0.9f, 0.9f, 0.9f, 1.0f));
  // A width of zero draws stripes one pixel wide instead of dividing by zero.
  auto thin = MetalPanelStyle::create_warning_stripe_texture({4, 1}, 0);
  expect_color(thin->get_pixel(0, 0), yellow);
  expect_color(thin->get_pixel(1, 0), dark);
}

TEST(MetalPanelStyle, PanelTextureRivetGridAndScratchCount) {
  vz::Random random;
  // A fixed seed makes each run draw the same textures. The source is shared by the calls below,
  // so adding one in between can change what the later ones draw.
  random.seed(7);
  auto plain = MetalPanelStyle::create_panel_texture({200, 100}, random, 50, false);
  ASSERT_EQ(plain->width, 200);
  ASSERT_EQ(plain->height, 100);
  // Rivet centres: the brightest point of the rivet, well off the metal.
  int rivets = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      Color c = plain->get_pixel(x, y);
      Color centre = MetalPanelStyle::panel("rivet") +
                     (MetalPanelStyle::panel("highlight") - MetalPanelStyle::panel("rivet")) * 0.3f;
      // The limit of 0.003 lies between the rounding error of half an 8-bit step, about 0.002, and
      // a full step, about 0.004.
      if (std::abs(c.r - centre.r) < 0.003f && std::abs(c.g - centre.g) < 0.003f &&
          std::abs(c.b - centre.b) < 0.003f) {
        ++rivets;
        EXPECT_TRUE((x == 25 || x == 75 || x == 125 || x == 175) && (y == 25 || y == 75)) << x << "," << y;
      }
    }
  // Rivets start half a spacing in, at 25, and repeat every 50: four across 200 pixels times two
  // down 100.
  EXPECT_EQ(rivets, 8);

  // A spacing of 0 means no rivets at all.
  auto bare = MetalPanelStyle::create_panel_texture({60, 60}, random, 0, false);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_FALSE(differs_from_metal(bare->get_pixel(x, y))) << x << "," << y;

  // Rivets at the border are clipped (spacing 2 puts one at every other
  // pixel from 1, each reaching past the edge).
  auto edge = MetalPanelStyle::create_panel_texture({5, 5}, random, 2, false);
  EXPECT_EQ(edge->pixels.size(), 5u * 5u * 4u);

  // Scratches leave the pixel slightly transparent: count the strokes by
  // their alpha. Under 5000 pixels there are none.
  auto small = MetalPanelStyle::create_panel_texture({70, 70}, random, 0, true);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(small->get_pixel(x, y).a, 1.0f);
  int translucent = 0;
  // 100 * 100 = 10000 pixels give two scratches at one for every 5000. With up to 25 pixels each
  // the ceiling is 50; the lower bound is loose because a stroke's length and place are random.
  auto two = MetalPanelStyle::create_panel_texture({100, 100}, random, 0, true);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) translucent += two->get_pixel(x, y).a < 1.0f;
  EXPECT_GE(translucent, 1);
  EXPECT_LE(translucent, 2 * 25);
}
