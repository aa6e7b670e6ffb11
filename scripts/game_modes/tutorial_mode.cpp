/*
 * Leads the player's ship through a fixed chain of lessons. setup hooks the ship's signals to
 * counters and starts the first lesson; start_lesson places the props and training pilots around
 * the ship, and their signals raise further counters. Nothing is decided in those handlers:
 * _process polls the counters through _check_objectives once a frame, and complete_lesson then
 * starts the next lesson by timer. Each start takes a new lesson_run_ number, by which timers left
 * over from an earlier lesson recognise that they are out of date.
 */
#include "scripts/game_modes/tutorial_mode.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game_modes/training_prop.h"
#include "scripts/projectiles/projectile.h"
#include "scripts/projectiles/projectile_placer.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

using Lesson = TutorialMode::Lesson;

int number(Lesson l) { return static_cast<int>(l); }

}  // namespace

// Indexed by the lesson's number, so the rows must keep the order of the Lesson enum. The order of
// objectives within a row matters too, because _check_objectives counts them by index: in
// Movement, 1 is the brake. The amounts in the texts are written by hand and must be kept in step
// with the constants the checks use.
const std::array<TutorialMode::LessonRecord, TutorialMode::LESSON_COUNT>& TutorialMode::LESSONS() {
  static const std::array<LessonRecord, LESSON_COUNT> table{{
      {"Welcome to Virivezir",
       "Flight school. A few short lessons take you from your first burn to your first fight.",
       {"Press any key to begin"},
       {}},
      {"Movement",
       "Your engines push along the nose. In space nothing slows you down for you.",
       {"Hold W to thrust forward", "Press S to brake", "Build up speed, then let go and drift"},
       {"Release W and watch: the ship keeps its momentum.", "S brakes; it never pushes you backward."}},
      {"Rotation",
       "Turning points your nose, your engines and your guns.",
       {"Hold A to turn left", "Hold D to turn right", "Turn to face the yellow marker"},
       {"The marker is the glowing yellow light. Turn until your nose points at it."}},
      {"Thrust Control",
       "Turn, then burn: your ship slides on the way it was going.",
       {"Fly through all 5 glowing rings"},
       {"Take the rings in any order.", "Brake with S before a ring so you do not overshoot."}},
      {"Guns",
       "Bullets fly fast and straight. Every shot costs a little energy.",
       {"Press SPACE to fire", "Shoot down the 5 red target boxes"},
       {"The boxes stand in a ring around where you started.", "Point your nose at a box, then fire."}},
      {"Bombs",
       "Bombs are slow, heavy and expensive.",
       {"Press SHIFT to fire a bomb", "Destroy 3 of the red boxes grouped ahead"},
       {"The group is straight ahead of where the lesson began.", "A bomb flies on through every box it touches.",
        "A bomb costs ten times what a bullet does."}},
      {"Energy",
       "Energy is your ammunition and your hull at once. At zero your ship is lost.",
       {"Fire bombs with SHIFT until energy is below 30%", "Stop firing: let energy recharge above 80%",
        "Watch the energy bar change colour"},
       {"Fire bombs quickly: energy recharges all the time.", "The energy bar is at the bottom of the screen.",
        "Green is safe, yellow is low, red means one more hit can finish you."}},
      {"Evasion",
       "A training pilot is coming for you. Stay out of its line of fire.",
       {"Avoid enemy fire for 15 seconds", "Dodge with turns and thrust"},
       {"Keep moving: a ship that sits still is easy to hit.", "Turn across its line of fire, not straight away.",
        "Every hit starts the 15 seconds again."}},
      {"Prizes",
       "In battle, prize boxes upgrade your ship. Fly into them to collect them.",
       {"Collect 5 green prize boxes"},
       {"Just fly through a box to take it.", "The boxes stand in a ring around where you started.",
        "Brake with S for tight pickups."}},
      {"Combat",
       "Three training pilots are out there. Put it all together.",
       {"Shoot down the 3 training pilots"},
       {"Fire where a ship is going, not where it is.", "A bomb that reaches a ship hits hard.",
        "Keep an eye on your energy."}},
      {"Training Complete", "You are ready for battle, pilot!", {"Press ENTER to return to the menu"}, {}},
  }};
  return table;
}

