#pragma once
// Zone control: whichever team has more living ships inside a zone pushes its
// capture progress toward its side; a zone pushed all the way belongs to that
// team, a zone with ships of both teams inside is contested and stands still,
// and every owned zone earns its team points each second up to the limit.
// The mode builds its zone visuals itself.
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/node3d.h"
#include "scripts/game_modes/base_game_mode.h"

namespace game {

class TurfMode : public BaseGameMode {
 public:
  class Zone {
   public:
    int id = 0;
    glm::vec3 position{0.0f};
    float radius = 15.0f;
    int owner_team = TEAM_NONE;
    float capture_progress = 0.0f;  // -100 fully team 1's, +100 fully team 2's
    bool is_contested = false;
    vz::NodeRef<vz::Node3D> node;
    int get_controlling_team() const;
  };

  // Team points are counted in millionths, so no frame rate loses or adds any.
  static constexpr long long POINT_UNITS = 1000000;

  TurfMode();

  std::vector<Zone> zones;
  // Settings.
  float capture_rate = 10.0f;
  float points_per_zone_per_second = 1.0f;
  int zone_count = 3;
  int point_limit = 500;
  std::map<int, glm::vec4> zone_colors{{TEAM_NONE, {0.5f, 0.5f, 0.5f, 0.3f}},
                                       {TEAM_1, {0.2f, 0.4f, 1.0f, 0.5f}},
                                       {TEAM_2, {1.0f, 0.3f, 0.2f, 0.5f}}};

  vz::Signal<int, int> zone_captured;  // zone_id, team
  vz::Signal<int> zone_contested;      // zone_id
  vz::Signal<int> zone_neutralized;    // zone_id

  // One zone per position, ids in list order, each with its visual in the arena.
  void setup(vz::Node* arena, const std::vector<glm::vec3>& zone_positions);
  // The map's zone markers (children of GameElements/Zones), else three fixed
  // points: the centre and an eighth of the field's width to either side.
  void setup_from_arena(vz::Node* arena) override;

  int get_zone_count() const { return static_cast<int>(zones.size()); }
  int get_zone_owner(int id) const;
  float get_zone_progress(int id) const;
  bool is_zone_contested(int id) const;

  // {"scores", "time_remaining", "state", "zones": [{"id", "owner", "progress", "contested"}]}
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
  void _on_kill(int killer_id, int victim_id) override;

 private:
  const Zone* _zone(int id) const;
  bool _ship_inside(int player_id, const Zone& zone) const;
  void _update_zone(Zone& zone, double delta);
  void _award_zone_points(double delta);
  void _update_visual(Zone& zone);
  void _build_zone_visual(vz::Node* arena, Zone& zone);
  // Millionths of a point earned and not yet added, per team.
  std::map<int, long long> pending_points_{{TEAM_1, 0}, {TEAM_2, 0}};
};

}  // namespace game
