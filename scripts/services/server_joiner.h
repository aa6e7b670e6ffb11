#pragma once
// What the galaxy service and the server browser need of the multiplayer
// service: open a link to a game server, see it confirmed, close it.
#include <string>

#include "engine/core/signal.h"

namespace game {

class ServerJoiner {
 public:
  virtual ~ServerJoiner() = default;
  // Starts a connection; 0 means started, the outcome follows through the
  // signals. `host` is a host name or an address (IPv6 without brackets).
  virtual int join_server(const std::string& host, int port) = 0;
  // The link opened last has been confirmed.
  virtual bool is_connected() const = 0;
  virtual void disconnect_from_server() = 0;

  vz::Signal<> connected_to_server;
  vz::Signal<> connection_failed;
};

}  // namespace game