TutorialMode::TutorialMode() {
  set_name("TutorialMode");
  set_process_input(true);
}
TutorialMode::~TutorialMode() = default;

void TutorialMode::_ready() {
  BaseGameMode::_ready();
  match_duration = 0.0;
}

// Starts the intro before it returns, so whoever wants to hear lesson_started for it must connect
// beforehand. Without a player the intro is still announced, but _process then checks nothing.
void TutorialMode::setup(vz::Node3D* arena_ref, BaseShip* player, vz::Node* ui) {
  arena = arena_ref;
  local_player = player;
  tutorial_ui = ui;
  if (player) {
    player->weapon_fired.connect(this, [this](const std::string& type, glm::vec3 pos, glm::vec3 dir) {
      if (type == "bullet") ++bullets_fired;
      if (type == "bomb") ++bombs_fired;
      if (BaseShip* p = local_player.get()) _place_shot(type, pos, dir, p->player_id);
    });
    player->prize_collected.connect(this, [this](const std::string&) { ++prizes_collected; });
    // Leaves just a flag for the next check, so several hits between two frames restart the
    // evasion clock once. Attacker 0 is ignored; training pilots pass the test because their ids
    // are negative.
    player->damage_taken.connect(this, [this](float, int attacker) {
      if (attacker != 0 && current_lesson == Lesson::EVASION && !completing_) hit_seen_ = true;
    });
  }
  start_lesson(Lesson::INTRO);
}

// --- lessons ---------------------------------------------------------------------

const TutorialMode::LessonRecord& TutorialMode::get_current_lesson_info() const {
  return LESSONS()[number(current_lesson)];
}

// The 10 is the number of the last row, COMPLETED: the intro gives 0, Energy as number 6 gives 60,
// and the end gives 100.
float TutorialMode::get_progress_percent() const { return static_cast<float>(number(current_lesson)) / 10.0f * 100.0f; }

void TutorialMode::start_lesson(Lesson lesson) {
  current_lesson = lesson;
  completing_ = false;
  hit_seen_ = false;
  counted_now_ = false;
  objectives_completed = 0;
  const LessonRecord& record = LESSONS()[number(lesson)];
  current_objectives = record.objectives;
  // Timers capture this number and do nothing once it differs, so a late hint or a late advance
  // cannot disturb a newer lesson, not even the same lesson started again.
  const int run = ++lesson_run_;
  // Props are in place before the signals below go out, so listeners already find them.
  _set_up_lesson_props(lesson);
  lesson_started.emit(lesson);
  objective_updated.emit(current_objectives.empty() ? std::string() : current_objectives.front());
  if (!record.hints.empty() && get_tree()) {
    const std::string hint = record.hints.front();
    // Shown only while its lesson is still the one running.
    get_tree()->create_timer(HINT_DELAY)->timeout.connect(this, [this, run, hint] {
      if (run == lesson_run_ && !completing_) hint_shown.emit(hint);
    });
  }
  if (lesson == Lesson::COMPLETED) tutorial_completed.emit();
}

// Safe to reach repeatedly: the first call sets completing_, which also stops the checks in
// _process during the pause before the next lesson. After COMPLETED there is no next number, and
// without a tree there is no timer, so the chain stops there.
void TutorialMode::complete_lesson() {
  if (completing_) return;
  completing_ = true;
  // The end is announced once it has come (the intro counts nothing).
  if (objectives_completed > 0) counted_now_ = true;
  const Lesson done = current_lesson;
  lesson_completed.emit(done);
  const int next = number(done) + 1;
  if (next > number(Lesson::COMPLETED) || !get_tree()) return;
  const int run = lesson_run_;
  get_tree()->create_timer(NEXT_LESSON_DELAY)->timeout.connect(this, [this, run, next] {
    if (run == lesson_run_) start_lesson(static_cast<Lesson>(next));
  });
}

