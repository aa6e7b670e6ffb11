/*
 * Puts the account service's routes and JSON envelope on top of the plain HTTP double. Tests
 * program replies by method and by path below "/api"; the prefix is added here, both when a route
 * is stored and when the log is searched, so callers leave it out. A request with no programmed
 * route gets the 404 envelope set by the constructor.
 */
#include "tests/support/account_service_double.h"

namespace testing_support {

AccountServiceDouble::AccountServiceDouble() {
  http_.set_handler([](const RecordedRequest&) {
    Reply r;
    r.status = 404;
    r.body = R"({"success":false,"message":"Not found","data":{}})";
    return r;
  });
}

std::string AccountServiceDouble::base_url() const { return http_.base_url() + "/api"; }

void AccountServiceDouble::envelope(const std::string& method, const std::string& path, bool success,
                                    const std::string& message, const nlohmann::ordered_json& data, int status,
                                    int delay_ms) {
  Reply r;
  r.status = status;
  r.delay_ms = delay_ms;
  // ordered_json keeps keys as written, so the body reads success, message, data.
  r.body = nlohmann::ordered_json{{"success", success}, {"message", message}, {"data", data}}.dump();
  http_.route(method, "/api" + path, r);
}

void AccountServiceDouble::reply(const std::string& method, const std::string& path, Reply reply) {
  http_.route(method, "/api" + path, std::move(reply));
}

std::optional<RecordedRequest> AccountServiceDouble::last(const std::string& method, const std::string& path) const {
  auto all = http_.requests();
  // Walks backwards so that the newest match wins.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->method == method && it->path == "/api" + path) return *it;
  return std::nullopt;
}

nlohmann::ordered_json AccountServiceDouble::auth_data(const std::string& access, const std::string& refresh,
                                                       const nlohmann::ordered_json& user) {
  return {{"access_token", access}, {"refresh_token", refresh}, {"user", user}};
}

}  // namespace testing_support
