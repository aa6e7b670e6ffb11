/*
 * Runs a WebSocket client on an io_context that is driven only from the owner's calls, with no
 * thread of its own. create_client starts a chain of asynchronous steps (resolve, connect, TLS
 * where asked, WebSocket upgrade), and the server's id frame completes it. The handlers change the
 * status and queue events, which poll() turns into signals. A generation number ties the
 * connection's steps to the attempt they were made for, so close() can move on while old handlers
 * are still pending.
 */
#include "engine/net/websocket_client_peer.h"

#include <utility>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>

#include "engine/net/websocket_session.h"

namespace vz {

using namespace wsdetail;
namespace ssl = boost::asio::ssl;
using PlainSession = Session<beast::tcp_stream>;
using TlsSession = Session<beast::ssl_stream<beast::tcp_stream>>;

// At most one of plain and secure is set; close() clears both.
struct WebSocketClientPeer::Impl {
  net::io_context ioc;
  // Keeps the io_context from entering its stopped state when it runs out of handlers, which would
  // make later run calls return at once.
  net::executor_work_guard<net::io_context::executor_type> work{ioc.get_executor()};
  std::unique_ptr<ssl::context> tls;
  tcp::resolver resolver{ioc};
  std::shared_ptr<PlainSession> plain;
  std::shared_ptr<TlsSession> secure;
  ConnectionStatus status = CONNECTION_DISCONNECTED;
  int unique_id = 0;
  bool dropping = false;
  std::string last_error;
  std::deque<PeerEvent> events;
  unsigned generation = 0;  // ignores handlers of an earlier connection
  Clock::time_point deadline{};

  template <class F>
  void with_session(F&& f) {
    if (plain) f(*plain);
    else if (secure) f(*secure);
  }

  void fail(unsigned gen, const std::string& why) {
    if (gen != generation || status != CONNECTION_CONNECTING) return;
    status = CONNECTION_DISCONNECTED;
    last_error = why;
    with_session([](auto& s) { s.abort(); });
    events.push_back({PeerEvent::CONNECTION_FAILED, 0, {}});
  }

