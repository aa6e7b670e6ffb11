#pragma once
// A computer pilot. It sits under the ship it flies, named "BotController",
// and steers it only through what a pilot's input sets: the thrust and
// rotation fields every physics tick, and the fire calls (raising the fire
// flags as a key press does). So the same controller flies a ship on a
// client or on a server, and the ship's own rules (energy, docking, death)
// decide what a command really does.
//
// Each tick: a target scan every half second, a decision at the rate its
// difficulty sets, then the chosen state is carried out. With a field
// half-size set, every point it steers to lies inside that square, and it
// brakes where its momentum would carry it out.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace game {

class BaseShip;

class BotController : public vz::Node {
 public:
  enum class Difficulty { EASY, MEDIUM, HARD, NIGHTMARE };
  enum class BehaviorType { PASSIVE, DEFENSIVE, AGGRESSIVE, SUPPORT, PATROL, TUTORIAL };
  enum class State { IDLE, PATROL, CHASE, ATTACK, EVADE, RETREAT, SUPPORT };
  static const char* state_name(State state);

  static constexpr const char* NODE_NAME = "BotController";
  static constexpr double SCAN_INTERVAL = 0.5;
  static constexpr float WANDER_RANGE = 800.0f;
  static constexpr float WAYPOINT_REACHED = 50.0f;
  static constexpr float ASSUMED_BULLET_SPEED = 800.0f;
  static constexpr float STUCK_DISTANCE = 1.0f;
  static constexpr float STUCK_TIME = 2.0f;
  // Kept from the field's edge by the steering points and the brake.
  static constexpr float EDGE_MARGIN = 40.0f;
  // Seconds of flight added to the braking run before the brake bites.
  static constexpr float BRAKE_REACTION = 0.1f;

  BotController();
  ~BotController() override;

  // Settings (the difficulty's row overwrites the skill figures on entering
  // the tree).
  Difficulty difficulty = Difficulty::MEDIUM;
  BehaviorType behavior_type = BehaviorType::AGGRESSIVE;
  float reaction_time = 0.2f;
  // Half the edge of the square field, centred on the origin, that the bot
  // keeps to; 0 for no bound.
  float arena_half_size = 0.0f;

  // Skill figures of the difficulty.
  float accuracy = 0.5f;
  float aggression = 0.5f;
  float awareness_range = 500.0f;
  float aim_variance = 0.2f;
  float decision_delay = 0.3f;

  // Working state.
  vz::NodeRef<BaseShip> ship;
  vz::NodeRef<BaseShip> current_target;
  State current_state = State::IDLE;
  bool is_active = true;
  std::vector<glm::vec3> waypoints;
  int current_waypoint_index = 0;
  glm::vec3 wander_target{0.0f};  // the origin: no wander point
  float stuck_timer = 0.0f;
  glm::vec3 last_position{0.0f};
  float fire_cooldown = 0.0f;
  float think_timer = 0.0f;
  float scan_timer = 0.0f;

  vz::Signal<BaseShip*> target_acquired;
  vz::Signal<> target_lost;
  vz::Signal<std::string> behavior_changed;

  void initialize(BaseShip* controlled_ship);
  void set_waypoints(std::vector<glm::vec3> points);
  void set_difficulty_level(Difficulty level);
  void set_behavior(BehaviorType type);

  // The steps of a tick, callable one by one.
  void scan_for_targets();
  void make_decision();
  void execute_state();
  // A candidate's score in the target scan.
  float score_target(const BaseShip& candidate) const;
  // Set, still there, in the tree and alive.
  bool is_target_valid();
  // The valid target has its bullet fire flag raised.
  bool is_under_attack();
  void steer_to(const glm::vec3& point, bool boost = false);
  void aim_at(const glm::vec3& point);
  glm::vec3 get_lead_point();
  void try_fire();
  // `point` moved inside the field (unchanged without a bound).
  glm::vec3 clamp_to_field(const glm::vec3& point) const;
  // How far a ship runs on when it brakes from now at `speed`, its throttle
  // starting at `throttle` and spooling up at `spool_rate` per second.
  static float braking_distance(float speed, float throttle, float brake_power, float spool_rate);

 protected:
  void _ready() override;
  void _physics_process(double delta) override;

 private:
  void _change_state(State next);
  void _draw_wander_target();
  void _stuck_check(float delta);
  void _keep_inside_field();
  void _on_ship_destroyed();
  BaseShip* _nearest_ally_beyond(float distance) const;
  float _randf() const;
  float _rand_range(float from, float to) const;
  std::vector<vz::Node*> group_buf_;
};

}  // namespace game
