/*
 * Drives a ship's port, starboard, beacon and strobe lights by setting their energy, where 0 is
 * dark. The public calls choose a state and switch processing on or off; _process then either
 * steps through the blink test or runs the repeating beacon and strobe pattern. The lights are
 * children created on entering the tree, so the setters check for null and do nothing for a light
 * that does not exist yet.
 */
#include "scripts/core/systems/navigation_light_system.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/render/omni_light.h"

namespace game {

namespace {

// The parent takes ownership; the returned pointer is just a handle to the child. A new light
// starts dark until a state lights it.
vz::OmniLight* add_light(vz::Node* parent, const std::string& name, const glm::vec3& color, float range,
                         const glm::vec3& position) {
  auto light = std::make_unique<vz::OmniLight>(name);
  light->color = color;
  light->range = range;
  light->position = position;
  light->energy = 0.0f;
  return parent->add_child(std::move(light));
}

bool lit(const vz::OmniLight* l) { return l && l->energy > 0.0f; }

}  // namespace

NavigationLightSystem::NavigationLightSystem(std::string name) : vz::Node3D(std::move(name)) {
  set_process(false);
  set_physics_process(false);
}

const char* NavigationLightSystem::state_name(LightState state) {
  switch (state) {
    case OFF: return "OFF";
    case TESTING: return "TESTING";
    case ACTIVE: return "ACTIVE";
    case EMERGENCY: return "EMERGENCY";
  }
  return "UNKNOWN";
}

void NavigationLightSystem::_enter_tree() { build_lights(); }

void NavigationLightSystem::build_lights() {
  // Entering the tree again must not add a second set of lights.
  if (port_) return;
  port_ = add_light(this, "PortLight", PORT_COLOR, 5.0f, {-2.0f, 0.0f, 0.0f});
  starboard_ = add_light(this, "StarboardLight", STARBOARD_COLOR, 5.0f, {2.0f, 0.0f, 0.0f});
  beacon_ = add_light(this, "BeaconLight", BEACON_RED, 8.0f, {0.0f, 1.0f, 0.0f});
  const glm::vec3 strobe_at[STROBE_COUNT] = {{-2.5f, 0.0f, -1.0f}, {2.5f, 0.0f, -1.0f}, {0.0f, 0.0f, -2.0f}};
  for (int i = 0; i < STROBE_COUNT; ++i)
    strobes_[i] = add_light(this, "StrobeLight_" + std::to_string(i), STROBE_COLOR, 10.0f, strobe_at[i]);
}

void NavigationLightSystem::set_side_lights(bool port, bool starboard) {
  // The intensity is read at this moment. update_pattern does not touch the side lights, so a
  // later change to light_intensity shows at the next call.
  if (port_) port_->energy = port ? light_intensity : 0.0f;
  if (starboard_) starboard_->energy = starboard ? light_intensity : 0.0f;
}

void NavigationLightSystem::set_beacon(const glm::vec3& color, float energy) {
  if (!beacon_) return;
  beacon_->color = color;
  beacon_->energy = energy;
}

void NavigationLightSystem::set_strobes(float energy) {
  for (vz::OmniLight* s : strobes_)
    if (s) s->energy = energy;
}

void NavigationLightSystem::all_dark() {
  set_side_lights(false, false);
  if (beacon_) beacon_->energy = 0.0f;
  set_strobes(0.0f);
}

void NavigationLightSystem::start_blink_test() {
  current_state_ = TESTING;
  test_timer_ = 0.0;
  // Step 0 is a dark stage: the first light comes on after one full TEST_STAGE_DURATION.
  test_step_ = 0;
  all_dark();
  set_process(true);
}

void NavigationLightSystem::activate_lights() {
  // Leaving TESTING cuts a running test short, and blink_test_complete is then not emitted.
  current_state_ = ACTIVE;
  beacon_timer_ = 0.0;
  strobe_timer_ = 0.0;
  set_side_lights(true, true);
  set_process(true);
  lights_ready.emit();
}

void NavigationLightSystem::set_emergency_mode() {
  // The timers and side lights are left as they are; the next tick picks up the faster pattern.
  current_state_ = EMERGENCY;
  set_process(true);
}

void NavigationLightSystem::deactivate_lights() {
  current_state_ = OFF;
  all_dark();
  // Processing must stop as well, or a running pattern would light the beacon and strobes again on
  // the next tick.
  set_process(false);
}

void NavigationLightSystem::set_light_positions(const glm::vec3& port, const glm::vec3& starboard,
                                                const glm::vec3& beacon, const std::vector<glm::vec3>& strobe_positions) {
  if (port_) port_->position = port;
  if (starboard_) starboard_->position = starboard;
  if (beacon_) beacon_->position = beacon;
  // Surplus positions are ignored, and strobes without a new position stay where they are.
  for (std::size_t i = 0; i < strobe_positions.size() && i < STROBE_COUNT; ++i)
    if (strobes_[i]) strobes_[i]->position = strobe_positions[i];
}

vz::Variant NavigationLightSystem::get_light_status() const {
  vz::Variant s = vz::Variant::object();
  s["state"] = state_name(current_state_);
  s["port"] = lit(port_);
  s["starboard"] = lit(starboard_);
  // These flags tell what is lit at this instant, so the beacon reads false in the dark part of
  // its cycle even while ACTIVE.
  s["beacon"] = lit(beacon_);
  // The strobes are always set together, so the first speaks for all.
  s["strobe"] = lit(strobes_[0]);
  return s;
}

void NavigationLightSystem::_process(double delta) {
  if (!std::isfinite(delta) || delta < 0.0) return;
  if (current_state_ == TESTING) {
    test_timer_ += delta;
    if (test_timer_ >= TEST_STAGE_DURATION) {
      // Reset to 0 rather than reduced by the stage length, so a long frame advances one stage and
      // skips none.
      test_timer_ = 0.0;
      ++test_step_;
      run_test_step();
    }
  } else if (current_state_ == ACTIVE || current_state_ == EMERGENCY) {
    update_pattern(delta);
  }
}

void NavigationLightSystem::run_test_step() {
  switch (test_step_) {
    case 1: all_dark(); set_side_lights(true, false); break;
    case 2: all_dark(); set_side_lights(false, true); break;
    // No all_dark is needed: the sides were the only lights on, and both are set here.
    case 3: set_side_lights(true, true); break;
    case 4: all_dark(); set_beacon(BEACON_RED, light_intensity); break;
    case 5: set_beacon(BEACON_WHITE, light_intensity); break;
    case 6: all_dark(); set_strobes(strobe_intensity); break;
    case 7:
      set_side_lights(true, true);
      // The energy alone is set, so the beacon keeps the white from step 5; all_dark does not
      // change colours.
      if (beacon_) beacon_->energy = light_intensity;
      set_strobes(strobe_intensity);
      break;
    default:
      all_dark();
      // The state is settled before the signal, so a listener may call activate_lights at once
      // without having it undone here.
      current_state_ = OFF;
      set_process(false);
      blink_test_complete.emit();
      break;
  }
}

void NavigationLightSystem::update_pattern(double delta) {
  const bool emergency = current_state_ == EMERGENCY;
  const double period = BEACON_PERIOD * (emergency ? 0.3 : 1.0);
  const double interval = STROBE_INTERVAL * (emergency ? 0.5 : 1.0);

  beacon_timer_ += delta;
  const double phase = std::fmod(beacon_timer_, period) / period;
  // The cycle has four quarters: red fades out, dark, white rises, white fades. Phase 0.1 gives
  // red at 1 - 0.4 = 0.6 of the intensity, 0.6 gives white at 0.4, 0.75 is the white peak, and 0.9
  // is back at 0.4. The dark quarter keeps the colour it finds.
  if (phase < 0.25)
    set_beacon(BEACON_RED, light_intensity * static_cast<float>(1.0 - 4.0 * phase));
  else if (phase < 0.5)
    set_beacon(beacon_ ? beacon_->color : BEACON_RED, 0.0f);
  else if (phase < 0.75)
    set_beacon(BEACON_WHITE, light_intensity * static_cast<float>(4.0 * (phase - 0.5)));
  else
    set_beacon(BEACON_WHITE, light_intensity * static_cast<float>(1.0 - 4.0 * (phase - 0.75)));

  strobe_timer_ += delta;
  const double t = std::fmod(strobe_timer_, interval);
  // Two flashes of equal length open each interval, the second starting after STROBE_DOUBLE_GAP.
  // Emergency halves the interval but not the flashes, so the pair keeps its shape and comes twice
  // as often.
  const bool flash = t < STROBE_FLASH_DURATION ||
                     (t > STROBE_DOUBLE_GAP && t < STROBE_DOUBLE_GAP + STROBE_FLASH_DURATION);
  set_strobes(flash ? strobe_intensity : 0.0f);
}

}  // namespace game