  template <class S>
  void run(std::shared_ptr<S> s, const Url& url) {
    unsigned gen = generation;
    // The session's callbacks capture this and not s: a session that held a shared pointer to
    // itself would never be freed.
    s->on_packet = [this, gen](int, std::string&& data) {
      if (gen != generation) return;
      if (status == CONNECTION_CONNECTING) {  // the server's first frame names our id
        constexpr std::size_t tag = sizeof(ID_FRAME_TAG) - 1;
        if (data.size() != tag + 4 || data.compare(0, tag, std::string(ID_FRAME_TAG, tag)) != 0)
          return fail(gen, "handshake: no peer id");
        uint32_t id = 0;
        // Little endian, through unsigned char to avoid sign extension: bytes 2, 1, 0, 0 give 2 +
        // 256 = 258.
        for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(static_cast<unsigned char>(data[tag + i])) << (8 * i);
        if (id < 2 || id > 0x7fffffffu) return fail(gen, "handshake: bad peer id");
        unique_id = static_cast<int>(id);
        status = CONNECTION_CONNECTED;
        events.push_back({PeerEvent::CONNECTED, SERVER_ID, {}});
        events.push_back({PeerEvent::CONNECTED_TO_SERVER, 0, {}});
        return;
      }
      events.push_back({PeerEvent::PACKET, SERVER_ID, std::move(data)});
    };
    s->on_warning = [this](const std::string& w) { events.push_back({PeerEvent::WARNING, 0, w}); };
    // Packets queued earlier still go out first, then the two disconnect events. After close() or
    // a new create_client the generation differs and the end goes unreported.
    s->on_end = [this, gen](int, const std::string& why) {
      if (gen != generation) return;
      if (status == CONNECTION_CONNECTING) return fail(gen, why);
      last_error = why;
      if (status == CONNECTION_CONNECTED) {
        events.push_back({PeerEvent::DISCONNECTED, SERVER_ID, {}});
        events.push_back({PeerEvent::SERVER_DISCONNECTED, 0, {}});
      }
      status = CONNECTION_DISCONNECTED;
    };
    // An IPv6 address needs brackets in a Host header, and the scheme's default port is left out:
    // host ::1 on port 9000 gives [::1]:9000, while port 443 under TLS adds nothing.
    std::string host_header = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (url.port != (url.tls ? 443 : 80)) host_header += ":" + std::to_string(url.port);
    // The handlers of these steps hold s, which keeps the session alive until the step ends even
    // if close() has dropped the pointers.
    resolver.async_resolve(url.host, std::to_string(url.port),
                           [this, s, gen, url, host_header](beast::error_code ec, tcp::resolver::results_type results) {
      if (gen != generation) return;
      if (ec) return fail(gen, "resolve: " + ec.message());
      auto& lowest = beast::get_lowest_layer(s->ws);
      lowest.expires_after(std::chrono::seconds(10));
      lowest.async_connect(results, [this, s, gen, url, host_header](beast::error_code cec, tcp::endpoint) {
        if (gen != generation) return;
        if (cec) return fail(gen, "connect: " + cec.message());
        beast::error_code ignore;
        beast::get_lowest_layer(s->ws).socket().set_option(tcp::no_delay(true), ignore);
        auto upgrade = [this, s, gen, url, host_header] {
          beast::get_lowest_layer(s->ws).expires_never();  // the WebSocket layer keeps its own timers
          s->ws.async_handshake(host_header, url.target, [this, s, gen](beast::error_code hec) {
            if (gen != generation) return;
            if (hec) return fail(gen, "handshake: " + hec.message());
            s->start();  // connected once the id frame arrives
          });
        };
        if constexpr (std::is_same_v<S, TlsSession>) {
          auto& stream = s->ws.next_layer();
          beast::error_code literal;
          net::ip::make_address(url.host, literal);
          // make_address fails for a host name, so a set error code means a name. Server name
          // indication does not allow IP addresses.
          if (literal && !SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str()))  // names only
            return fail(gen, "tls: cannot set the server name");
          stream.set_verify_mode(ssl::verify_peer);
          // verify_peer alone checks the certificate chain; this also requires the certificate to
          // match the host.
          stream.set_verify_callback(ssl::host_name_verification(url.host));
          beast::get_lowest_layer(s->ws).expires_after(std::chrono::seconds(10));
          stream.async_handshake(ssl::stream_base::client, [this, gen, upgrade](beast::error_code tec) {
            if (gen != generation) return;
            if (tec) return fail(gen, "tls: " + tec.message());
            upgrade();
          });
        } else {
          upgrade();
        }
      });
    });
  }

  Limits limits;
};

WebSocketClientPeer::WebSocketClientPeer() : impl_(std::make_unique<Impl>()) {}

WebSocketClientPeer::~WebSocketClientPeer() { close(); }

int WebSocketClientPeer::create_client(const std::string& url) {
  Url u;
  if (!parse_url(url, u)) return ERR_INVALID_PARAMETER;
  close();
  auto& d = *impl_;
  ++d.generation;
  d.limits.max_incoming_frame = MAX_SERVER_FRAME;
  d.limits.max_queued_bytes = max_queued_bytes;
  d.limits.unreliable_backlog = unreliable_backlog;
  d.limits.ping_interval = std::chrono::milliseconds(ping_interval_ms);
  d.last_error.clear();
  d.deadline = Clock::now() + std::chrono::seconds(connect_timeout_sec);
  d.dropping = false;
  d.unique_id = 0;
  if (u.tls) {
    beast::error_code ec;
    d.tls = std::make_unique<ssl::context>(ssl::context::tls_client);
    d.tls->set_default_verify_paths(ec);
    // load_verify_file adds to the default authorities and does not replace them. On failure no
    // session exists and the status is still DISCONNECTED.
    if (!tls_ca_file.empty()) {
      d.tls->load_verify_file(tls_ca_file, ec);
      if (ec) return ERR_CANT_CREATE;
    }
    d.tls->set_verify_mode(ssl::verify_peer);
    d.secure = std::make_shared<TlsSession>(SERVER_ID, d.limits, d.ioc, *d.tls);
    // Set before run(), because fail() ignores errors in any other status.
    d.status = CONNECTION_CONNECTING;
    d.run(d.secure, u);
  } else {
    d.plain = std::make_shared<PlainSession>(SERVER_ID, d.limits, d.ioc);
    d.status = CONNECTION_CONNECTING;
    d.run(d.plain, u);
  }
  return OK;
}

const std::string& WebSocketClientPeer::get_last_error() const { return impl_->last_error; }

