/*
 * Turns the surroundings of one ship into that ship's control inputs. The physics tick runs the
 * timers, then feeds one step into the next: the scan picks current_target, the decision picks
 * current_state from the behavior and that target, and carrying out the state writes thrust,
 * rotation and fire. The field guard and the stuck check run last because they overwrite what the
 * state wrote. Ships are held through node references and looked up again in each step, since a
 * ship can die or leave the tree between steps. Random choices draw from the scene tree's
 * generator, so the controller must be in the tree before it ticks.
 */
#include "scripts/ai/bot_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Filled by position in SKILLS, so a change in the order of these fields must be matched in each
// row there.
struct Skill {
  float accuracy, aggression, awareness_range, aim_variance, decision_delay, reaction_time;
};

// Indexed by the numeric value of Difficulty, so the rows must keep the enum's order and a new
// level needs its own row.
const Skill SKILLS[] = {
    {0.3f, 0.3f, 300.0f, 0.4f, 0.5f, 0.4f},     // EASY
    {0.6f, 0.5f, 500.0f, 0.2f, 0.3f, 0.2f},     // MEDIUM
    {0.85f, 0.7f, 800.0f, 0.1f, 0.15f, 0.1f},   // HARD
    {1.0f, 0.9f, 1200.0f, 0.0f, 0.05f, 0.0f},   // NIGHTMARE
};

// Drops the height, so headings and field tests work in the XZ plane only.
glm::vec3 flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

// Accepts null. A ship queued for deletion still exists for a while, so it is ruled out explicitly
// along with dead ones.
bool alive_in_tree(const BaseShip* s) { return s && s->is_inside_tree() && !s->is_queued_for_deletion() && s->is_alive; }

}  // namespace

// These strings are what behavior_changed carries, so renaming one changes what listeners receive.
// A value outside the enum reads as "IDLE".
const char* BotController::state_name(State state) {
  switch (state) {
    case State::IDLE: return "IDLE";
    case State::PATROL: return "PATROL";
    case State::CHASE: return "CHASE";
    case State::ATTACK: return "ATTACK";
    case State::EVADE: return "EVADE";
    case State::RETREAT: return "RETREAT";
    case State::SUPPORT: return "SUPPORT";
  }
  return "IDLE";
}

BotController::BotController() : vz::Node(NODE_NAME) {}
BotController::~BotController() = default;

// Dereferences the tree without a check, so it may be called only while the controller is inside
// one.
float BotController::_randf() const { return static_cast<float>(get_tree()->random().randf()); }

float BotController::_rand_range(float from, float to) const {
  return static_cast<float>(get_tree()->random().randf_range(from, to));
}

void BotController::_ready() { set_difficulty_level(difficulty); }

// Seeds last_position with the ship's own place, so the stuck check measures from there and not
// from the origin. With null the controller keeps no ship and its ticks return at once.
void BotController::initialize(BaseShip* controlled_ship) {
  ship = controlled_ship;
  if (!controlled_ship) return;
  controlled_ship->ship_destroyed.connect(this, [this](int) { _on_ship_destroyed(); });
  last_position = controlled_ship->get_global_position();
}

void BotController::set_waypoints(std::vector<glm::vec3> points) {
  waypoints = std::move(points);
  current_waypoint_index = 0;
}

// Overwrites all six skill figures, so a value tuned by hand must be set after this call, and
// after _ready, which calls it too.
void BotController::set_difficulty_level(Difficulty level) {
  difficulty = level;
  const Skill& s = SKILLS[static_cast<int>(level)];
  accuracy = s.accuracy;
  aggression = s.aggression;
  awareness_range = s.awareness_range;
  aim_variance = s.aim_variance;
  decision_delay = s.decision_delay;
  reaction_time = s.reaction_time;
}

void BotController::set_behavior(BehaviorType type) { behavior_type = type; }

// Sets the state directly and not through _change_state, so behavior_changed is not emitted for a
// death.
void BotController::_on_ship_destroyed() {
  current_target.reset();
  current_state = State::IDLE;
}

// --- the tick ------------------------------------------------------------------

