#pragma once
// A local HTTP service for tests: records every request and answers through a
// handler the test sets. Runs on 127.0.0.1 on a port the OS picks.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name, as the server library keeps them
  std::string body;
  std::string header(const std::string& name) const;
};

struct Reply {
  int status = 200;
  std::string body = "{}";
  std::string content_type = "application/json";
  int delay_ms = 0;
};

class HttpDouble {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;
  HttpDouble();
  ~HttpDouble();
  int port() const { return port_; }
  std::string base_url() const;  // "http://127.0.0.1:<port>"
  void set_handler(Handler h);
  // Answers `path` (any method) with `reply`; other paths use the handler.
  void route(const std::string& method, const std::string& path, Reply reply);
  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  void clear();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace testing_support
