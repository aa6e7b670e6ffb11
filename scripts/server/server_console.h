#pragma once
// The operator's command console of the dedicated server. Lines come from
// standard input (read on a worker thread, executed here on the main thread)
// and from the remote console, which calls execute_line directly. Commands act
// on the sibling node that implements ServerControl. SIGINT and SIGTERM take
// the same path as "stop".
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/node.h"

namespace game {

class ServerControl;

class ServerConsole : public vz::Node {
 public:
  static constexpr std::size_t MAX_HISTORY = 1000;
  // How long the reader waits for input before it looks at `running` again.
  static constexpr int POLL_INTERVAL_MS = 100;
  static constexpr double QUIT_DELAY = 1.0;
  // Longest typed line, as on the remote console; a longer one is dropped.
  static constexpr std::size_t MAX_LINE_LENGTH = 4096;

  // One row of the command table: the words that run it (the first is the
  // one shown), its usage and help line, and what it does.
  struct Command {
    std::vector<const char*> names;
    const char* usage;
    const char* help;
    std::string (*run)(ServerConsole& console, const std::string& args);
  };
  static const std::vector<Command>& commands();
  // Built from the command table.
  static std::string help_text();

  // Reads lines from `input_fd` (standard input by default; -1 reads none).
  explicit ServerConsole(int input_fd = 0);
  ~ServerConsole() override;

  // The input loop runs while true.
  std::atomic<bool> running{true};
  // Lines taken from the input, oldest first (the newest MAX_HISTORY).
  std::deque<std::string> command_history;
  // Whether entering the tree installs the SIGINT/SIGTERM handlers.
  bool handle_signals = true;
  // Where the banner and replies go; stdout by default.
  std::function<void(const std::string& text)> output;

  // (line, reply), for lines from the input only.
  vz::Signal<std::string, std::string> command_executed;

  // `command` is matched exactly (the table is lower case); `args` is the
  // rest of the line.
  std::string execute_command(const std::string& command, const std::string& args = "");
  // Splits at the first space, keeping the word as typed, and executes it.
  std::string execute_line(std::string_view line);
  static std::pair<std::string, std::string> split_command(std::string_view line);

  // The server the commands act on, or null.
  ServerControl* get_server();
  bool is_reader_running() const { return reader_alive_.load(); }
  bool is_stopping() const { return stopping_; }

  // "%d:%02d:%02d" with hours, else "%d:%02d".
  static std::string format_duration(double seconds);
  static std::string banner_text();

  void _ready() override;
  void _process(double delta) override;
  void _exit_tree() override;

 private:
  void _reader_loop();
  void _process_line(const std::string& line);
  void _print(const std::string& text);
  void _find_server();
  vz::Task<> _quit_later();
  void _install_signal_handlers();
  void _restore_signal_handlers();

  std::string _cmd_status();
  std::string _cmd_players();
  std::string _cmd_kick(const std::string& args);
  std::string _cmd_ban(const std::string& args);
  std::string _cmd_say(const std::string& args);
  std::string _cmd_map(const std::string& args);
  std::string _cmd_mode(const std::string& args);
  std::string _cmd_restart();
  std::string _cmd_stop();
  std::string _cmd_config();
  std::string _cmd_stats();

  int input_fd_;
  vz::NodeRef<vz::Node> server_node_;
  std::thread reader_;
  std::atomic<bool> reader_alive_{false};
  std::atomic<int> overlong_lines_{0};
  std::mutex pending_mutex_;
  std::deque<std::string> pending_;
  bool stopping_ = false;
  bool signals_installed_ = false;
};

}  // namespace game
