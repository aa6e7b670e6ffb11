#include "engine/net/websocket_server_peer.h"

#include <utility>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/net/websocket_session.h"

namespace vz {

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

// Frames read from one peer and not yet taken by the owner's poll: past
// this, that peer's socket is left unread until the poll catches up.
constexpr std::size_t MAX_UNPOLLED_BYTES = 1024 * 1024;
constexpr auto PING_CHECK = std::chrono::milliseconds(50);
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(100);
// A busy I/O thread rests this long between rounds, so each round finds many
// sockets ready at once instead of waking for every frame that arrives.
constexpr auto IO_REST = std::chrono::microseconds(1000);
}  // namespace

// Sockets are read and written on a thread of their own, which runs the I/O
// context; the owner's thread sees each peer through a View and hands over
// the frames of its frame in one batch (flush_sends). Sending, the biggest
// cost of a crowded server, then runs beside the game rather than inside its
// tick. The owner decides at once whether a frame fits a peer's queue: it
// counts what it has handed over and the I/O thread has not yet written.
struct WebSocketServerPeer::Impl {
  struct View {
    std::string address;                  // set before the view is shared
    std::atomic<std::size_t> queued{0};   // handed over, not yet written
    std::atomic<std::size_t> unpolled{0}; // read, not yet taken by poll
    std::atomic<int> rtt{-1};
    std::atomic<bool> ended{false};
    std::atomic<bool> paused{false};      // the I/O thread stopped reading it
    bool closing = false;                 // owner's thread only
  };
  struct Command {
    enum Kind { SEND, CLOSE, RESUME } kind;
    int peer;
    std::shared_ptr<const std::string> frame;
    bool unreliable = false;
    std::string reason;
    websocket::close_code code = websocket::close_code::normal;
  };
  struct Event {
    PeerEvent::Kind kind;
    int peer = 0;
    std::string data;
    std::shared_ptr<View> view;  // with CONNECTED and PACKET
  };

  net::io_context ioc;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::thread io_thread;
  Limits limits;
  bool listening = false;
  int port = 0;
  std::string error_text;

  // --- the I/O thread's own
  tcp::acceptor acceptor{ioc};
  net::steady_timer ping_timer{ioc};
  net::steady_timer accept_timer{ioc};
  bool io_stopping = false;
  struct Live {
    std::shared_ptr<ServerSession> session;
    std::shared_ptr<View> view;
    bool announced = false;
  };
  std::unordered_map<int, Live> sessions;  // handshaking and open
  std::mt19937 rng{std::random_device{}()};
  std::atomic<std::size_t> live_sessions{0};

  // --- handed between the threads, under `lock`
  std::mutex lock;
  std::vector<Event> inbox;
  std::vector<Command> outbox;
  bool drain_posted = false;
  std::condition_variable rest_over;  // a batch to send ends the I/O thread's rest

  // --- the owner's thread's own
  std::unordered_map<int, std::shared_ptr<View>> peers;  // connected: the event was emitted
  std::set<int> dropping;  // closed by us: frames no longer delivered
  std::vector<Command> pending;  // put since the last flush_sends
  std::vector<Event> taken;
  std::vector<Event> own_events;  // raised by the owner's calls, emitted at the next poll
  mutable std::vector<int> usable_ids;
  mutable bool usable_dirty = true;

  View* view_of(int id) const {
    auto it = peers.find(id);
    return it == peers.end() ? nullptr : it->second.get();
  }
  bool usable(int id) const {
    const View* v = view_of(id);
    return v && !v->closing && !v->ended.load(std::memory_order_relaxed) &&
           (dropping.empty() || !dropping.count(id));
  }

  // ------------------------------------------------------------ I/O thread

