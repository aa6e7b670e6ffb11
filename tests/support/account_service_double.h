#pragma once
// A stand-in for the account service: every route under "/api" answers with
// the service's envelope, programmed per method and path; every request is
// recorded (method, decoded path and query, headers, body). The server library
// keeps headers sorted by name, so header ORDER is checked on the client
// side (APIClient::_build_headers), and the raw, percent-encoded path by the
// endpoint text the client reports; the library keeps neither.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_double.h"

namespace testing_support {

class AccountServiceDouble {
 public:
  AccountServiceDouble();
  // "http://127.0.0.1:<port>/api"
  std::string base_url() const;
  int port() const { return http_.port(); }

  // Answers `method` `path` (path below "/api", no query) with the envelope.
  void envelope(const std::string& method, const std::string& path, bool success, const std::string& message = "",
                const nlohmann::ordered_json& data = nlohmann::ordered_json::object(), int status = 200,
                int delay_ms = 0);
  // Answers with any body.
  void reply(const std::string& method, const std::string& path, Reply reply);

  std::vector<RecordedRequest> requests() const { return http_.requests(); }
  std::size_t request_count() const { return http_.request_count(); }
  // The last request to `method` `path` (below "/api").
  std::optional<RecordedRequest> last(const std::string& method, const std::string& path) const;
  void clear() { http_.clear(); }
  void stop() { http_.stop(); }

  // Convenience replies.
  static nlohmann::ordered_json auth_data(const std::string& access, const std::string& refresh,
                                          const nlohmann::ordered_json& user = nlohmann::ordered_json::object());

 private:
  HttpDouble http_;
};

}  // namespace testing_support
