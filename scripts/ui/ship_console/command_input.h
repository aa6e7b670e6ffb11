#pragma once
// The console's command line: a coloured output log, a prompt with a
// one-line field, and quick buttons. Each command goes to the console's
// command runner; the command (as typed) and the reply are echoed with every
// "[" escaped, so only this panel's own wrappers make colour tags. The last
// 50 typed commands are recalled with the up and down actions while the
// field has the focus.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/panel_container.h"
#include "scripts/ui/ship_console/console_panel.h"

namespace vz {
class Button;
class Label;
class LineEdit;
class RichTextLabel;
}  // namespace vz

namespace game {

class CommandInput : public vz::PanelContainer, public ConsolePanel {
 public:
  using Runner = std::function<std::string(const std::string&)>;
  static constexpr int DEFAULT_MAX_HISTORY = 50;
  static constexpr const char* NOT_INITIALIZED = "Console not initialized.";

  explicit CommandInput(std::string name = "CommandInput");

  std::vector<std::string> command_history;  // oldest first
  int history_index = 0;
  int max_history = DEFAULT_MAX_HISTORY;

  // `console` is the node whose life bounds the runner.
  void initialize(vz::Node* console, Runner runner);
  // Runs commands through the console of the binding.
  void bind_console(const ConsoleBinding& binding) override;
  void clear_output();
  void focus_input();
  // What pressing Enter does with the field's text.
  void submit(const std::string& text);
  // Runs a command without recording it (the quick buttons).
  void run_command(const std::string& command);
  // Steps through the history as the up (-1) and down (+1) actions do.
  void step_history(int direction);

  vz::RichTextLabel* output_log() const { return log_; }
  vz::LineEdit* command_edit() const { return edit_; }
  vz::Button* quick_button(const std::string& text) const;

  vz::Signal<std::string> command_submitted;

 protected:
  void _input(vz::InputEvent& event) override;

 private:
  void _print(const std::string& bbcode_line);
  void _welcome();

  vz::NodeRef<vz::Node> console_;
  Runner runner_;
  vz::RichTextLabel* log_ = nullptr;
  vz::LineEdit* edit_ = nullptr;
  vz::HBoxContainer* quick_ = nullptr;
};

}  // namespace game
