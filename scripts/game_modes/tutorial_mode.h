#pragma once
// The rule set of the single-pilot tutorial: eleven lessons in a fixed order,
// each with its training props (marker, rings, dummies, prize boxes,
// computer pilots), its objectives checked every frame against the pilot's
// ship, and its first hint five seconds in. It keeps the game-mode contract
// but none of the match flow: the clock never runs and no match starts.
//
// Everything stays on this machine. Shots of the pilot and of the computer
// pilots become projectiles under the training area through the same placer
// the network uses, so dummies can be hit and pilots shot down.
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "scripts/ai/bot_controller.h"
#include "scripts/game_modes/base_game_mode.h"

namespace vz {
class Node3D;
struct InputEvent;
}  // namespace vz

namespace game {

class BaseShip;

class TutorialMode : public BaseGameMode {
 public:
  enum class Lesson {
    INTRO,
    MOVEMENT,
    ROTATION,
    THRUST,
    WEAPONS_BULLET,
    WEAPONS_BOMB,
    ENERGY,
    EVASION,
    PRIZES,
    COMBAT,
    COMPLETED
  };
  static constexpr int LESSON_COUNT = 11;

  struct LessonRecord {
    std::string title;
    std::string description;
    std::vector<std::string> objectives;
    std::vector<std::string> hints;
  };
  static const std::array<LessonRecord, LESSON_COUNT>& LESSONS();

  static constexpr double HINT_DELAY = 5.0;
  static constexpr double NEXT_LESSON_DELAY = 2.0;
  static constexpr float EVASION_TIME = 15.0f;
  static constexpr int CHECKPOINTS_NEEDED = 5;
  static constexpr int BULLET_TARGETS_NEEDED = 5;
  static constexpr int BOMB_TARGETS_NEEDED = 3;
  static constexpr int PRIZES_NEEDED = 5;
  static constexpr int BOTS_NEEDED = 3;
  static constexpr float FACING_DOT = 0.95f;
  // Half the edge of the training box the computer pilots keep to.
  static constexpr float FIELD_HALF_SIZE = 400.0f;
  // The combat lesson's pilots: a small pool that does not recharge, so a
  // new pilot's guns can bring them down.
  static constexpr float TRAINING_PILOT_ENERGY = 200.0f;
  static constexpr const char* HIT_HINT = "You got hit! Try again.";
  static constexpr const char* ALL_DONE = "Objectives complete!";
  static constexpr const char* BOT_SHIP_SCENE = "scenes/ships/warbird";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";

  TutorialMode();
  ~TutorialMode() override;

  Lesson current_lesson = Lesson::INTRO;
  std::vector<std::string> current_objectives;
  int objectives_completed = 0;
  // (lesson, objective index) of every objective counted; never cleared.
  std::set<std::pair<int, int>> lesson_progress;
  std::vector<vz::NodeRef<BaseShip>> training_bots;
  // The other props of the lesson in the order placed (the marker first).
  std::vector<vz::NodeRef<vz::Node3D>> target_dummies;
  vz::NodeRef<vz::Node3D> arena;
  vz::NodeRef<BaseShip> local_player;
  vz::NodeRef<vz::Node> tutorial_ui;

  bool movement_detected = false;
  int bullets_fired = 0;
  int bombs_fired = 0;
  int targets_destroyed = 0;
  int checkpoints_reached = 0;
  int prizes_collected = 0;
  int bots_killed = 0;
  float evasion_time = 0.0f;

  vz::Signal<Lesson> lesson_started;
  vz::Signal<Lesson> lesson_completed;
  vz::Signal<std::string> objective_updated;
  vz::Signal<std::string> hint_shown;
  vz::Signal<> tutorial_completed;

  // Keeps the references, listens to the pilot's ship and starts INTRO.
  // Once, after the mode has entered the tree.
  void setup(vz::Node3D* arena_ref, BaseShip* player, vz::Node* ui);
  void start_lesson(Lesson lesson);
  void complete_lesson();
  // True from a lesson's completion until the next one starts.
  bool is_completing() const { return completing_; }

  const LessonRecord& get_current_lesson_info() const;
  float get_progress_percent() const;
  std::string get_objective_text() const override;
  std::string get_mode_name() const override { return "Tutorial"; }
  std::string get_mode_description() const override { return "Learn the basics of Virivezir"; }

  // The first prop faces the ship's nose within the facing cone.
  bool is_facing_marker() const;

  void _ready() override;
  void _process(double delta) override;
  void _input(vz::InputEvent& event) override;

 private:
  void _check_objectives(double delta);
  void _count_objective(int index);
  void _announce_counted();
  void _set_up_lesson_props(Lesson lesson);
  void _clear_props();
  void _add_prop(std::unique_ptr<vz::Node3D> prop, const glm::vec3& global_position);
  void _add_trigger_prop(int kind, const glm::vec3& global_position);
  BaseShip* _spawn_bot(const glm::vec3& global_position, BotController::Difficulty difficulty);
  void _place_shot(const std::string& type, const glm::vec3& position, const glm::vec3& direction, int owner_id);
  void _leave_to_menu();

  bool completing_ = false;
  bool hit_seen_ = false;
  bool counted_now_ = false;
  bool leaving_ = false;
  // A press this frame, however short: a tap may be up again before the
  // frame looks at what is held.
  bool pressed_this_frame_ = false;
  int lesson_run_ = 0;
};

}  // namespace game