  void push(Event e) {
    std::lock_guard<std::mutex> g(lock);
    inbox.push_back(std::move(e));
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
      if (io_stopping || !acceptor.is_open()) return;
      if (ec) {  // out of descriptors and the like: try again shortly rather than spin
        accept_timer.expires_after(ACCEPT_RETRY);
        accept_timer.async_wait([this](beast::error_code tec) {
          if (!tec && !io_stopping) accept();
        });
        return;
      }
      start_session(std::move(socket));
      accept();
    });
  }

  void ping_round() {
    ping_timer.expires_after(PING_CHECK);
    ping_timer.async_wait([this](beast::error_code ec) {
      if (ec || io_stopping) return;
      const auto now = Clock::now();
      for (auto& [id, live] : sessions) {
        live.session->ping_if_due(now);
        live.view->rtt.store(live.session->rtt_ms(), std::memory_order_relaxed);
      }
      ping_round();
    });
  }

  void start_session(ServerSocket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const int id = new_id();
    auto view = std::make_shared<View>();
    auto remote = socket.remote_endpoint(ec);
    if (!ec) {
      auto a = remote.address();
      // IPv4 clients of a dual-stack socket arrive as ::ffff:a.b.c.d.
      if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
      view->address = a.to_string();
    }
    auto s = std::make_shared<ServerSession>(id, limits, std::move(socket));
    ServerSession* raw = s.get();
    std::weak_ptr<View> weak_view = view;
    s->on_packet = [this, raw, weak_view](int pid, std::string&& data) {
      auto v = weak_view.lock();
      if (!v) return;
      // Paused before the frame is handed over, so the poll that takes it
      // sees the pause and lifts it.
      if (v->unpolled.fetch_add(data.size(), std::memory_order_relaxed) + data.size() > MAX_UNPOLLED_BYTES) {
        v->paused.store(true, std::memory_order_relaxed);
        raw->pause_reading();
      }
      push({PeerEvent::PACKET, pid, std::move(data), std::move(v)});
    };
    s->on_warning = [this](const std::string& w) { push({PeerEvent::WARNING, 0, w, nullptr}); };
    // A write may complete after the owner let go of the peer.
    s->on_written = [weak_view](std::size_t bytes) {
      if (auto v = weak_view.lock()) v->queued.fetch_sub(bytes, std::memory_order_relaxed);
    };
    s->on_end = [this](int pid, const std::string&) {
      auto it = sessions.find(pid);
      if (it == sessions.end()) return;
      it->second.view->ended.store(true, std::memory_order_relaxed);
      const bool announced = it->second.announced;
      sessions.erase(it);
      live_sessions.store(sessions.size());
      if (announced) push({PeerEvent::DISCONNECTED, pid, {}, nullptr});
    };
    sessions[id] = Live{s, view, false};
    live_sessions.store(sessions.size());
    s->ws.async_accept([this, s, view](beast::error_code aec) {
      if (aec) {
        s->end(aec.message());
        return;
      }
      auto it = sessions.find(s->id());
      if (it == sessions.end()) return;
      it->second.announced = true;
      push({PeerEvent::CONNECTED, s->id(), {}, view});
      s->start();
      // Always the first frame; counted as the owner's frames are.
      auto first = std::make_shared<const std::string>(id_frame(s->id()));
      const std::size_t size = first->size();
      view->queued.fetch_add(size, std::memory_order_relaxed);
      if (s->send(std::move(first), false) != 0) view->queued.fetch_sub(size, std::memory_order_relaxed);
    });
  }

  // Runs the owner's commands of one batch, in the order given.
  void drain() {
    std::vector<Command> cmds;
    {
      std::lock_guard<std::mutex> g(lock);
      cmds.swap(outbox);
      drain_posted = false;
    }
    for (Command& c : cmds) {
      auto it = sessions.find(c.peer);
      if (it == sessions.end()) continue;
      auto s = it->second.session;  // a send may end the session
      switch (c.kind) {
        case Command::SEND: {
          const std::size_t size = c.frame->size();
          // The owner checked the caps against a count at least as large.
          if (s->send(std::move(c.frame), c.unreliable) != 0)
            it->second.view->queued.fetch_sub(size, std::memory_order_relaxed);
          break;
        }
        case Command::CLOSE: s->close(c.code, c.reason); break;
        case Command::RESUME: s->resume_reading(); break;
      }
    }
  }

  void close_all_gracefully() {
    io_stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    ping_timer.cancel();
    accept_timer.cancel();
    std::vector<std::shared_ptr<ServerSession>> all;
    for (auto& [id, live] : sessions) all.push_back(live.session);
    for (auto& s : all) s->close(websocket::close_code::going_away, "");
  }

  void abort_all() {
    for (auto& [id, live] : sessions) live.session->abort();
    sessions.clear();
    live_sessions.store(0);
  }

  void io_loop() {
    while (!ioc.stopped()) {
      const std::size_t ran = ioc.poll();
      if (ioc.stopped()) break;
      if (ran == 0) {
        ioc.run_one_for(std::chrono::milliseconds(100));  // idle: sleep until something happens
        continue;
      }
      std::unique_lock<std::mutex> g(lock);
      rest_over.wait_for(g, IO_REST, [this] { return !outbox.empty(); });
    }
  }

  // ------------------------------------------------------------ owner's thread

  void hand_over() {
    if (pending.empty()) return;
    bool post = false;
    {
      std::lock_guard<std::mutex> g(lock);
      if (outbox.empty()) outbox.swap(pending);
      else {
        for (Command& c : pending) outbox.push_back(std::move(c));
        pending.clear();
      }
      post = !drain_posted;
      drain_posted = true;
    }
    if (post) {
      net::post(ioc, [this] { drain(); });
      rest_over.notify_one();
    }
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
  impl_->io_stopping = false;
  impl_->ioc.restart();
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->accept();
  impl_->ping_round();
  impl_->io_thread = std::thread([impl = impl_.get()] { impl->io_loop(); });
  return OK;
}

