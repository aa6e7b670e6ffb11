// The tutorial overlay on a stepped clock: texts, fades and their
// replacement, the completion panel, flashes, progress and Skip.
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "scripts/ui/tutorial_ui.h"
#include "tests/tutorial/tutorial_fixture.h"

using game::TutorialUI;

namespace tutorial_test {
namespace {

// Fixture that puts one overlay scene under the root of the stepped tree. The node belongs to the
// tree, so ui is a borrowed pointer.
class OverlayTest : public TutorialTest {
 public:
  TutorialUI* ui = nullptr;
  void SetUp() override {
    TutorialTest::SetUp();
    // The cast is unchecked, so the root node of the scene must really be a TutorialUI. One frame
    // runs afterwards, before a test looks at the parts.
    ui = static_cast<TutorialUI*>(tree.get_root()->add_child(tree.scenes().instantiate(TutorialUI::SCENE)));
    frames(1);
  }
  // A hidden panel counts as alpha 0 whatever its modulate still holds, so the tests can read one
  // number for what the player sees.
  float lesson_alpha() const { return ui->lesson_panel->visible ? ui->lesson_panel->modulate.a : 0.0f; }
};

TEST_F(OverlayTest, PartsAreFoundAndStyledAndTheHintStartsHidden) {
  // The list type is spelled out because the members have different widget types, from which a
  // bare brace list could not deduce a common one.
  for (vz::Node* part : std::initializer_list<vz::Node*>{ui->lesson_panel, ui->title_label, ui->description_label,
                                                         ui->objective_label, ui->hint_panel, ui->hint_label,
                                                         ui->progress_bar, ui->progress_label, ui->controls_panel,
                                                         ui->skip_button, ui->continue_prompt})
    EXPECT_NE(part, nullptr);
  EXPECT_FALSE(ui->hint_panel->visible);
  EXPECT_EQ(ui->title_label->get_font_color(), TutorialUI::COLOR_HIGHLIGHT);
  EXPECT_EQ(ui->title_label->get_font_size(), 28);
  EXPECT_EQ(ui->objective_label->get_font_size(), 20);
  EXPECT_EQ(ui->hint_label->get_font_color(), TutorialUI::COLOR_TEXT);
  EXPECT_EQ(ui->lesson_panel->get_theme_stylebox("panel")->border_width, 2.0f);
  EXPECT_EQ(ui->skip_button->focus_mode, vz::Control::FocusMode::NONE) << "SPACE and ENTER fly the ship";
  int skips = 0;
  ui->skip_requested.connect([&] { ++skips; });
  ui->skip_button->press();
  EXPECT_EQ(skips, 1);
}

TEST_F(OverlayTest, ALessonShowsForItsOwnTimeEvenWhenItReplacesAnother) {
  ui->show_lesson("Movement", "Push along the nose.");
  EXPECT_EQ(ui->title_label->text, ">> MOVEMENT <<");
  EXPECT_EQ(ui->description_label->text, "Push along the nose.");
  seconds(1.0);
  EXPECT_FLOAT_EQ(lesson_alpha(), 1.0f);
  ui->show_lesson("Rotation", "Turn.");
  EXPECT_FLOAT_EQ(lesson_alpha(), 0.0f) << "the new one fades in from nothing";
  // This is 4.0 s after the first lesson and 3.0 s after the second. The first would have been
  // gone by 3.8 s, so full alpha here proves that its pending fade was dropped.
  seconds(3.0);
  EXPECT_FLOAT_EQ(lesson_alpha(), 1.0f) << "the first one's fade-out no longer applies";
  seconds(0.5);
  EXPECT_LT(lesson_alpha(), 1.0f);
  EXPECT_TRUE(ui->lesson_panel->visible);
  seconds(0.4);
  EXPECT_FALSE(ui->lesson_panel->visible) << "hidden 3.8 s after it was shown";
}

TEST_F(OverlayTest, TheCompletionPanelStaysWhileThePromptBlinks) {
  ui->show_lesson("Combat", "Put it all together.");
  seconds(0.5);
  // Called while the lesson is still on screen, whose own hiding would fall about 3.3 s later,
  // well inside the six seconds sampled below.
  ui->show_completion();
  EXPECT_EQ(ui->title_label->text, ">> TRAINING COMPLETE <<");
  EXPECT_EQ(ui->description_label->text, "You are ready for battle, pilot!");
  EXPECT_EQ(ui->continue_prompt->text, TutorialUI::ENTER_TEXT);
  seconds(0.2);
  EXPECT_GT(ui->lesson_panel->scale.x, 1.05f) << "a bump";
  // Each bound starts at the opposite end of the range, so the first sample already pulls both to
  // a real value.
  float low = 1.0f, high = 0.0f;
  for (int i = 0; i < 6 * 60; ++i) {
    frames(1);
    low = std::min(low, ui->continue_prompt->modulate.a);
    high = std::max(high, ui->continue_prompt->modulate.a);
  }
  EXPECT_TRUE(ui->lesson_panel->visible);
  EXPECT_FLOAT_EQ(ui->lesson_panel->modulate.a, 1.0f);
  EXPECT_FLOAT_EQ(ui->lesson_panel->scale.x, 1.0f);
  EXPECT_TRUE(ui->continue_prompt->visible);
  // The blink is sampled once a frame and may miss its exact turning points, hence the tolerance.
  EXPECT_NEAR(low, 0.3f, 0.02f);
  EXPECT_NEAR(high, 1.0f, 0.02f);
}

TEST_F(OverlayTest, HintsReplaceEachOtherAndEachGetsItsFullTime) {
  ui->show_hint("first");
  seconds(5.0);
  ui->show_hint("second");
  EXPECT_EQ(ui->hint_label->text, "second");
  // Now 13.5 s after the first hint but 8.5 s after the second. A timer left over from the first
  // would have closed the panel already; the second one closes it between 8.5 and 8.9 s.
  seconds(8.5);
  EXPECT_TRUE(ui->hint_panel->visible);
  seconds(0.4);
  EXPECT_FALSE(ui->hint_panel->visible);
  ui->show_hint("third");
  // No frame is stepped before the check, so hiding has to take effect at once instead of fading.
  ui->hide_hint();
  EXPECT_FALSE(ui->hint_panel->visible);
}

TEST_F(OverlayTest, ObjectiveProgressFlashAndEnergy) {
  ui->update_objective("Hold W to thrust forward");
  EXPECT_EQ(ui->objective_label->text, "> Hold W to thrust forward");
  EXPECT_EQ(ui->objective_label->modulate, TutorialUI::COLOR_WARNING);
  seconds(0.6);
  EXPECT_EQ(ui->objective_label->modulate, vz::Color(1.0f));

  struct Case {
    float percent;
    const char* label;
    const char* shown;
  };
  // Percentages are cut, not rounded: 99.9 reads 99%, so 100% cannot appear early. A non-empty
  // label replaces the percentage text, while the bar still gets the uncut value.
  for (const Case& c : {Case{33.3f, "", "Progress: 33%"}, Case{99.9f, "", "Progress: 99%"},
                        Case{50.0f, "Lesson 5 of 10", "Lesson 5 of 10"}, Case{0.0f, "", "Progress: 0%"}}) {
    ui->update_progress(c.percent, c.label);
    EXPECT_EQ(ui->progress_label->text, c.shown);
    EXPECT_DOUBLE_EQ(ui->progress_bar->get_value(), c.percent);
  }

  ui->flash_screen({0.0f, 1.0f, 0.5f, 0.3f});
  ui->flash_screen();
  EXPECT_EQ(ui->flash_count(), 2) << "flashes may overlap";
  // Both flashes are alive at this point and the lookup returns the first, which is why the green
  // one is checked.
  auto* flash = dynamic_cast<vz::ColorRect*>(ui->get_node("Flash"));
  ASSERT_NE(flash, nullptr);
  EXPECT_FLOAT_EQ(flash->color.a, 0.5f) << "half opacity whatever was passed";
  EXPECT_EQ(glm::vec3(flash->color), glm::vec3(0.0f, 1.0f, 0.5f));
  seconds(0.4);
  EXPECT_EQ(ui->flash_count(), 0);

  ui->update_energy(200.0f, 1000.0f);
  EXPECT_EQ(ui->energy_label->text, "ENERGY 200 / 1000");
  EXPECT_FLOAT_EQ(ui->energy_fill->size.x, 320.0f * 0.2f);
  EXPECT_GT(ui->energy_fill->color.r, 0.9f) << "red when low";
  ui->update_energy(900.0f, 1000.0f);
  EXPECT_GT(ui->energy_fill->color.g, 0.8f);
  EXPECT_LT(ui->energy_fill->color.r, 0.2f) << "green when high";
  // With a maximum of zero a plain division would give minus infinity; the bar has to end up
  // exactly empty instead.
  ui->update_energy(-5.0f, 0.0f);
  EXPECT_EQ(ui->energy_fill->size.x, 0.0f);
}

}  // namespace
}  // namespace tutorial_test
