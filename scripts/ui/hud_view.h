#pragma once
// What the in-flight HUD reads, as plain values: the match (game manager and
// network) and the bound ship. The HUD asks for them every frame through
// this narrow view, so a test gives it a fake and the real adapter
// (HudSources) stays the only code that knows the services' shapes. The
// view fills caller-owned records: nothing here allocates per frame.
#include <string>

#include <glm/glm.hpp>

namespace game {

struct HudMatchState {
  bool exploration = false;
  double match_duration = 0.0;
  double match_time = 0.0;
  int team1_score = 0;
  int team2_score = 0;
  int ping_ms = 0;
  int player_count = 0;
};

struct HudShipState {
  bool valid = false;  // false once the ship is gone
  glm::vec3 position{0.0f};
  float heading = 0.0f;
  int team = 0;
  bool has_energy = false;
  float energy = 0.0f, energy_max = 0.0f;
  float health = 0.0f;
  int bullet_level = 1, bomb_level = 1, mine_count = 0;
  bool has_burst = false, has_thor = false, has_repel = false, has_shield = false;
  float rpm = 0.0f, max_rpm = 0.0f;
  bool has_physics = false;
  float speed = 0.0f, max_speed = 40.0f, overspeed = 0.0f;
  bool has_atmosphere = false;  // the ship reports an atmosphere status
  bool in_atmosphere = false;
  float heat = 0.0f;  // 0 to 100
  int layer = 0;
  std::string planet;  // kept between frames; reassigned only on change
  bool has_autopilot = false;
  bool autopilot_active = false;
  float autopilot_target_speed = 5.0f;
};

class HudView {
 public:
  virtual ~HudView() = default;
  virtual void read_match(HudMatchState& out) const = 0;
  // False (and `out.valid` false) without a bound, living ship.
  virtual bool read_ship(HudShipState& out) = 0;
  // The "username" and "team" of a player's record; false without a record.
  virtual bool player_record(int player_id, std::string& username, int& team) const = 0;
  // Whether a chat line would reach the server now.
  virtual bool can_send_chat() const = 0;
  virtual void send_chat(const std::string& line) = 0;
};

}  // namespace game
