#include "engine/audio/audio_player.h"
#include "engine/core/timer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/particles_2d.h"
#include "engine/ui/vbox_container.h"
#include "scripts/services/ui_sounds.h"
#include "scripts/ui/components/tachometer.h"
#include "scripts/ui/ship_console/console_panel.h"
#include "tests/console/console_fixture.h"

using namespace console_test;
using game::ShipConsole;
using game::StructuralSystem;

namespace {

class SoundLog : public vz::Node, public game::UiSounds {
 public:
  SoundLog() : vz::Node(NODE_NAME) {}
  // Interface sounds in the order they were asked for. The other kinds are dropped, so the size of
  // this list is the full count of interface sounds in a test.
  std::vector<std::string> ui;
  void play_ui_sound(const std::string& name) override { ui.push_back(name); }
  void play_sfx_2d(const std::string&, float) override {}
  void play_music(const std::string&, double) override {}
};

// A flight panel standing in a slot: counts what the console asks of it.
class PanelDouble : public vz::Control, public game::ConsolePanel {
 public:
  explicit PanelDouble(std::string name) : vz::Control(std::move(name)) {}
  int binds = 0, refreshes = 0;
  game::ConsoleBinding last;
  void bind_console(const game::ConsoleBinding& b) override {
    ++binds;
    last = b;
  }
  void refresh() override { ++refreshes; }
};

// Stands for the game behind the console: it records the action presses that nobody handled before
// it. Releases are left out, so one key stroke gives one entry.
struct Listener : vz::Node {
  Listener() : vz::Node("Listener") { set_process_input(true); }
  std::vector<std::string> seen;
  void _unhandled_input(vz::InputEvent& e) override {
    if (e.type == vz::InputEvent::Type::ACTION && e.pressed) seen.push_back(e.action);
  }
};

class ShipConsoleTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Added before a test makes its console, so that the sounds of the very first opening are
    // logged too.
    sounds = tree.get_root()->add_child(std::make_unique<SoundLog>());
  }
  // A console whose six panel slots hold doubles, bound to the ship.
  void make_with_panels() {
    // The panels go in while the console is still outside the tree, because bind has to find them
    // in their slots.
    auto c = game::make_ship_console();
    for (const auto& slot : ShipConsole::PANEL_SLOTS) {
      std::string path = slot.path;
      // Takes the last part of the path as the node name. A path without a slash works as well:
      // rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
      auto name = path.substr(path.rfind('/') + 1);
      panels[name] = c->column(slot.column)->add_child(std::make_unique<PanelDouble>(name));
    }
    console = tree.get_root()->add_child(std::move(c));
    auto view = std::make_unique<TestShip>(ship);
    // The pointer is taken before the view is moved into the console, which owns it from then on.
    view_ = view.get();
    console->bind(std::move(view));
  }
  int count(const std::string& sound) const { return static_cast<int>(std::count(sounds->ui.begin(), sounds->ui.end(), sound)); }
  float tint() const { return console->get_node_as<vz::ColorRect>("DamageOverlay")->color.a; }
  vz::Particles2D* sparks() const { return console->get_node_as<vz::Particles2D>("FailureEffects/SparkParticles"); }
  vz::Timer* flicker() const { return console->get_node_as<vz::Timer>("FailureEffects/FlickerTimer"); }

  SoundLog* sounds = nullptr;
  std::map<std::string, PanelDouble*> panels;
};

}  // namespace

