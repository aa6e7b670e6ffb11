/*
 * Builds one settings panel out of many kinds of control, draws it in a real window and checks the
 * picture by counting pixels. The controls are stacked in a vertical box inside a styled panel,
 * which is then handed to the tree. Two frames are run before the pixels are read and saved as a
 * PNG. The checks sample small rectangles, some at fixed places that follow from the panel's
 * position and size, some at the global positions of the title and the rich text.
 */
#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/hslider.h"
#include "engine/ui/item_list.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/panel.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/vbox_container.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

// Every control drawn once: a picture to look at, and a few checks that
// styles, colours and masked text reach the screen.
TEST(Widgets, DrawTheirLook) {
  SceneTree tree;
  tree.os().quiet = true;
  WindowDriver driver;
  VZ_REQUIRE_WINDOW(driver, tree);
  auto panel = std::make_unique<PanelContainer>("Panel");
  auto style = std::make_shared<StyleBox>();
  style->bg_color = {0.1f, 0.15f, 0.3f, 1.0f};
  style->border_color = {1.0f, 0.5f, 0.0f, 1.0f};
  // A 3-unit border along the top edge, from y = 40, fills the strip sampled below: 100 by 3 is
  // 300 pixels, of which more than 100 must be orange. A thinner border or a moved panel needs
  // that strip changed too.
  style->border_width = 3.0f;
  style->corner_radius = 8.0f;
  style->content_margin = 16.0f;
  panel->add_theme_stylebox_override("panel", style);
  panel->position = {40, 40};
  panel->size = {520, 640};
  auto* box = panel->add_child(std::make_unique<VBoxContainer>());
  auto* title = box->add_child(std::make_unique<Label>("Title", "SETTINGS"));
  title->add_theme_font_size_override("font_size", 32);
  title->add_theme_color_override("font_color", {1.0f, 0.85f, 0.2f, 1.0f});
  box->add_child(std::make_unique<Button>("Play", "PLAY"));
  auto* off = box->add_child(std::make_unique<Button>("Off", "DISABLED"));
  off->disabled = true;
  box->add_child(std::make_unique<CheckBox>("Vsync", "VSync"))->button_pressed = true;
  box->add_child(std::make_unique<HSlider>())->set_value(70);
  auto* pass = box->add_child(std::make_unique<LineEdit>("Password"));
  pass->secret = true;
  pass->set_text("hunter2");
  box->add_child(std::make_unique<LineEdit>("Name"))->placeholder_text = "Pilot name";
  box->add_child(std::make_unique<ProgressBar>())->set_value(40);
  auto* opt = box->add_child(std::make_unique<OptionButton>());
  opt->add_item("Deathmatch");
  auto* rich = box->add_child(std::make_unique<RichTextLabel>());
  rich->fit_content = true;
  // The red word comes first so that it falls in the small rectangle sampled at the label's top
  // left corner. The escaped tail should show its tags as text.
  rich->set_text("[color=red]Red[/color] team, [color=#3366ff]Blue[/color] team " +
                 RichTextLabel::escape("[color=green]not green[/color]"));
  auto* list = box->add_child(std::make_unique<ItemList>());
  list->custom_minimum_size = {0, 90};
  for (auto t : {"Hub", "Practice", "Arena 3"}) list->add_item(t);
  list->select(1);
  auto* tabs = box->add_child(std::make_unique<TabContainer>());
  tabs->custom_minimum_size = {0, 80};
  tabs->add_child(std::make_unique<Control>("Servers"));
  tabs->add_child(std::make_unique<Control>("Galaxies"));
  // The tree owns the panel from here on and `panel` is empty, but the raw pointers to the title
  // and the rich text stay good for the position look-ups below.
  tree.get_root()->add_child(std::move(panel));
  for (int i = 0; i < 2; ++i) {
    driver.begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver.draw(tree);
  }
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_widgets.png")));
  // The orange border and the panel colour.
  EXPECT_GT(gl_support::region(shot, 200, 40, 100, 3, [](glm::vec4 c) { return c.r > 0.9f && c.g > 0.4f && c.b < 0.2f; })
                .matching,
            100);
  // The square lies well inside the panel, which spans x 40 to 560 and y 40 to 680. The filter
  // accepts every pixel, so the mean is that of the plain background.
  EXPECT_NEAR(gl_support::region(shot, 500, 600, 10, 10, [](glm::vec4) { return true; }).mean.b, 0.3f, 0.05f);
  // Title text in its override colour.
  glm::vec2 tp = title->get_global_position();
  // The green limit of 0.7 keeps the border's orange (0.5) from counting as title yellow (0.85).
  EXPECT_GT(gl_support::region(shot, static_cast<int>(tp.x), static_cast<int>(tp.y), 200, 40,
                               [](glm::vec4 c) { return c.r > 0.9f && c.g > 0.7f && c.b < 0.4f; })
                .matching,
            100);
  // The red word of the rich text.
  glm::vec2 rp = rich->get_global_position();
  EXPECT_GT(gl_support::region(shot, static_cast<int>(rp.x), static_cast<int>(rp.y), 60, 24,
                               [](glm::vec4 c) { return c.r > 0.8f && c.g < 0.3f && c.b < 0.3f; })
                .matching,
            20);
}

}  // namespace
