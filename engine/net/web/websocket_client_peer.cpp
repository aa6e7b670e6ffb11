// The WebSocket client end of the transport in the browser: the page's own
// WebSocket through emscripten's API. The browser connects (and does TLS for
// "wss://") on its own; its callbacks only queue events, which poll() emits
// on the frame loop like the desktop peer. A page cannot send WebSocket
// pings, so the round trip stays unmeasured here (-1).
#include "engine/net/websocket_client_peer.h"

#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>

#include <cstdint>
#include <deque>

namespace vz {

namespace {
// The server's first frame on every connection: this tag, then the client's
// peer id as 4 bytes, little endian (as the server peer sends it).
constexpr char ID_FRAME_TAG[] = "\0vzid";
// The tag begins with a zero byte, so its length must come from the array and not from strlen,
// which would give 0; the 1 taken off is the literal's terminator.
constexpr std::size_t TAG_SIZE = sizeof(ID_FRAME_TAG) - 1;

struct Event {
  enum Kind { CONNECTED_TO_SERVER, CONNECTION_FAILED, SERVER_DISCONNECTED, PACKET, WARNING } kind;
  std::string data;
};
}  // namespace

// The browser callbacks hold a plain pointer to this object, so release() must detach them before
// it goes away. Status moves from DISCONNECTED to CONNECTING in create_client, to CONNECTED on the
// id frame, and back when the connection ends.
struct WebSocketClientPeer::Impl {
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  ConnectionStatus status = CONNECTION_DISCONNECTED;
  int unique_id = 0;
  bool dropping = false;
  std::string last_error;
  std::deque<Event> events;
  double deadline_ms = 0.0;
  std::size_t max_queued_bytes = 1024 * 1024;
  std::size_t unreliable_backlog = 32 * 1024;

  static Impl* of(void* user) { return static_cast<Impl*>(user); }

  // Detaches the callbacks before closing, so that a close made from this side does not come back
  // through on_close as an event. Repeated calls do nothing, since socket is 0 after the first.
  void release() {
    if (socket <= 0) return;
    emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
    unsigned short ready = 0;
    emscripten_websocket_get_ready_state(socket, &ready);
    // Ready states 0 and 1 are connecting and open; at 2 or 3 the socket is already closing or
    // closed.
    if (ready <= 1) emscripten_websocket_close(socket, 1000, "");
    emscripten_websocket_delete(socket);
    socket = 0;
  }

  // Ends a connection attempt. The status check lets only the first cause count, so an attempt
  // queues at most one CONNECTION_FAILED.
  void fail(const std::string& why) {
    if (status != CONNECTION_CONNECTING) return;
    status = CONNECTION_DISCONNECTED;
    last_error = why;
    release();
    events.push_back({Event::CONNECTION_FAILED, {}});
  }

  // Common end for errors, closes and overflow. It takes the failure path before the id frame, and
  // queues SERVER_DISCONNECTED only from CONNECTED, so the listener hears of an end once.
  void ended(const std::string& why) {
    if (status == CONNECTION_CONNECTING) return fail(why);
    last_error = why;
    if (status == CONNECTION_CONNECTED) events.push_back({Event::SERVER_DISCONNECTED, {}});
    status = CONNECTION_DISCONNECTED;
    release();
  }

  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    Impl* d = of(user);
    // A late event of a released socket must not touch the connection that replaced it.
    if (e->socket != d->socket) return EM_TRUE;
    if (e->isText) {
      d->ended("protocol: text frame");
      return EM_TRUE;
    }
    if (e->numBytes > MAX_SERVER_FRAME) {
      d->ended("frame too large");
      return EM_TRUE;
    }
    std::string data(reinterpret_cast<const char*>(e->data), e->numBytes);
    if (d->status == CONNECTION_CONNECTING) {  // the server's first frame names our id
      if (data.size() != TAG_SIZE + 4 || data.compare(0, TAG_SIZE, std::string(ID_FRAME_TAG, TAG_SIZE)) != 0) {
        d->fail("handshake: no peer id");
        return EM_TRUE;
      }
      uint32_t id = 0;
      // Each byte goes through unsigned char so that values above 127 are not sign-extended over
      // the higher bytes. Bytes 5, 1, 0, 0 give 5 + 256 = 261.
      for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(static_cast<unsigned char>(data[TAG_SIZE + i])) << (8 * i);
      // 1 is the server's own id and 0 is not a client's; anything above 0x7fffffff would not fit
      // the int that holds it.
      if (id < 2 || id > 0x7fffffffu) {
        d->fail("handshake: bad peer id");
        return EM_TRUE;
      }
      d->unique_id = static_cast<int>(id);
      d->status = CONNECTION_CONNECTED;
      d->events.push_back({Event::CONNECTED_TO_SERVER, {}});
      return EM_TRUE;
    }
    if (d->status == CONNECTION_CONNECTED) d->events.push_back({Event::PACKET, std::move(data)});
    return EM_TRUE;
  }
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent* e, void* user) {
    Impl* d = of(user);
    if (e->socket == d->socket) d->ended("connection error");
    return EM_TRUE;
  }
  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    Impl* d = of(user);
    if (e->socket != d->socket) return EM_TRUE;
    // Without a reason text the code is shown instead, such as "closed (1006)".
    std::string why = e->reason[0] ? std::string("closed: ") + e->reason : "closed (" + std::to_string(e->code) + ")";
    d->ended(why);
    return EM_TRUE;
  }
};