void BotController::_physics_process(double delta_d) {
  BaseShip* s = ship.get();
  if (!is_active || !alive_in_tree(s)) return;
  const float delta = static_cast<float>(delta_d);
  // The timers advance only while the bot is active and its ship alive. The cooldown has no floor:
  // zero or less means ready to fire.
  think_timer += delta;
  scan_timer += delta;
  fire_cooldown -= delta;
  // Scanning comes before deciding, so a decision due in the same tick already sees the new
  // target.
  if (scan_timer >= SCAN_INTERVAL) {
    scan_timer = 0.0f;
    scan_for_targets();
  }
  // The timer restarts from zero and drops any overshoot, so the real interval is rounded up to
  // whole ticks: a delay of 0.05 s with ticks of 0.02 s decides every third tick, at 0.06 s.
  if (think_timer >= decision_delay) {
    think_timer = 0.0f;
    make_decision();
  }
  // The signals emitted above and the fire calls below run code outside this class, so the ship is
  // fetched and tested again after each stage.
  if (!alive_in_tree(ship.get())) return;
  execute_state();
  if (!alive_in_tree(ship.get())) return;
  _keep_inside_field();
  _stuck_check(delta);
}

// --- targets -------------------------------------------------------------------

bool BotController::is_target_valid() {
  BaseShip* t = current_target.get();
  if (!t) {
    current_target.reset();
    return false;
  }
  return alive_in_tree(t);
}

bool BotController::is_under_attack() { return is_target_valid() && current_target->input_fire_bullet; }

// Starts at 100, loses a tenth of a point per unit of distance and gains up to 30 for missing
// energy. An enemy 400 units away at half energy, firing, with bounty 10 scores 100 - 40 + 15 + 20
// + 5 = 100.
float BotController::score_target(const BaseShip& c) const {
  const BaseShip* s = ship.get();
  float score = 100.0f;
  if (s) score -= 0.1f * glm::length(c.get_global_position() - s->get_global_position());
  if (c.energy) {
    const float max = c.energy->get_effective_max();
    // A maximum of zero counts as empty, which avoids the division and gives the full 30 points.
    const float fraction = max > 0.0f ? c.energy->current_energy / max : 0.0f;
    score += (1.0f - fraction) * 30.0f;
  }
  if (c.input_fire_bullet || c.input_fire_bomb) score += 20.0f;
  // Keeps the bot from flickering between similar targets: a rival must beat the current one by 15
  // points, worth 150 units of distance.
  if (&c == current_target.get()) score += 15.0f;
  score += 0.5f * static_cast<float>(c.bounty);
  return score;
}

void BotController::scan_for_targets() {
  BaseShip* s = ship.get();
  if (!s || !get_tree() || behavior_type == BehaviorType::PASSIVE) return;
  const glm::vec3 here = s->get_global_position();
  BaseShip* best = nullptr;
  float best_score = -1.0f;
  get_tree()->get_nodes_in_group("ships", group_buf_);
  for (vz::Node* n : group_buf_) {
    auto* c = dynamic_cast<BaseShip*>(n);
    if (!c || c == s || !alive_in_tree(c)) continue;
    // Team 0 means no team: such a bot considers every other ship, while a bot on a team skips its
    // own side.
    if (s->team != 0 && c->team == s->team) continue;
    if (glm::length(c->get_global_position() - here) > awareness_range) continue;
    const float score = score_target(*c);
    if (score > best_score) {
      best = c;
      best_score = score;
    }
  }
  // No signal when the choice is unchanged, including none before and none now. A swap from one
  // target to another emits target_acquired only; target_lost is kept for ending up with nobody.
  if (best == current_target.get()) return;
  if (best) {
    current_target = best;
    target_acquired.emit(best);
  } else if (current_target) {
    current_target.reset();
    target_lost.emit();
  }
}

// --- decisions -------------------------------------------------------------------

void BotController::_change_state(State next) {
  if (next == current_state) return;
  current_state = next;
  behavior_changed.emit(state_name(next));
}

// Finds the nearest living teammate first and applies the distance afterwards. If that one is
// within `distance` the answer is null, even when others are farther off: the bot already has
// company.
BaseShip* BotController::_nearest_ally_beyond(float distance) const {
  BaseShip* s = ship.get();
  BaseShip* nearest = nullptr;
  float nearest_d = 0.0f;
  for (vz::Node* n : get_tree()->get_nodes_in_group("ships")) {
    auto* c = dynamic_cast<BaseShip*>(n);
    if (!c || c == s || !alive_in_tree(c) || c->team != s->team) continue;
    const float d = glm::length(c->get_global_position() - s->get_global_position());
    if (!nearest || d < nearest_d) {
      nearest = c;
      nearest_d = d;
    }
  }
  return nearest && nearest_d > distance ? nearest : nullptr;
}

