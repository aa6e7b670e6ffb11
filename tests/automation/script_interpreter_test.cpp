// The ship-scripting language: what the reader makes of source texts, what
// each command does to a real ship, the events and their cooldown, the
// per-frame budget and the limits on hostile text.
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "scripts/automation/ship_script_interpreter.h"
#include "scripts/core/combat/energy_system.h"
#include "tests/automation/automation_fixture.h"

using automation_test::AutomationTest;
using game::BaseShip;
using game::ShipScriptInterpreter;
using Mode = game::AutopilotSystem::AutopilotMode;

namespace {

// Numbers go through fmt's shortest form, so a parsed 50 prints as "50" and -2.5e3 as "-2500".
// Words the reader did not accept as numbers come out as stored, which is how the expected texts
// below tell the two apart: 1e999 stays a word.
std::string value_text(const game::ScriptValue& v) {
  return v.is_number ? fmt::format("{}", v.number) : v.text;
}

// Joins type and arguments with single spaces. A command without arguments is just its type, with
// no trailing space.
std::string command_text(const game::ScriptCommand& c) {
  std::string out = c.type;
  for (const auto& a : c.args) {
    out += ' ';
    out += value_text(a);
  }
  return out;
}

// "main=[a; b] when=[event n: c, d] set=[x=5]"
std::string describe(const game::ParsedScript& p) {
  // Handlers are printed even when there are none, as "when=[]", so an expected text also states
  // that nothing was wrongly read as an event.
  std::string out = "main=[";
  // The parentheses around the conditional matter: + binds tighter than ?:, so without them the
  // second and later commands would print as a bare separator.
  for (size_t i = 0; i < p.main_commands.size(); ++i) out += (i ? "; " : "") + command_text(p.main_commands[i]);
  out += "] when=[";
  for (size_t i = 0; i < p.event_handlers.size(); ++i) {
    const auto& h = p.event_handlers[i];
    // The threshold is printed even if the source gave none or it was not understood. That shows
    // up as 0, as in the "enemy_near > 500" case.
    out += (i ? "; " : "") + h.event_type + " " + fmt::format("{}", h.condition_value) + ":";
    for (size_t j = 0; j < h.commands.size(); ++j) out += (j ? ", " : " ") + command_text(h.commands[j]);
  }
  out += "]";
  // The set part appears only when a variable was stored, so cases without variables need not
  // mention it.
  if (!p.variables.empty()) {
    out += " set=[";
    bool first = true;
    for (auto& [k, v] : p.variables) {
      out += (first ? "" : ", ") + k + "=" + value_text(v);
      first = false;
    }
    out += "]";
  }
  return out;
}

}  // namespace

