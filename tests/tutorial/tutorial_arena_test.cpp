// The tutorial scene: the training box it builds, the pilot's ship, the
// chase camera, the overlay it drives, skipping, and a whole run flown by
// keyboard on a stepped clock.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/node_ref.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scripts/game/tutorial_arena.h"
#include "scripts/game_modes/tutorial_mode.h"
#include "scripts/ui/tutorial_ui.h"
#include "tests/tutorial/scripted_pilot.h"
#include "tests/tutorial/tutorial_fixture.h"

using game::BaseShip;
using game::TutorialArena;
using game::TutorialMode;
using L = game::TutorialMode::Lesson;

namespace tutorial_test {
namespace {

class ArenaTest : public TutorialTest {
 protected:
  // Returns a plain pointer taken before the move, as the tree owns the arena from add_child on;
  // it is valid only until the scene is left. The null check is EXPECT_NE because gtest's fatal
  // ASSERT_ macros return without a value and cannot be used in a function that returns one.
  TutorialArena* open() {
    auto scene = tree.scenes().instantiate(TutorialArena::SCENE);
    auto* arena = dynamic_cast<TutorialArena*>(scene.get());
    EXPECT_NE(arena, nullptr);
    tree.get_root()->add_child(std::move(scene));
    return arena;
  }
  game::TutorialUI* ui(TutorialArena* a) const { return dynamic_cast<game::TutorialUI*>(a->tutorial_ui()); }
};

TEST_F(ArenaTest, TheBoxHasFourWallsAGridAndThePilotReadyToFly) {
  // Does by hand what open() does, because the spawn has to be moved and the signal connected
  // before the scene joins the tree; a listener added afterwards could miss the pilot being
  // announced.
  auto scene = tree.scenes().instantiate(TutorialArena::SCENE);
  auto* arena = static_cast<TutorialArena*>(scene.get());
  static_cast<vz::Node3D*>(arena->get_node("PlayerSpawn"))->position = {30, 0, -20};
  BaseShip* ready = nullptr;
  arena->player_ready.connect([&](BaseShip* s) { ready = s; });
  tree.get_root()->add_child(std::move(scene));
  frames(1);

  // Walls on the square's edges, from -50 to 50, on layer 32.
  const std::map<std::string, std::pair<glm::vec3, glm::vec3>> walls = {
      {"WallNorth", {{0, 0, -400}, {800, 100, 10}}},
      {"WallSouth", {{0, 0, 400}, {800, 100, 10}}},
      {"WallWest", {{-400, 0, 0}, {10, 100, 800}}},
      {"WallEast", {{400, 0, 0}, {10, 100, 800}}}};
  vz::Node* boundary = arena->get_node("Boundary");
  ASSERT_EQ(boundary->get_child_count(), 4);
  for (auto& [name, want] : walls) {
    SCOPED_TRACE(name);
    auto* wall = dynamic_cast<vz::Node3D*>(boundary->get_node(name));
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->get_global_position(), want.first);
    auto* body = wall->find_child_as<vz::StaticBody>("Body", false);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->collision_layer, TutorialArena::WALL_LAYER);
    auto* shape = body->find_child_as<vz::CollisionShape>("CollisionShape", false);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->shape.size, want.second);
  }
  // Eighteen grid lines at the walls' lower edge, the outermost on the walls.
  vz::Node* grid = arena->get_node("GridFloor");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->get_child_count(), 18);
  // One pair of extremes serves both x and z, so the later checks hold the outermost lines to the
  // walls without fixing which line lies where.
  float lowest = 1e9f, highest = -1e9f;
  for (vz::Node* n : grid->get_children()) {
    auto* line = dynamic_cast<vz::MeshInstance*>(n);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->mesh->points.size(), 2u);
    for (const glm::vec3& p : line->mesh->points) {
      EXPECT_EQ(p.y, -50.0f);
      lowest = std::min({lowest, p.x, p.z});
      highest = std::max({highest, p.x, p.z});
    }
  }
  EXPECT_EQ(lowest, -400.0f);
  EXPECT_EQ(highest, 400.0f);
  EXPECT_NE(arena->get_node("Starfield"), nullptr);
  EXPECT_EQ(arena->get_node("Environment")->get_child_count(), 3) << "three nebulae";

  // The pilot: player 1 of team 1, local, undocked and ready, at the spawn.
  BaseShip* pilot = arena->local_player();
  ASSERT_NE(pilot, nullptr);
  EXPECT_EQ(ready, pilot);
  EXPECT_EQ(pilot->get_parent(), arena->get_node("TrainingArea"));
  EXPECT_EQ(pilot->player_id, 1);
  EXPECT_EQ(pilot->team, 1);
  EXPECT_TRUE(pilot->is_local_player);
  EXPECT_FALSE(pilot->is_docked);
  EXPECT_TRUE(pilot->is_initialized);
  EXPECT_TRUE(pilot->is_in_group("ships"));
  EXPECT_NEAR(glm::length(pilot->get_global_position() - glm::vec3(30, 0, -20)), 0.0f, 0.5f);
  // On its own: no station, HUD or console in the box.
  EXPECT_TRUE(tree.get_nodes_in_group("stations").empty());
  EXPECT_EQ(tree.get_root()->find_child("HUD", true), nullptr);
  ASSERT_NE(arena->tutorial_mode(), nullptr);
  EXPECT_EQ(arena->tutorial_mode()->local_player.get(), pilot);
  EXPECT_NE(ui(arena), nullptr);

  // The first lesson flies at once.
  key(vz::keys::W, true);
  frames(30);
  EXPECT_GT(glm::length(pilot->get_ship_velocity()), 0.0f);
}

