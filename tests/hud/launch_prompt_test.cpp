// The docked launch prompt: its keys, one launch per prompt, and where the
// ship ends up.
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/line_edit.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/ui/docked_startup_ui.h"
#include "scripts/world/docking_station.h"
#include "tests/hud/hud_fixture.h"

using game::DockedStartupUI;

namespace {

// Adds a station, a launch prompt and key presses to the HUD fixture. The tree owns what the
// helpers create, so the returned pointers are good only until a node is freed.
class LaunchTest : public hud_test::HudFixture {
 public:
  game::DockingStation* station() {
    auto st = std::make_unique<game::DockingStation>();
    st->position = {100.0f, 0.0f, -50.0f};
    return tree.get_root()->add_child(std::move(st));
  }
  // A docked ship with its prompt, as the arena sets them up.
  DockedStartupUI* prompt_for(game::BaseShip* ship) {
    // The prompt gets its ship before it enters the tree. A null ship is allowed.
    auto p = std::make_unique<DockedStartupUI>();
    p->initialize(ship);
    return tree.get_root()->add_child(std::move(p));
  }
  // Only queues the event. Nodes see it at the next step of the tree.
  void key(int code, bool echo = false) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    e.echo = echo;
    tree.input().push_event(e);
  }
};

// Counts the key events that nobody handled before it, which shows whether the prompt swallowed a
// key.
struct Catcher : vz::Node {
  Catcher() { set_process_input(true); }
  int keys = 0;
  void _unhandled_input(vz::InputEvent& e) override { keys += e.type == vz::InputEvent::Type::KEY ? 1 : 0; }
};

