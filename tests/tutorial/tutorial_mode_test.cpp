// The tutorial's rule set on its own: each lesson's checks from a table of
// pilot inputs and events, its props, the hint and announcement rules, and
// the way out.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include <nlohmann/json.hpp>

#include "scripts/game_modes/training_prop.h"
#include "scripts/game_modes/tutorial_mode.h"
#include "scripts/projectiles/projectile_placer.h"
#include "tests/tutorial/tutorial_fixture.h"

using game::BaseShip;
using game::TutorialMode;
using L = game::TutorialMode::Lesson;

namespace tutorial_test {
namespace {

// Runs the mode without its scene: an arena node holds the mode and the training area, one ship is
// the pilot, and every announcement, hint, start and completion is stored in arrival order. The
// tests put inputs or state straight into the ship, step frames and read these lists.
class ModeTest : public TutorialTest {
 public:
  vz::Node3D* arena = nullptr;
  TutorialMode* mode = nullptr;
  BaseShip* pilot = nullptr;
  std::vector<std::string> objectives, hints;
  std::vector<L> started, completed;

  void SetUp() override {
    TutorialTest::SetUp();
    // The mode sits in its arena, the props and ships in the training area.
    arena = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Arena"));
    // The base fixture hung the field under the root; taking it out hands ownership to moved, and
    // add_child passes it on to the arena. The pointer is set again from the result, and the pilot
    // is created only after that, so it lands in the arena's field.
    std::unique_ptr<vz::Node> moved = tree.get_root()->remove_child(field);
    field = static_cast<vz::Node3D*>(arena->add_child(std::move(moved)));
    pilot = ship(1, 1, {0, 0, 0});
    mode = arena->add_child(std::make_unique<TutorialMode>());
    // Listeners are connected before setup so that whatever it announces for the first lesson is
    // recorded as well.
    mode->objective_updated.connect([this](const std::string& t) { objectives.push_back(t); });
    mode->hint_shown.connect([this](const std::string& t) { hints.push_back(t); });
    mode->lesson_started.connect([this](L l) { started.push_back(l); });
    mode->lesson_completed.connect([this](L l) { completed.push_back(l); });
    mode->setup(field, pilot, nullptr);
  }