TEST_F(ShipConsoleTest, BindsPanelsAndSwitchesLayoutWithTheDock) {
  make_with_panels();
  // Each slot is bound exactly once, and with the same ship, engines and console.
  for (auto& [name, p] : panels) {
    SCOPED_TRACE(name);
    EXPECT_EQ(p->binds, 1);
    EXPECT_EQ(p->last.base_ship, ship);
    EXPECT_EQ(p->last.engine_system, engines);
    EXPECT_EQ(p->last.console, console);
  }
  ASSERT_TRUE(console->initialization_panel);
  EXPECT_EQ(console->initialization_panel->get_parent(), console->column("CenterPanel"));
  EXPECT_EQ(console->initialization_panel->init_system(), init);
  // With an engine panel present the tachometer is placed inside it; without one it hangs on the
  // console itself, as the next test shows.
  EXPECT_EQ(console->tachometer_display->get_parent(), panels["EnginePanel"]);

  tree.step(FRAME);
  // At the dock the checklist takes the place of the engine and weapons panels, while the warp
  // panel stays in view.
  EXPECT_TRUE(console->initialization_panel->visible);
  EXPECT_FALSE(panels["EnginePanel"]->visible);
  EXPECT_FALSE(panels["WeaponsPanel"]->visible);
  EXPECT_TRUE(panels["WarpPanel"]->visible);

  console->open_console();
  // Opening refreshes the panels so that they do not show old values. The command input is bound
  // like the others but is not refreshed.
  for (auto& [name, p] : panels) EXPECT_EQ(p->refreshes, name == "CommandInput" ? 0 : 1) << name;

  // The flags are set by hand instead of running the start-up; the console picks the new layout up
  // on the next frame.
  ship->is_docked = false;
  ship->is_initialized = true;
  tree.step(FRAME);
  EXPECT_FALSE(console->initialization_panel->visible);
  EXPECT_TRUE(panels["EnginePanel"]->visible);
  EXPECT_TRUE(panels["WeaponsPanel"]->visible);
}

TEST_F(ShipConsoleTest, TachometerFollowsTheShipAndReachesItsCeiling) {
  make_console();
  ASSERT_TRUE(console->tachometer_display);
  EXPECT_EQ(console->tachometer_display->get_parent(), console);  // no engine panel in this scene
  engines->set_engine_rpm(4200.0f);
  // After 0.1 s the needle is still on its way, between 1000 and 4000, though the value behind it
  // is 4200.
  run(0.1);
  // Each frame restarts the needle's short transition: it trails, then settles.
  EXPECT_GT(console->tachometer_display->get_display_rpm(), 1000.0f);
  EXPECT_LT(console->tachometer_display->get_display_rpm(), 4000.0f);
  run(1.0);
  EXPECT_FLOAT_EQ(console->tachometer_display->get_rpm(), 4200.0f);
  EXPECT_NEAR(console->tachometer_display->get_display_rpm(), 4200.0f, 1.0f);
  EXPECT_EQ(console->tachometer_display->max_rpm, 10000.0f);

  engines->set_rpm_limits(11200.0f, 800.0f);  // a stronger engine model
  engines->set_engine_rpm(11000.0f);
  run(0.3);
  // The scale grows with the engine: a limit of 11200 gives a dial up to 12000, and the redline
  // moves along at 0.85 of that, 10200.
  EXPECT_EQ(console->tachometer_display->max_rpm, 12000.0f);
  EXPECT_FLOAT_EQ(console->tachometer_display->redline_rpm, 10200.0f);
  EXPECT_FLOAT_EQ(console->tachometer_display->get_rpm(), 11000.0f);
}

