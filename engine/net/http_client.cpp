/*
 * Runs HTTP transfers for request nodes on one libcurl multi handle without blocking the frame.
 * start() sets up an easy handle and queues it; poll() moves the data, with on_body() and
 * on_header() filling the Transfer as bytes arrive. When curl reports a transfer done, poll() maps
 * the outcome, frees the handle and then calls the owner's _finish(). The transfers map owns the
 * live state, and cancel() removes an entry without telling the owner.
 */
#include "engine/net/http_client.h"

#include <curl/curl.h>
#include <strings.h>

#include <map>
#include <mutex>

#include "engine/net/http_request.h"

namespace vz {

namespace {
// libcurl's global setup is per process, so further clients must pass over it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Stays at one heap address, because curl keeps raw pointers to it until the handle is removed.
// Impl::drop() frees easy and headers; destroying a Transfer does not.
struct Transfer {
  uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  NodeRef<HTTPRequest> owner;
  std::string body_out;
  std::string response;
  std::vector<std::string> response_headers;
  long long limit = -1;
  bool over_limit = false;
};

// With limit 100 and 90 bytes stored, a chunk of 20 makes 110, so nothing of it is kept. Returning
// less than len makes curl fail the transfer, and over_limit records why.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->limit >= 0 && static_cast<long long>(t->response.size() + len) > t->limit) {
    t->over_limit = true;
    return 0;  // aborts the transfer
  }
  t->response.append(data, len);
  return len;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) t->response_headers.clear();  // a new response (redirect, 100)
  else if (!line.empty()) t->response_headers.push_back(line);
  return len;
}

// over_limit goes first, since curl itself reports just a write error then. A 404 still gives
// RESULT_SUCCESS: start() does not set CURLOPT_FAILONERROR, so the HTTP status does not affect the
// curl code.
int map_result(CURLcode c, const Transfer& t) {
  if (t.over_limit) return HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED;
  switch (c) {
    case CURLE_OK: return HTTPRequest::RESULT_SUCCESS;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HTTPRequest::RESULT_CANT_RESOLVE;
    case CURLE_COULDNT_CONNECT: return HTTPRequest::RESULT_CANT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return HTTPRequest::RESULT_TIMEOUT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return HTTPRequest::RESULT_TLS_HANDSHAKE_ERROR;
    case CURLE_GOT_NOTHING: return HTTPRequest::RESULT_NO_RESPONSE;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return HTTPRequest::RESULT_CONNECTION_ERROR;
    default: return HTTPRequest::RESULT_REQUEST_FAILED;
  }
}
}  // namespace

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  // Starts at 1 because start() returns 0 for failure.
  uint64_t next_id = 1;
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers;

  // The handle must leave the multi before its cleanup, and the header list must outlast the
  // handle that points to it. An unknown id is ignored.
  void drop(uint64_t id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    curl_multi_remove_handle(multi, it->second->easy);
    curl_easy_cleanup(it->second->easy);
    curl_slist_free_all(it->second->headers);
    transfers.erase(it);
  }
};

HttpClient::HttpClient(SceneTree&) : impl_(std::make_unique<Impl>()) {
  global_init();
  impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() {
  while (!impl_->transfers.empty()) impl_->drop(impl_->transfers.begin()->first);
  curl_multi_cleanup(impl_->multi);
}

uint64_t HttpClient::start(HTTPRequest* owner, const Request& r) {
  auto t = std::make_unique<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) return 0;
  t->id = impl_->next_id++;
  t->owner.reset(owner);
  t->body_out = r.body;
  t->limit = r.body_size_limit;
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (r.timeout_ms > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout_ms));
  // Replaces just the verb; the branch below decides whether a body goes along. A DELETE with an
  // empty body takes neither path, while an empty PUT sends a body of length 0.
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  if (r.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (!t->body_out.empty() || r.method != "DELETE") {
    // curl does not copy POSTFIELDS, so the bytes must live in body_out as long as the handle. The
    // explicit size lets a body contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body_out.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body_out.size()));
  }
  // No "Expect: 100-continue" round trip.
  t->headers = curl_slist_append(t->headers, "Expect:");
  // A list entry with nothing after its colon makes curl leave out its own header of that name, so
  // it is added when the caller gave no content type.
  bool typed = false;
  for (auto& h : r.headers) {
    t->headers = curl_slist_append(t->headers, h.c_str());
    typed = typed || (h.size() >= 13 && strncasecmp(h.c_str(), "content-type:", 13) == 0);
  }
  // Only the caller's headers: a body-less POST must not claim to be a form.
  if (!typed) t->headers = curl_slist_append(t->headers, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  // The transfer is not in the map yet, so drop() could not find it and its resources are freed
  // here.
  if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    curl_slist_free_all(t->headers);
    return 0;
  }
  uint64_t id = t->id;
  impl_->transfers.emplace(id, std::move(t));
  return id;
}

void HttpClient::cancel(uint64_t id) { impl_->drop(id); }

std::size_t HttpClient::active_count() const { return impl_->transfers.size(); }

void HttpClient::poll() {
  if (impl_->transfers.empty()) return;
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  struct Done {
    NodeRef<HTTPRequest> owner;
    int result;
    int status;
    std::vector<std::string> headers;
    std::string body;
  };
  std::vector<Done> done;
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    if (!t) continue;
    long status = 0;
    curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    // The message and the handle are not valid after drop(), so what is needed is read or moved
    // out first.
    done.push_back({t->owner, map_result(m->data.result, *t), static_cast<int>(status),
                    std::move(t->response_headers), std::move(t->response)});
    impl_->drop(t->id);
  }
  // Signals run after the bookkeeping: a handler may start the next request.
  for (auto& d : done)
    if (HTTPRequest* o = d.owner.get()) o->_finish(d.result, d.status, std::move(d.headers), std::move(d.body));
}

}  // namespace vz