  // lesson_progress holds pairs of lesson and objective and may keep those of earlier lessons,
  // hence the filter on the current one.
  std::set<int> counted() const {
    std::set<int> out;
    for (auto [lesson, i] : mode->lesson_progress)
      if (lesson == static_cast<int>(mode->current_lesson)) out.insert(i);
    return out;
  }
  // The pilot's controls for the next frame (the ship is not the local one,
  // so nothing overwrites them).
  void controls(float thrust, float rotation) {
    pilot->input_thrust = thrust;
    pilot->input_rotation = rotation;
  }
  void drift(glm::vec3 velocity) { pilot->physics->velocity = velocity; }
  void energy_share(float share) {
    pilot->energy->current_energy = share * pilot->energy->get_effective_max();
  }
  // The first live prop of the lesson with that kind.
  game::TrainingProp* prop() const {
    // Skips empty references and props already queued for deletion, so that steps on successive
    // frames each get a different prop; null once none is left.
    for (auto& r : mode->target_dummies)
      if (auto* p = dynamic_cast<game::TrainingProp*>(r.get()); p && !p->is_queued_for_deletion()) return p;
    return nullptr;
  }
  void fly_into(const game::TrainingProp* p) {
    // Controls and speed are zeroed so the ship stays inside the prop for the next frame instead
    // of gliding out.
    controls(0, 0);
    drift(glm::vec3(0.0f));
    pilot->set_global_position(p->get_global_position());
  }
  void shoot_through(const game::TrainingProp* p) {
    // Upward from inside the box: it meets no other prop on its way.
    game::place_projectile(field, "bullet", p->get_global_position() - glm::vec3(0, 3, 0), {0, 1, 0}, 1);
  }
};

TEST_F(ModeTest, EachLessonCountsItsObjectivesFromThePilotsInputsAndEvents) {
  // One frame of play: act sets the ship up, a frame is stepped, then exactly the objectives in
  // counted must be marked. completes says whether the lesson ends on that frame.
  struct Step {
    const char* what;
    std::function<void(ModeTest&)> act;
    std::set<int> counted;
    bool completes;
  };
  // before runs after the common reset and ahead of start_lesson, so it can plant state that was
  // there before the lesson, such as bullets already fired.
  struct Case {
    L lesson;
    std::function<void(ModeTest&)> before;
    std::vector<Step> steps;
  };
  auto nothing = [](ModeTest&) {};
  // The rows pin the order and the limits of each check. Thrust 0.4 is too little, and speed
  // counts only after thrust has. Energy has to fall below 30% before a rise above 80% counts:
  // 0.305 lies just above the first limit, 0.78 stays under the second even after a frame of
  // recharge, and 0.85 then marks two objectives at once. In PRIZES four boxes and one real prize
  // make five, and in COMBAT a bot counts whoever brought it down.
  const std::vector<Case> cases = {
      {L::MOVEMENT, nothing,
       {{"idle: nothing", [](ModeTest& t) { t.controls(0, 0); }, {}, false},
        {"a touch of thrust is not enough", [](ModeTest& t) { t.controls(0.4f, 0); }, {}, false},
        {"thrust", [](ModeTest& t) { t.controls(1, 0); }, {0}, false},
        {"speed after thrust, before braking", [](ModeTest& t) { t.controls(0, 0); t.drift({0, 0, -20}); }, {0, 2}, false},
        {"braking while still fast", [](ModeTest& t) { t.controls(-0.5f, 0); t.drift({0, 0, -20}); }, {0, 1, 2}, true}}},
      {L::MOVEMENT, [](ModeTest& t) { t.mode->movement_detected = false; },
       {{"speed without ever thrusting counts nothing", [](ModeTest& t) { t.drift({0, 0, -20}); }, {}, false},
        {"braking to a halt", [](ModeTest& t) { t.controls(-0.5f, 0); t.drift({0, 0, 0}); }, {1}, false},
        {"thrust from standstill", [](ModeTest& t) { t.controls(1, 0); t.drift({0, 0, 0}); }, {0, 1}, false},
        {"then speed: all three on one frame", [](ModeTest& t) { t.controls(0, 0); t.drift({15, 0, 0}); }, {0, 1, 2}, true}}},
      {L::ROTATION, nothing,
       {{"still facing the marker ahead", [](ModeTest& t) { t.controls(0, 0); }, {2}, false},
        {"a slight left turn", [](ModeTest& t) { t.controls(0, -0.4f); }, {2}, false},
        {"turn left", [](ModeTest& t) { t.controls(0, -1); }, {0, 2}, false},
        {"turn right, far off the marker", [](ModeTest& t) { t.controls(0, 1); t.pilot->physics->rotation_angle = 1.5f; },
         {0, 1, 2}, false},
        {"facing it again", [](ModeTest& t) { t.controls(0, 0); t.pilot->physics->rotation_angle = 0.0f; }, {0, 1, 2},
         true}}},
      {L::THRUST, nothing,
       {{"another ship in a ring does not count",
         [](ModeTest& t) { t.ship(9, 2, t.prop()->get_global_position()); }, {}, false},
        {"ring 1", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"ring 2", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"ring 3", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"ring 4", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"ring 5", [](ModeTest& t) { t.fly_into(t.prop()); }, {0}, true}}},
      {L::WEAPONS_BULLET, [](ModeTest& t) { t.mode->bullets_fired = 3; },
       {{"a bullet fired earlier counts at once", [](ModeTest&) {}, {0}, false},
        {"a ship's body in a dummy is no hit", [](ModeTest& t) { t.fly_into(t.prop()); }, {0}, false},
        {"dummy 1", [](ModeTest& t) { t.shoot_through(t.prop()); }, {0}, false},
        {"dummy 2", [](ModeTest& t) { t.shoot_through(t.prop()); }, {0}, false},
        {"dummy 3", [](ModeTest& t) { t.shoot_through(t.prop()); }, {0}, false},
        {"dummy 4", [](ModeTest& t) { t.shoot_through(t.prop()); }, {0}, false},
        {"dummy 5", [](ModeTest& t) { t.shoot_through(t.prop()); }, {0, 1}, true}}},
      {L::WEAPONS_BOMB, [](ModeTest& t) { t.mode->bombs_fired = 0; },
       {{"no bomb yet", [](ModeTest&) {}, {}, false},
        {"a bomb", [](ModeTest& t) { t.pilot->physics->rotation_angle = 0.0f; t.pilot->fire_bomb(); }, {0}, false},
        {"three of the group", [](ModeTest& t) {
           // Three hits belong to one step; the frame after each shot lets the hit land, so that
           // prop() picks another target next time.
           for (int i = 0; i < 3; ++i) {
             t.shoot_through(t.prop());
             t.frames(1);
           }
         }, {0, 1}, true}}},
      {L::ENERGY, nothing,
       {{"full", [](ModeTest& t) { t.energy_share(1.0f); }, {}, false},
        {"rising above 80% before ever dropping counts nothing", [](ModeTest& t) { t.energy_share(0.9f); }, {}, false},
        {"30% is not below 30%", [](ModeTest& t) { t.energy_share(0.305f); }, {}, false},
        {"low", [](ModeTest& t) { t.energy_share(0.2f); }, {0}, false},
        {"recharged to 80% only", [](ModeTest& t) { t.energy_share(0.78f); }, {0}, false},
        {"above 80%", [](ModeTest& t) { t.energy_share(0.85f); }, {0, 1, 2}, true}}},
      {L::PRIZES, nothing,
       {{"box 1", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"a real prize counts too", [](ModeTest& t) { t.pilot->collect_prize(vz::Variant("energy")); }, {}, false},
        {"box 2", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"box 3", [](ModeTest& t) { t.fly_into(t.prop()); }, {}, false},
        {"box 4", [](ModeTest& t) { t.fly_into(t.prop()); }, {0}, true}}},
      {L::COMBAT, nothing,
       {{"one down", [](ModeTest& t) { t.mode->training_bots[0]->die(1); }, {}, false},
        {"the second by anyone", [](ModeTest& t) { t.mode->training_bots[1]->die(0); }, {}, false},
        {"the third", [](ModeTest& t) { t.mode->training_bots[2]->die(1); }, {0}, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lesson " << static_cast<int>(c.lesson));
    // Cases share one mode and one ship, so what a former case may have left is put back. Clearing
    // lesson_progress matters most for MOVEMENT, which appears twice and could otherwise begin
    // with all three objectives counted.
    pilot->set_global_position(glm::vec3(0.0f));
    pilot->physics->rotation_angle = 0.0f;
    drift(glm::vec3(0.0f));
    controls(0, 0);
    energy_share(1.0f);
    mode->lesson_progress.clear();
    mode->prizes_collected = 0;
    mode->bots_killed = 0;
    c.before(*this);
    mode->start_lesson(c.lesson);
    completed.clear();
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.what);
      s.act(*this);
      frames(1);
      EXPECT_EQ(counted(), s.counted);
      EXPECT_EQ(completed.size(), s.completes ? 1u : 0u);
      if (!completed.empty()) break;
    }
    // Completed once: the checks rest until the next lesson.
    frames(30);
    EXPECT_LE(completed.size(), 1u);
  }
}

TEST_F(ModeTest, AnnouncementsNameWhatIsStillToDoAndTheEndOnlyAtTheEnd) {
  mode->start_lesson(L::MOVEMENT);
  EXPECT_EQ(objectives.back(), "Hold W to thrust forward");
  controls(1, 0);
  frames(1);
  EXPECT_EQ(objectives.back(), "Press S to brake");
  // Objective 2 first: the open one is still named.
  controls(0, 0);
  drift({0, 0, -20});
  frames(1);
  EXPECT_EQ(counted(), (std::set<int>{0, 2}));
  EXPECT_EQ(objectives.back(), "Press S to brake");
  EXPECT_EQ(mode->get_objective_text(), "Press S to brake");
  // Braked to a halt: all counted, but the lesson ends only at speed, so
  // that is what the pilot is told.
  const std::size_t before = objectives.size();
  // Comparing the number of entries, as well as reading the last one, shows that the frame added
  // one announcement and no repeats.
  controls(-0.5f, 0);
  drift({0, 0, 0});
  frames(1);
  EXPECT_EQ(counted(), (std::set<int>{0, 1, 2}));
  EXPECT_TRUE(completed.empty());
  ASSERT_EQ(objectives.size(), before + 1);
  EXPECT_EQ(objectives.back(), "Build up speed, then let go and drift");
  controls(1, 0);
  drift({0, 0, -20});
  frames(1);
  EXPECT_EQ(completed, std::vector<L>{L::MOVEMENT});
  EXPECT_EQ(objectives.back(), TutorialMode::ALL_DONE);

  // Two counted on one frame: one announcement.
  mode->start_lesson(L::ENERGY);
  // Marks the low point; the jump to 90% then marks the remaining two objectives on a single
  // frame.
  energy_share(0.1f);
  frames(1);
  const std::size_t energy_before = objectives.size();
  energy_share(0.9f);
  frames(1);
  EXPECT_EQ(objectives.size(), energy_before + 1);
  EXPECT_EQ(objectives.back(), TutorialMode::ALL_DONE);
}

TEST_F(ModeTest, EvasionCountsTimeWithoutHitsFromAnAttacker) {
  mode->start_lesson(L::EVASION);
  ASSERT_EQ(mode->training_bots.size(), 1u);
  BaseShip* hunter = mode->training_bots[0].get();
  EXPECT_EQ(hunter->player_id, -1);
  EXPECT_EQ(hunter->team, 2);
  auto* ctl = hunter->find_child_as<game::BotController>("BotController", false);
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->difficulty, game::BotController::Difficulty::EASY);
  EXPECT_EQ(ctl->behavior_type, game::BotController::BehaviorType::AGGRESSIVE);
  EXPECT_EQ(ctl->current_target.get(), pilot);
  EXPECT_NEAR(glm::length(hunter->get_global_position() - glm::vec3(0, 0, -200)), 0.0f, 1.0f);
  ctl->is_active = false;  // a quiet hunter: the test hits the pilot itself

  seconds(10.0);
  EXPECT_NEAR(mode->evasion_time, 10.0f, 0.05f);
  // Attacker 0 leaves the clock running, while -1, the hunter's id, sets it back to zero.
  pilot->take_damage(20.0f, 0);  // no attacker: not a hit
  frames(1);
  EXPECT_GT(mode->evasion_time, 10.0f);
  pilot->take_damage(20.0f, -1);
  frames(1);
  EXPECT_LT(mode->evasion_time, 0.05f);
  EXPECT_EQ(hints.back(), TutorialMode::HIT_HINT);
  // Dead: the clock stands still until the ship is back.
  pilot->die(-1);
  seconds(2.0);
  EXPECT_LT(mode->evasion_time, 0.05f);
  pilot->respawn(glm::vec3(0.0f));
  completed.clear();
  // 894 frames, then 12 more, put the end of the lesson between 14.9 and 15.1 s after the respawn,
  // which shows that the clock restarted from zero and not from the ten seconds before the hit.
  seconds(14.9);
  EXPECT_TRUE(completed.empty());
  seconds(0.2);
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0], L::EVASION);
  EXPECT_EQ(counted(), (std::set<int>{0, 1}));
}