// The checks call this on every frame their condition holds; the set lets each objective count
// once, so objectives_completed is a number of distinct objectives. The text waits for
// _announce_counted.
void TutorialMode::_count_objective(int index) {
  const int lesson = number(current_lesson);
  const int count = static_cast<int>(current_objectives.size());
  if (index < 0 || index >= count || lesson_progress.count({lesson, index})) return;
  lesson_progress.insert({lesson, index});
  ++objectives_completed;
  counted_now_ = true;
}

// Runs after all checks of the frame, so several objectives counted together give one message:
// when Energy counts its last two and completes, ALL_DONE alone is sent.
void TutorialMode::_announce_counted() {
  if (!counted_now_) return;
  counted_now_ = false;
  // The end only once the lesson is really done; until then the lowest
  // objective still open, or the one whose test still has to hold.
  objective_updated.emit(completing_ ? std::string(ALL_DONE) : get_objective_text());
}

// With everything counted but the lesson still running, the last objective stays up. In Rotation
// this happens when the marker was faced first and the turns came later: the nose must come back
// to it.
std::string TutorialMode::get_objective_text() const {
  const int count = static_cast<int>(current_objectives.size());
  if (count == 0) return {};
  const int lesson = number(current_lesson);
  for (int i = 0; i < count; ++i)
    if (!lesson_progress.count({lesson, i})) return current_objectives[i];
  return current_objectives.back();
}

// --- the frame -----------------------------------------------------------------------

void TutorialMode::_process(double delta) {
  // The base clock never runs: no match starts or ends here.
  BaseShip* p = local_player.get();
  if (p && p->is_alive && !completing_) {
    _check_objectives(delta);
    _announce_counted();
  }
  // Cleared even when the checks were skipped, so that a press made then is not taken for a fresh
  // one later.
  pressed_this_frame_ = false;
}

void TutorialMode::_input(vz::InputEvent& event) {
  using T = vz::InputEvent::Type;
  // Repeats of a held key are left out; only a new press counts.
  if (event.pressed && !event.echo && (event.type == T::KEY || event.type == T::MOUSE_BUTTON))
    pressed_this_frame_ = true;
}

// Takes the first prop as the marker, which holds in the rotation lesson because the marker is the
// sole prop placed there. For unit vectors the dot product is the cosine of the angle between
// them, so a larger FACING_DOT demands a closer aim.
bool TutorialMode::is_facing_marker() const {
  const BaseShip* p = local_player.get();
  if (!p || !p->physics || target_dummies.empty()) return false;
  const vz::Node3D* marker = target_dummies.front().get();
  if (!marker) return false;
  const glm::vec3 to = marker->get_global_position() - p->get_global_position();
  // A marker at the ship's own position has no direction, and normalizing a zero vector would give
  // no usable numbers.
  if (glm::length(to) < 1e-4f) return false;
  return glm::dot(glm::normalize(to), p->physics->get_forward_direction()) > FACING_DOT;
}