TEST_F(ShipConsoleTest, OpeningAndClosing) {
  make_console();
  auto* listener = tree.get_root()->add_child(std::make_unique<Listener>());
  listener->get_parent()->move_child(listener, 0);  // sees only what the console leaves
  int closed = 0;
  console->console_closed.connect([&] { ++closed; });
  EXPECT_FALSE(console->visible);

  press("ui_cancel");  // closed: passes on
  EXPECT_EQ(listener->seen, std::vector<std::string>{"ui_cancel"});
  press("toggle_console");
  EXPECT_TRUE(console->is_open);
  EXPECT_TRUE(console->visible);
  EXPECT_EQ(count("console_open"), 1);
  // Opening an open console does nothing, so the sound is not played a second time.
  console->open_console();
  EXPECT_EQ(count("console_open"), 1);
  run(0.35);
  EXPECT_FLOAT_EQ(console->get_console_modulate().a, 1.0f);

  // The console takes its key before a focused field of its own.
  auto* field = console->column("CenterPanel")->add_child(std::make_unique<vz::LineEdit>("Field"));
  tree.step(FRAME);
  field->grab_focus();
  // A raw key event rather than an action, so that it takes the same way as real typing and the
  // focused field would have a chance to swallow it.
  vz::InputEvent tab;
  tab.type = vz::InputEvent::Type::KEY;
  tab.keycode = vz::keys::TAB;
  tab.pressed = true;
  tree.input().push_event(tab);
  tree.step(FRAME);
  // is_open drops and the signal goes out at once, but the node stays visible until the fade has
  // ended. Code that asks whether the console is in use has to read is_open, not visible.
  EXPECT_FALSE(console->is_open);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(console->visible);  // still fading
  run(0.25);
  EXPECT_FALSE(console->visible);
  // Closing a closed console sends no second signal and plays no sound.
  console->close_console();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(count("console_close"), 1);

  console->open_console();
  press("ui_cancel");
  EXPECT_FALSE(console->is_open);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(listener->seen.size(), 1u);  // neither toggle nor the open console's cancel reached the game
}

TEST_F(ShipConsoleTest, SeverityDrivesAlarmSparksFlickerAndTint) {
  make_console();
  console->open_console();
  run(0.35);

  // WARNING is the first step with an alarm: level 1, five sparks, a flicker at least 2 s away and
  // a steady tint of 0.1.
  hull->structural_warning.emit(StructuralSystem::WARNING);
  EXPECT_EQ(console->alarm_level, 1);
  EXPECT_EQ(count("alarm_warning"), 1);
  EXPECT_TRUE(sparks()->emitting);
  EXPECT_EQ(sparks()->amount, 5);
  EXPECT_FALSE(flicker()->is_stopped());
  EXPECT_GE(flicker()->get_time_left(), 2.0 - 1e-9);
  tree.step(FRAME);
  EXPECT_FLOAT_EQ(tint(), 0.1f);

  // The alert system can only raise the severity; lowering it is left to the hull. Otherwise a
  // minor alert would hide damage that is still there.
  alerts->severity_changed.emit(game::AlertSystem::CAUTION);  // lower: ignored
  EXPECT_EQ(console->current_severity, StructuralSystem::WARNING);
  alerts->severity_changed.emit(game::AlertSystem::CRITICAL);  // higher: taken
  EXPECT_EQ(console->current_severity, StructuralSystem::CRITICAL);
  EXPECT_EQ(count("alarm_critical"), 1);
  EXPECT_EQ(sparks()->amount, 20);
  EXPECT_LE(flicker()->get_time_left(), 2.0);
  tree.step(FRAME);
  // At CRITICAL the tint has no fixed value, so only its range can be checked.
  EXPECT_GE(tint(), 0.15f);
  EXPECT_LE(tint(), 0.35f);

  hull->structural_warning.emit(StructuralSystem::NONE);  // the hull lowers it
  EXPECT_EQ(console->current_severity, StructuralSystem::NONE);
  EXPECT_EQ(console->alarm_level, 0);
  EXPECT_FALSE(sparks()->emitting);
  EXPECT_TRUE(flicker()->is_stopped());
  const float before = tint();
  run(0.05);
  // The tint fades by 2.0 a second and stops at zero: from 0.30 it would be near 0.20 after 0.05
  // s. The tolerance covers the frame or so by which the run can differ.
  EXPECT_NEAR(tint(), std::max(0.0f, before - 2.0f * 0.05f), 0.02f);
  hull->structural_warning.emit(StructuralSystem::CAUTION);
  EXPECT_EQ(console->alarm_level, 0);
  EXPECT_EQ(sounds->ui.size(), 3u);  // open, warning, critical: nothing for level 0

  // A closed console keeps its tint where it was.
  hull->structural_warning.emit(StructuralSystem::FAILURE);
  // Lets the tint build up first, so that the value kept after closing is a real one.
  run(0.1);
  console->close_console();
  const float kept = tint();
  run(0.5);
  EXPECT_EQ(tint(), kept);
}