// Builds the ship without any scene, hands it to the field and flies it for a second. The flags
// and thrust are set before add_child because ownership moves there; afterwards the ship is
// reached through the returned pointer.
TEST_F(ArenaTest, TheFallbackShipFliesWhenTheShipSceneIsMissing) {
  auto ship = TutorialArena::build_fallback_ship();
  for (const char* part : {"ShipMesh", "EngineTrail", "ShieldEffect", "CollisionShape", "ShipLight"})
    EXPECT_NE(ship->find_child(part, false), nullptr) << part;
  EXPECT_FALSE(static_cast<vz::Node3D*>(ship->find_child("ShieldEffect", false))->visible);
  ship->is_docked = false;
  ship->is_initialized = true;
  ship->input_thrust = 1.0f;
  BaseShip* s = field->add_child(std::move(ship));
  seconds(1.0);
  EXPECT_GT(glm::length(s->get_ship_velocity()), 1.0f);
}

// Moves the pilot by hand and compares three camera places: before, one frame later and after four
// seconds. The one-frame place must differ from the start yet lie more than 10 from the settled
// one, which tells a gradual follow from both a fixed camera and an instant jump.
TEST_F(ArenaTest, TheCameraFollowsWithALagAndSettlesAboveAndBehind) {
  TutorialArena* arena = open();
  frames(1);
  BaseShip* pilot = arena->local_player();
  pilot->set_global_position({100, 0, 50});
  vz::Camera3D* cam = arena->camera();
  const glm::vec3 start = cam->get_global_position();
  frames(1);
  const glm::vec3 after_one = cam->get_global_position();
  EXPECT_GT(glm::length(after_one - start), 0.0f);
  const glm::vec3 settled = glm::vec3(100, 0, 50) + TutorialArena::CAMERA_OFFSET;
  EXPECT_GT(glm::length(after_one - settled), 10.0f) << "a lag, not a jump";
  seconds(4.0);
  EXPECT_NEAR(glm::length(cam->get_global_position() - settled), 0.0f, 0.01f);
  // Above and behind (+z), twice as high as back, looking down at the ship.
  EXPECT_EQ(TutorialArena::CAMERA_OFFSET.y, 2.0f * TutorialArena::CAMERA_OFFSET.z);
  const glm::vec3 view = -cam->get_global_basis_z();
  // The camera looks along its own -z, so a view straight at the ship is the exact opposite of the
  // normalized offset and the sum is zero.
  EXPECT_NEAR(glm::length(view + glm::normalize(TutorialArena::CAMERA_OFFSET)), 0.0f, 1e-3f);
  // A long frame lands on the place, never beyond it.
  pilot->set_global_position({-200, 0, 0});
  // A single step of one second, sixty times the usual delta, is where a follow that scales with
  // delta could overshoot.
  tree.step(1.0);
  EXPECT_NEAR(glm::length(cam->get_global_position() - (glm::vec3(-200, 0, 0) + TutorialArena::CAMERA_OFFSET)), 0.0f,
              0.5f);
}