// The caller must have made sure of a living ship, as the pointer is used here without a test.
void TutorialMode::_check_objectives(double delta) {
  BaseShip* p = local_player.get();
  const float thrust = p->input_thrust;
  const float turn = p->input_rotation;
  switch (current_lesson) {
    case Lesson::INTRO:
      // Two tests, because a quick tap can be pressed and released between two frames and then
      // shows up in the event flag alone.
      if (pressed_this_frame_ || get_tree()->input().is_anything_pressed()) complete_lesson();
      break;
    case Lesson::MOVEMENT:
      if (thrust > 0.5f) {
        movement_detected = true;
        _count_objective(0);
      }
      if (thrust < -0.3f) _count_objective(1);
      // movement_detected remembers an earlier burn, so drifting with the engines off counts as
      // well. The lesson ends only at a moment when the speed is above 10: a pilot who brakes to 5
      // before the last objective counts must speed up again.
      if (movement_detected && glm::length(p->get_ship_velocity()) > 10.0f) {
        _count_objective(2);
        if (objectives_completed >= 3) complete_lesson();
      }
      break;
    case Lesson::ROTATION:
      if (turn < -0.5f) _count_objective(0);
      if (turn > 0.5f) _count_objective(1);
      if (is_facing_marker()) {
        _count_objective(2);
        if (objectives_completed >= 3) complete_lesson();
      }
      break;
    case Lesson::THRUST:
      if (checkpoints_reached >= CHECKPOINTS_NEEDED) {
        _count_objective(0);
        complete_lesson();
      }
      break;
    case Lesson::WEAPONS_BULLET:
      if (bullets_fired > 0) _count_objective(0);
      if (targets_destroyed >= BULLET_TARGETS_NEEDED) {
        _count_objective(1);
        complete_lesson();
      }
      break;
    case Lesson::WEAPONS_BOMB:
      if (bombs_fired > 0) _count_objective(0);
      // At least, not exactly: one bomb can pass through two boxes between checks and take the
      // count from 2 to 4.
      if (targets_destroyed >= BOMB_TARGETS_NEEDED) {
        _count_objective(1);
        complete_lesson();
      }
      break;
    case Lesson::ENERGY: {
      if (!p->energy) break;
      const float max = p->energy->get_effective_max();
      // A maximum of zero reads as empty instead of dividing by zero.
      const float fraction = max > 0.0f ? p->energy->current_energy / max : 0.0f;
      if (fraction < 0.3f) _count_objective(0);
      // The ship may enter with full energy, so the low mark must have been counted first. With a
      // maximum of 1000, energy has to drop below 300 and then climb above 800. Watching the bar
      // cannot be tested and is counted along with the recharge.
      if (fraction > 0.8f && objectives_completed >= 1) {
        _count_objective(1);
        _count_objective(2);
        complete_lesson();
      }
      break;
    }
    case Lesson::EVASION:
      // A hit sets the clock back to zero, and its own frame adds no time.
      if (hit_seen_) {
        hit_seen_ = false;
        evasion_time = 0.0f;
        hint_shown.emit(HIT_HINT);
      } else {
        evasion_time += static_cast<float>(delta);
      }
      if (evasion_time >= EVASION_TIME) {
        _count_objective(0);
        _count_objective(1);
        complete_lesson();
      }
      break;
    case Lesson::PRIZES:
      if (prizes_collected >= PRIZES_NEEDED) {
        _count_objective(0);
        complete_lesson();
      }
      break;
    case Lesson::COMBAT:
      if (bots_killed >= BOTS_NEEDED) {
        _count_objective(0);
        complete_lesson();
      }
      break;
    case Lesson::COMPLETED:
      if (get_tree()->input().is_action_just_pressed("ui_accept")) _leave_to_menu();
      break;
  }
}

// leaving_ keeps a second key press from starting another change of screen; it is released on
// failure so the player can try again. If the mode hangs directly under the root, its parent must
// stay, and the mode itself is replaced.
void TutorialMode::_leave_to_menu() {
  if (leaving_) return;
  leaving_ = true;
  // The whole tutorial scene goes: the arena when the mode sits in one.
  vz::Node* scene = get_parent() && get_parent() != get_tree()->get_root() ? get_parent() : this;
  if (!change_screen(scene, MAIN_MENU_SCENE)) leaving_ = false;
}

// --- props -------------------------------------------------------------------------------

void TutorialMode::_clear_props() {
  // References can be empty because nodes may have freed themselves, and a node already queued
  // must not be queued again.
  for (auto& bot : training_bots)
    if (BaseShip* b = bot.get(); b && !b->is_queued_for_deletion()) b->queue_free();
  for (auto& prop : target_dummies)
    if (vz::Node3D* n = prop.get(); n && !n->is_queued_for_deletion()) n->queue_free();
  // Emptying the list also restarts the pilots' numbering, since _spawn_bot derives names and ids
  // from its size.
  training_bots.clear();
  target_dummies.clear();
  targets_destroyed = 0;
  checkpoints_reached = 0;
}

