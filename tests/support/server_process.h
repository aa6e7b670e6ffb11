#pragma once
// The real dedicated server executable on 127.0.0.1, in a user folder of its
// own, for tests that play against it.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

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

  TempUserDir dir;
  std::unique_ptr<ChildProcess> process;
};

}  // namespace testing_support