// Reads each source with tokenize and parse alone, without a ship, and compares the flattened
// result. The table fixes the lenient corners: a second "when" inside a handler is dropped, a
// missing "end" lets the handler run to the end of the text, "when stop" opens no handler and
// leaves a plain stop command, and a # after a command is kept as an argument.
TEST(ShipScriptReading, SourceTextsBecomeCommandsAndHandlers) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"fire bullet and thrust 50", "main=[fire bullet; thrust 50] when=[]"},
      {"thrust 50 when enemy_near 400\n  evade\nend", "main=[thrust 50] when=[enemy_near 400: evade]"},
      {"when enemy_near 400\nwhen damaged\n  evade\nend", "main=[] when=[enemy_near 400: evade]"},
      {"when stop\nthrust 20", "main=[stop; thrust 20] when=[]"},
      {"\n   # a comment\n\t\nfire bullet # shoot", "main=[fire bullet # shoot] when=[]"},
      {"\"turn left\"", "main=[] when=[]"},
      {"THRUST 50\nTurn LEFT", "main=[thrust 50; turn left] when=[]"},
      {"when enemy_near > 500\n  fire\nend", "main=[] when=[enemy_near 0: fire]"},
      {"when enemy_near 500\n  fire\nthrust", "main=[] when=[enemy_near 500: fire, thrust]"},
      {"when energy_low 25\n  retreat\nend fire", "main=[fire] when=[energy_low 25: retreat]"},
      {"set x 5\nset x 7\nset y\nthrust", "main=[thrust] when=[] set=[x=7]"},
      {"thrust 1e999 -2.5e3 1E5 +.5 . 1.2.3", "main=[thrust 1e999 -2500 1e5 0.5 . 1.2.3] when=[]"},
      {"end end when\nthrust 3\nwhen 5\n  fire\nend", "main=[thrust 3; fire] when=[]"},
      {"thrust >= 3 \"and\" wait", "main=[thrust >= 3; wait] when=[]"},
      {"# only comments\n\n", "main=[] when=[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(describe(ShipScriptInterpreter::parse(ShipScriptInterpreter::tokenize(c.source))), c.expected);
  }
  // Tokens carry their line numbers; every kept line ends in a NEWLINE.
  auto tokens = ShipScriptInterpreter::tokenize("# x\nfire bomb\n\nwhen damaged");
  ASSERT_EQ(tokens.size(), 7u);
  EXPECT_EQ(tokens[0].line, 2);
  EXPECT_EQ(tokens[0].type, game::TokenType::COMMAND);
  EXPECT_EQ(tokens[2].type, game::TokenType::NEWLINE);
  EXPECT_EQ(tokens[3].line, 4);
  EXPECT_EQ(tokens[3].type, game::TokenType::KEYWORD);
  EXPECT_EQ(tokens.back().type, game::TokenType::EOF_TOKEN);
}

// Runs each script once on a new ship and reads the control fields straight afterwards, before a
// frame passes. Thrust is a percentage, 50 giving 0.5, and is clamped to 0..1, so 150 gives 1 and
// -20 gives 0. Turning is -1 for left and 1 for right, and "turn 30" without a side goes left.
TEST_F(AutomationTest, CommandsActOnTheShip) {
  struct Case {
    const char* source;
    float thrust, rotation;
    int shots;
    Mode mode;
  } cases[] = {
      {"thrust 150", 1.0f, 0.0f, 0, Mode::OFF},
      {"thrust -20", 0.0f, 0.0f, 0, Mode::OFF},
      {"thrust", 1.0f, 0.0f, 0, Mode::OFF},
      {"thrust full", 1.0f, 0.0f, 0, Mode::OFF},
      {"THRUST 50", 0.5f, 0.0f, 0, Mode::OFF},
      {"turn 30", 0.0f, -1.0f, 0, Mode::OFF},
      {"turn right 90", 0.0f, 1.0f, 0, Mode::OFF},
      {"turn", 0.0f, 0.0f, 0, Mode::OFF},
      {"fire rocket", 0.0f, 0.0f, 0, Mode::OFF},
      {"fire 3\nfire bullet", 0.0f, 0.0f, 2, Mode::OFF},
      {"thrust 40 and turn left and stop", 0.0f, 0.0f, 0, Mode::OFF},
      {"goto 100", 0.0f, 0.0f, 0, Mode::OFF},
      {"goto a 200", 0.0f, 0.0f, 0, Mode::WAYPOINT},
      {"follow enemy", 0.0f, 0.0f, 0, Mode::FOLLOW},
      {"orbit planet 1e999", 0.0f, 0.0f, 0, Mode::ORBIT},
      {"defend", 0.0f, 0.0f, 1, Mode::OFF},
      {"retreat", 1.0f, 0.0f, 0, Mode::OFF},
  };
  body("planets", {0, 0, 900}, "Blue");
  ship({0, 0, -300}, 0.0f, 2, false, "Enemy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new ship for each case keeps thrust, rotation and autopilot mode of one script from
    // leaking into the next.
    BaseShip* s = ship();
    int shots = 0;
    s->weapon_fired.connect([&](const std::string&, glm::vec3, glm::vec3) { ++shots; });
    ShipScriptInterpreter in;
    in.set_ship(s);
    ASSERT_TRUE(in.execute_script(c.source)) << in.get_last_error();
    // A script made only of main commands still counts as running after they have been carried
    // out.
    EXPECT_TRUE(in.is_running());
    // "retreat" and "defend" turn by the turn command: only its sign is fixed.
    if (std::string(c.source) != "retreat" && std::string(c.source) != "defend") {
      EXPECT_FLOAT_EQ(s->input_rotation, c.rotation);
    }
    EXPECT_FLOAT_EQ(s->input_thrust, c.thrust);
    EXPECT_EQ(shots, c.shots);
    EXPECT_EQ(autopilot(s)->get_current_mode(), c.mode);
    // The ship goes before the next round, since its signal handler refers to this round's shot
    // counter.
    s->queue_free();
    frames(1);
  }
  BaseShip* s = ship();
  ShipScriptInterpreter in;
  in.set_ship(s);
  in.execute_script("goto a 200");
  // The word "a" is no number and counts as 0, so the waypoint becomes (0, 0, 200). With a single
  // coordinate, as in "goto 100" above, no mode is set.
  EXPECT_EQ(autopilot(s)->get_waypoint(), glm::vec3(0, 0, 200));
  in.execute_script("orbit planet 1e999");
  // 1e999 does not read as a number, so the radius is 200 rather than infinity.
  EXPECT_DOUBLE_EQ(autopilot(s)->settings()["orbit_radius"].get<double>(), 200.0);
  in.execute_script("target station");
  EXPECT_EQ(s->get_current_target(), nullptr);  // there is none
  in.execute_script("target");
  ASSERT_NE(s->get_current_target(), nullptr);
  EXPECT_EQ(s->get_current_target()->get_name(), "Enemy");
}