void BotController::make_decision() {
  BaseShip* s = ship.get();
  if (!s) return;
  const bool valid = is_target_valid();
  // Without a valid target this is 0, which would pass the "near" tests below, so each of them
  // checks `valid` first.
  const float distance =
      valid ? glm::length(current_target->get_global_position() - s->get_global_position()) : 0.0f;
  State next = current_state;
  switch (behavior_type) {
    case BehaviorType::PASSIVE:
      next = is_under_attack() ? State::EVADE : State::IDLE;
      break;
    case BehaviorType::DEFENSIVE:
      if (is_under_attack())
        next = valid ? State::ATTACK : State::EVADE;
      else
        next = valid && distance < 200.0f ? State::ATTACK : State::PATROL;
      break;
    // Low energy is looked at only while there is a valid target. With a maximum of 1000 the bot
    // retreats below 200; otherwise it attacks within 100 units and chases beyond.
    case BehaviorType::AGGRESSIVE:
      if (!valid) {
        next = State::PATROL;
      } else if (s->energy && s->energy->current_energy < 0.2f * s->energy->get_effective_max()) {
        next = State::RETREAT;
      } else {
        next = distance < 100.0f ? State::ATTACK : State::CHASE;
      }
      break;
    case BehaviorType::SUPPORT:
      if (BaseShip* ally = _nearest_ally_beyond(100.0f)) {
        // Borrows wander_target to hand the ally's position to execute_state. It is a snapshot,
        // refreshed at the next decision.
        wander_target = ally->get_global_position();
        next = State::SUPPORT;
      } else {
        next = current_target ? State::ATTACK : State::PATROL;
      }
      break;
    case BehaviorType::PATROL:
      // Rolled anew at each decision, so with a target and an aggression of 0.5 the bot switches
      // between chasing and patrolling about evenly. No number is drawn without a target.
      next = current_target && _randf() < aggression ? State::CHASE : State::PATROL;
      break;
    case BehaviorType::TUTORIAL:
      next = is_under_attack() && _randf() < 0.3f ? State::EVADE : State::PATROL;
      break;
  }
  _change_state(next);
}

// --- carrying out the state ---------------------------------------------------------

void BotController::_draw_wander_target() {
  wander_target = clamp_to_field(
      {_rand_range(-WANDER_RANGE, WANDER_RANGE), 0.0f, _rand_range(-WANDER_RANGE, WANDER_RANGE)});
}

glm::vec3 BotController::clamp_to_field(const glm::vec3& p) const {
  if (arena_half_size <= 0.0f) return p;
  // Further in than where the brake bites, so that a goal can be reached.
  const float limit = std::max(0.0f, arena_half_size - 2.0f * EDGE_MARGIN);
  return {std::clamp(p.x, -limit, limit), p.y, std::clamp(p.z, -limit, limit)};
}

void BotController::execute_state() {
  BaseShip* s = ship.get();
  if (!s) return;
  const glm::vec3 here = s->get_global_position();
  switch (current_state) {
    case State::IDLE:
      s->input_thrust = 0.0f;
      s->input_rotation = 0.0f;
      break;
    case State::PATROL:
      if (!waypoints.empty()) {
        // Both the list and the index are public and may have been changed, so the index is
        // brought into range before use.
        current_waypoint_index = std::clamp(current_waypoint_index, 0, static_cast<int>(waypoints.size()) - 1);
        // Arrival is measured against the clamped point; a waypoint outside the field could
        // otherwise never be reached and the patrol would stall on it.
        const glm::vec3 goal = clamp_to_field(waypoints[current_waypoint_index]);
        if (glm::length(goal - here) < WAYPOINT_REACHED)
          current_waypoint_index = (current_waypoint_index + 1) % static_cast<int>(waypoints.size());
        steer_to(clamp_to_field(waypoints[current_waypoint_index]));
      } else {
        // The origin serves as "no wander point yet", so the first patrol tick draws one.
        if (wander_target == glm::vec3(0.0f) || glm::length(wander_target - here) < WAYPOINT_REACHED)
          _draw_wander_target();
        steer_to(wander_target);
      }
      break;
    case State::CHASE:
      if (is_target_valid()) {
        BaseShip* t = current_target.get();
        // Aims half a second ahead of the target along its present velocity.
        steer_to(t->get_global_position() + t->get_ship_velocity() * 0.5f, true);
        if (glm::length(t->get_global_position() - here) < 300.0f) try_fire();
      }
      break;
    case State::ATTACK:
      if (is_target_valid()) {
        aim_at(get_lead_point());
        try_fire();
                s->input_thrust = 0.3f + 0.3f * _randf();
      }
      break;
    // Flies straight away from the target with up to 0.3 of jitter per axis, drawn each tick.
    // Without a valid target, or right on top of it, the jitter alone gives the direction. The
    // length tests keep a zero vector out of normalize, which would yield NaN.
    case State::EVADE: {
      glm::vec3 escape(0.0f);
      if (is_target_valid()) {
        const glm::vec3 away = here - current_target->get_global_position();
        if (glm::length(away) > 1e-4f) escape = glm::normalize(away);
      }
      escape += glm::vec3(_rand_range(-0.3f, 0.3f), 0.0f, _rand_range(-0.3f, 0.3f));
      if (glm::length(escape) > 1e-6f) escape = glm::normalize(escape);
      steer_to(clamp_to_field(here + escape * 200.0f), true);
      break;
    }
    case State::RETREAT:
      steer_to(clamp_to_field(s->team == 1 ? glm::vec3(-500.0f, 0.0f, 0.0f) : glm::vec3(500.0f, 0.0f, 0.0f)), true);
      break;
    case State::SUPPORT:
      steer_to(wander_target);
      if (current_target) try_fire();
      break;
  }
}

