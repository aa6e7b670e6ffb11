#include "engine/net/websocket_server_peer.h"

#include <utility>

#include <map>
#include <random>
#include <set>
#include <unordered_map>

#include "engine/net/websocket_session.h"

namespace vz {

namespace {
constexpr int HANDLER_BUDGET = 4096;
constexpr int HANDLER_BUDGET_PER_SESSION = 256;
}  // namespace

using namespace wsdetail;
// A plain socket with the context's own executor: the WebSocket layer keeps
// its own timers, and every read and write of a crowded server passes
// through here.
using ServerSocket = net::basic_stream_socket<tcp, net::io_context::executor_type>;
using ServerSession = Session<ServerSocket>;

namespace {
std::string id_frame(int id) {
  std::string f(ID_FRAME_TAG, sizeof(ID_FRAME_TAG) - 1);
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>((static_cast<uint32_t>(id) >> (8 * i)) & 0xff));
  return f;
}
}  // namespace

struct WebSocketServerPeer::Impl {
  net::io_context ioc;
  net::executor_work_guard<net::io_context::executor_type> work{ioc.get_executor()};
  tcp::acceptor acceptor{ioc};
  Limits limits;
  bool listening = false;
  bool retry_accept = false;
  int port = 0;
  std::unordered_map<int, std::shared_ptr<ServerSession>> sessions;  // handshaking and open
  std::set<int> connected;                                             // handshake done, event sent
  std::set<int> dropping;                                    // closed by us: frames no longer delivered
  std::map<int, std::string> addresses;                      // remote address of each session
  std::string error_text;
  std::deque<PeerEvent> events;
  std::mt19937 rng{std::random_device{}()};

  // The usable peers, kept until something that can change them runs: the
  // I/O handlers, a close, a drop, or a send that was refused. A crowded
  // server asks for them with every call it sends to all.
  mutable std::vector<int> usable_ids;
  mutable bool usable_dirty = true;

  // Connected (its session started with the connect event), not being
  // dropped, and not closing.
  ServerSession* connected_session(int id) const {
    auto it = sessions.find(id);
    return it != sessions.end() && it->second->is_started() ? it->second.get() : nullptr;
  }
  bool usable(int id) const {
    if (!dropping.empty() && dropping.count(id)) return false;
    const ServerSession* s = connected_session(id);
    return s && !s->is_closing();
  }

  int new_id() {
    std::uniform_int_distribution<int> d(2, 0x7fffffff);
    for (;;) {
      int id = d(rng);
      if (!sessions.count(id)) return id;
    }
  }

  void accept() {
    acceptor.async_accept(ioc.get_executor(), [this](beast::error_code ec, ServerSocket socket) {
      if (!listening) return;
      if (ec) {  // out of descriptors and the like: try again next frame rather than spin
        retry_accept = true;
        return;
      }
      start_session(std::move(socket));
      accept();
    });
  }

  void start_session(ServerSocket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    int id = new_id();
    auto remote = socket.remote_endpoint(ec);
    if (!ec) {
      auto a = remote.address();
      // IPv4 clients of a dual-stack socket arrive as ::ffff:a.b.c.d.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
      addresses[id] = a.to_string();
    }
    auto s = std::make_shared<ServerSession>(id, limits, std::move(socket));
    s->on_packet = [this](int pid, std::string&& data) {
      events.push_back({PeerEvent::PACKET, pid, std::move(data)});
    };
    s->on_warning = [this](const std::string& w) { events.push_back({PeerEvent::WARNING, 0, w}); };
    s->on_end = [this](int pid, const std::string&) {
      sessions.erase(pid);
      addresses.erase(pid);
      if (connected.erase(pid)) events.push_back({PeerEvent::DISCONNECTED, pid, {}});
    };
    sessions[id] = s;
    s->ws.async_accept([this, s](beast::error_code aec) {
      if (aec) {
        s->end(aec.message());
        return;
      }
      connected.insert(s->id());
      events.push_back({PeerEvent::CONNECTED, s->id(), {}});
      s->start();
      s->send(std::make_shared<const std::string>(id_frame(s->id())), false);  // always the first frame
    });
  }
};

WebSocketServerPeer::WebSocketServerPeer() : impl_(std::make_unique<Impl>()) {}

WebSocketServerPeer::~WebSocketServerPeer() { close(); }

int WebSocketServerPeer::create_server(int port, const std::string& bind_address) {
  if (impl_->listening) return ERR_ALREADY_IN_USE;
  if (port < 0 || port > 65535) return ERR_INVALID_PARAMETER;
  beast::error_code ec;
  net::ip::address addr = net::ip::address_v6::any();
  if (!bind_address.empty() && bind_address != "*") {
    addr = net::ip::make_address(bind_address, ec);
    if (ec) return ERR_INVALID_PARAMETER;
  }
  tcp::endpoint ep(addr, static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  if (!ec && addr.is_v6() && addr.is_unspecified()) a.set_option(net::ip::v6_only(false), ec);
  if (ec) {  // no IPv6: fall back to IPv4 on every interface
    ec = {};
    if (a.is_open()) a.close(ec);
    ep = tcp::endpoint(net::ip::address_v4::any(), static_cast<unsigned short>(port));
    a.open(ep.protocol(), ec);
  }
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->error_text = ec.message();
    beast::error_code ignore;
    a.close(ignore);
    return ERR_CANT_CREATE;
  }
  impl_->error_text.clear();
  impl_->port = a.local_endpoint(ec).port();
  impl_->limits.max_incoming_frame = MAX_CLIENT_FRAME;
  impl_->limits.max_queued_bytes = max_queued_bytes;
  impl_->limits.unreliable_backlog = unreliable_backlog;
  impl_->limits.ping_interval = std::chrono::milliseconds(ping_interval_ms);
  impl_->listening = true;
  impl_->accept();
  return OK;
}