TEST_F(ModeTest, PropsAreLaidOutAroundThePilotAndClearedWithTheLesson) {
  // The pilot stands off the origin, so a prop laid out around the world's centre instead of the
  // ship would miss its expected place.
  pilot->set_global_position({50, 0, 20});
  const glm::vec3 p{50, 0, 20};
  struct Case {
    L lesson;
    std::vector<glm::vec3> offsets;  // empty: only the count is checked
    int count;
    const char* group;
  };
  // The second of five dummies on a circle of 150: a fifth of a turn is 72 degrees, giving an
  // offset of about (46.4, 0, 142.7).
  const float c72 = std::cos(glm::two_pi<float>() / 5.0f) * 150.0f, s72 = std::sin(glm::two_pi<float>() / 5.0f) * 150.0f;
  const std::vector<Case> cases = {
      {L::ROTATION, {{0, 0, -100}}, 1, nullptr},
      {L::THRUST, {{0, 0, -100}, {100, 0, -200}, {200, 0, -100}, {100, 0, 0}, {0, 0, 100}}, 5, "checkpoints"},
      {L::WEAPONS_BULLET, {{150, 0, 0}, {c72, 0, s72}}, 5, "targets"},
      {L::WEAPONS_BOMB, {}, 5, "targets"},
      {L::PRIZES, {{100, 0, 0}}, 8, "tutorial_prizes"},
      {L::ENERGY, {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lesson " << static_cast<int>(c.lesson));
    mode->start_lesson(c.lesson);
    // The frame lets the former lesson's props leave the tree, so the group check finds five
    // targets for WEAPONS_BOMB and not also the five of WEAPONS_BULLET.
    frames(1);
    ASSERT_EQ(mode->target_dummies.size(), static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_NEAR(glm::length(mode->target_dummies[i]->get_global_position() - (p + c.offsets[i])), 0.0f, 1e-3f);
    if (c.group) {
      EXPECT_EQ(tree.get_nodes_in_group(c.group).size(), static_cast<std::size_t>(c.count));
    }
    if (c.lesson == L::WEAPONS_BOMB)
      for (auto& d : mode->target_dummies) {
        const glm::vec3 off = d->get_global_position() - (p + glm::vec3(0, 0, -150));
        EXPECT_LE(std::abs(off.x), 30.0f);
        EXPECT_LE(std::abs(off.z), 30.0f);
      }
  }
  // The combat lesson: three training pilots on a ring of 300, ids -1 to -3.
  mode->start_lesson(L::COMBAT);
  frames(1);
  EXPECT_TRUE(mode->target_dummies.empty());
  EXPECT_TRUE(tree.get_nodes_in_group("tutorial_prizes").empty()) << "the last lesson's boxes are gone";
  ASSERT_EQ(mode->training_bots.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    BaseShip* b = mode->training_bots[i].get();
    EXPECT_EQ(b->player_id, -1 - i);
    EXPECT_FALSE(b->is_docked);
    EXPECT_TRUE(b->is_initialized);
    EXPECT_FALSE(b->is_local_player);
    EXPECT_EQ(b->get_parent(), field);
    EXPECT_NEAR(glm::length(b->get_global_position() - p), 300.0f, 5.0f);
    EXPECT_EQ(b->find_child_as<game::BotController>("BotController", false)->behavior_type,
              game::BotController::BehaviorType::TUTORIAL);
  }
  // Their guns and the pilot's become real shots in the training area.
  const int before = static_cast<int>(tree.get_nodes_in_group("projectiles").size());
  pilot->fire_bullet();
  mode->training_bots[0]->fire_bullet();
  EXPECT_EQ(static_cast<int>(tree.get_nodes_in_group("projectiles").size()), before + 2);
  // A bullet of the pilot brings a training pilot's small pool down.
  BaseShip* b = mode->training_bots[0].get();
  const float pool = b->energy->current_energy;
  EXPECT_LE(pool, TutorialMode::TRAINING_PILOT_ENERGY);
  // Starts 40 away on the +z side and flies along -z, so it meets the bot within the five frames
  // that follow.
  game::place_projectile(field, "bullet", b->get_global_position() + glm::vec3(0, 0, 40), {0, 0, -1}, 1);
  frames(5);
  EXPECT_LT(b->energy->current_energy, pool);
  const float hurt = b->energy->current_energy;
  seconds(2.0);
  EXPECT_EQ(b->energy->current_energy, hurt) << "training pilots do not recharge";
}

TEST_F(ModeTest, HintsComeFiveSecondsInAndOnlyWhileTheirLessonRuns) {
  mode->start_lesson(L::THRUST);
  // 294 frames and then 12 more bracket the five-second mark, so the hint may be neither early nor
  // missing.
  seconds(4.9);
  EXPECT_TRUE(hints.empty());
  seconds(0.2);
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0], TutorialMode::LESSONS()[3].hints[0]);
  // A lesson finished within 5 s leaves no hint for the next one.
  hints.clear();
  // The lesson is finished in three frames: left, right, then the heading set back to 0, toward
  // the marker 100 ahead.
  pilot->physics->rotation_angle = 0.0f;
  mode->start_lesson(L::ROTATION);
  controls(0, -1);
  frames(1);
  controls(0, 1);
  frames(1);
  controls(0, 0);
  pilot->physics->rotation_angle = 0.0f;
  frames(1);
  ASSERT_EQ(completed.back(), L::ROTATION);
  seconds(2.1);
  EXPECT_EQ(mode->current_lesson, L::THRUST);
  // After this about 5.1 s have passed since ROTATION ended but only 3.1 s in THRUST, so a timer
  // left over from the first would have fired; the next 2.5 s reach THRUST's own mark.
  seconds(3.0);
  EXPECT_TRUE(hints.empty()) << "no stale hint from the finished lesson";
  seconds(2.5);
  EXPECT_EQ(hints.size(), 1u) << "the new lesson's own hint";
}

TEST_F(ModeTest, TheIntroEndsOnAKeyOrATapWithinOneFrame) {
  frames(5);
  EXPECT_TRUE(completed.empty()) << "nothing held, nothing pressed";
  // Down and up again before the frame looks.
  key(vz::keys::J, true);
  key(vz::keys::J, false);
  frames(1);
  ASSERT_EQ(completed, std::vector<L>{L::INTRO});
  // 200 frames are 3.3 s, past the pause, so MOVEMENT is running and INTRO has not completed a
  // second time.
  frames(200);
  EXPECT_EQ(completed.size(), 1u);
  EXPECT_EQ(mode->current_lesson, L::MOVEMENT);
}

TEST_F(ModeTest, TheLastLessonLeavesForTheMenuOnEnter) {
  mode->start_lesson(L::COMPLETED);
  EXPECT_FLOAT_EQ(mode->get_progress_percent(), 100.0f);
  // Without a key the scene must stay, so the exit below is known to come from ENTER.
  frames(3);
  EXPECT_NE(tree.get_root()->find_child("Arena", false), nullptr);
  key(vz::keys::ENTER, true);
  frames(1);
  key(vz::keys::ENTER, false);
  frames(2);
  // The arena owned the mode, the field and the pilot, so their pointers dangle from here and only
  // the tree is asked.
  EXPECT_EQ(tree.get_root()->find_child("Arena", false), nullptr) << "the whole tutorial scene goes";
  EXPECT_TRUE(tree.get_root()->find_child("MainMenu", false) || tree.get_root()->find_child("LoginScreen", false));
}

TEST_F(ModeTest, ModeContract) {
  EXPECT_EQ(mode->get_mode_name(), "Tutorial");
  EXPECT_EQ(mode->get_mode_description(), "Learn the basics of Virivezir");
  EXPECT_EQ(mode->match_duration, 0.0);
  seconds(1.0);
  EXPECT_EQ(mode->current_state, game::BaseGameMode::GameState::WAITING);
  // Sets the field directly, without start_lesson, to show that the percentage follows the
  // lesson's number alone: 0 for INTRO, 10 for MOVEMENT, up to 100 for COMPLETED.
  for (int i = 0; i <= 10; ++i) {
    mode->current_lesson = static_cast<L>(i);
    EXPECT_FLOAT_EQ(mode->get_progress_percent(), 10.0f * static_cast<float>(i));
  }
}

}  // namespace
}  // namespace tutorial_test
