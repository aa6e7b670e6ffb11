// A page cannot listen for connections: on the web the server end of the
// transport refuses to start, and hosting reports that as any failure to
// listen does.
#include "engine/net/websocket_server_peer.h"

namespace vz {

struct WebSocketServerPeer::Impl {
  std::string error = "cannot listen in a web browser";
};

WebSocketServerPeer::WebSocketServerPeer() : impl_(std::make_unique<Impl>()) {}
WebSocketServerPeer::~WebSocketServerPeer() = default;

int WebSocketServerPeer::create_server(int, const std::string&) { return ERR_CANT_CREATE; }
int WebSocketServerPeer::get_bound_port() const { return 0; }
const std::string& WebSocketServerPeer::get_error_text() const { return impl_->error; }
void WebSocketServerPeer::poll() {}
void WebSocketServerPeer::close() {}
MultiplayerPeer::ConnectionStatus WebSocketServerPeer::get_connection_status() const { return CONNECTION_DISCONNECTED; }
std::vector<int> WebSocketServerPeer::get_peer_ids() const { return {}; }
bool WebSocketServerPeer::has_peer(int) const { return false; }
bool WebSocketServerPeer::put_packet(int, std::shared_ptr<const std::string>, TransferMode) { return false; }
void WebSocketServerPeer::flush_sends() {}
bool WebSocketServerPeer::accepts_unreliable(int, std::size_t) const { return false; }
void WebSocketServerPeer::disconnect_peer(int, const std::string&) {}
int WebSocketServerPeer::get_peer_rtt_ms(int) const { return -1; }
std::string WebSocketServerPeer::get_peer_address(int) const { return {}; }

}  // namespace vz
