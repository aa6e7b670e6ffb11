// Feeds arbitrary text to the console's command line as typed lines and to
// a number field as typed numbers. The log must show the command and the
// reply exactly as they were (no text of theirs may open a tag), the history
// must stay within its bound, and the number field must hold a finite value
// inside its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/core/string_util.h"
#include "engine/os/platform.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/spin_box.h"
#include "scripts/ui/ship_console/command_input.h"

namespace {

const std::string WELCOME = "SHIP CONSOLE v1.0\nType 'help' for available commands.\n\n";

struct World {
  vz::SceneTree tree;
  game::CommandInput* input = nullptr;
  vz::SpinBox* number = nullptr;
  World() {
    tree.os().quiet = true;
    auto* console = tree.get_root()->add_child(std::make_unique<vz::Node>("Console"));
    input = tree.get_root()->add_child(std::make_unique<game::CommandInput>());
    // The reply carries the command back inside text of its own.
    input->initialize(console, [](const std::string& c) { return "[b]got[/b] " + c + " [/color]"; });
    auto spin = std::make_unique<vz::SpinBox>("Number");
    spin->min_value = -10000.0;
    spin->max_value = 10000.0;
    spin->step = 10.0;
    number = tree.get_root()->add_child(std::move(spin));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  const std::string text(reinterpret_cast<const char*>(data), size);

  game::CommandInput* input = world->input;
  input->clear_output();
  input->submit(text);
  const std::string command = vz::str::trim(text);
  const std::string expected =
      command.empty() ? WELCOME : WELCOME + "> " + command + "\n[b]got[/b] " + command + " [/color]\n\n";
  if (input->output_log()->get_parsed_text() != expected) std::abort();
  if (input->command_history.size() > static_cast<std::size_t>(input->max_history)) std::abort();
  input->step_history(-1);
  if (!command.empty() && input->command_edit()->get_text() != command) std::abort();

  world->number->get_line_edit()->set_text(text);
  world->number->apply_text();
  const double v = world->number->get_value();
  if (!std::isfinite(v) || v < -10000.0 || v > 10000.0 || std::fmod(v, 10.0) != 0.0) std::abort();
  return 0;
}