int WebSocketServerPeer::get_bound_port() const { return impl_->listening ? impl_->port : 0; }

const std::string& WebSocketServerPeer::get_error_text() const { return impl_->error_text; }

std::string WebSocketServerPeer::get_peer_address(int peer_id) const {
  const Impl::View* v = impl_->view_of(peer_id);
  return v ? v->address : std::string();
}

void WebSocketServerPeer::flush_sends() {
  if (impl_->listening) impl_->hand_over();
}

void WebSocketServerPeer::poll() {
  if (!impl_->listening) return;
  impl_->hand_over();
  std::vector<Impl::Event>& events = impl_->taken;
  events.clear();
  events.swap(impl_->own_events);
  {
    std::lock_guard<std::mutex> g(impl_->lock);
    if (events.empty()) events.swap(impl_->inbox);
    else {
      for (auto& e : impl_->inbox) events.push_back(std::move(e));
      impl_->inbox.clear();
    }
  }
  impl_->usable_dirty = true;
  std::vector<int> resume;
  for (std::size_t i = 0; i < events.size() && impl_->listening; ++i) {
    Impl::Event& e = events[i];
    switch (e.kind) {
      case PeerEvent::CONNECTED:
        impl_->peers[e.peer] = std::move(e.view);
        peer_connected.emit(e.peer);
        break;
      case PeerEvent::DISCONNECTED:
        impl_->peers.erase(e.peer);
        impl_->dropping.erase(e.peer);
        impl_->usable_dirty = true;
        peer_disconnected.emit(e.peer);
        break;
      case PeerEvent::PACKET: {
        // A peer paused for running ahead reads again once its frames are with us.
        Impl::View& v = *e.view;
        const std::size_t left = v.unpolled.fetch_sub(e.data.size(), std::memory_order_relaxed) - e.data.size();
        if (left <= MAX_UNPOLLED_BYTES / 2 && v.paused.exchange(false, std::memory_order_relaxed))
          resume.push_back(e.peer);
        // Frames that came before a peer left still count; those of a peer we dropped do not.
        if (impl_->view_of(e.peer) == &v && (impl_->dropping.empty() || !impl_->dropping.count(e.peer)))
          packet_received.emit(e.peer, e.data);
        break;
      }
      case PeerEvent::WARNING: warning.emit(e.data); break;
      default: break;
    }
  }
  events.clear();
  if (!impl_->listening) return;
  for (int id : resume) impl_->pending.push_back({Impl::Command::RESUME, id, nullptr, false, {}});
  impl_->hand_over();
}

