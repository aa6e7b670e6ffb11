/*
 * Each logged line takes two independent paths: a local one (callback, holding list or stdout) and
 * a queue posted as JSON records. A finished request starts the next through _send_next, and
 * _is_sending keeps a single request in flight. _ready has to run before anything can be posted,
 * because it creates the request node and decides whether posting is on.
 */
#include "scripts/services/remote_logger.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/net/http_request.h"
#include "engine/os/platform.h"

namespace game {

RemoteLogger::RemoteLogger() : vz::Node(SERVICE_NAME) {
  log_url = std::string("https://") + VIRIVEZIR_PRODUCTION_HOST + "/log.php";
}

void RemoteLogger::_ready() {
  auto req = std::make_unique<vz::HTTPRequest>("LogRequest");
  req->timeout_ms = REQUEST_TIMEOUT_MS;
  _http = add_child(std::move(req));
  _http->request_completed.connect(this, [this](int, int, std::vector<std::string>, std::string) {
    _on_request_completed();
  });
  auto& os = get_tree()->os();
  // A dedicated server process: its lines wait for the server log.
  if (os.has_feature("server_log") && !_local_output) _hold_local = true;
  if (os.has_feature("web")) {
    _remote_enabled = os.web_hostname == VIRIVEZIR_PRODUCTION_HOST;
  } else {
    _remote_enabled = !os.is_debug_build();
  }
  // Logged only after the hold and remote flags are settled, so these first lines already take the
  // right paths.
  log_info("RemoteLogger initialized - Virivezir " + os.get_version_text());
  log_info("OS: " + os.get_name() + " Model: " + os.get_model_name());
}

void RemoteLogger::set_local_output(LocalOutput output) {
  _local_output = std::move(output);
  _hold_local = false;
  // The list is moved out first, so a callback that logs again cannot change what is being
  // iterated. With an empty output the held lines are discarded.
  auto held = std::move(_held);
  _held.clear();
  if (!_local_output) return;
  for (auto& [level, message] : held) _local_output(level, message);
}

void RemoteLogger::log_info(const std::string& message) { _log("INFO", message); }

void RemoteLogger::log_warn(const std::string& message) {
  _log("WARN", message);
  if (auto* t = get_tree()) t->os().push_warning(message, !_local_output && !_hold_local);
}

void RemoteLogger::log_error(const std::string& message) {
  _log("ERROR", message);
  if (auto* t = get_tree()) t->os().push_error(message, !_local_output && !_hold_local);
}

void RemoteLogger::_log(const char* level, const std::string& message) {
  if (_local_output) {
    _local_output(level, message);
  } else if (_hold_local) {
    // Holds the first 200 lines; later ones skip the local copy but are still queued below.
    if (_held.size() < 200) _held.emplace_back(level, message);
  } else if (print_lines) {
    std::printf("[%s] %s\n", level, message.c_str());
    std::fflush(stdout);
  }
  std::string device = get_tree() ? get_tree()->os().get_model_name() : std::string();
  _log_queue.push_back({level, message, device});
  while (_log_queue.size() > MAX_QUEUE) _log_queue.pop_front();
  _send_next();
}

void RemoteLogger::_send_next() {
  while (true) {
    if (_is_sending || _log_queue.empty()) return;
    // Emptying the queue here keeps it from filling up while posting is off.
    if (!_remote_enabled || !_http) {
      _log_queue.clear();
      return;
    }
    _is_sending = true;
    Record r = std::move(_log_queue.front());
    _log_queue.pop_front();
    nlohmann::ordered_json body = {{"level", r.level}, {"message", r.message}, {"device", r.device}};
    int err = _http->request(log_url, {"Content-Type: application/json"}, vz::HTTPRequest::METHOD_POST, body.dump());
    // On OK the flag stays set until _on_request_completed clears it.
    if (err == vz::HTTPRequest::OK) return;
    _is_sending = false;  // dropped; try the next one at once
  }
}

void RemoteLogger::_on_request_completed() {
  _is_sending = false;
  _send_next();
}

}  // namespace game
