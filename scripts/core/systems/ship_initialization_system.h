#pragma once
// Brings a docked ship to life in five timed stages. Inside a stage each
// system takes an equal share of the stage time and rolls whether it fails;
// failures never stop the sequence, they are reported, may be recovered by a
// backup or a retry, and are judged only at the undock gate.
//
// The ship adds it as its child "InitSystem" and calls `initialize` with its
// systems record at set-up, on docking and on respawning at a station. Only
// the automatic sequence (records that are auto-start capable) runs the
// stages back to back; otherwise each completed stage leaves the next one
// waiting for `advance_to_next_stage`, which the pilot's NEXT STAGE control
// calls.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "resources/ships/ship_systems_data.h"

namespace game {

class NavigationLightSystem;
class SystemFailureManager;

class ShipInitializationSystem : public vz::Node {
 public:
  using SystemType = ShipSystemsData::SystemType;
  using InitStage = ShipSystemsData::InitStage;
  enum InitState : int { DOCKED = 0, INITIALIZING, READY, LAUNCHING, ACTIVE };

  static constexpr double BASE_FAILURE_CHANCE = 0.02;
  static constexpr double BACKUP_FAILURE_CHANCE = 0.1;
  static constexpr double RETRY_SUCCESS_CHANCE = 0.5;

  struct SystemStatus {
    std::string status = "standby";  // "standby", "initializing", "ready", "failed"
    float progress = 0.0f;
    bool using_backup = false;
    std::string error_message;
    bool backup_available = false;  // set once a system with a backup has failed
  };

  explicit ShipInitializationSystem(std::string name = "InitSystem");

  vz::Signal<InitStage> stage_started;
  vz::Signal<InitStage> stage_completed;
  vz::Signal<InitStage, SystemType> stage_failed;
  vz::Signal<SystemType, float> system_initializing;
  vz::Signal<SystemType> system_ready;
  vz::Signal<SystemType> system_failed;
  vz::Signal<SystemType> backup_activated;
  vz::Signal<> initialization_complete;
  vz::Signal<> initialization_aborted;
  vz::Signal<> ready_for_undock;

  // Set by the ship; `initialize` fills either from the ship's children
  // "NavLights" and "FailureManager" when it is still empty.
  vz::NodeRef<NavigationLightSystem> nav_lights;
  vz::NodeRef<SystemFailureManager> failure_manager;

  void initialize(vz::Node* ship_node, std::shared_ptr<ShipSystemsData> systems_data);
  void start_initialization();
  void start_auto_sequence();
  void skip_current_stage();
  void advance_to_next_stage();
  bool activate_backup(SystemType system);
  void retry_failed_system(SystemType system);
  void abort_initialization();
  bool request_undock();
  void complete_undock();
  bool can_launch_with_failures() const;

  InitState current_state() const { return current_state_; }
  InitStage current_stage() const { return current_stage_; }
  int current_system_index() const { return current_system_index_; }
  bool auto_sequence() const { return auto_sequence_; }
  const std::shared_ptr<ShipSystemsData>& ship_systems() const { return ship_systems_; }
  vz::Node* ship() const { return ship_.get(); }
  const std::vector<SystemType>& failed_systems() const { return failed_systems_; }
  const std::vector<InitStage>& skipped_stages() const { return skipped_stages_; }

  float get_stage_progress() const { return stage_progress_; }
  float get_total_progress() const { return total_progress_; }
  std::string get_current_stage_name() const { return ShipSystemsData::get_stage_name(current_stage_); }
  // A system outside the enumeration reads {"unknown", 0.0}.
  const SystemStatus& get_system_status(SystemType system) const;
  bool is_system_failed(SystemType system) const;
  bool is_stage_skipped(InitStage stage) const;

  // What the pilot's manual controls need: NEXT STAGE while a stage waits,
  // BACKUP while the latest failure has one, RETRY while anything failed.
  bool is_stage_waiting() const { return current_state_ == INITIALIZING && stage_waiting_; }
  bool can_advance_stage() const { return is_stage_waiting() && !auto_sequence_; }
  std::optional<SystemType> get_latest_failed_system() const;
  bool can_activate_backup() const;
  bool can_retry() const { return !failed_systems_.empty(); }

  static std::string get_error_message(SystemType system);

  // Uniform draws in [0, 1); the tree's generator unless replaced (tests
  // force their rolls here).
  std::function<double()> roll_source;

 protected:
  void _process(double delta) override;

 private:
  double roll();
  void start_stage(InitStage stage);
  void start_system();
  void complete_system();
  void fail_system(SystemType system);
  void complete_stage();
  void complete_initialization();
  SystemType current_system() const;
  void remove_failed(SystemType system);

  InitState current_state_ = DOCKED;
  InitStage current_stage_ = InitStage::BASE_SYSTEMS;
  int current_system_index_ = 0;
  std::shared_ptr<ShipSystemsData> ship_systems_;
  bool auto_sequence_ = false;
  bool stage_waiting_ = false;
  SystemStatus system_status_[ShipSystemsData::SYSTEM_COUNT];
  std::vector<SystemType> failed_systems_;
  std::vector<InitStage> skipped_stages_;
  double stage_duration_ = 0.0;
  double system_timer_ = 0.0;
  double system_share_ = 0.0;
  float stage_progress_ = 0.0f;
  float total_progress_ = 0.0f;
  vz::NodeRef<vz::Node> ship_;
  vz::Random detached_random_;  // only while outside a tree
  // Bumped by every call that restarts or stops the run, so that a step
  // whose listener did so stops where it is.
  unsigned run_ = 0;
};

}  // namespace game
