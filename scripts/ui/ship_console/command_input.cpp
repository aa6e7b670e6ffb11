/*
 * Runs a command line with a scrolling log, passing each command to a runner that returns the
 * reply text. Typed text goes through submit, which trims it and records it in the history before
 * run_command; the quick buttons call run_command directly and leave no history. Until initialize
 * or bind_console supplies a console and a runner, commands are answered with NOT_INITIALIZED.
 */
#include "scripts/ui/ship_console/command_input.h"

#include <algorithm>
#include <limits>

#include "engine/core/scene_tree.h"
#include "engine/core/string_util.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/vbox_container.h"
#include "scripts/ui/ship_console/ship_console.h"

namespace game {

namespace {

// Each string is both the caption and the node name that quick_button searches for. The command
// sent is its lower-case form, so WARP runs "warp".
const char* const QUICK_COMMANDS[] = {"STATUS", "ENGINES", "WARP", "HELP"};

}  // namespace

CommandInput::CommandInput(std::string name) : vz::PanelContainer(std::move(name)) {
  set_process_input(true);
  auto* box = add_child(std::make_unique<vz::VBoxContainer>("VBox"));
  auto log = std::make_unique<vz::RichTextLabel>("OutputLog");
  log->scroll_following = true;
  log->font_size = 13;
  log->custom_minimum_size = {0.0f, 120.0f};
  log->size_flags_vertical = SIZE_EXPAND_FILL;
  log_ = box->add_child(std::move(log));

  auto* row = box->add_child(std::make_unique<vz::HBoxContainer>("InputContainer"));
  auto prompt = std::make_unique<vz::Label>("Prompt", ">");
  prompt->font_size = 14;
  prompt->font_color = {0.0f, 1.0f, 0.0f, 1.0f};
  row->add_child(std::move(prompt));
  auto edit = std::make_unique<vz::LineEdit>("CommandEdit");
  edit->font_size = 14;
  edit->placeholder_text = "Enter command...";
  edit->size_flags_horizontal = SIZE_EXPAND_FILL;
  edit_ = row->add_child(std::move(edit));
  edit_->text_submitted.connect(this, [this](const std::string& text) { submit(text); });

  quick_ = box->add_child(std::make_unique<vz::HBoxContainer>("QuickCommands"));
  for (const char* text : QUICK_COMMANDS) {
    auto button = std::make_unique<vz::Button>(text, text);
    button->font_size = 12;
    button->size_flags_horizontal = SIZE_EXPAND_FILL;
    const std::string command = vz::str::to_lower(text);
    quick_->add_child(std::move(button))->pressed.connect(this, [this, command] { run_command(command); });
  }
  // Prints into the log, so it must follow the creation of log_.
  _welcome();
}

void CommandInput::initialize(vz::Node* console, Runner runner) {
  console_ = console;
  runner_ = std::move(runner);
}

void CommandInput::bind_console(const ConsoleBinding& binding) {
  ShipConsole* console = binding.console;
  // The runner holds a weak reference, so a console freed later yields the fixed reply instead of
  // a call on a dead object.
  initialize(console, [ref = vz::NodeRef<ShipConsole>(console)](const std::string& command) {
    return ref ? ref->execute_command(command) : std::string(NOT_INITIALIZED);
  });
}

vz::Button* CommandInput::quick_button(const std::string& text) const {
  return dynamic_cast<vz::Button*>(quick_->find_child(text, false));
}

void CommandInput::_welcome() {
  _print("[color=cyan]SHIP CONSOLE v1.0[/color]");
  _print("[color=gray]Type 'help' for available commands.[/color]");
  _print("");
}

void CommandInput::clear_output() {
  log_->clear();
  _welcome();
}

void CommandInput::focus_input() { edit_->grab_focus(); }

void CommandInput::_print(const std::string& bbcode_line) { log_->append_text(bbcode_line + "\n"); }

void CommandInput::submit(const std::string& text) {
  const std::string command = vz::str::trim(text);
  if (command.empty()) return;
  command_history.push_back(command);
  // At least one entry is kept even if max_history is zero or negative. With a limit of 50, the
  // 51st command drops the oldest one.
  const auto limit = static_cast<std::size_t>(std::max(1, max_history));
  if (command_history.size() > limit)
    command_history.erase(command_history.begin(),
                          command_history.begin() + static_cast<long>(command_history.size() - limit));
  // One past the newest entry, so the first step back recalls the command just entered.
  history_index = static_cast<int>(command_history.size());
  edit_->clear();
  run_command(command);
}

void CommandInput::run_command(const std::string& command) {
  // Command and reply are escaped so that brackets in them appear as text and are not read as
  // markup.
  _print("[color=lime]> " + vz::RichTextLabel::escape(command) + "[/color]");
  const bool bound = runner_ && console_;
  const std::string reply = bound ? runner_(command) : std::string(NOT_INITIALIZED);
  _print(vz::RichTextLabel::escape(reply));
  _print("");
  // Emitted after the reply is logged, and also when no runner is bound.
  command_submitted.emit(command);
}

void CommandInput::step_history(int direction) {
  if (command_history.empty()) return;
  const int count = static_cast<int>(command_history.size());
  // The index runs from 0 to count, where count means an empty line. With three commands it starts
  // at 3: one step back shows the newest at 2, and stepping forward again returns to 3 and clears
  // the field.
  history_index = std::clamp(history_index + direction, 0, count);
  if (history_index < count) {
    edit_->set_text(command_history[static_cast<std::size_t>(history_index)]);
    edit_->set_caret_column(std::numeric_limits<int>::max());
  } else {
    edit_->clear();
  }
}

void CommandInput::_input(vz::InputEvent& event) {
  if (!is_visible_in_tree() || !edit_->has_focus() || command_history.empty()) return;
  auto& in = get_tree()->input();
  int direction = 0;
  if (in.is_action_event(event, "ui_up"))
    direction = -1;
  else if (in.is_action_event(event, "ui_down"))
    direction = 1;
  if (direction == 0) return;
  // Marked as handled even at either end of the history, so the key does not go on to other
  // controls while the field has focus.
  event.handled = true;
  step_history(direction);
}

}  // namespace game