TEST_F(LaunchTest, EachLaunchKeyReleasesTheShipAndIsSwallowed) {
  struct Case {
    int key;
    bool echo;
    bool launches;
  } cases[] = {{vz::keys::SPACE, false, true},  {vz::keys::ESCAPE, false, true}, {vz::keys::ENTER, true, true},
               {vz::keys::KP_ENTER, false, false}, {vz::keys::W, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    game::DockingStation* st = station();
    game::BaseShip* ship = add_ship();
    ASSERT_TRUE(st->dock_ship(ship));
    auto* catcher = tree.get_root()->add_child(std::make_unique<Catcher>());
    DockedStartupUI* p = prompt_for(ship);
    // The prompt may be deleted during the step, so from then on it is reached through this
    // reference, which turns empty, and not through `p`.
    auto alive = p->ref<DockedStartupUI>();
    int completed = 0;
    p->undock_completed.connect(p, [&] { ++completed; });
    key(c.key, c.echo);
    step(1.0 / 60.0);
    EXPECT_EQ(completed, c.launches ? 1 : 0);
    EXPECT_EQ(ship->is_docked, !c.launches);
    EXPECT_EQ(ship->is_initialized, c.launches);
    EXPECT_EQ(catcher->keys, c.launches ? 0 : 1);
    EXPECT_EQ(static_cast<bool>(alive), !c.launches);  // the prompt removes itself
    // Each case starts without the nodes of the one before, as a prompt left waiting would answer
    // the next key. The step that follows carries out the queued deletions.
    for (vz::Node* n : std::initializer_list<vz::Node*>{alive.get(), catcher, ship, st})
      if (n) n->queue_free();
    step(1.0 / 60.0);
  }
}

// The slot is 12 units from the station and the launch moves the ship 5 further out, hence 17
// below. A second launch would move it again and raise the count to 2.
TEST_F(LaunchTest, TwoTriggersInOneFrameLaunchOnceAndTheShipEndsFiveUnitsOut) {
  game::DockingStation* st = station();
  game::BaseShip* ship = add_ship();
  ASSERT_TRUE(st->dock_ship(ship));  // the first slot is 12 units on the +z side
  // Motion and thrust are set so that the checks at the end can tell that the launch resets the
  // controls.
  ship->physics->velocity = {3.0f, 0.0f, 1.0f};
  ship->physics->target_throttle = 1.0f;
  ship->input_thrust = 1.0f;
  DockedStartupUI* p = prompt_for(ship);
  int completed = 0;
  p->undock_completed.connect(p, [&] { ++completed; });
  step(1.0 / 60.0);
  // The key waits in the queue until the step, while the button is pressed directly, so the two
  // triggers arrive by different ways within one frame.
  key(vz::keys::SPACE);
  p->launch_button()->press();
  step(1.0 / 60.0);
  EXPECT_EQ(completed, 1);
  EXPECT_NEAR(glm::length(ship->get_global_position() - st->get_global_position()), 17.0f, 0.05f);
  EXPECT_FALSE(ship->is_docked);
  EXPECT_EQ(ship->docked_at_station.get(), nullptr);
  EXPECT_FALSE(st->get_docking_slots()[0].occupied);
  // The tolerance leaves room for the timer to run down by a frame, about 0.017 s.
  EXPECT_NEAR(ship->_undock_grace_timer, game::BaseShip::UNDOCK_GRACE_TIME, 0.05f);
  EXPECT_FLOAT_EQ(ship->physics->target_throttle, 0.0f);
  EXPECT_FLOAT_EQ(ship->input_thrust, 0.0f);
}

// A press of Space comes as a key event and then a character event. The launch has to keep both
// from the field, even though the field has the focus.
TEST_F(LaunchTest, SpaceLaunchesWithoutTypingIntoAFocusedChatField) {
  game::HUD* h = make_hud();
  auto* input = h->get_node_as<vz::LineEdit>("ChatPanel/Input");
  h->_toggle_chat();
  ASSERT_TRUE(input->has_focus());
  game::DockingStation* st = station();
  game::BaseShip* ship = add_ship();
  ASSERT_TRUE(st->dock_ship(ship));
  prompt_for(ship);
  key(vz::keys::SPACE);
  vz::InputEvent ch;
  ch.type = vz::InputEvent::Type::CHAR;
  ch.codepoint = ' ';
  ch.pressed = true;
  tree.input().push_event(ch);
  step(1.0 / 60.0);
  EXPECT_FALSE(ship->is_docked);
  EXPECT_EQ(input->get_text(), "");
}

// Without a ship there is nothing to release, but the completion signal must still come once so
// that listeners are not left waiting.
TEST_F(LaunchTest, WithoutAShipOrAStationTheLaunchStillEnds) {
  DockedStartupUI* empty = prompt_for(nullptr);
  int completed = 0;
  empty->undock_completed.connect(empty, [&] { ++completed; });
  empty->_on_launch_pressed();
  EXPECT_EQ(completed, 1);

  game::BaseShip* loose = add_ship();
  // Docked by hand, with no station behind it: the ship is released on the spot.
  loose->is_docked = true;
  loose->docked_at_station.reset();
  loose->set_global_position({5.0f, 0.0f, 5.0f});
  prompt_for(loose)->_on_launch_pressed();
  EXPECT_TRUE(loose->is_initialized);
  EXPECT_FALSE(loose->is_docked);
  EXPECT_EQ(loose->get_global_position(), glm::vec3(5.0f, 0.0f, 5.0f));  // no station to step away from
}

TEST_F(LaunchTest, AShipThatLeftItsDockAnotherWayIsNotReleasedAgainAndThePromptGoes) {
  game::BaseShip* ship = add_ship();
  // This ship is already flying, so the launch must leave its speed and its grace timer as they
  // are.
  ship->is_docked = false;
  ship->is_initialized = true;
  ship->physics->velocity = {0.0f, 0.0f, -20.0f};
  DockedStartupUI* p = prompt_for(ship);
  auto alive = p->ref<DockedStartupUI>();
  p->_on_launch_pressed();
  EXPECT_FLOAT_EQ(ship->_undock_grace_timer, 0.0f);
  EXPECT_FLOAT_EQ(ship->physics->velocity.z, -20.0f);

  game::DockingStation* st = station();
  game::BaseShip* docked = add_ship();
  ASSERT_TRUE(st->dock_ship(docked));
  DockedStartupUI* waiting = prompt_for(docked);
  auto waiting_ref = waiting->ref<DockedStartupUI>();
  step(1.0 / 60.0);
  EXPECT_TRUE(waiting_ref);
  docked->launch_from_dock();  // as the console's undock would
  // Two frames give the prompt time to notice that its ship has left and its deletion time to take
  // effect.
  step(1.0 / 60.0);
  step(1.0 / 60.0);
  EXPECT_FALSE(waiting_ref);
  EXPECT_FALSE(alive);
  // Its keys are free again: Space reaches the game.
  auto* catcher = tree.get_root()->add_child(std::make_unique<Catcher>());
  key(vz::keys::SPACE);
  step(1.0 / 60.0);
  EXPECT_EQ(catcher->keys, 1);
}

}  // namespace
