/*
 * Turns the state of a lesson into key presses and releases. Once a frame the pilot works out from
 * the current lesson the set of keys it wants down, using small steering helpers that add to that
 * set, then compares it with the keys already down and sends an event only where the two differ.
 * Steering is feedback alone: position, speed and heading are read afresh each frame, and only the
 * frame counts, the lesson last seen and the held keys carry over.
 */
#pragma once
// A small pilot that flies the tutorial by keyboard: each frame it looks at
// the lesson, its ship and the props, and holds or taps the default keys
// (W, S, A, D, SPACE, SHIFT, ENTER) as a player would. Keys go in as key
// events, so the game reads them exactly as it reads a keyboard.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <glm/glm.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/tutorial_arena.h"
#include "scripts/game_modes/tutorial_mode.h"
#include "scripts/ships/base_ship.h"

namespace tutorial_test {

class ScriptedPilot {
 public:
  using Lesson = game::TutorialMode::Lesson;
  // Only keys listed here are compared and sent, so a key that a lesson wants must be in this list
  // or its press never reaches the game.
  static constexpr int KEYS[] = {vz::keys::W,     vz::keys::S,          vz::keys::A,     vz::keys::D,
                                 vz::keys::SPACE, vz::keys::LEFT_SHIFT, vz::keys::ENTER, vz::keys::K};

  // Decides this frame's keys; call before the frame is stepped.
  void step(vz::SceneTree& tree, game::TutorialArena& arena) {
    ++frame_;
    // Starting from an empty set means that a dead ship, a missing mode or a lesson that is
    // completing lets every held key go.
    want_.clear();
    game::TutorialMode* mode = arena.tutorial_mode();
    game::BaseShip* ship = arena.local_player();
    if (mode && ship && ship->is_alive && !mode->is_completing()) fly(*mode, *ship);
    for (int key : KEYS) {
      const bool on = want_.count(key) > 0;
      // held_ changes together with the event, so a key held for many frames sends one press; a
      // tap is a key wanted on one frame and not on the next.
      if (on != (held_.count(key) > 0)) {
        vz::InputEvent e;
        e.type = vz::InputEvent::Type::KEY;
        e.keycode = key;
        e.pressed = on;
        tree.input().push_event(e);
        if (on)
          held_.insert(key);
        else
          held_.erase(key);
      }
    }
  }

  // Lets go of every key.
  void release_all(vz::SceneTree& tree) {
    want_.clear();
    for (int key : held_) {
      vz::InputEvent e;
      e.type = vz::InputEvent::Type::KEY;
      e.keycode = key;
      e.pressed = false;
      tree.input().push_event(e);
    }
    held_.clear();
  }

 private:
  void fly(game::TutorialMode& mode, game::BaseShip& ship) {
    const int lesson = static_cast<int>(mode.current_lesson);
    if (lesson != lesson_) {
      lesson_ = lesson;
      lesson_frame_ = frame_;
    }
    const int in_lesson = frame_ - lesson_frame_;
    const glm::vec3 here = ship.get_global_position();
    const float speed = glm::length(ship.get_ship_velocity());
    auto counted = [&](int i) { return mode.lesson_progress.count({lesson, i}) > 0; };
    switch (mode.current_lesson) {
      case Lesson::INTRO:
        want_.insert(vz::keys::K);
        break;
      case Lesson::MOVEMENT:
        // Speed up, brake while still quick, then speed up again.
        if (!counted(1))
          want_.insert(speed > 12.0f ? vz::keys::S : vz::keys::W);
        else if (speed < 15.0f)
          want_.insert(vz::keys::W);
        break;
      case Lesson::ROTATION:
        if (in_lesson < 15)
          want_.insert(vz::keys::A);
        else if (in_lesson < 30)
          want_.insert(vz::keys::D);
        else if (!mode.target_dummies.empty() && mode.target_dummies.front())
          face(ship, mode.target_dummies.front()->get_global_position(), 0.05f);
        brake_to(ship, 0.0f);
        break;
      case Lesson::THRUST:
      case Lesson::PRIZES:
        if (vz::Node3D* next = nearest_prop(mode, here)) fly_to(ship, next->get_global_position(), 70.0f);
        break;
      case Lesson::WEAPONS_BULLET:
        if (vz::Node3D* box = nearest_prop(mode, here)) {
          brake_to(ship, 0.0f);
          // The modulo gives one wanted frame in eight, so each shot is a fresh press rather than
          // a held key.
          if (face(ship, box->get_global_position(), 0.02f) && frame_ % 8 == 0) want_.insert(vz::keys::SPACE);
        }
        break;
      case Lesson::WEAPONS_BOMB: {
        glm::vec3 centre(0.0f);
        int n = 0;
        for (auto& p : mode.target_dummies)
          if (p) {
            centre += p->get_global_position();
            ++n;
          }
        brake_to(ship, 0.0f);
        // The count is tested first, so an empty group never divides by zero.
        if (n > 0 && face(ship, centre / static_cast<float>(n), 0.03f) && frame_ % 30 == 0)
          want_.insert(vz::keys::LEFT_SHIFT);
        break;
      }
      case Lesson::ENERGY:
        brake_to(ship, 0.0f);
        // Tapping stops once the low energy has been counted, which leaves the ship to recharge
        // for the rest of the lesson.
        if (!counted(0) && frame_ % 2 == 0) want_.insert(vz::keys::LEFT_SHIFT);
        break;
      case Lesson::EVASION: {
        // Laps of the box, never still.
        const float a = std::atan2(here.z, here.x) + 0.6f;
        // Aims 0.6 rad further round a circle of 250 about the origin: from (250, 0, 0) the goal
        // is about (206, 0, 141), and it moves on as the ship does.
        fly_to(ship, glm::vec3(std::cos(a), 0.0f, std::sin(a)) * 250.0f, 110.0f);
        break;
      }
      case Lesson::COMBAT:
        fight(mode, ship);
        break;
      case Lesson::COMPLETED:
        if (in_lesson > 30 && in_lesson % 20 < 2) want_.insert(vz::keys::ENTER);
        break;
    }
  }