// Hands the prop to the arena, which owns it from then on; target_dummies holds references alone.
// The position is set before the prop is added, so it enters the tree in its place and not at the
// arena's origin. Without an arena the prop is destroyed on return.
void TutorialMode::_add_prop(std::unique_ptr<vz::Node3D> prop, const glm::vec3& global_position) {
  vz::Node3D* parent = arena.get();
  if (!parent) return;
  prop->position = to_local(parent, global_position);
  target_dummies.emplace_back(parent->add_child(std::move(prop)));
}

void TutorialMode::_add_trigger_prop(int kind_number, const glm::vec3& global_position) {
  const auto kind = static_cast<TrainingProp::Kind>(kind_number);
  auto prop = std::make_unique<TrainingProp>(kind, local_player.get());
  TrainingProp* raw = prop.get();
  // Connected before the prop enters the arena, so no meeting can be missed. The raw pointer stays
  // good after the move below, and the handler uses it just to find the prop's own entry.
  raw->reached.connect(this, [this, raw, kind] {
    switch (kind) {
      case TrainingProp::Kind::CHECKPOINT: ++checkpoints_reached; break;
      case TrainingProp::Kind::TARGET_DUMMY: ++targets_destroyed; break;
      case TrainingProp::Kind::PRIZE_BOX: ++prizes_collected; break;
    }
    // The prop frees itself after reporting, so its entry goes now, together with any that have
    // already become empty.
    std::erase_if(target_dummies, [raw](const vz::NodeRef<vz::Node3D>& r) { return !r || r.get() == raw; });
  });
  _add_prop(std::move(prop), global_position);
}

void TutorialMode::_set_up_lesson_props(Lesson lesson) {
  // Runs before the test for ship and arena, so old props and counts are gone even when nothing
  // new can be placed.
  _clear_props();
  BaseShip* p = local_player.get();
  if (!p || !arena) return;
  const glm::vec3 at = p->get_global_position();
  const float two_pi = glm::two_pi<float>();
  constexpr int CHECKPOINT = static_cast<int>(TrainingProp::Kind::CHECKPOINT);
  constexpr int DUMMY = static_cast<int>(TrainingProp::Kind::TARGET_DUMMY);
  constexpr int PRIZE_BOX = static_cast<int>(TrainingProp::Kind::PRIZE_BOX);
  switch (lesson) {
    case Lesson::ROTATION:
      _add_prop(make_target_marker(), at + glm::vec3(0.0f, 0.0f, -100.0f));
      break;
    case Lesson::THRUST:
      for (glm::vec3 offset : {glm::vec3(0, 0, -100), glm::vec3(100, 0, -200), glm::vec3(200, 0, -100),
                               glm::vec3(100, 0, 0), glm::vec3(0, 0, 100)})
        _add_trigger_prop(CHECKPOINT, at + offset);
      break;
    case Lesson::WEAPONS_BULLET:
      for (int i = 0; i < 5; ++i) {
        // Five boxes stand 72 degrees apart at distance 150: number 1 lies at about x = 46, z =
        // 143 from the ship.
        const float a = static_cast<float>(i) / 5.0f * two_pi;
        _add_trigger_prop(DUMMY, at + glm::vec3(std::cos(a) * 150.0f, 0.0f, std::sin(a) * 150.0f));
      }
      break;
    case Lesson::WEAPONS_BOMB: {
      const glm::vec3 centre = at + glm::vec3(0.0f, 0.0f, -150.0f);
      vz::Random& rng = get_tree()->random();
      for (int i = 0; i < 5; ++i) {
        // The centres fall in a square of 60 by 60 and a dummy measures 30, so boxes may overlap
        // and one bomb can reach several.
        const float dx = static_cast<float>(rng.randf_range(-30.0, 30.0));
        const float dz = static_cast<float>(rng.randf_range(-30.0, 30.0));
        _add_trigger_prop(DUMMY, centre + glm::vec3(dx, 0.0f, dz));
      }
      break;
    }
    case Lesson::EVASION:
      if (BaseShip* bot = _spawn_bot(at + glm::vec3(0.0f, 0.0f, -200.0f), BotController::Difficulty::EASY)) {
        if (auto* c = bot->find_child_as<BotController>(BotController::NODE_NAME, false)) {
          c->behavior_type = BotController::BehaviorType::AGGRESSIVE;
          c->current_target = p;
        }
      }
      break;
    case Lesson::PRIZES:
      for (int i = 0; i < 8; ++i) {
        // Eight boxes, 45 degrees apart, where the lesson asks for five, so a pilot can leave some
        // out.
        const float a = static_cast<float>(i) / 8.0f * two_pi;
        _add_trigger_prop(PRIZE_BOX, at + glm::vec3(std::cos(a) * 100.0f, 0.0f, std::sin(a) * 100.0f));
      }
      break;
    case Lesson::COMBAT:
      for (int i = 0; i < 3; ++i) {
        const float a = static_cast<float>(i) / 3.0f * two_pi;
        BaseShip* bot =
            _spawn_bot(at + glm::vec3(std::cos(a) * 300.0f, 0.0f, std::sin(a) * 300.0f), BotController::Difficulty::EASY);
        if (!bot) continue;
        if (auto* c = bot->find_child_as<BotController>(BotController::NODE_NAME, false))
          c->behavior_type = BotController::BehaviorType::TUTORIAL;
        if (bot->energy) {
          // Recharge is off so that damage adds up. max_energy times the modifier comes to
          // TRAINING_PILOT_ENERGY whatever the ship's own maximum, as long as that is at least 1;
          // the lower bound also prevents a division by zero. set_full comes last, after the new
          // maximum is in place.
          bot->energy->is_recharging = false;
          bot->energy->max_energy_modifier = TRAINING_PILOT_ENERGY / std::max(1.0f, bot->energy->max_energy);
          bot->energy->set_full();
        }
        bot->ship_destroyed.connect(this, [this](int) { ++bots_killed; });
      }
      break;
    default:
      break;
  }
}

