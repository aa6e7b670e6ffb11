/*
 * Drives CommandInput as a user would, through submitted lines, quick buttons and arrow keys, and
 * reads back its log, field and history. A submitted line is trimmed, echoed, passed to the bound
 * callback and answered in the log with the text the callback returns. The fixture keeps two
 * records: ran holds what reached the callback, submitted holds what the signal announced, and
 * they differ while no console is bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "scripts/main/input_actions.h"
#include "scripts/ui/ship_console/command_input.h"

using game::CommandInput;

namespace {

struct Command : ::testing::Test {
  vz::SceneTree tree;
  CommandInput* input = nullptr;
  vz::Node* console = nullptr;
  std::vector<std::string> ran;
  std::vector<std::string> submitted;

  void SetUp() override {
    tree.os().quiet = true;
    game::add_default_input_actions(tree.input());
    console = tree.get_root()->add_child(std::make_unique<vz::Node>("Console"));
    input = tree.get_root()->add_child(std::make_unique<CommandInput>());
    input->command_submitted.connect(input, [this](std::string c) { submitted.push_back(c); });
  }
  // Kept out of SetUp so that a test can also look at the panel before it is bound.
  void bind() {
    input->initialize(console, [this](const std::string& c) {
      ran.push_back(c);
      return "reply to " + c;
    });
  }
  // Sends a press and its release, so each call counts as one separate keystroke.
  void key(int code) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    tree.input().parse_input_event(e);
    e.pressed = false;
    tree.input().parse_input_event(e);
  }
  std::string field() const { return input->command_edit()->get_text(); }
  // The raw text with its colour tags; get_parsed_text gives what is displayed.
  std::string log() const { return input->output_log()->get_text(); }
};

TEST_F(Command, EchoesAndRepliesWithoutOpeningTags) {
  EXPECT_EQ(log(),
            "[color=cyan]SHIP CONSOLE v1.0[/color]\n[color=gray]Type 'help' for available commands.[/color]\n\n");
  input->submit("  status  ");  // not bound yet
  EXPECT_NE(log().find("[color=lime]> status[/color]\nConsole not initialized.\n\n"), std::string::npos);
  bind();
  // Clearing brings the two banner lines back, and it removes the earlier "not initialized"
  // answer, which the last check of this test relies on.
  input->clear_output();
  input->submit("Say [color=red]hi");
  EXPECT_EQ(ran, (std::vector<std::string>{"Say [color=red]hi"}));
  // Only the panel's own tags colour anything: the typed and the replied text show as typed.
  EXPECT_EQ(input->output_log()->get_parsed_text(),
            "SHIP CONSOLE v1.0\nType 'help' for available commands.\n\n> Say [color=red]hi\n"
            "reply to Say [color=red]hi\n\n");
  EXPECT_EQ(submitted, (std::vector<std::string>{"status", "Say [color=red]hi"}));
  EXPECT_EQ(field(), "");

  // A quick button runs its lower-case word and leaves the history alone.
  input->quick_button("ENGINES")->press();
  EXPECT_EQ(ran.back(), "engines");
  EXPECT_NE(log().find("[color=lime]> engines[/color]"), std::string::npos);
  // The two entries are "status", kept although nothing was bound then, and the "Say" line.
  EXPECT_EQ(input->command_history.size(), 2u);

  // White space alone does nothing.
  input->submit(" \t ");
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_EQ(input->command_history.size(), 2u);

  // Once the console is gone the line answers as unbound.
  console->queue_free();
  // queue_free only marks the node; the step lets the removal happen.
  tree.step(0.01);
  input->submit("status");
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_NE(log().rfind("Console not initialized."), std::string::npos);
}

TEST_F(Command, HistoryKeepsFiftyAndRecallsWithArrows) {
  bind();
  // This submits 51 lines, 0 to 50, one more than is kept, so "cmd 0" drops out.
  for (int i = 0; i <= 50; ++i) input->submit("cmd " + std::to_string(i));
  ASSERT_EQ(input->command_history.size(), 50u);
  EXPECT_EQ(input->command_history.front(), "cmd 1");
  // An index equal to the size means that no entry is recalled; the newest entry is at 49.
  EXPECT_EQ(input->history_index, 50);

  // Arrows do nothing unless the field has the focus.
  key(vz::keys::UP);
  EXPECT_EQ(field(), "");
  input->focus_input();
  key(vz::keys::UP);
  EXPECT_EQ(field(), "cmd 50");
  EXPECT_EQ(input->command_edit()->get_caret_column(), 6);
  // More presses than entries: the index stops at 0 and does not wrap round.
  for (int i = 0; i < 60; ++i) key(vz::keys::UP);
  EXPECT_EQ(field(), "cmd 1");
  EXPECT_EQ(input->history_index, 0);
  key(vz::keys::DOWN);
  EXPECT_EQ(field(), "cmd 2");
  // From index 1, 48 steps lead to 49, the newest entry. One more goes to 50 and empties the
  // field.
  for (int i = 0; i < 48; ++i) key(vz::keys::DOWN);
  EXPECT_EQ(field(), "cmd 50");
  key(vz::keys::DOWN);
  EXPECT_EQ(field(), "");
  key(vz::keys::DOWN);
  EXPECT_EQ(field(), "");
  EXPECT_EQ(input->history_index, 50);

  // Hidden, the panel leaves the arrows to others.
  input->visible = false;
  key(vz::keys::UP);
  EXPECT_EQ(field(), "");
}

}  // namespace