  void fight(game::TutorialMode& mode, game::BaseShip& ship) {
    const glm::vec3 here = ship.get_global_position();
    game::BaseShip* target = nullptr;
    float best = std::numeric_limits<float>::max();
    for (auto& b : mode.training_bots)
      if (game::BaseShip* s = b.get(); s && s->is_alive) {
        const float d = glm::length(s->get_global_position() - here);
        if (d < best) {
          best = d;
          target = s;
        }
      }
    if (!target) return;
    if (best > 260.0f) {
      fly_to(ship, target->get_global_position(), 80.0f);
      return;
    }
    // Close enough: sit still, lead the target and fire.
    const glm::vec3 aim =
        target->get_global_position() + (target->get_ship_velocity() - ship.get_ship_velocity()) * (best / 800.0f);
    // The aim is shifted by best / 800 seconds of relative motion, a quarter of a second at a
    // distance of 200.
    brake_to(ship, 15.0f);
    if (face(ship, aim, 0.04f) && frame_ % 6 == 0) want_.insert(vz::keys::SPACE);
  }

  static vz::Node3D* nearest_prop(game::TutorialMode& mode, const glm::vec3& here) {
    vz::Node3D* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (auto& p : mode.target_dummies)
      if (vz::Node3D* n = p.get(); n && !n->is_queued_for_deletion()) {
        const float d = glm::length(n->get_global_position() - here);
        if (d < best_d) {
          best = n;
          best_d = d;
        }
      }
    return best;
  }

  // Turns the nose toward `point`; true once it points there within `tolerance`.
  bool face(game::BaseShip& ship, const glm::vec3& point, float tolerance) {
    const glm::vec3 off = point - ship.get_global_position();
    // Heading 0 looks along -z and grows toward +x, so a point at offset (10, 0, -10) gives pi/4;
    // a positive difference means turning right.
    const float turn = game::ShipPhysics::angle_difference(ship.physics->rotation_angle, std::atan2(off.x, -off.z));
    // Short taps near the mark: a held key turns 2.5 rad a second.
    const float dead = std::max(tolerance * 0.5f, 0.01f);
    // With tolerance 0.05 the key is held above 0.2 rad, tapped on even frames down to 0.025 and
    // left alone below that.
    if (std::abs(turn) > 0.2f || (std::abs(turn) > dead && frame_ % 2 == 0))
      want_.insert(turn > 0.0f ? vz::keys::D : vz::keys::A);
    return std::abs(turn) < tolerance;
  }

  void brake_to(game::BaseShip& ship, float speed_cap) {
    if (glm::length(ship.get_ship_velocity()) > speed_cap + 3.0f) want_.insert(vz::keys::S);
  }

  void fly_to(game::BaseShip& ship, const glm::vec3& point, float cruise) {
    const glm::vec3 off = point - ship.get_global_position();
    const float dist = glm::length(glm::vec2(off.x, off.z));
    const glm::vec3 v = ship.get_ship_velocity();
    const float speed = glm::length(v);
    const bool aligned = face(ship, point, 0.3f);
    // Slows on approach: 100 away asks for 60, and anything within 25 asks for the floor of 15.
    const float wanted = std::clamp(dist * 0.6f, 15.0f, cruise);
    // Slide that does not carry us toward the point is braked away.
    const glm::vec3 dir = dist > 1e-3f ? off / dist : glm::vec3(0.0f);
    const float toward = glm::dot(v, dir);
    const float sideways = glm::length(v - dir * toward);
    // Braking is tested before thrust, so a ship sliding sideways sheds that motion even when its
    // nose is on the point.
    if (speed > wanted + 10.0f || sideways > 25.0f || toward < -5.0f)
      want_.insert(vz::keys::S);
    else if (aligned && speed < wanted)
      want_.insert(vz::keys::W);
  }

  std::set<int> want_, held_;
  int frame_ = 0;
  // No lesson has this number, so the first call of fly always starts the lesson's frame count.
  int lesson_ = -1;
  int lesson_frame_ = 0;
};

}  // namespace tutorial_test