int WebSocketServerPeer::get_bound_port() const { return impl_->listening ? impl_->port : 0; }

const std::string& WebSocketServerPeer::get_error_text() const { return impl_->error_text; }

std::string WebSocketServerPeer::get_peer_address(int peer_id) const {
  auto it = impl_->addresses.find(peer_id);
  return it == impl_->addresses.end() ? std::string() : it->second;
}

void WebSocketServerPeer::poll() {
  if (!impl_->listening) return;
  if (impl_->retry_accept) {
    impl_->retry_accept = false;
    impl_->accept();
  }
  // The budget grows with the connections: every write and read of each one
  // is a handler, and a fixed budget would starve their queues when many play.
  const int budget = HANDLER_BUDGET + HANDLER_BUDGET_PER_SESSION * static_cast<int>(impl_->sessions.size());
  run_ready(impl_->ioc, budget);
  auto now = Clock::now();
  for (auto& [id, s] : impl_->sessions) s->ping_if_due(now);
  run_ready(impl_->ioc, budget);
  impl_->usable_dirty = true;
  while (impl_->listening && !impl_->events.empty()) {
    PeerEvent e = std::move(impl_->events.front());
    impl_->events.pop_front();
    switch (e.kind) {
      case PeerEvent::CONNECTED: peer_connected.emit(e.peer); break;
      case PeerEvent::DISCONNECTED:
        impl_->dropping.erase(e.peer);
        impl_->usable_dirty = true;
        peer_disconnected.emit(e.peer);
        break;
      case PeerEvent::PACKET:
        if ((impl_->dropping.empty() || !impl_->dropping.count(e.peer)) && impl_->connected_session(e.peer))
          packet_received.emit(e.peer, e.data);
        break;
      case PeerEvent::WARNING: warning.emit(e.data); break;
      default: break;
    }
  }
}

void WebSocketServerPeer::close() {
  if (!impl_->listening) return;
  impl_->listening = false;
  beast::error_code ec;
  impl_->acceptor.close(ec);
  // Say goodbye properly, but never wait long for a peer that is not reading.
  auto sessions = impl_->sessions;
  for (auto& [id, s] : sessions) s->close(websocket::close_code::going_away, "");
  auto deadline = Clock::now() + std::chrono::milliseconds(100);
  while (!impl_->sessions.empty() && Clock::now() < deadline) impl_->ioc.run_one_for(std::chrono::milliseconds(5));
  for (auto& [id, s] : impl_->sessions) s->abort();
  impl_->sessions.clear();
  impl_->addresses.clear();
  impl_->connected.clear();
  impl_->dropping.clear();
  impl_->events.clear();
  impl_->ioc.poll();
  impl_->usable_dirty = true;
}

MultiplayerPeer::ConnectionStatus WebSocketServerPeer::get_connection_status() const {
  return impl_->listening ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED;
}

std::vector<int> WebSocketServerPeer::get_peer_ids() const {
  if (impl_->usable_dirty) {
    impl_->usable_ids.clear();
    for (int id : impl_->connected)
      if (impl_->usable(id)) impl_->usable_ids.push_back(id);
    impl_->usable_dirty = false;
  }
  return impl_->usable_ids;
}

bool WebSocketServerPeer::has_peer(int peer_id) const { return impl_->usable(peer_id); }

bool WebSocketServerPeer::accepts_unreliable(int peer_id, std::size_t bytes) const {
  if (!impl_->listening) return false;
  const ServerSession* s = impl_->connected_session(peer_id);
  return s && s->accepts_unreliable(bytes);
}

bool WebSocketServerPeer::put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) {
  if (!impl_->listening || !frame) return false;
  auto it = impl_->sessions.find(peer_id);
  if (it == impl_->sessions.end() || !it->second->is_started()) return false;
  auto s = it->second;  // a send may end the session
  const int sent = s->send(std::move(frame), mode == TRANSFER_MODE_UNRELIABLE_ORDERED);
  if (sent == 2) impl_->usable_dirty = true;
  return sent == 0;
}

void WebSocketServerPeer::disconnect_peer(int peer_id, const std::string& reason) {
  auto it = impl_->sessions.find(peer_id);
  if (it == impl_->sessions.end()) return;
  if (impl_->connected.count(peer_id)) impl_->dropping.insert(peer_id);
  impl_->usable_dirty = true;
  auto s = it->second;
  s->close(websocket::close_code::normal, reason);
}

int WebSocketServerPeer::get_peer_rtt_ms(int peer_id) const {
  auto it = impl_->sessions.find(peer_id);
  return it == impl_->sessions.end() ? -1 : it->second->rtt_ms();
}

}  // namespace vz
