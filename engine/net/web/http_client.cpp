// The tree's HTTP client in the browser: the page's fetch through
// emscripten's fetch API. The browser runs transfers on its own; finished
// ones wait in a queue and are delivered from poll(), on the frame loop, like
// the desktop client's.
#include "engine/net/http_client.h"

#include <emscripten/fetch.h>
#include <strings.h>

#include <cstring>
#include <deque>
#include <map>
#include <sstream>

#include "engine/net/http_request.h"

namespace vz {

namespace {
struct Transfer {
  uint64_t id = 0;
  void* client = nullptr;  // the client's Impl
  NodeRef<HTTPRequest> owner;
  std::string method;
  std::string body_out;
  std::vector<std::string> header_store;  // names and values, kept alive for the fetch
  std::vector<const char*> header_ptrs;
  long long limit = -1;
  emscripten_fetch_t* fetch = nullptr;
};

std::vector<std::string> split_header_lines(const char* raw) {
  std::vector<std::string> out;
  std::istringstream in(raw ? raw : "");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}
}  // namespace

struct HttpClient::Impl {
  struct Done {
    uint64_t id;
    NodeRef<HTTPRequest> owner;
    int result;
    int status;
    std::vector<std::string> headers;
    std::string body;
  };
  uint64_t next_id = 1;
  std::map<uint64_t, std::unique_ptr<Transfer>> transfers;
  std::deque<Done> done;

  static void on_end(emscripten_fetch_t* f, bool ok) {
    auto* t = static_cast<Transfer*>(f->userData);
    Impl* self = static_cast<Impl*>(t->client);
    Done d{t->id, t->owner, HTTPRequest::RESULT_SUCCESS, static_cast<int>(f->status), {}, {}};
    if (f->status == 0) {
      // The browser gives no reason: refused, unreachable, blocked or timed out.
      d.result = f->readyState == 4 && !ok && f->totalBytes == 0 ? HTTPRequest::RESULT_CANT_CONNECT
                                                                 : HTTPRequest::RESULT_CONNECTION_ERROR;
    } else if (t->limit >= 0 && static_cast<long long>(f->numBytes) > t->limit) {
      d.result = HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED;
    } else {
      // A reply with an error status is still a reply: the caller reads it.
      d.body.assign(f->data ? f->data : "", static_cast<std::size_t>(f->numBytes));
      std::size_t n = emscripten_fetch_get_response_headers_length(f);
      std::string raw(n + 1, '\0');
      emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
      d.headers = split_header_lines(raw.c_str());
    }
    t->fetch = nullptr;
    emscripten_fetch_close(f);
    self->done.push_back(std::move(d));
    self->transfers.erase(t->id);
  }
  static void on_success(emscripten_fetch_t* f) { on_end(f, true); }
  static void on_error(emscripten_fetch_t* f) { on_end(f, false); }

  void drop(uint64_t id) {
    // A reply that came in but was not delivered yet goes too.
    for (auto d = done.begin(); d != done.end();) d = d->id == id ? done.erase(d) : d + 1;
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    // Closing an unfinished fetch aborts it; its callbacks do not run.
    if (it->second->fetch) emscripten_fetch_close(it->second->fetch);
    transfers.erase(it);
  }
};

HttpClient::HttpClient(SceneTree&) : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
  while (!impl_->transfers.empty()) impl_->drop(impl_->transfers.begin()->first);
}

uint64_t HttpClient::start(HTTPRequest* owner, const Request& r) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->next_id++;
  t->client = impl_.get();
  t->owner.reset(owner);
  t->method = r.method;
  t->body_out = r.body;
  t->limit = r.body_size_limit;
  for (auto& h : r.headers) {
    auto colon = h.find(':');
    if (colon == std::string::npos) continue;
    std::string value = h.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // The browser sets these itself and refuses a page's own.
    std::string name = h.substr(0, colon);
    if (strcasecmp(name.c_str(), "accept-encoding") == 0 || strcasecmp(name.c_str(), "content-length") == 0)
      continue;
    t->header_store.push_back(name);
    t->header_store.push_back(value);
  }
  for (auto& s : t->header_store) t->header_ptrs.push_back(s.c_str());
  t->header_ptrs.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, t->method.c_str(), sizeof(attr.requestMethod) - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
  attr.requestHeaders = t->header_ptrs.data();
  if (!t->body_out.empty() || (t->method != "GET" && t->method != "DELETE")) {
    attr.requestData = t->body_out.data();
    attr.requestDataSize = t->body_out.size();
  }
  if (r.timeout_ms > 0) attr.timeoutMSecs = static_cast<unsigned long>(r.timeout_ms);
  attr.userData = t.get();
  attr.onsuccess = &Impl::on_success;
  attr.onerror = &Impl::on_error;
  uint64_t id = t->id;
  impl_->transfers.emplace(id, std::move(t));
  // A fetch that fails at once may end (and erase its transfer) inside this call.
  emscripten_fetch_t* f = emscripten_fetch(&attr, r.url.c_str());
  auto it = impl_->transfers.find(id);
  if (it != impl_->transfers.end()) {
    if (!f) {
      impl_->transfers.erase(it);
      return 0;
    }
    it->second->fetch = f;
  }
  return id;
}

void HttpClient::cancel(uint64_t id) { impl_->drop(id); }

std::size_t HttpClient::active_count() const { return impl_->transfers.size(); }

void HttpClient::poll() {
  if (impl_->done.empty()) return;
  // Signals run after the bookkeeping: a handler may start the next request.
  std::deque<Impl::Done> ready;
  ready.swap(impl_->done);
  for (auto& d : ready)
    if (HTTPRequest* o = d.owner.get()) o->_finish(d.result, d.status, std::move(d.headers), std::move(d.body));
}

}  // namespace vz
