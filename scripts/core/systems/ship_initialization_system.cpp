/*
 * Runs a ship's start-up as a state machine that advances on frame ticks. `initialize` resets the
 * record and leaves the ship docked, `start_initialization` switches processing on, and from then
 * on `_process` times one system after another and hands each finished one to `complete_system`,
 * which leads on to the next system, the next stage or the end. Signals go out in the middle of
 * these steps, and a listener may abort or restart the run. Steps that continue after a signal
 * therefore compare `run_` with a copy taken before it and stop when the two differ.
 */
#include "scripts/core/systems/ship_initialization_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "scripts/core/systems/navigation_light_system.h"
#include "scripts/core/systems/system_failure_manager.h"
#include "scripts/main/log.h"

namespace game {

namespace {

using System = ShipSystemsData::SystemType;
using Stage = ShipSystemsData::InitStage;

int idx(System s) { return static_cast<int>(s); }

}  // namespace

ShipInitializationSystem::ShipInitializationSystem(std::string name) : vz::Node(std::move(name)) {
  set_process(false);
  set_physics_process(false);
}

std::string ShipInitializationSystem::get_error_message(SystemType system) {
  // Indexed by the system's enumeration value, so the order must follow that enumeration. A system
  // added without a text here would leave a null pointer, which must not be turned into a string.
  static const char* const messages[ShipSystemsData::SYSTEM_COUNT] = {
      "Power regulation fault",   "Boot sequence error",    "Lighting circuit fault",  "Pressure anomaly detected",
      "Spinup failure",           "Ignition fault",         "Combustion instability",  "Thermal loop malfunction",
      "Thruster valve stuck",     "Capacitor charge fault", "Emitter misalignment",    "INS drift exceeded",
      "Antenna sweep failure",    "Scrubber malfunction"};
  return ShipSystemsData::is_valid(system) ? messages[idx(system)] : "System fault";
}

double ShipInitializationSystem::roll() {
  if (roll_source) return roll_source();
  if (auto* t = get_tree()) return t->random().randf();
  return detached_random_.randf();
}

void ShipInitializationSystem::initialize(vz::Node* ship_node, std::shared_ptr<ShipSystemsData> systems_data) {
  // Makes a step that is still waiting for its listeners to return see another run and stop,
  // instead of carrying on with the cleared state.
  ++run_;
  ship_.reset(ship_node);
  ship_systems_ = std::move(systems_data);
  if (ship_node) {
    if (!nav_lights) nav_lights.reset(ship_node->get_node_as<NavigationLightSystem>("NavLights"));
    if (!failure_manager) failure_manager.reset(ship_node->get_node_as<SystemFailureManager>("FailureManager"));
  }
  for (SystemStatus& s : system_status_) s = SystemStatus{};
  auto_sequence_ = ship_systems_ && ship_systems_->auto_start_capable;
  current_state_ = DOCKED;
  current_stage_ = Stage::BASE_SYSTEMS;
  current_system_index_ = 0;
  stage_waiting_ = false;
  failed_systems_.clear();
  skipped_stages_.clear();
  stage_progress_ = 0.0f;
  total_progress_ = 0.0f;
  set_process(false);
}

void ShipInitializationSystem::start_initialization() {
  if (!ship_systems_) {
    log_warn(this, "Ship has no systems record: start-up unavailable");
    return;
  }
  // Only a docked ship can start. After a finished start-up, `initialize` or an abort has to bring
  // the state back to DOCKED first.
  if (current_state_ != DOCKED) return;
  ++run_;
  current_state_ = INITIALIZING;
  // Switched on before `start_stage` emits, so that a listener which aborts there has the last
  // word and processing stays off.
  set_process(true);
  start_stage(Stage::BASE_SYSTEMS);
}

void ShipInitializationSystem::start_auto_sequence() {
  if (!ship_systems_) {
    log_warn(this, "Ship has no systems record: start-up unavailable");
    return;
  }
  if (!ship_systems_->auto_start_capable) {
    log_warn(this, "Ship does not support auto-sequence");
    return;
  }
  auto_sequence_ = true;
  start_initialization();
}

void ShipInitializationSystem::skip_current_stage() {
  // Outside a start-up a skip would complete it again in flight.
  if (current_state_ != INITIALIZING) {
    log_warn(this, "Cannot skip stage: no start-up in progress");
    return;
  }
  if (!ship_systems_ || !ship_systems_->can_skip_stage(current_stage_)) {
    log_warn(this, "Cannot skip stage: " + get_current_stage_name());
    return;
  }
  // While a manual sequence waits, `current_stage_` is already the stage to come, so that is the
  // one recorded as skipped and completed.
  skipped_stages_.push_back(current_stage_);
  complete_stage();
}

void ShipInitializationSystem::advance_to_next_stage() {
  if (auto_sequence_) return;
  // Like a skip, an advance outside a start-up would finish it again in flight.
  if (current_state_ != INITIALIZING) return;
  if (stage_waiting_) {
    // `complete_stage` has already moved `current_stage_` on, so a waiting stage is started as it
    // stands. Adding one here would pass over it.
    start_stage(current_stage_);
  } else if (current_stage_ != Stage::AUTOPILOT) {
    start_stage(Stage(static_cast<int>(current_stage_) + 1));
  } else {
    complete_initialization();
  }
}

bool ShipInitializationSystem::activate_backup(SystemType system) {
  // The failed list also guards the array access below: it holds only systems that came from a
  // stage, so the index is in range.
  if (!ship_systems_ || !ship_systems_->has_backup_for(system) || !is_system_failed(system)) return false;
  // With a chance of 0.1 a draw of 0.05 fails and one of 0.1 succeeds. After a failure the system
  // stays in the failed list, so the backup can be tried again.
  if (roll() < BACKUP_FAILURE_CHANCE) {
    system_failed.emit(system);
    return false;
  }
  // The list and the status are updated before the signals, so listeners already find the system
  // recovered.
  remove_failed(system);
  SystemStatus& s = system_status_[idx(system)];
  s.status = "ready";
  s.using_backup = true;
  const unsigned run = run_;
  backup_activated.emit(system);
  if (run == run_) system_ready.emit(system);
  return true;
}

void ShipInitializationSystem::retry_failed_system(SystemType system) {
  if (!is_system_failed(system)) return;
  SystemStatus& s = system_status_[idx(system)];
  if (roll() < RETRY_SUCCESS_CHANCE) {
    remove_failed(system);
    s.status = "ready";
    s.progress = 1.0f;
    system_ready.emit(system);
  } else {
    // A failed retry changes only the message and emits nothing. The system stays in the list and
    // may be retried without limit.
    s.error_message = "Retry failed: " + get_error_message(system);
  }
}

void ShipInitializationSystem::abort_initialization() {
  // Stops the step in progress if a listener called this. Statuses, failures and progress are kept
  // as they were; `initialize` is what clears them.
  ++run_;
  current_state_ = DOCKED;
  set_process(false);
  initialization_aborted.emit();
}

bool ShipInitializationSystem::request_undock() {
  if (current_state_ != READY) return false;
  if (system_status_[idx(System::ECU)].status != "ready" || system_status_[idx(System::MCU)].status != "ready")
    return false;
  // The main engine is held to less than the two units above: it blocks only when it has failed.
  // If its stage was skipped it still reads "standby" and passes, while a unit above in "standby"
  // refuses the undock.
  if (system_status_[idx(System::MAIN_ENGINE)].status != "ready" && is_system_failed(System::MAIN_ENGINE)) return false;
  current_state_ = LAUNCHING;
  return true;
}

void ShipInitializationSystem::complete_undock() {
  ++run_;
  current_state_ = ACTIVE;
  set_process(false);
}

bool ShipInitializationSystem::can_launch_with_failures() const {
  return !is_system_failed(System::ECU) && !is_system_failed(System::MCU) && !is_system_failed(System::MAIN_ENGINE);
}

const ShipInitializationSystem::SystemStatus& ShipInitializationSystem::get_system_status(SystemType system) const {
  // Static because the function returns a reference, which must outlive the call.
  static const SystemStatus unknown{"unknown", 0.0f, false, "", false};
  return ShipSystemsData::is_valid(system) ? system_status_[idx(system)] : unknown;
}

bool ShipInitializationSystem::is_system_failed(SystemType system) const {
  return std::find(failed_systems_.begin(), failed_systems_.end(), system) != failed_systems_.end();
}

bool ShipInitializationSystem::is_stage_skipped(InitStage stage) const {
  return std::find(skipped_stages_.begin(), skipped_stages_.end(), stage) != skipped_stages_.end();
}

std::optional<ShipInitializationSystem::SystemType> ShipInitializationSystem::get_latest_failed_system() const {
  if (failed_systems_.empty()) return std::nullopt;
  return failed_systems_.back();
}

bool ShipInitializationSystem::can_activate_backup() const {
  auto latest = get_latest_failed_system();
  return latest && system_status_[idx(*latest)].backup_available;
}

void ShipInitializationSystem::remove_failed(SystemType system) {
  // Erasing keeps the order of the rest, so the last entry remains the latest failure for
  // `get_latest_failed_system`.
  auto it = std::find(failed_systems_.begin(), failed_systems_.end(), system);
  if (it != failed_systems_.end()) failed_systems_.erase(it);
}

ShipInitializationSystem::SystemType ShipInitializationSystem::current_system() const {
  // The index is not checked here. It stays in range because `complete_system` leaves the stage as
  // soon as the index reaches the number of systems.
  return ShipSystemsData::get_systems_in_stage(current_stage_)[current_system_index_];
}

void ShipInitializationSystem::start_stage(InitStage stage) {
  current_stage_ = stage;
  current_system_index_ = 0;
  stage_waiting_ = false;
  stage_progress_ = 0.0f;
  stage_duration_ = ship_systems_ ? ship_systems_->get_stage_time(stage) : 0.0;
  const unsigned run = run_;
  stage_started.emit(stage);
  if (run == run_) start_system();
}

void ShipInitializationSystem::start_system() {
  const auto& systems = ShipSystemsData::get_systems_in_stage(current_stage_);
  // Time beyond the previous system's share is dropped, not carried over. At most one system
  // completes per frame, so a stage of three systems with no duration still takes three frames.
  system_timer_ = 0.0;
  // A negative or broken stage time gives a share of 0, which completes at once.
  const double share = stage_duration_ / static_cast<double>(systems.size());
  // A stage of 6 seconds with three systems gives each 2 seconds.
  system_share_ = std::isfinite(share) && share > 0.0 ? share : 0.0;
  const System system = current_system();
  SystemStatus& s = system_status_[idx(system)];
  s.status = "initializing";
  s.progress = 0.0f;
  if (system == System::NAV_LIGHTS && nav_lights) nav_lights->start_blink_test();
}

void ShipInitializationSystem::_process(double delta) {
  if (current_state_ != INITIALIZING || stage_waiting_) return;
  if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
  system_timer_ += delta;
  const bool done = system_timer_ >= system_share_;
  // Testing `done` first also avoids a division by zero, because a share of 0 is done on its first
  // frame.
  const float p = done ? 1.0f : static_cast<float>(std::clamp(system_timer_ / system_share_, 0.0, 1.0));
  const System system = current_system();
  system_status_[idx(system)].progress = p;
  const unsigned run = run_;
  system_initializing.emit(system, p);
  if (run != run_) return;
  const auto n = static_cast<float>(ShipSystemsData::get_systems_in_stage(current_stage_).size());
  // With the second of three systems half done this is (1 + 0.5) / 3 = 0.5. In the stage with
  // value 2 of five, the total is then (2 + 0.5) / 5 = 0.5.
  stage_progress_ = (static_cast<float>(current_system_index_) + p) / n;
  total_progress_ = (static_cast<float>(static_cast<int>(current_stage_)) + stage_progress_) /
                    static_cast<float>(ShipSystemsData::STAGE_COUNT);
  if (done) complete_system();
}

void ShipInitializationSystem::complete_system() {
  const System system = current_system();
  const double chance = failure_manager ? failure_manager->get_failure_chance(system) : BASE_FAILURE_CHANCE;
  const unsigned run = run_;
  // Draws lie in [0, 1), so a chance of 0 cannot fail and a chance of 1 cannot succeed. Either way
  // the sequence moves on to the next system.
  if (roll() < chance) {
    fail_system(system);
  } else {
    SystemStatus& s = system_status_[idx(system)];
    s.status = "ready";
    s.progress = 1.0f;
    system_ready.emit(system);
  }
  if (run != run_) return;
  ++current_system_index_;
  if (current_system_index_ >= static_cast<int>(ShipSystemsData::get_systems_in_stage(current_stage_).size()))
    complete_stage();
  else
    start_system();
}

void ShipInitializationSystem::fail_system(SystemType system) {
  SystemStatus& s = system_status_[idx(system)];
  s.status = "failed";
  s.error_message = get_error_message(system);
  // Marked before the signals so that a listener sees the backup at once.
  if (ship_systems_ && ship_systems_->has_backup_for(system)) s.backup_available = true;
  // Appended at the end, where `get_latest_failed_system` looks for the newest failure.
  failed_systems_.push_back(system);
  const unsigned run = run_;
  system_failed.emit(system);
  if (run == run_) stage_failed.emit(current_stage_, system);
}

void ShipInitializationSystem::complete_stage() {
  const Stage stage = current_stage_;
  const unsigned run = run_;
  stage_completed.emit(stage);
  if (run != run_) return;
  if (stage == Stage::AUTOPILOT) {
    complete_initialization();
  } else if (auto_sequence_) {
    start_stage(Stage(static_cast<int>(stage) + 1));
  } else {
    // Moves on at once, so during the wait `current_stage_` names the stage that the pilot's next
    // advance will start, not the one just completed.
    current_stage_ = Stage(static_cast<int>(stage) + 1);
    current_system_index_ = 0;
    stage_waiting_ = true;
  }
}

void ShipInitializationSystem::complete_initialization() {
  ++run_;
  // Set before the signals, so a listener can already call `request_undock` and pass its state
  // check.
  current_state_ = READY;
  stage_waiting_ = false;
  set_process(false);
  // Copied after the increment above, so only a change made by a listener of
  // `initialization_complete` holds back the second signal.
  const unsigned run = run_;
  initialization_complete.emit();
  if (run == run_) ready_for_undock.emit();
}

}  // namespace game