void WebSocketClientPeer::poll() {
  auto& d = *impl_;
  if (!d.plain && !d.secure && d.events.empty()) return;
  // Ready I/O runs before the deadline check, so an id frame that has already arrived beats the
  // timeout. The second run handles what the ping or the failure started.
  run_ready(d.ioc);
  auto now = Clock::now();
  if (d.status == CONNECTION_CONNECTING && now > d.deadline) d.fail(d.generation, "timed out");
  d.with_session([now](auto& s) { s.ping_if_due(now); });
  run_ready(d.ioc);
  unsigned gen = d.generation;
  // A handler may close or reconnect, which changes the generation and ends the loop. The event is
  // moved out first, since close() clears the queue.
  while (!d.events.empty() && gen == d.generation) {
    PeerEvent e = std::move(d.events.front());
    d.events.pop_front();
    switch (e.kind) {
      case PeerEvent::CONNECTED: peer_connected.emit(SERVER_ID); break;
      case PeerEvent::CONNECTED_TO_SERVER: connected_to_server.emit(); break;
      case PeerEvent::CONNECTION_FAILED: connection_failed.emit(); break;
      case PeerEvent::DISCONNECTED: peer_disconnected.emit(SERVER_ID); break;
      case PeerEvent::SERVER_DISCONNECTED: server_disconnected.emit(); break;
      case PeerEvent::PACKET:
        if (!d.dropping) packet_received.emit(SERVER_ID, e.data);
        break;
      case PeerEvent::WARNING: warning.emit(e.data); break;
    }
  }
}

// The generation changes first, so the old connection's handlers find themselves stale while the
// loop below runs them. An open session gets up to about 100 ms to finish its close, in waits of 5
// ms; then it is aborted.
void WebSocketClientPeer::close() {
  auto& d = *impl_;
  ++d.generation;
  d.events.clear();
  d.resolver.cancel();
  bool was_open = false;
  d.with_session([&](auto& s) {
    was_open = s.is_open();
    if (was_open) s.close(websocket::close_code::normal, "");
  });
  if (was_open) {  // a short, bounded goodbye
    auto deadline = Clock::now() + std::chrono::milliseconds(100);
    bool done = false;
    while (!done && Clock::now() < deadline) {
      d.ioc.run_one_for(std::chrono::milliseconds(5));
      d.with_session([&](auto& s) { done = !s.is_open(); });
    }
  }
  d.with_session([](auto& s) { s.abort(); });
  d.ioc.poll();
  d.plain.reset();
  d.secure.reset();
  d.status = CONNECTION_DISCONNECTED;
  // on_warning does not check the generation, so handlers run above may have queued something
  // again.
  d.events.clear();
}

int WebSocketClientPeer::get_unique_id() const { return impl_->unique_id; }

MultiplayerPeer::ConnectionStatus WebSocketClientPeer::get_connection_status() const { return impl_->status; }

std::vector<int> WebSocketClientPeer::get_peer_ids() const {
  if (has_peer(SERVER_ID)) return {SERVER_ID};
  return {};
}

bool WebSocketClientPeer::has_peer(int peer_id) const {
  if (peer_id != SERVER_ID || impl_->status != CONNECTION_CONNECTED || impl_->dropping) return false;
  bool closing = false;
  impl_->with_session([&](auto& s) { closing = s.is_closing(); });
  return !closing;
}

bool WebSocketClientPeer::put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) {
  if (!frame || !has_peer(peer_id)) return false;
  int r = 2;
  // Local references keep the session alive until send returns. r stays 2 without a session, and
  // only 0 counts as queued.
  auto keep_plain = impl_->plain;
  auto keep_secure = impl_->secure;
  impl_->with_session([&](auto& s) { r = s.send(std::move(frame), mode == TRANSFER_MODE_UNRELIABLE_ORDERED); });
  return r == 0;
}

// The status stays as it is until the session reports its end through on_end; from here has_peer
// is false and packets are withheld.
void WebSocketClientPeer::disconnect_peer(int peer_id, const std::string& reason) {
  if (peer_id != SERVER_ID) return;
  impl_->dropping = true;
  impl_->with_session([&](auto& s) { s.close(websocket::close_code::normal, reason); });
}

int WebSocketClientPeer::get_peer_rtt_ms(int peer_id) const {
  if (peer_id != SERVER_ID) return -1;
  int r = -1;
  impl_->with_session([&](auto& s) { r = s.rtt_ms(); });
  return r;
}

}  // namespace vz
