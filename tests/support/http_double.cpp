/*
 * Runs a real HTTP server on a background thread and answers from the programmed routes, then from
 * the handler, then with a default Reply. One closure serves five methods under a catch-all
 * pattern, so the answer is chosen here and not by the library's router. The log, the routes and
 * the handler are shared by the test's thread and the server's threads, and one mutex guards them.
 */
#include "tests/support/http_double.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace testing_support {

std::string RecordedRequest::header(const std::string& name) const {
  for (auto& [k, v] : headers) {
    if (k.size() != name.size()) continue;
    // std::equal reads as many characters of `name` as `k` has, so the length check above must
    // come first.
    bool same = std::equal(k.begin(), k.end(), name.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    if (same) return v;
  }
  return {};
}

struct HttpDouble::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mu;
  std::vector<RecordedRequest> log;
  Handler handler;
  std::map<std::string, Reply> routes;
};

HttpDouble::HttpDouble() : impl_(std::make_unique<Impl>()) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    // Joined from the decoded parameters: a=1 and b=2 give "a=1&b=2", without the client's
    // escaping.
    for (auto& [k, v] : req.params) r.query += (r.query.empty() ? "" : "&") + k + "=" + v;
    for (auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    Reply reply;
    {
      // The lock ends before the delay below, so a slow reply does not hold up requests(). The
      // handler runs inside it and must not call this object's locking methods, as std::mutex is
      // not recursive.
      std::lock_guard<std::mutex> lock(impl_->mu);
      impl_->log.push_back(r);
      auto it = impl_->routes.find(req.method + " " + req.path);
      if (it != impl_->routes.end()) reply = it->second;
      else if (impl_->handler) reply = impl_->handler(r);
    }
    if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
    res.status = reply.status;
    res.set_content(reply.body, reply.content_type.c_str());
  };
  for (auto* m : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    std::string method = m;
    if (method == "GET") impl_->server.Get(".*", serve);
    else if (method == "POST") impl_->server.Post(".*", serve);
    else if (method == "PUT") impl_->server.Put(".*", serve);
    else if (method == "DELETE") impl_->server.Delete(".*", serve);
    else impl_->server.Patch(".*", serve);
  }
  // One request per connection: a client's idle keep-alive link would hold
  // stop() for the server's keep-alive time-out.
  impl_->server.set_keep_alive_max_count(1);
  // Binding before the thread starts means port_ is known when the constructor returns.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpDouble::~HttpDouble() { stop(); }

void HttpDouble::stop() {
  impl_->server.stop();
  // After one join the thread is no longer joinable, so the destructor may follow an explicit
  // stop().
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HttpDouble::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void HttpDouble::set_handler(Handler h) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handler = std::move(h);
}

void HttpDouble::route(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->routes[method + " " + path] = std::move(reply);
}

std::vector<RecordedRequest> HttpDouble::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log;
}

std::size_t HttpDouble::request_count() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log.size();
}

void HttpDouble::clear() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->log.clear();
}

}  // namespace testing_support