// Turns toward the point and thrusts by how well the nose is lined up: 0.7, or 1.0 with boost,
// within 60 degrees, and 0.2 beyond, so the ship does not speed off the wrong way. Within one unit
// it cuts the thrust and leaves the rotation as it was.
void BotController::steer_to(const glm::vec3& point, bool boost) {
  BaseShip* s = ship.get();
  if (!s || !s->physics) return;
  const glm::vec3 offset = flat(point - s->get_global_position());
  if (glm::length(offset) < 1.0f) {
    s->input_thrust = 0.0f;
    return;
  }
  // Heading 0 points along -Z and grows toward +X: an offset of (1, 0, 0) gives a quarter turn.
  const float wanted = std::atan2(offset.x, -offset.z);
  const float turn = ShipPhysics::angle_difference(s->physics->rotation_angle, wanted);
  const float size = std::abs(turn);
  // Errors up to 0.1 rad are ignored to prevent jitter. Above that the input is twice the error,
  // so 0.3 rad gives 0.6, and it is full from 0.5 rad on.
  s->input_rotation = size > 0.1f ? std::copysign(std::min(2.0f * size, 1.0f), turn) : 0.0f;
  s->input_thrust = size < glm::pi<float>() / 3.0f ? (boost ? 1.0f : 0.7f) : 0.2f;
}

// Sets rotation only; thrust is the caller's business. The error is drawn afresh on each call, so
// the aim wavers around the point.
void BotController::aim_at(const glm::vec3& point) {
  BaseShip* s = ship.get();
  if (!s || !s->physics) return;
  const glm::vec3 offset = flat(point - s->get_global_position());
  const float wanted = std::atan2(offset.x, -offset.z) + _rand_range(-aim_variance, aim_variance);
  const float turn = ShipPhysics::angle_difference(s->physics->rotation_angle, wanted);
  s->input_rotation = std::clamp(3.0f * turn, -1.0f, 1.0f);
}

glm::vec3 BotController::get_lead_point() {
  BaseShip* s = ship.get();
  if (!s) return glm::vec3(0.0f);
  if (!is_target_valid()) {
    const glm::vec3 nose = s->physics ? s->physics->get_forward_direction() : glm::vec3(0.0f, 0.0f, -1.0f);
    return s->get_global_position() + nose * 100.0f;
  }
  BaseShip* t = current_target.get();
  const float distance = glm::length(t->get_global_position() - s->get_global_position());
  const float flight = distance / ASSUMED_BULLET_SPEED * accuracy;
  return t->get_global_position() + t->get_ship_velocity() * flight;
}

void BotController::try_fire() {
  BaseShip* s = ship.get();
  if (!s || !s->physics || fire_cooldown > 0.0f || !is_target_valid()) return;
  const glm::vec3 to_target = current_target->get_global_position() - s->get_global_position();
  const float distance = glm::length(to_target);
  const glm::vec3 dir = distance > 1e-4f ? to_target / distance : s->physics->get_forward_direction();
  // Maps the cosine from -1..1 to 0..1. The 0.7 below therefore means a cosine above 0.4, a cone
  // of about 66 degrees around the nose.
  const float aim_quality = (glm::dot(s->physics->get_forward_direction(), dir) + 1.0f) / 2.0f;
  // A failed accuracy roll sets no cooldown, so it is repeated on the next call: low accuracy
  // delays a shot more than it prevents it.
  if (!(aim_quality > 0.7f) || !(_randf() < accuracy)) return;
  if (distance < 400.0f && s->bullet_level > 0) {
    // Raised as a pilot's press raises it, for whoever reads the shot.
    s->input_fire_bullet = true;
    // With a reaction time of 0.2 the next shot comes after 0.2 to 0.4 s.
    fire_cooldown = reaction_time + 0.2f * _randf();
    s->fire_bullet();
  } else if (distance < 250.0f && s->bomb_level > 0 && _randf() < 0.3f) {
    s->input_fire_bomb = true;
    fire_cooldown = reaction_time + 0.5f;
    s->fire_bomb();
  }
}

