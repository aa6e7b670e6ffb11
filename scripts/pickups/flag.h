#pragma once
// A stand-alone capture-the-flag flag of one team, for a map scene or a rule
// set that wants one: it stands at its base, is taken by a carrier of another
// team that touches it, rides above its carrier, can be dropped, goes home
// when its own team touches it where it lies or when it has lain too long,
// and keeps its own state, effects and sounds. Only bodies that offer
// FlagCarrier take it. (The capture-the-flag mode keeps flags of its own.)
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"
#include "engine/physics/area.h"

namespace vz {
class MeshInstance;
class Particles3D;
}  // namespace vz

namespace game {

class Flag : public vz::Area {
 public:
  static constexpr const char* SCENE = "scenes/pickups/flag";
  static constexpr uint32_t FLAG_LAYER = 16;
  enum class FlagState { AT_BASE = 0, CARRIED = 1, DROPPED = 2 };

  explicit Flag(std::string name = "Flag") : vz::Area(std::move(name)) {}

  int team = 1;
  double return_time = 15.0;

  FlagState state = FlagState::AT_BASE;
  vz::NodeRef<vz::Node3D> carrier;
  glm::vec3 base_position{0.0f};
  double drop_timer = 0.0;
  double wave_clock = 0.0;

  vz::Signal<vz::Node*> flag_taken;  // carrier
  vz::Signal<glm::vec3> flag_dropped;
  vz::Signal<> flag_captured;
  vz::Signal<> flag_returned;

  // Cloth and base, and glow, light and particles, by team (white otherwise).
  static glm::vec3 team_color(int team);
  static glm::vec3 team_glow(int team);

  void drop_flag();
  void return_to_base();
  void capture();
  static std::vector<Flag*> spawn_flags(vz::Node* parent, const glm::vec3& team1_position,
                                        const glm::vec3& team2_position);

  // The cloth's sway about z, radians.
  float get_cloth_sway() const;

 protected:
  void _enter_tree() override;
  void _process(double delta) override;

 private:
  void _build();
  void _on_body_entered(vz::Node* body);
  void _on_body_exited(vz::Node* body);
  void _take(vz::Node* body);
  void _set_area(bool on);
  void _forget_carrier();
  void _play(const char* sfx) const;

  bool entered_ = false;
  glm::vec3 last_carrier_position_{0.0f};
  // Bodies already inside when the area came back on: their entry is old.
  std::vector<vz::NodeRef<vz::Node>> already_inside_;
  vz::NodeRef<vz::MeshInstance> cloth_;
  vz::NodeRef<vz::Particles3D> particles_;
};

}  // namespace game
