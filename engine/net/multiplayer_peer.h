#pragma once
// A real-time transport endpoint with peer ids: the server is peer 1, each
// client gets a unique id of 2 or more from the server. The owner calls it
// from one thread: poll() (once a frame) moves bytes, or takes what a
// transport's own I/O thread moved, and then emits the events that arrived,
// in order. Frames are opaque binary messages.
//
// Sending never blocks and never buffers without bound: every connection has
// a capped outgoing queue. An unreliable-ordered frame is refused while that
// queue is backed up (the next one supersedes it anyway); a reliable frame
// that would overflow the cap closes that connection instead.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"

namespace vz {

class MultiplayerPeer {
 public:
  enum ConnectionStatus { CONNECTION_DISCONNECTED, CONNECTION_CONNECTING, CONNECTION_CONNECTED };
  enum TransferMode { TRANSFER_MODE_RELIABLE, TRANSFER_MODE_UNRELIABLE_ORDERED };
  // Return codes of the create calls.
  enum Error { OK = 0, ERR_INVALID_PARAMETER = 31, ERR_CANT_CREATE = 20, ERR_ALREADY_IN_USE = 22 };
  static constexpr int SERVER_ID = 1;

  MultiplayerPeer() = default;
  MultiplayerPeer(const MultiplayerPeer&) = delete;
  MultiplayerPeer& operator=(const MultiplayerPeer&) = delete;
  virtual ~MultiplayerPeer() = default;

  // Runs the I/O that is ready, then emits the events that it produced.
  virtual void poll() = 0;
  // Ends every connection. No events follow a close().
  virtual void close() = 0;

  virtual int get_unique_id() const = 0;
  virtual bool is_server() const = 0;
  virtual ConnectionStatus get_connection_status() const = 0;
  // Remote peers whose connection is up (on a client: the server, once connected).
  virtual std::vector<int> get_peer_ids() const = 0;
  virtual bool has_peer(int peer_id) const = 0;

  // Queues one frame for a peer. False when the peer is unknown or closing,
  // or when the frame was dropped (see above).
  virtual bool put_packet(int peer_id, std::shared_ptr<const std::string> frame, TransferMode mode) = 0;
  // The frames put so far go out now rather than at the next poll (a
  // transport with an I/O thread wakes it once for all of them).
  virtual void flush_sends() {}
  // Whether an unreliable frame of that size put now would be queued rather
  // than dropped (a transport that cannot tell says no).
  virtual bool accepts_unreliable(int /*peer_id*/, std::size_t /*bytes*/) const { return false; }
  // Closes one connection, with a reason in the close frame. Frames already
  // queued for it still go out; its later frames are not delivered.
  // peer_disconnected follows once it is gone.
  virtual void disconnect_peer(int peer_id, const std::string& reason = {}) = 0;
  // The last measured round trip to that peer in milliseconds; -1 before the
  // first measurement.
  virtual int get_peer_rtt_ms(int peer_id) const = 0;
  // The remote address of that peer as text ("127.0.0.1"); "" when unknown.
  virtual std::string get_peer_address(int /*peer_id*/) const { return {}; }

  // Frames larger than this are refused by the receiving end.
  virtual std::size_t get_max_incoming_frame() const = 0;

  // On the server for clients; on a client for the server (1), just before
  // connected_to_server and just before server_disconnected.
  Signal<int> peer_connected;
  Signal<int> peer_disconnected;
  // Client only.
  Signal<> connected_to_server;
  Signal<> connection_failed;
  Signal<> server_disconnected;
  // A frame from a peer.
  Signal<int, const std::string&> packet_received;
  // Transport-level notes for the owner's log (oversize frame, queue overflow, failure causes).
  Signal<const std::string&> warning;
};

}  // namespace vz