TEST_F(ShipConsoleTest, FlickerDimsOnlyAnOpenConsoleAndComesBack) {
  make_console();
  // The handler is called directly, because the timer's own delay varies and would make the test
  // wait for an unknown time.
  console->_on_flicker_timeout();  // closed: nothing
  EXPECT_EQ(console->get_console_modulate().a, 0.0f);
  console->open_console();
  run(0.35);
  hull->structural_warning.emit(StructuralSystem::FAILURE);
  console->_on_flicker_timeout();
  const float dimmed = console->get_console_modulate().a;
  // The dimmed alpha varies between 0.6 and 0.9; the small margins only allow for float rounding.
  EXPECT_GE(dimmed, 0.6f - 1e-6f);
  EXPECT_LE(dimmed, 0.9f + 1e-6f);
  EXPECT_LE(flicker()->get_time_left(), 1.0);  // restarted within 0.1 .. 1.0 s at FAILURE
  run(0.1);
  EXPECT_FLOAT_EQ(console->get_console_modulate().a, 1.0f);
}

TEST_F(ShipConsoleTest, AlertBarShowsEachNewAlertForAWhile) {
  make_console();
  auto* bar = console->get_node_as<vz::HBoxContainer>("AlertBar");
  // A label belongs to a new alert. Triggering the same kind again while it is active updates the
  // alert and adds nothing, so three calls leave two labels.
  alerts->trigger_alert(game::AlertSystem::ENGINE_OVERHEAT, "Port engine hot");
  alerts->trigger_alert(game::AlertSystem::ENGINE_OVERHEAT, "Port engine hotter");  // an update: no label
  alerts->trigger_info_alert(game::AlertSystem::WARP_READY, "Warp [b]ready[/b]");
  ASSERT_EQ(bar->get_child_count(), 2);
  auto* first = dynamic_cast<vz::Label*>(bar->get_child(0));
  auto* info = dynamic_cast<vz::Label*>(bar->get_child(1));
  EXPECT_EQ(first->text, "[ENGINE_OVERHEAT] Port engine hot");
  EXPECT_EQ(first->font_color, vz::Color(1.0f, 0.65f, 0.0f, 1.0f));
  EXPECT_EQ(info->text, "[WARP_READY] Warp [b]ready[/b]");  // a plain label: shown as typed
  EXPECT_EQ(info->font_color, vz::Color(1.0f, 1.0f, 0.0f, 1.0f));
  // After 5.2 s the labels are fading but still in the bar, so first may be read. By 5.6 s they
  // have been removed, and neither pointer should be used after that.
  run(5.2);
  EXPECT_EQ(bar->get_child_count(), 2);
  EXPECT_LT(first->self_modulate.a, 1.0f);
  run(0.4);
  EXPECT_EQ(bar->get_child_count(), 0);
}

TEST_F(ShipConsoleTest, AShipThatDoesNotDockKeepsTheFlightPanels) {
  auto c = game::make_ship_console();
  auto* engine_panel = c->column("LeftPanel")->add_child(std::make_unique<PanelDouble>("EnginePanel"));
  console = tree.get_root()->add_child(std::move(c));
  auto view = std::make_unique<TestShip>(ship);
  // Has to be set before bind. The fixture's ship is still at the dock, which would otherwise
  // bring up the checklist; here the checklist gets no start-up system and stays hidden.
  view->offers_docking = false;
  console->bind(std::move(view));
  tree.step(FRAME);
  EXPECT_FALSE(console->initialization_panel->visible);
  EXPECT_EQ(console->initialization_panel->init_system(), nullptr);
  EXPECT_TRUE(engine_panel->visible);
}
