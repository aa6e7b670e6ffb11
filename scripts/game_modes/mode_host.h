#pragma once
// What a game mode may ask of its surroundings. Every one of them is optional:
// a mode looks them up when it needs them and skips the step when absent (a
// test tree, the tutorial, a server without a game manager yet).
#include <optional>
#include <string>

#include <glm/vec3.hpp>

namespace game {

class BaseShip;

// Implemented by the game manager (the root child "GameManager").
class ModeHost {
 public:
  virtual ~ModeHost() = default;
  // This peer's own pilot; 0 on the server.
  virtual int get_local_player_id() const = 0;
  // The local pilot's profile name, used when a mode names the local player.
  virtual std::string get_local_player_name() const = 0;
  // World position of that player's ship; none when the player has no ship.
  virtual std::optional<glm::vec3> get_player_ship_position(int player_id) const = 0;
  // That player's ship, for the rules that need its state (alive, docked) or
  // slow it down; null when the player has no ship.
  virtual BaseShip* get_player_ship(int /*player_id*/) const { return nullptr; }
};

// Implemented by the dedicated server, which holds the mode as its child.
class ModeAnnouncer {
 public:
  virtual ~ModeAnnouncer() = default;
  // Sends the text to every client as a chat line from `sender`.
  virtual void broadcast_message(const std::string& message, const std::string& sender = "Server") = 0;
};

}  // namespace game
