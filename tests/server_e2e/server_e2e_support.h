#pragma once
// Helpers of the server's end-to-end tests: the real server executable on
// 127.0.0.1 with its own user folder, a plain TCP client for the remote
// console, free ports.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace server_e2e {

// A port that was free a moment ago on 127.0.0.1 (for settings that cannot
// take port 0, such as the remote console's).
int free_port();

struct Server {
  // Starts the server with "--port=0" plus `args`; its working directory is
  // the user folder, so a "server.cfg" written there is read.
  explicit Server(std::vector<std::string> args = {}, const std::string& config_json = {},
                  std::map<std::string, std::string> env = {});
  // Waits for the line naming the port and returns it; 0 when it never came.
  int wait_started(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string log_file() const;

  testing_support::TempUserDir dir;
  std::unique_ptr<testing_support::ChildProcess> process;
};

// The remote console's wire: plain lines out, length-prefixed replies in.
class RconClient {
 public:
  explicit RconClient(int port);
  ~RconClient();
  bool connected() const { return fd_ >= 0; }
  void send_line(const std::string& line);
  void send_raw(const std::string& bytes);
  // The next reply (without its length prefix); none on time-out or close.
  std::optional<std::string> read_reply(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // True once the server closed the connection (within the time-out).
  bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  bool eof_ = false;
  std::string buffer_;
};

}  // namespace server_e2e