BaseShip* TutorialMode::_spawn_bot(const glm::vec3& global_position, BotController::Difficulty difficulty) {
  vz::Node3D* parent = arena.get();
  if (!parent || !get_tree()) return nullptr;
  std::unique_ptr<BaseShip> ship;
  // The type is tested before release gives up ownership: if the scene yields some other node,
  // that node is destroyed here and a plain BaseShip takes its place.
  if (auto node = get_tree()->scenes().instantiate(BOT_SHIP_SCENE); dynamic_cast<BaseShip*>(node.get()))
    ship.reset(static_cast<BaseShip*>(node.release()));
  if (!ship) ship = std::make_unique<BaseShip>("TrainingPilot");
  ship->set_name("TrainingPilot" + std::to_string(training_bots.size() + 1));
  ship->team = 2;
  // With an empty list the pilot is TrainingPilot1 with id -1, the third is TrainingPilot3 with id
  // -3. The ids are never 0, which the player's damage handler would ignore.
  ship->player_id = -1 - static_cast<int>(training_bots.size());
  ship->is_local_player = false;
  ship->add_to_group("ships");
  auto controller = std::make_unique<BotController>();
  controller->difficulty = difficulty;
  controller->arena_half_size = FIELD_HALF_SIZE;
  BotController* bot = ship->add_child(std::move(controller));
  bot->initialize(ship.get());
  ship->position = to_local(parent, global_position);
  BaseShip* placed = parent->add_child(std::move(ship));
  // Set after the ship has joined the arena, so these values replace whatever entering the tree
  // left in them. The global position read below also depends on the parent being there.
  placed->is_docked = false;
  placed->is_initialized = true;
  bot->last_position = placed->get_global_position();
  training_bots.emplace_back(placed);
  placed->weapon_fired.connect(this, [this, id = placed->player_id](const std::string& type, glm::vec3 pos,
                                                                    glm::vec3 dir) { _place_shot(type, pos, dir, id); });
  return placed;
}

void TutorialMode::_place_shot(const std::string& type, const glm::vec3& position, const glm::vec3& direction,
                               int owner_id) {
  // Shots of the player and of the pilots both come through here with the shooter's id as owner;
  // without an arena a shot is dropped.
  if (vz::Node3D* parent = arena.get()) place_projectile(parent, type, position, direction, owner_id);
}

}  // namespace game
