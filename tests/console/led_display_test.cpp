/*
 * Checks the segment display on its own in a bare scene tree: which segments a text lights, what
 * gets drawn, and how scrolling, blinking, flashing and typing move with time. The fixture steps
 * the tree in frames of 0.01 s and logs each text change, while a recording canvas keeps the
 * colours of the drawn shapes. The timing checks sit just before and just after the moment a
 * change is due, so the order and length of the runs within a test matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/image.h"
#include "engine/ui/canvas.h"
#include "scripts/ui/components/led_status_display.h"

using game::LEDStatusDisplay;

namespace {

// Records filled polygons and discs with their colours.
struct RecordingCanvas : vz::Canvas {
  std::vector<glm::vec4> polygons;
  std::vector<std::pair<glm::vec2, glm::vec4>> discs;
  void draw_line(glm::vec2, glm::vec2, glm::vec4, float) override {}
  void draw_polyline(const std::vector<glm::vec2>&, glm::vec4, float, bool) override {}
  void draw_arc(glm::vec2, float, float, float, int, glm::vec4, float) override {}
  // The radius is dropped; the centre is kept so that a test can tell which cell a point belongs
  // to.
  void draw_circle(glm::vec2 c, float, glm::vec4 color) override { discs.emplace_back(c, color); }
  void draw_rect(glm::vec2, glm::vec2, glm::vec4, bool, float, float) override {}
  void draw_polygon(const std::vector<glm::vec2>&, glm::vec4 color) override { polygons.push_back(color); }
  void draw_string(glm::vec2, const std::string&, int, glm::vec4) override {}
  glm::vec2 get_string_size(const std::string&, int) override { return {}; }
  void draw_texture_rect(const std::shared_ptr<vz::Image>&, glm::vec2, glm::vec2, glm::vec4) override {}
  void draw_viewport(vz::SubViewport*, glm::vec2, glm::vec2) override {}
  void draw_style_box(const vz::StyleBox&, glm::vec2, glm::vec2) override {}
  void push_clip(glm::vec2, glm::vec2) override {}
  void pop_clip() override {}
};

struct Led : ::testing::Test {
  vz::SceneTree tree;
  LEDStatusDisplay* led = nullptr;
  std::vector<std::string> changes;
  void SetUp() override {
    tree.os().quiet = true;
    led = tree.get_root()->add_child(std::make_unique<LEDStatusDisplay>());
    // Connected after the display has joined the tree, so the log holds only changes made from
    // here on.
    led->text_changed.connect(led, [this](std::string t) { changes.push_back(t); });
  }
  void run(double seconds) {
    // Adding 0.5 rounds to the nearest frame. Without it a quotient that lands just under 29, as
    // 0.29 / 0.01 may, would be cut to 28.
    const int frames = static_cast<int>(seconds / 0.01 + 0.5);
    for (int i = 0; i < frames; ++i) tree.step(0.01);
  }
  std::vector<uint8_t> cells() const {
    std::vector<uint8_t> out;
    for (int i = 0; i < led->char_count; ++i) out.push_back(led->get_cell_lit(i));
    return out;
  }
};

TEST_F(Led, ShowsUpperCaseShapesAndGhostCells) {
  EXPECT_EQ(led->get_text(), "READY");
  // Twelve cells at a pitch of 14 plus a margin of 8 on both sides give 12 * 14 + 16 = 184; a cell
  // height of 20 gives 20 + 16 = 36.
  EXPECT_EQ(led->get_combined_minimum_size(), glm::vec2(184.0f, 36.0f));
  led->set_text("ready");
  EXPECT_EQ(led->get_text(), "ready");
  EXPECT_EQ(cells(), (std::vector<uint8_t>{5, 79, 119, 61, 59, 0, 0, 0, 0, 0, 0, 0}));
  // Characters without a shape leave their cell dark. The 8 lights all seven segments, 127, and
  // the point takes a cell of its own as 128.
  led->set_text("?#8.");
  EXPECT_EQ(cells()[0], 0);
  EXPECT_EQ(cells()[1], 0);
  EXPECT_EQ(cells()[2], 127);
  EXPECT_EQ(cells()[3], 128);

  // Every cell draws its seven segments; lit ones in the lamp colour, and a point only where set.
  RecordingCanvas canvas;
  led->draw(canvas);
  ASSERT_EQ(canvas.polygons.size(), 12u * 7u);
  int lit = 0;
  for (const auto& c : canvas.polygons) lit += c == led->led_color;
  EXPECT_EQ(lit, 7);
  ASSERT_EQ(canvas.discs.size(), 1u);
  EXPECT_EQ(canvas.discs[0].second, led->led_color);
  // Cell 3's point: cell origin 8 + 3 * 14, plus (w + 1, h - 2).
  EXPECT_EQ(canvas.discs[0].first, glm::vec2(8.0f + 42.0f + 13.0f, 8.0f + 18.0f));

  // The same text restarts the scroll but is no change.
  changes.clear();
  led->set_text("?#8.");
  EXPECT_TRUE(changes.empty());
  led->set_text("A");
  EXPECT_EQ(changes, (std::vector<std::string>{"A"}));

  // The unlit colour follows the lamp colour at 0.3 of its strength, so red goes from 0.95 to
  // 0.285, with alpha fixed at 0.5.
  led->set_status_color("fault");
  EXPECT_EQ(led->led_color, glm::vec4(0.95f, 0.15f, 0.1f, 1.0f));
  EXPECT_NEAR(led->off_color.r, 0.285f, 1e-6);
  EXPECT_NEAR(led->off_color.g, 0.045f, 1e-6);
  EXPECT_NEAR(led->off_color.b, 0.03f, 1e-6);
  EXPECT_FLOAT_EQ(led->off_color.a, 0.5f);
}

TEST_F(Led, ScrollsALongTextRoundTheRing) {
  led->set_text("ABCDEFGHIJKLMNO");  // 15 characters, a ring of 18
  EXPECT_EQ(led->get_visible_text(), "ABCDEFGHIJKL");
  run(1.0);
  EXPECT_EQ(led->get_scroll_offset(), 0);  // scrolling off
  led->set_scrolling(true);
  // One step takes 0.3 s, and the second spent with scrolling off has not counted towards it.
  run(0.29);
  EXPECT_EQ(led->get_scroll_offset(), 0);
  run(0.02);
  EXPECT_EQ(led->get_scroll_offset(), 1);
  EXPECT_EQ(led->get_visible_text(), "BCDEFGHIJKLM");
  // Four more steps bring the offset to 5: ten letters are left, F to O, then two of the three
  // blanks that close the ring.
  run(0.3 * 4);
  EXPECT_EQ(led->get_visible_text(), "FGHIJKLMNO  ");
  run(0.3 * 12);  // 17 steps in
  EXPECT_EQ(led->get_visible_text(), " ABCDEFGHIJK");
  run(0.3);
  EXPECT_EQ(led->get_scroll_offset(), 0);

  // A text that fits never moves.
  led->set_text("ABCDEFGHIJKL");
  run(2.0);
  EXPECT_EQ(led->get_scroll_offset(), 0);
}

TEST_F(Led, BlinksHalfASecondEachWay) {
  led->set_blinking(true);
  run(0.49);
  EXPECT_TRUE(led->is_blink_on());
  EXPECT_EQ(led->get_cell_lit(0), 5);
  run(0.02);
  EXPECT_FALSE(led->is_blink_on());
  EXPECT_EQ(cells(), std::vector<uint8_t>(12, 0));
  // A new text does not end the dark half of the blink. Its point is still drawn, but in the unlit
  // colour.
  led->set_text("8.");
  RecordingCanvas canvas;
  led->draw(canvas);
  for (const auto& c : canvas.polygons) EXPECT_EQ(c, led->off_color);
  ASSERT_EQ(canvas.discs.size(), 1u);
  EXPECT_EQ(canvas.discs[0].second, led->off_color);
  run(0.5);
  EXPECT_TRUE(led->is_blink_on());
  led->set_blinking(false);
  run(0.6);
  EXPECT_TRUE(led->is_blink_on());
}

TEST_F(Led, FlashesThenRestoresAndTypesOut) {
  led->set_text("STANDBY");
  led->flash_message("ERROR", 1.0);
  EXPECT_EQ(led->get_text(), "ERROR");
  run(0.95);
  EXPECT_EQ(led->get_text(), "ERROR");
  run(0.1);
  EXPECT_EQ(led->get_text(), "STANDBY");
  EXPECT_EQ(led->display_text, "STANDBY");

  changes.clear();
  // The first letter shows at once and one more follows every 0.1 s, so the fourth is due at 0.3
  // s. Only an interval later does display_text take over the typed text, and typing is never
  // logged as a change.
  led->animate_typing("GO 1", 0.1);
  EXPECT_EQ(led->get_text(), "G");
  run(0.105);
  EXPECT_EQ(led->get_text(), "GO");
  run(0.2);
  EXPECT_EQ(led->get_text(), "GO 1");
  EXPECT_EQ(led->display_text, "STANDBY");
  run(0.1);
  EXPECT_EQ(led->display_text, "GO 1");
  EXPECT_TRUE(changes.empty());
}

}  // namespace
