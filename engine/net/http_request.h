#pragma once
// An HTTP request node. One request at a time per node; the reply arrives
// through `request_completed` (awaitable) during a later frame. Transfers run
// on the tree's shared client, polled each frame on the main thread.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace vz {

class HTTPRequest : public Node {
 public:
  enum Method { METHOD_GET, METHOD_POST, METHOD_PUT, METHOD_DELETE, METHOD_PATCH };
  enum Result {
    RESULT_SUCCESS = 0,
    RESULT_CANT_CONNECT,
    RESULT_CANT_RESOLVE,
    RESULT_CONNECTION_ERROR,
    RESULT_TLS_HANDSHAKE_ERROR,
    RESULT_NO_RESPONSE,
    RESULT_BODY_SIZE_LIMIT_EXCEEDED,
    RESULT_REQUEST_FAILED,
    RESULT_TIMEOUT,
  };
  // Return codes of request().
  enum Error { OK = 0, ERR_BUSY = 1, ERR_INVALID_PARAMETER = 2, ERR_UNCONFIGURED = 3, ERR_CANT_CONNECT = 4 };

  explicit HTTPRequest(std::string name = "HTTPRequest") : Node(std::move(name)) {}
  ~HTTPRequest() override;

  // Milliseconds; 0 means no limit.
  int timeout_ms = 0;
  // Replies larger than this end with RESULT_BODY_SIZE_LIMIT_EXCEEDED (-1: no limit).
  long long body_size_limit = 16 * 1024 * 1024;

  // Starts a request. Headers are "Name: value" lines. Needs the node in the tree.
  int request(const std::string& url, const std::vector<std::string>& headers = {}, Method method = METHOD_GET,
              const std::string& body = {});
  void cancel_request();
  bool is_busy() const { return busy_; }

  // result, HTTP status, reply headers, body.
  Signal<int, int, std::vector<std::string>, std::string> request_completed;

  // Called by the client when the transfer ends.
  void _finish(int result, int status, std::vector<std::string> headers, std::string body);

  void _exit_tree() override;

 private:
  bool busy_ = false;
  uint64_t transfer_id_ = 0;
};

}  // namespace vz
