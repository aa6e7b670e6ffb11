#pragma once
// Helpers of the server's end-to-end tests: the real server (shared from
// tests/support) and a plain TCP client for the remote console.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/server_process.h"

namespace server_e2e {

using testing_support::free_port;
using testing_support::Server;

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
