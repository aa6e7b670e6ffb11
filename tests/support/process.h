#pragma once
// Child processes for end-to-end tests: the real executables, with their
// standard input, output and error (merged) on pipes.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // stdout and stderr, merged
};

// Runs a shell command to the end (stdin closed).
CommandResult run_command(const std::string& command);

class ChildProcess {
 public:
  // Starts `argv` with extra environment variables.
  ChildProcess(std::vector<std::string> argv, std::map<std::string, std::string> env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running();
  int pid() const { return pid_; }
  // Writes to the child's standard input.
  void write(const std::string& text);
  void close_stdin();
  // Reads output until `needle` appears or the time runs out; true if found.
  bool wait_for_output(const std::string& needle, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything read so far.
  std::string output();
  // Waits for exit; -1 on time-out (the child is then killed).
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void signal(int sig);

 private:
  void pump(int timeout_ms);
  int pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int exit_code_ = -1;
  bool exited_ = false;
  std::string buffer_;
};

}  // namespace testing_support
