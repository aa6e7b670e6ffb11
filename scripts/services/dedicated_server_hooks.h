#pragma once
// What the connection relay and the multiplayer service hand to the dedicated
// server on the host. The server writes itself into the relay's
// `dedicated_server`; without one, messages from clients are dropped.
#include <optional>
#include <string>

#include "engine/core/variant.h"

namespace game {

class DedicatedServerHooks {
 public:
  virtual ~DedicatedServerHooks() = default;
  // A client's answer to the authentication request (its token or "anonymous").
  virtual void _handle_authenticate(int peer_id, const std::string& token) = 0;
  // One input record from a client, with the transport's sender id; the
  // server checks it and applies it with NetworkManager::_process_player_input.
  virtual void _handle_player_input(int peer_id, const vz::Variant& input_data) = 0;

  // The authenticated pilot behind a peer, for chat routing; none when the
  // peer has not authenticated.
  struct PeerPlayer {
    std::string username;
    int team = 0;  // 0 while the team is not known
  };
  virtual std::optional<PeerPlayer> _get_authenticated_player(int peer_id) const = 0;
  // Whether one more chat line from that pilot may go out now (the chat
  // rate limit); false for a peer that has not authenticated.
  virtual bool _allow_chat(int peer_id) { return _get_authenticated_player(peer_id).has_value(); }
};

}  // namespace game
