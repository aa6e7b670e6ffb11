/*
 * Ties a node to the tree's shared client: request() checks its input, starts a transfer and
 * remembers its id, and either _finish() or cancel_request() clears that state.
 */
#include "engine/net/http_request.h"

#include "engine/net/http_client.h"

namespace vz {

HTTPRequest::~HTTPRequest() {
  if (busy_ && get_tree())
    if (auto* c = get_tree()->find_extension<HttpClient>()) c->cancel(transfer_id_);
}

int HTTPRequest::request(const std::string& url, const std::vector<std::string>& headers, Method method,
                         const std::string& body) {
  if (busy_) return ERR_BUSY;
  if (!get_tree()) return ERR_UNCONFIGURED;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return ERR_INVALID_PARAMETER;
  static const char* names[] = {"GET", "POST", "PUT", "DELETE", "PATCH"};
  HttpClient::Request r;
  r.url = url;
  // Indexed by Method, so the order must match the enum.
  r.method = names[method];
  r.headers = headers;
  r.body = body;
  r.timeout_ms = timeout_ms;
  r.body_size_limit = body_size_limit;
  uint64_t id = get_tree()->extension<HttpClient>().start(this, r);
  if (id == 0) return ERR_CANT_CONNECT;
  busy_ = true;
  transfer_id_ = id;
  return OK;
}

void HTTPRequest::cancel_request() {
  if (!busy_) return;
  if (get_tree())
    if (auto* c = get_tree()->find_extension<HttpClient>()) c->cancel(transfer_id_);
  busy_ = false;
  transfer_id_ = 0;
}

// A node leaving the tree ends its transfer without emitting request_completed.
void HTTPRequest::_exit_tree() { cancel_request(); }

void HTTPRequest::_finish(int result, int status, std::vector<std::string> headers, std::string body) {
  // Cleared before the emit, so a handler can call request() on this node again without getting
  // ERR_BUSY.
  busy_ = false;
  transfer_id_ = 0;
  request_completed.emit(result, status, headers, body);
}

}  // namespace vz
