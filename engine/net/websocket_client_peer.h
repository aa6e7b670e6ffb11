#pragma once
// The WebSocket client end of the transport: connects to "ws://host:port/path"
// or "wss://host/path" (TLS with certificate and host name verification),
// learns its peer id from the server's first frame and measures the round
// trip to the server with WebSocket pings.
#include <memory>
#include <string>

#include "engine/net/multiplayer_peer.h"

namespace vz {

class WebSocketClientPeer : public MultiplayerPeer {
 public:
  static constexpr std::size_t MAX_SERVER_FRAME = 4 * 1024 * 1024;

  WebSocketClientPeer();
  ~WebSocketClientPeer() override;

  struct Url {
    bool tls = false;
    std::string host;  // without brackets for IPv6
    int port = 0;
    std::string target = "/";
  };
  // False for anything but a well-formed ws:// or wss:// URL.
  static bool parse_url(const std::string& url, Url& out);

  // Starts connecting; the outcome comes later as connected_to_server or
  // connection_failed. OK, or ERR_INVALID_PARAMETER for a bad URL.
  int create_client(const std::string& url);

  // Extra trusted certificates (PEM file) besides the system's; set before create_client.
  std::string tls_ca_file;
  std::size_t max_queued_bytes = 1024 * 1024;
  std::size_t unreliable_backlog = 32 * 1024;
  int ping_interval_ms = 500;
  // Resolving, connecting, TLS, handshake and id together, seconds.
  int connect_timeout_sec = 15;
  // Why the last connection failed or ended, for logs; a close by the server
  // reads "closed: " and the server's reason.
  const std::string& get_last_error() const;

  void poll() override;
  void close() override;
  int get_unique_id() const override;
  bool is_server() const override { return false; }
  ConnectionStatus get_connection_status() const override;
  std::vector<int> get_peer_ids() const override;
  bool has_peer(int peer_id) const override;
  bool put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) override;
  void disconnect_peer(int peer_id, const std::string& reason = {}) override;
  int get_peer_rtt_ms(int peer_id) const override;
  std::size_t get_max_incoming_frame() const override { return MAX_SERVER_FRAME; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vz
