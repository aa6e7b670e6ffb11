#pragma once
// The ship's main engines: each with an integrity, a temperature, a power
// switch and the status that follows from them, and one thrust multiplier for
// the whole ship. Engines heat while the ship thrusts, wear when they
// overheat and fall to lower statuses as their integrity drops. A destroyed
// engine is never switched, repaired or processed again. The system also
// holds the engines' speed (RPM), which the ship drives from its thrust
// command in its physics tick and the tachometer and the HUD read.
//
// The ship adds it as its child "EngineSystem" and calls
// `initialize_engines`; the owner is read through `EngineSystemShip` (an
// owner without it never thrusts). Engine ids outside the list are ignored;
// callers get the records as const views, never to change.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace game {

class EngineSystemShip;

class EngineSystem : public vz::Node {
 public:
  enum EngineStatus : int { ONLINE = 0, OFFLINE, DAMAGED, CRITICAL, DESTROYED };

  struct EngineData {
    int id = 0;
    std::string name;
    EngineStatus status = ONLINE;
    float integrity = 100.0f;
    float temperature = 0.0f;
    float thrust_output = 1.0f;
    bool is_manual_shutdown = false;
    float heat_rate = 5.0f;
    float cool_rate = 8.0f;
  };

  static constexpr float OVERHEAT_CRITICAL = 85.0f;
  static constexpr float OVERHEAT_DAMAGE = 95.0f;
  static constexpr float INTEGRITY_DAMAGED = 50.0f;
  static constexpr float INTEGRITY_CRITICAL = 25.0f;
  // A count beyond this is a caller's mistake, not a ship.
  static constexpr int MAX_ENGINES = 64;
  static constexpr float DEFAULT_MAX_RPM = 8000.0f;
  static constexpr float DEFAULT_IDLE_RPM = 800.0f;
  static constexpr float RPM_RATE = 3000.0f;  // per second, either way

  explicit EngineSystem(std::string name = "EngineSystem");

  vz::Signal<int, EngineStatus> engine_status_changed;
  vz::Signal<int> engine_failure;
  vz::Signal<float> thrust_changed;
  vz::Signal<int, float> engine_overheating;

  void initialize_engines(int count, vz::Node* parent_ship = nullptr);
  void set_engine_power(int engine_id, bool enabled);
  void damage_engine(int engine_id, float amount);
  void repair_engine(int engine_id, float amount);
  void emergency_shutdown(int engine_id) { set_engine_power(engine_id, false); }
  void emergency_shutdown_all();
  void restart_all();

  float get_total_thrust_multiplier() const;
  // nullptr for an id that names no engine.
  const EngineData* get_engine_status(int engine_id) const;
  const std::vector<EngineData>& get_all_engines() const { return engines_; }
  int get_online_count() const;
  vz::Variant get_status_summary() const;
  // The engine damaged, or -1 when none is left to damage.
  int damage_random_engine(float amount);

  // Engine speed, in revolutions per minute.
  float get_engine_rpm() const { return engine_rpm_; }
  float get_target_rpm() const { return target_rpm_; }
  float get_max_rpm() const { return max_rpm_; }
  float get_idle_rpm() const { return idle_rpm_; }
  // The share of the top speed, 0 to 1 (0 when the top is 0).
  float get_rpm_fraction() const;
  // Values that are not finite, or negative, are refused.
  void set_rpm_limits(float max_rpm, float idle_rpm);
  void set_engine_rpm(float rpm);
  void set_target_rpm(float rpm);
  // One step of the flying ship's tick: the target follows the thrust
  // command (-1 to 1), and the speed moves toward it by at most RPM_RATE a
  // second without passing it.
  void step_rpm(float delta, float thrust_command);

  static std::string engine_name(int count, int id);
  static const char* status_name(EngineStatus status);

 protected:
  void _process(double delta) override;

 private:
  EngineData* engine(int engine_id);
  bool ship_thrusting() const;

  vz::NodeRef<vz::Node> ship_;
  const EngineSystemShip* thrust_source_ = nullptr;  // the owner's side, valid while ship_ is
  std::vector<EngineData> engines_;
  float engine_rpm_ = 0.0f;
  float target_rpm_ = 0.0f;
  float max_rpm_ = DEFAULT_MAX_RPM;
  float idle_rpm_ = DEFAULT_IDLE_RPM;
};

}  // namespace game