// A refused script must change nothing but the error text: the earlier one keeps running with its
// handler in place.
TEST_F(AutomationTest, RefusedScriptsLeaveTheRunningOneAlone) {
  BaseShip* s = ship();
  ShipScriptInterpreter in;
  in.set_ship(s);
  ASSERT_TRUE(in.execute_script("when damaged\n  evade\nend"));
  std::string many_handlers;
  for (int i = 0; i < 70; ++i) many_handlers += "when damaged\n  fire\nend\n";
  std::string many_words(50000, ' ');
  // An x at every fifth place gives 50000 / 5 = 10000 words. With "thrust" in front that is one
  // too many, while about 50000 bytes stay below the size limit, so the word limit is what
  // answers.
  for (size_t i = 0; i < many_words.size(); i += 5) many_words[i] = 'x';
  struct Case {
    std::string source;
    std::string error;
  } cases[] = {
      {"", "Script is empty or invalid"},
      {"# only a comment\n", "Script is empty or invalid"},
      {"set x 5", "Script is empty or invalid"},
      {"stray words 12 >", "Script is empty or invalid"},
      {many_handlers, "line 193: more than 64 event handlers"},
      {"thrust\n" + many_words, "line 2: script has more than 10000 words"},
      {std::string(70000, 'a'), "Script is too long (70000 bytes, at most 65536)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(in.execute_script(c.source));
    EXPECT_EQ(in.get_last_error(), c.error);
    EXPECT_TRUE(in.is_running());
    ASSERT_EQ(in.current_script.event_handlers.size(), 1u);
    EXPECT_EQ(in.current_script.event_handlers[0].event_type, "damaged");
  }
  EXPECT_TRUE(in.execute_script("thrust"));
  // A successful start clears the error left by the refused ones.
  EXPECT_EQ(in.get_last_error(), "");
  in.stop();
  EXPECT_FALSE(in.is_running());
  in.resume();  // only a paused script resumes
  EXPECT_FALSE(in.is_running());
  // Pausing works from the stopped state too, so this pair ends with the script running.
  in.pause();
  in.resume();
  EXPECT_TRUE(in.is_running());
}

TEST_F(AutomationTest, EventsHoldAsDescribedAndRunAtMostTwiceASecond) {
  BaseShip* s = ship();
  ship({0, 0, -300}, 0.0f, 1, false, "Friend");  // same team: never an enemy
  ShipScriptInterpreter in;
  in.set_ship(s);
  int shots = 0;
  s->weapon_fired.connect([&](const std::string&, glm::vec3, glm::vec3) { ++shots; });
  ASSERT_TRUE(in.execute_script("when enemy_near 500\n  fire\nend\nwhen enemy_near 500\n  fire\nend"));
  // Events are processed before the frame moves the world, so a handler sees the state the
  // previous step left behind.
  auto pass = [&](int n) {
    for (int i = 0; i < n; ++i) {
      in.process_events(automation_test::FRAME);
      frames(1);
    }
  };
  pass(60);
  EXPECT_EQ(shots, 0);
  BaseShip* enemy = ship({0, 0, -450}, 0.0f, 2, false, "Enemy");
  s->energy->set_full();
  pass(1);
  // The cooldown belongs to the handler, not to the event name: two identical handlers both fire
  // in the same pass.
  EXPECT_EQ(shots, 2);  // both handlers, in one frame
  pass(29);
  EXPECT_EQ(shots, 2);  // not before half a second
  pass(91);
  // Counted from the enemy's arrival, the handlers fire on passes 1, 32, 63 and 94. These 121
  // passes end before the next one at 125, so there are 4 * 2 shots.
  EXPECT_EQ(shots, 8);  // at 0.5 s + a frame, then every 31 frames
  enemy->set_global_position({0, 0, -600});
  pass(60);
  EXPECT_EQ(shots, 8);

  // The other events, each against its threshold.
  struct Case {
    const char* source;
    std::function<void()> arrange;
    bool holds;
  } cases[] = {
      {"when energy_low 25\n  thrust 10\nend", [&] { s->energy->current_energy = s->energy->get_effective_max() * 0.2f; }, true},
      {"when energy_low 25\n  thrust 10\nend", [&] { s->energy->current_energy = s->energy->get_effective_max() * 0.3f; }, false},
      {"when health_low 50\n  thrust 10\nend", [&] { s->energy->current_energy = s->energy->get_effective_max() * 0.4f; }, true},
      {"when damaged\n  thrust 10\nend", [&] { s->energy->set_full(); s->take_damage(10.0f, 2); }, true},
      {"when damaged\n  thrust 10\nend", [&] { s->take_damage(10.0f, 2); frames(40); }, false},
      {"when target_lost\n  thrust 10\nend", [&] { s->set_current_target(nullptr); }, true},
      {"when target_lost\n  thrust 10\nend", [&] { s->set_current_target(enemy); }, false},
      {"when enemy_near\n  thrust 10\nend", [&] {}, false},
      {"when sunrise 5\n  thrust 10\nend", [&] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A thrust set by the previous case would otherwise remain and make a silent event look as if
    // it had held.
    s->input_thrust = 0.0f;
    ASSERT_TRUE(in.execute_script(c.source));
    // The state is arranged after the script has started, so the single pass below is the first to
    // see it.
    c.arrange();
    in.process_events(automation_test::FRAME);
    EXPECT_EQ(s->input_thrust > 0.0f, c.holds);
  }
}

TEST_F(AutomationTest, TheBudgetCapsCommandsPerFrame) {
  BaseShip* s = ship();
  ShipScriptInterpreter in;
  in.set_ship(s);
  std::string source = "when target_lost\n";
  // 1199 waits and one thrust make 1200 commands in a single handler, 200 over the budget. The new
  // ship has no target, so target_lost holds at once. The budget therefore cuts a handler off in
  // the middle, and wait uses it up like other commands.
  for (int i = 0; i < 1199; ++i) source += "  wait\n";
  source += "  thrust 70\nend";
  ASSERT_TRUE(in.execute_script(source));
  in.process_events(automation_test::FRAME);
  EXPECT_EQ(in.operations_this_frame, 1000);
  EXPECT_EQ(s->input_thrust, 0.0f);  // the last command never runs
}