void WebSocketServerPeer::close() {
  if (!impl_->listening) return;
  impl_->listening = false;
  impl_->hand_over();  // what was put still goes out, before the goodbyes
  net::post(impl_->ioc, [impl = impl_.get()] { impl->close_all_gracefully(); });
  // Say goodbye properly, but never wait long for a peer that is not reading.
  const auto deadline = Clock::now() + std::chrono::milliseconds(100);
  while (impl_->live_sessions.load() > 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  net::post(impl_->ioc, [impl = impl_.get()] {
    impl->abort_all();
    impl->ioc.stop();
  });
  impl_->rest_over.notify_one();
  impl_->work.reset();
  if (impl_->io_thread.joinable()) impl_->io_thread.join();
  // Handlers left in the context belong to sessions that are gone.
  impl_->ioc.restart();
  impl_->ioc.poll();
  impl_->sessions.clear();
  impl_->peers.clear();
  impl_->dropping.clear();
  impl_->pending.clear();
  impl_->own_events.clear();
  impl_->inbox.clear();
  impl_->outbox.clear();
  impl_->drain_posted = false;
  impl_->usable_dirty = true;
}

MultiplayerPeer::ConnectionStatus WebSocketServerPeer::get_connection_status() const {
  return impl_->listening ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED;
}

std::vector<int> WebSocketServerPeer::get_peer_ids() const {
  if (impl_->usable_dirty) {
    impl_->usable_ids.clear();
    for (const auto& [id, v] : impl_->peers)
      if (impl_->usable(id)) impl_->usable_ids.push_back(id);
    std::sort(impl_->usable_ids.begin(), impl_->usable_ids.end());
    impl_->usable_dirty = false;
  }
  return impl_->usable_ids;
}

bool WebSocketServerPeer::has_peer(int peer_id) const { return impl_->usable(peer_id); }

bool WebSocketServerPeer::accepts_unreliable(int peer_id, std::size_t bytes) const {
  if (!impl_->listening || !impl_->usable(peer_id)) return false;
  const std::size_t queued = impl_->view_of(peer_id)->queued.load(std::memory_order_relaxed);
  return queued <= impl_->limits.unreliable_backlog && queued + bytes <= impl_->limits.max_queued_bytes;
}

bool WebSocketServerPeer::put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) {
  if (!impl_->listening || !frame || !impl_->usable(peer_id)) return false;
  Impl::View& v = *impl_->view_of(peer_id);
  const bool unreliable = mode == TRANSFER_MODE_UNRELIABLE_ORDERED;
  const std::size_t queued = v.queued.load(std::memory_order_relaxed);
  if (unreliable && queued > impl_->limits.unreliable_backlog) return false;
  if (queued + frame->size() > impl_->limits.max_queued_bytes) {
    if (unreliable) return false;
    impl_->own_events.push_back({PeerEvent::WARNING, 0,
                                 "peer " + std::to_string(peer_id) + " is not reading; send queue full, closing",
                                 nullptr});
    v.closing = true;
    impl_->usable_dirty = true;
    impl_->pending.push_back(
        {Impl::Command::CLOSE, peer_id, nullptr, false, "send queue full", websocket::close_code::policy_error});
    return false;
  }
  v.queued.fetch_add(frame->size(), std::memory_order_relaxed);
  impl_->pending.push_back({Impl::Command::SEND, peer_id, std::move(frame), unreliable, {}});
  return true;
}

void WebSocketServerPeer::disconnect_peer(int peer_id, const std::string& reason) {
  Impl::View* v = impl_->view_of(peer_id);
  if (!v || !impl_->listening) return;
  impl_->dropping.insert(peer_id);
  impl_->usable_dirty = true;
  if (v->closing) return;
  v->closing = true;
  impl_->pending.push_back({Impl::Command::CLOSE, peer_id, nullptr, false, reason});
  impl_->hand_over();
}

int WebSocketServerPeer::get_peer_rtt_ms(int peer_id) const {
  const Impl::View* v = impl_->view_of(peer_id);
  return v ? v->rtt.load(std::memory_order_relaxed) : -1;
}

}  // namespace vz
