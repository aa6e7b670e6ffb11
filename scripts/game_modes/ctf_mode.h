#pragma once
// Capture the flag: each team's flag stands at its base; a pilot takes the
// enemy flag by touching it and scores by bringing it to the own flag while
// that one stands at home. A killed carrier drops the flag where the ship
// died; a dropped flag goes home when a pilot of its team touches it, or by
// itself after a while of play. The mode builds both flags in the arena.
#include <map>
#include <string>

#include <glm/vec3.hpp>

#include "engine/core/node3d.h"
#include "scripts/game_modes/base_game_mode.h"

namespace game {

class CTFMode : public BaseGameMode {
 public:
  enum class FlagState { AT_BASE = 0, CARRIED = 1, DROPPED = 2 };

  struct FlagRecord {
    FlagState state = FlagState::AT_BASE;
    // Player ids may be negative (computer pilots), so "no carrier" is its
    // own flag; carrier_id then reads -1.
    bool has_carrier = false;
    int carrier_id = -1;
    glm::vec3 position{0.0f};
    glm::vec3 base_position{0.0f};
    double drop_time = 0.0;
    vz::NodeRef<vz::Node3D> node;
  };

  CTFMode();

  // Settings.
  double flag_return_time = 30.0;
  int capture_score = 1;
  float flag_carrier_speed_penalty = 0.85f;
  glm::vec3 team1_base{-200.0f, 0.0f, 0.0f};
  glm::vec3 team2_base{200.0f, 0.0f, 0.0f};
  vz::NodeRef<vz::Node> arena;

  std::map<int, FlagRecord> flags;

  vz::Signal<int, int> flag_taken;           // team, player_id
  vz::Signal<int, glm::vec3> flag_dropped;   // team, position
  vz::Signal<int, int> flag_returned;        // team, player_id
  vz::Signal<int, int> flag_captured;        // team, player_id
  vz::Signal<int> flag_reset;                // team
  // What the HUD shows: "taken" (the flag's team), "captured" (the scoring
  // team), "returned" (the flag's team). Emitted by the rules on the server
  // and by the sync record's changes on a client.
  vz::Signal<std::string, int> flag_notification;

  // Puts both bases there and builds the flags in the arena (none without one).
  void setup(vz::Node* arena, const glm::vec3& base1, const glm::vec3& base2);
  // Bases at the first station of each team; the defaults for a team without one.
  void setup_from_arena(vz::Node* arena) override;

  void take_flag(int team, int player_id);
  void drop_flag(int team, const glm::vec3& position);
  void return_flag(int team, int player_id);
  void return_flag_to_base(int team);
  void capture_flag(int team, int player_id);
  // The rule for a body touching the flag of `flag_team`.
  void on_flag_touched(int flag_team, vz::Node* body);

  // {"state", "carrier_id", "has_carrier", "position", "base_position", "drop_time"}
  vz::Variant get_flag_state(int team) const;
  bool is_player_carrying_flag(int player_id) const;
  int get_carried_flag_team(int player_id) const;

  // {"flags": {team: {"state", "carrier_id", "has_carrier", "position",
  // "base_position"}}, "scores", "time_remaining", "state"}; positions as text.
  vz::Variant get_state_for_sync() const override;
  void apply_sync_state(const vz::Variant& state) override;

  glm::vec3 get_spawn_point(int team) override;
  glm::vec3 get_random_spawn_point(int team) override;
  std::string get_mode_name() const override;
  std::string get_mode_description() const override;
  std::string get_objective_text() const override;

  void _ready() override;
  void _process(double delta) override;

 protected:
  void _on_game_start() override;
  void _on_game_end(int winner) override;
  void _on_player_removed(int player_id) override;
  void _on_kill(int killer_id, int victim_id) override;

 private:
  FlagRecord* _flag(int team);
  static const char* _color_word(int team);
  void _build_flag_visual(int team);
  void _update_visual(int team);
  void _set_speed(int player_id, float factor) const;
  bool _award(int player_id, int points, const std::string& reason);
};

}  // namespace game