TEST_F(ArenaTest, TheOverlayShowsWhatTheModeSaysAndSkipLeavesForTheMenu) {
  TutorialArena* arena = open();
  frames(1);
  game::TutorialUI* overlay = ui(arena);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->title_label->text, ">> WELCOME TO VIRIVEZIR <<");
  EXPECT_EQ(overlay->objective_label->text, "> Press any key to begin");
  EXPECT_EQ(overlay->progress_label->text, "Progress: 0%");
  EXPECT_EQ(overlay->energy_label->text, "ENERGY 1000 / 1000");
  key(vz::keys::K, true);
  frames(1);
  key(vz::keys::K, false);
  EXPECT_EQ(overlay->flash_count(), 1) << "a completed lesson flashes";
  // Rounds to 126 frames, six more than the two-second pause between lessons, so the overlay has
  // just switched to MOVEMENT.
  seconds(2.1);
  EXPECT_EQ(overlay->title_label->text, ">> MOVEMENT <<");
  EXPECT_EQ(overlay->progress_label->text, "Progress: 10%");
  EXPECT_EQ(overlay->objective_label->text, "> Hold W to thrust forward");
  // Together with the six frames already spent, this passes the five-second mark at which a lesson
  // gives its first hint.
  seconds(5.0);
  EXPECT_TRUE(overlay->hint_panel->visible);
  EXPECT_EQ(overlay->hint_label->text, TutorialMode::LESSONS()[1].hints[0]);
  // Energy spent shows at once.
  arena->local_player()->fire_bomb();
  frames(1);
  EXPECT_LT(overlay->energy_fill->size.x, 320.0f);

  int exits = 0;
  arena->tutorial_exit_requested.connect([&] { ++exits; });
  overlay->skip_button->press();
  // After these frames the arena and its overlay are gone, so only the counter and the tree are
  // looked at from here on.
  frames(2);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(tree.get_root()->find_child("TutorialArena", false), nullptr);
  EXPECT_TRUE(tree.get_root()->find_child("MainMenu", false) || tree.get_root()->find_child("LoginScreen", false));
}

TEST_F(ArenaTest, WithoutAnOverlayTheTutorialRunsUnseen) {
  // This tree registers the tutorial scene alone, so neither the overlay nor the ship scene can be
  // instantiated: the mode must run with a null overlay and the pilot must come from the ship
  // built in code.
  vz::SceneTree bare;
  bare.os().quiet = true;
  game::add_default_input_actions(bare.input());
  bare.scenes().add(TutorialArena::SCENE, [] { return std::unique_ptr<vz::Node>(game::build_tutorial_arena_scene()); });
  auto* arena = static_cast<TutorialArena*>(bare.get_root()->add_child(bare.scenes().instantiate(TutorialArena::SCENE)));
  bare.step(FRAME);
  EXPECT_EQ(arena->tutorial_ui(), nullptr);
  ASSERT_NE(arena->local_player(), nullptr) << "a ship built in code";
  EXPECT_NE(arena->local_player()->find_child("ShipMesh", false), nullptr);
  EXPECT_EQ(arena->tutorial_mode()->current_lesson, L::INTRO);
  vz::InputEvent e;
  e.type = vz::InputEvent::Type::KEY;
  e.keycode = vz::keys::K;
  e.pressed = true;
  bare.input().push_event(e);
  // 130 frames are about 2.17 s, enough for the key to end INTRO and for the two-second pause to
  // pass.
  for (int i = 0; i < 130; ++i) bare.step(FRAME);
  EXPECT_EQ(arena->tutorial_mode()->current_lesson, L::MOVEMENT);
}