// --- the field and getting unstuck -------------------------------------------------

void BotController::_keep_inside_field() {
  BaseShip* s = ship.get();
  if (arena_half_size <= 0.0f || !s || !s->physics) return;
  const ShipPhysics& ph = *s->physics;
  const glm::vec3 here = flat(s->get_global_position());
  const glm::vec3 v = flat(ph.velocity);
  const float speed = glm::length(v);
  const float limit = arena_half_size - EDGE_MARGIN;
  const bool outside = std::abs(here.x) > limit || std::abs(here.z) > limit;
  if (speed < 1.0f && !outside) return;
  const float run = braking_distance(speed, ph.current_throttle, ph.brake_power, ShipPhysics::SPOOL_RATE) +
                    speed * BRAKE_REACTION;
  const glm::vec3 rest = speed > 0.0f ? here + v / speed * run : here;
  if (outside) {
    // Back toward the middle, braking first while still drifting out.
    steer_to(glm::vec3(0.0f), false);
    // A positive dot product means the ship still moves away from the middle.
    if (glm::dot(v, here) > 0.0f) s->input_thrust = -1.0f;
  } else if (std::abs(rest.x) > limit || std::abs(rest.z) > limit) {
    // The state keeps the turn; the brake stops the drift in time.
    s->input_thrust = -1.0f;
  }
}

// Integrates a deceleration of brake_power times throttle. For speed 10, throttle 0, brake 10 and
// spool 2 the ramp lasts 0.5 s, sheds 2.5 of speed and covers about 4.58; the remaining 7.5 takes
// 7.5 * 7.5 / 20 = 2.81, about 7.4 in all. Infinity stands for a ship that cannot brake.
float BotController::braking_distance(float speed, float throttle, float brake_power, float spool_rate) {
  // The brake shares the throttle, which spools up toward full while the
  // brake is held: the deceleration grows linearly until full throttle.
  if (speed <= 0.0f) return 0.0f;
  if (brake_power <= 0.0f) return std::numeric_limits<float>::infinity();
  const float u0 = std::clamp(throttle, 0.0f, 1.0f);
  // The small floor avoids dividing by a spool rate of zero.
  const float k = std::max(spool_rate, 1e-4f);
  const float ramp = (1.0f - u0) / k;  // seconds until full throttle
  const float lost_in_ramp = brake_power * (u0 * ramp + 0.5f * k * ramp * ramp);
  if (lost_in_ramp >= speed) {
    // Stops during the ramp: B (u0 t + k t^2 / 2) = speed.
    const float t = (-u0 + std::sqrt(u0 * u0 + 2.0f * k * speed / brake_power)) / k;
    return speed * t - brake_power * (0.5f * u0 * t * t + k * t * t * t / 6.0f);
  }
  const float run_in_ramp = speed * ramp - brake_power * (0.5f * u0 * ramp * ramp + k * ramp * ramp * ramp / 6.0f);
  const float left = speed - lost_in_ramp;
  return run_in_ramp + left * left / (2.0f * brake_power);
}

void BotController::_stuck_check(float delta) {
  BaseShip* s = ship.get();
  if (!s) return;
  const glm::vec3 here = s->get_global_position();
  // last_position moves only once the ship is a full unit away from it, so slow drift adds up: at
  // 0.3 units a tick in one direction the timer clears on the fourth tick.
  if (glm::length(here - last_position) < STUCK_DISTANCE) {
    stuck_timer += delta;
    if (stuck_timer > STUCK_TIME) {
      // The kick of full thrust and a random turn overrides the state and the field guard for this
      // tick. The new wander point gives a patrol without waypoints another goal.
      _draw_wander_target();
      s->input_thrust = 1.0f;
      s->input_rotation = _randf() < 0.5f ? -1.0f : 1.0f;
      stuck_timer = 0.0f;
    }
  } else {
    stuck_timer = 0.0f;
    last_position = here;
  }
}

}  // namespace game
