#pragma once
// The client's program-wide log: prints every line, raises warnings and
// errors to the platform log, and (where enabled) posts each line, one
// request at a time, to the remote log collector.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/node.h"

namespace vz {
class HTTPRequest;
}

namespace game {

class RemoteLogger : public vz::Node {
 public:
  static constexpr const char* SERVICE_NAME = "RemoteLogger";
  // The queue keeps the newest lines when the collector falls behind.
  static constexpr std::size_t MAX_QUEUE = 1000;
  static constexpr int REQUEST_TIMEOUT_MS = 10000;

  RemoteLogger();

  void log_info(const std::string& message);
  void log_warn(const std::string& message);
  void log_error(const std::string& message);

  // The collector's address; a build setting, replaced by tests.
  std::string log_url;
  bool is_remote_enabled() const { return _remote_enabled; }
  bool is_sending() const { return _is_sending; }
  std::size_t queue_size() const { return _log_queue.size(); }
  // Stdout copy (tests switch it off to keep their output readable).
  bool print_lines = true;
  // Where the local copy goes instead of stdout (the dedicated server's log);
  // warnings and errors then reach the platform log without a second print.
  // A dedicated server's lines from before its log exists are held for it
  // and handed over here.
  using LocalOutput = std::function<void(const char* level, const std::string& message)>;
  void set_local_output(LocalOutput output);
  bool has_local_output() const { return static_cast<bool>(_local_output); }

  void _ready() override;

 private:
  struct Record {
    std::string level;
    std::string message;
    std::string device;
  };
  void _log(const char* level, const std::string& message);
  void _send_next();
  void _on_request_completed();

  vz::HTTPRequest* _http = nullptr;
  std::deque<Record> _log_queue;
  bool _is_sending = false;
  bool _remote_enabled = false;
  LocalOutput _local_output;
  bool _hold_local = false;
  std::vector<std::pair<const char*, std::string>> _held;
};

}  // namespace game