TEST_F(ArenaTest, AFirePressLastsTheTickItCameIn) {
  TutorialArena* arena = open();
  frames(1);
  BaseShip* pilot = arena->local_player();
  bool seen_in_tick = false;
  // A reader placed after the pilot sees the press in the same tick.
  auto probe = std::make_unique<vz::Node>("Probe");
  // Looks at the flag during the physics tick, since by the time the step returns it has been
  // cleared again. The result only goes from false to true, so one sighting is enough.
  struct Reader : vz::Node {
    BaseShip* pilot;
    bool* seen;
    Reader(BaseShip* p, bool* s) : vz::Node("Reader"), pilot(p), seen(s) {}
    void _physics_process(double) override { *seen = *seen || pilot->input_fire_bullet; }
  };
  arena->get_node("TrainingArea")->add_child(std::make_unique<Reader>(pilot, &seen_in_tick));
  key(vz::keys::SPACE, true);
  frames(1);
  key(vz::keys::SPACE, false);
  EXPECT_TRUE(seen_in_tick);
  EXPECT_FALSE(pilot->input_fire_bullet) << "cleared once the tick is over";
  // The press covers one frame, which must give exactly one bullet.
  EXPECT_EQ(arena->tutorial_mode()->bullets_fired, 1);
}

TEST_F(ArenaTest, TheWholeTutorialFlownByKeyboardOnASteppedClock) {
  // A key held as the tutorial starts.
  key(vz::keys::K, true);
  frames(1);
  TutorialArena* arena = open();
  // One entry per signal; what is "start", "done" or the text of a hint, which the checks after
  // the flight tell apart.
  struct Event {
    double time;
    std::string what;
    int lesson;
  };
  std::vector<Event> events;
  TutorialMode* mode = arena->tutorial_mode();
  ASSERT_NE(mode, nullptr);
  const double t0 = tree.get_time();
  mode->lesson_started.connect([&](L l) { events.push_back({tree.get_time(), "start", static_cast<int>(l)}); });
  mode->lesson_completed.connect([&](L l) { events.push_back({tree.get_time(), "done", static_cast<int>(l)}); });
  mode->hint_shown.connect([&](const std::string& h) {
    events.push_back({tree.get_time(), h, static_cast<int>(mode->current_lesson)});
  });
  int finished = 0;
  mode->tutorial_completed.connect([&] { ++finished; });
  std::vector<int> bot_ids;
  float widest_bot = 0.0f;
  // By reference, not address: a bot of a later lesson may be built where a
  // freed one lay, and must not inherit its record.
  std::vector<vz::NodeRef<BaseShip>> been_inside;
  auto was_inside = [&](const BaseShip* s) {
    return std::any_of(been_inside.begin(), been_inside.end(), [&](const auto& r) { return r.get() == s; });
  };
  struct Where {
    double t = 0;
    int lesson = 0;
    glm::vec3 bot{0.0f}, pilot{0.0f};
  } widest_at;
  game::TutorialUI* overlay = ui(arena);
  std::vector<std::string> progress;

  ScriptedPilot pilot;
  vz::NodeRef<TutorialArena> alive(arena);
  int frame = 0;
  // 60 frames by 60 seconds by 12 gives 43200 frames, twelve minutes of game time, after which the
  // flight counts as stuck.
  const int LIMIT = 60 * 60 * 12;
  for (; frame < LIMIT && alive; ++frame) {
    // The pilot tracks only the keys it pressed itself, so K is let go here, before its first
    // step, and the two never work the same key at once. Nothing is lost by the late start: the
    // mode is still in its pause after INTRO.
    if (frame == 20) key(vz::keys::K, false);
    if (frame > 20) pilot.step(tree, *arena);
    const L before = mode->current_lesson;
    frames(1);
    // The closing ENTER frees the arena inside frames(1), and mode and overlay go with it, so this
    // check must come before either is touched.
    if (!alive) break;
    if (mode->current_lesson != before) {
      progress.push_back(overlay->progress_label->text);
      // Bots are read on the frame the lesson changes, while they are all present; EVASION adds -1
      // and COMBAT adds -1, -2 and -3.
      for (auto& b : mode->training_bots) bot_ids.push_back(b->player_id);
    }
    // A pilot placed beyond a wall (the props follow the pilot) comes in,
    // and once in, stays in.
    for (auto& b : mode->training_bots)
      if (b && b->is_alive) {
        const glm::vec3 p = b->get_global_position();
        // The larger of |x| and |z| says how far out a bot is in a square box: (390, 0, -120)
        // gives 390, still inside 400, while its plain length of 408 would call it outside.
        const float out = std::max(std::abs(p.x), std::abs(p.z));
        if (out <= 400.0f && !was_inside(b.get())) been_inside.emplace_back(b.get());
        if (was_inside(b.get()) && out > widest_bot) {
          widest_bot = out;
          widest_at = {tree.get_time(), static_cast<int>(mode->current_lesson), p, arena->local_player()->get_global_position()};
        }
      }
  }
  // Success is the arena being gone; while it still lives, mode is valid and can be named in the
  // message.
  ASSERT_FALSE(alive) << "stuck in lesson " << static_cast<int>(mode->current_lesson) << " after "
                      << frame / 60 << " s";
  EXPECT_TRUE(tree.get_root()->find_child("MainMenu", false) || tree.get_root()->find_child("LoginScreen", false));
  EXPECT_EQ(finished, 1);

  // INTRO ends on the first frame, once, though the key stays down.
  ASSERT_FALSE(events.empty());
  int intro_done = 0;
  for (auto& e : events) intro_done += e.what == "done" && e.lesson == 0;
  EXPECT_EQ(intro_done, 1);
  // Every lesson in order, each starting 2 s after the last one ended.
  std::vector<int> order;
  double last_done = t0;
  std::map<int, double> start_of, done_of;
  for (auto& e : events) {
    if (e.what == "start") {
      order.push_back(e.lesson);
      EXPECT_NEAR(e.time - last_done, 2.0, 2.5 * FRAME) << "lesson " << e.lesson;
      start_of[e.lesson] = e.time;
    } else if (e.what == "done") {
      last_done = e.time;
      done_of[e.lesson] = e.time;
    }
  }
  EXPECT_NEAR(done_of[0] - t0, FRAME, 0.5 * FRAME) << "completed on the first frame";
  // INTRO is absent because the listeners were connected after open() and saw no start of it.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // A first hint five seconds into its lesson, only while it still runs.
  for (auto& e : events) {
    if (e.what == "start" || e.what == "done" || e.what == TutorialMode::HIT_HINT) continue;
    SCOPED_TRACE(e.what);
    EXPECT_EQ(e.what, TutorialMode::LESSONS()[e.lesson].hints.at(0));
    EXPECT_NEAR(e.time - start_of[e.lesson], 5.0, 1.5 * FRAME);
    EXPECT_LT(e.time, done_of[e.lesson]);
  }
  // The reverse check: a lesson that ran past 5.1 s and has hints must have shown its first one,
  // so a hint that never comes is caught too.
  for (auto& [lesson, t] : done_of)
    if (t - start_of[lesson] > 5.1 && !TutorialMode::LESSONS()[lesson].hints.empty()) {
      bool shown = false;
      for (auto& e : events) shown = shown || (e.lesson == lesson && e.what == TutorialMode::LESSONS()[lesson].hints[0]);
      EXPECT_TRUE(shown) << "lesson " << lesson;
    }
  EXPECT_EQ(progress, (std::vector<std::string>{"Progress: 10%", "Progress: 20%", "Progress: 30%", "Progress: 40%",
                                                "Progress: 50%", "Progress: 60%", "Progress: 70%", "Progress: 80%",
                                                "Progress: 90%", "Progress: 100%"}));
  EXPECT_EQ(bot_ids, (std::vector<int>{-1, -1, -2, -3}));
  EXPECT_LE(widest_bot, 400.0f) << "computer pilots keep inside the box; at " << widest_at.t << " s in lesson "
                                 << widest_at.lesson << " bot " << widest_at.bot.x << "," << widest_at.bot.z
                                 << " pilot " << widest_at.pilot.x << "," << widest_at.pilot.z;
  std::printf("tutorial flown in %.0f s of game time\n", tree.get_time() - t0);
}

}  // namespace
}  // namespace tutorial_test