WebSocketClientPeer::WebSocketClientPeer() : impl_(std::make_unique<Impl>()) {}

WebSocketClientPeer::~WebSocketClientPeer() { close(); }

// The address is parsed before close(), so a malformed one leaves the current connection as it
// was; a later error return has already ended it. OK means only that the attempt began: the
// outcome arrives through poll().
int WebSocketClientPeer::create_client(const std::string& url) {
  Url u;
  if (!parse_url(url, u)) return ERR_INVALID_PARAMETER;
  close();
  auto& d = *impl_;
  if (!emscripten_websocket_is_supported()) return ERR_CANT_CREATE;
  d.last_error.clear();
  d.dropping = false;
  d.unique_id = 0;
  d.max_queued_bytes = max_queued_bytes;
  d.unreliable_backlog = unreliable_backlog;
  d.deadline_ms = emscripten_get_now() + connect_timeout_sec * 1000.0;
  EmscriptenWebSocketCreateAttributes attr;
  emscripten_websocket_init_create_attributes(&attr);
  attr.url = url.c_str();
  attr.protocols = nullptr;
  attr.createOnMainThread = EM_TRUE;
  EMSCRIPTEN_WEBSOCKET_T s = emscripten_websocket_new(&attr);
  if (s <= 0) return ERR_CANT_CREATE;
  d.socket = s;
  d.status = CONNECTION_CONNECTING;
  // Open alone is not connected: the server's id frame is.
  emscripten_websocket_set_onmessage_callback(s, &d, &Impl::on_message);
  emscripten_websocket_set_onerror_callback(s, &d, &Impl::on_error);
  emscripten_websocket_set_onclose_callback(s, &d, &Impl::on_close);
  return OK;
}

const std::string& WebSocketClientPeer::get_last_error() const { return impl_->last_error; }

void WebSocketClientPeer::poll() {
  auto& d = *impl_;
  // The timeout is noticed here and its event is queued before the swap, so it goes out in this
  // same call.
  if (d.status == CONNECTION_CONNECTING && emscripten_get_now() > d.deadline_ms) d.fail("timed out");
  // Handlers may close or reconnect: take the queue as it stands.
  std::deque<Event> ready;
  ready.swap(d.events);
  const EMSCRIPTEN_WEBSOCKET_T socket = d.socket;
  for (auto& e : ready) {
    switch (e.kind) {
      case Event::CONNECTED_TO_SERVER:
        peer_connected.emit(SERVER_ID);
        connected_to_server.emit();
        break;
      case Event::CONNECTION_FAILED: connection_failed.emit(); break;
      case Event::SERVER_DISCONNECTED:
        peer_disconnected.emit(SERVER_ID);
        server_disconnected.emit();
        break;
      case Event::PACKET:
        // Checked at delivery, so frames that were queued before disconnect_peer are withheld too.
        if (!d.dropping) packet_received.emit(SERVER_ID, e.data);
        break;
      case Event::WARNING: warning.emit(e.data); break;
    }
    if (d.socket != socket) break;  // a handler closed or replaced the connection
  }
}

void WebSocketClientPeer::close() {
  auto& d = *impl_;
  d.release();
  d.status = CONNECTION_DISCONNECTED;
  d.events.clear();
}

int WebSocketClientPeer::get_unique_id() const { return impl_->unique_id; }

MultiplayerPeer::ConnectionStatus WebSocketClientPeer::get_connection_status() const { return impl_->status; }

std::vector<int> WebSocketClientPeer::get_peer_ids() const {
  if (has_peer(SERVER_ID)) return {SERVER_ID};
  return {};
}

bool WebSocketClientPeer::has_peer(int peer_id) const {
  return peer_id == SERVER_ID && impl_->status == CONNECTION_CONNECTED && !impl_->dropping && impl_->socket > 0;
}

bool WebSocketClientPeer::put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) {
  if (!frame || !has_peer(peer_id)) return false;
  auto& d = *impl_;
  unsigned long long queued = 0;
  emscripten_websocket_get_buffered_amount(d.socket, &queued);
  // Only what is already waiting counts here, not this frame: with a backlog limit of 32768,
  // exactly 32768 waiting bytes still let it through to the cap below.
  if (mode == TRANSFER_MODE_UNRELIABLE_ORDERED && queued > d.unreliable_backlog) return false;
  if (queued + frame->size() > d.max_queued_bytes) {
    // Queued ahead of ended() so the warning is emitted before server_disconnected.
    d.events.push_back({Event::WARNING, "send queue overflow"});
    d.ended("send queue overflow");
    return false;
  }
  return emscripten_websocket_send_binary(d.socket, const_cast<char*>(frame->data()),
                                          static_cast<uint32_t>(frame->size())) == EMSCRIPTEN_RESULT_SUCCESS;
}

// Later frames are withheld from now on, while the status stays until on_close runs. The reason is
// cut to 120 bytes because a WebSocket close frame has room for 123.
void WebSocketClientPeer::disconnect_peer(int peer_id, const std::string& reason) {
  if (peer_id != SERVER_ID || impl_->socket <= 0) return;
  impl_->dropping = true;
  // The close event that follows reports the end.
  emscripten_websocket_close(impl_->socket, 1000, reason.substr(0, 120).c_str());
}

int WebSocketClientPeer::get_peer_rtt_ms(int) const { return -1; }

}  // namespace vz
