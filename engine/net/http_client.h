#pragma once
// The tree's HTTP client (libcurl's multi interface), polled once a frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene_tree.h"

namespace vz {

class HTTPRequest;

class HttpClient : public TreeExtension {
 public:
  explicit HttpClient(SceneTree& tree);
  ~HttpClient() override;

  struct Request {
    std::string url;
    std::string method;
    std::vector<std::string> headers;
    std::string body;
    int timeout_ms = 0;
    long long body_size_limit = -1;
  };
  // 0 when the transfer could not be started.
  uint64_t start(HTTPRequest* owner, const Request& r);
  void cancel(uint64_t id);
  void poll() override;
  std::size_t active_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vz
