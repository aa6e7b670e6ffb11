#pragma once
// The WebSocket server end of the transport: listens on an address and port,
// gives each client a random unique id (2 or more, sent as the connection's
// first frame), caps incoming frames at 64 KiB and measures
// each connection's round trip with WebSocket pings. Sockets are served by
// a thread of its own; every call is made from the owner's thread.
#include <memory>
#include <string>

#include "engine/net/multiplayer_peer.h"

namespace vz {

class WebSocketServerPeer : public MultiplayerPeer {
 public:
  static constexpr std::size_t MAX_CLIENT_FRAME = 64 * 1024;

  WebSocketServerPeer();
  ~WebSocketServerPeer() override;

  // Listens on `port` (0: the system picks a free one, see get_bound_port).
  // `bind_address` "*" means every interface. OK or an error code.
  int create_server(int port, const std::string& bind_address = "*");
  int get_bound_port() const;
  // Why the last create_server failed, in words ("Address already in use").
  const std::string& get_error_text() const;

  // Caps of each connection's outgoing queue (set before create_server).
  std::size_t max_queued_bytes = 1024 * 1024;
  std::size_t unreliable_backlog = 32 * 1024;
  // Time between round-trip measurements, milliseconds.
  int ping_interval_ms = 500;

  void poll() override;
  void close() override;
  int get_unique_id() const override { return SERVER_ID; }
  bool is_server() const override { return true; }
  ConnectionStatus get_connection_status() const override;
  std::vector<int> get_peer_ids() const override;
  bool has_peer(int peer_id) const override;
  bool put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) override;
  void flush_sends() override;
  bool accepts_unreliable(int peer_id, std::size_t bytes) const override;
  void disconnect_peer(int peer_id, const std::string& reason = {}) override;
  int get_peer_rtt_ms(int peer_id) const override;
  std::string get_peer_address(int peer_id) const override;
  std::size_t get_max_incoming_frame() const override { return MAX_CLIENT_FRAME; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vz
