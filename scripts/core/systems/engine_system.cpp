/*
 * Turns each engine's integrity and manual switch into a status and a thrust share, and averages
 * the shares into one multiplier. damage_engine and repair_engine change the integrity alone; the
 * next _process derives the status from it and emits the signals. set_engine_power acts at once
 * and records a manual shutdown, which stops _process from switching the engine back on.
 * Processing is off until initialize_engines has built the list, and DESTROYED lasts until the
 * list is rebuilt.
 */
#include "scripts/core/systems/engine_system.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "scripts/core/systems/engine_system_ship.h"
#include "scripts/main/log.h"

namespace game {

namespace {

// Refusing negatives keeps damage from healing and repair from harming; refusing NaN keeps it out
// of the integrity.
bool valid_amount(float amount) { return std::isfinite(amount) && amount > 0.0f; }

}  // namespace

EngineSystem::EngineSystem(std::string name) : vz::Node(std::move(name)) {
  set_process(false);
  set_physics_process(false);
}

std::string EngineSystem::engine_name(int count, int id) {
  static const std::vector<std::vector<const char*>> names = {
      {"Port", "Starboard"},
      {"Port", "Main", "Starboard"},
      {"Port-1", "Port-2", "Starboard-1", "Starboard-2"},
      {"Port-1", "Port-2", "Main", "Starboard-1", "Starboard-2"},
      {"Port-1", "Port-2", "Port-3", "Starboard-1", "Starboard-2", "Starboard-3"},
  };
  // The tables start at two engines, hence count - 2: three engines and id 1 give names[1][1],
  // "Main". A single engine, or one of more than six, gets a numbered name such as "Engine-1".
  if (count >= 2 && count <= 6 && id >= 0 && id < count) return names[count - 2][id];
  return fmt::format("Engine-{}", id + 1);
}

const char* EngineSystem::status_name(EngineStatus status) {
  static const char* const names[] = {"ONLINE", "OFFLINE", "DAMAGED", "CRITICAL", "DESTROYED"};
  return status >= ONLINE && status <= DESTROYED ? names[status] : "UNKNOWN";
}

void EngineSystem::initialize_engines(int count, vz::Node* parent_ship) {
  if (count < 0 || count > MAX_ENGINES) {
    log_warn(this, fmt::format("EngineSystem: engine count {} out of range", count));
    count = std::clamp(count, 0, MAX_ENGINES);
  }
  ship_.reset(parent_ship);
  // The cast gives null for a null parent or one without the interface; ship_thrusting is then
  // false and the engines just cool.
  thrust_source_ = dynamic_cast<const EngineSystemShip*>(parent_ship);
  engines_.clear();
  for (int i = 0; i < count; ++i) {
    EngineData e;
    e.id = i;
    e.name = engine_name(count, i);
    engines_.push_back(std::move(e));
  }
  set_process(true);
  thrust_changed.emit(get_total_thrust_multiplier());
}

EngineSystem::EngineData* EngineSystem::engine(int engine_id) {
  if (engine_id < 0 || engine_id >= static_cast<int>(engines_.size())) return nullptr;
  return &engines_[engine_id];
}

const EngineSystem::EngineData* EngineSystem::get_engine_status(int engine_id) const {
  // engine() only looks the record up, so dropping const here changes nothing, and the caller gets
  // it back as const.
  return const_cast<EngineSystem*>(this)->engine(engine_id);
}

void EngineSystem::set_engine_power(int engine_id, bool enabled) {
  EngineData* e = engine(engine_id);
  if (!e || e->status == DESTROYED) return;
  e->is_manual_shutdown = !enabled;
  if (!enabled) {
    e->status = OFFLINE;
    e->thrust_output = 0.0f;
  } else if (e->integrity > INTEGRITY_CRITICAL) {
    e->status = e->integrity > INTEGRITY_DAMAGED ? ONLINE : DAMAGED;
    e->thrust_output = e->integrity / 100.0f;
  } else {
    e->status = CRITICAL;
    e->thrust_output = 0.25f;
  }
  engine_status_changed.emit(engine_id, e->status);
  thrust_changed.emit(get_total_thrust_multiplier());
}

void EngineSystem::damage_engine(int engine_id, float amount) {
  EngineData* e = engine(engine_id);
  if (!e || e->status == DESTROYED || !valid_amount(amount)) return;
  // The status stays as it is until the next _process. An engine at 0 is not DESTROYED before
  // then, so a repair in between still saves it.
  e->integrity = std::max(0.0f, e->integrity - amount);
}

void EngineSystem::repair_engine(int engine_id, float amount) {
  EngineData* e = engine(engine_id);
  if (!e || e->status == DESTROYED || !valid_amount(amount)) return;
  e->integrity = std::min(100.0f, e->integrity + amount);
}

void EngineSystem::emergency_shutdown_all() {
  for (int i = 0; i < static_cast<int>(engines_.size()); ++i) set_engine_power(i, false);
}

void EngineSystem::restart_all() {
  for (int i = 0; i < static_cast<int>(engines_.size()); ++i) set_engine_power(i, true);
}

float EngineSystem::get_total_thrust_multiplier() const {
  // Without engines the multiplier is neutral, which also avoids dividing by zero below.
  if (engines_.empty()) return 1.0f;
  float sum = 0.0f;
  for (const EngineData& e : engines_)
    if (e.status != OFFLINE && e.status != DESTROYED) sum += e.thrust_output;
  // Stopped engines stay in the divisor: four engines at full integrity with one switched off give
  // 3 / 4 = 0.75.
  return sum / static_cast<float>(engines_.size());
}

int EngineSystem::get_online_count() const {
  // Counts every running engine, while "online" in the summary counts the status ONLINE alone: two
  // ONLINE and one DAMAGED give 3 here and 2 there.
  return static_cast<int>(std::count_if(engines_.begin(), engines_.end(), [](const EngineData& e) {
    return e.status == ONLINE || e.status == DAMAGED || e.status == CRITICAL;
  }));
}

vz::Variant EngineSystem::get_status_summary() const {
  // Indexed by EngineStatus, so a new status needs another slot.
  int counts[5] = {};
  float temperature = 0.0f;
  for (const EngineData& e : engines_) {
    ++counts[e.status];
    temperature += e.temperature;
  }
  vz::Variant s = vz::Variant::object();
  s["total"] = static_cast<int>(engines_.size());
  s["online"] = counts[ONLINE];
  s["offline"] = counts[OFFLINE];
  s["damaged"] = counts[DAMAGED];
  s["critical"] = counts[CRITICAL];
  s["destroyed"] = counts[DESTROYED];
  s["thrust_percent"] = get_total_thrust_multiplier() * 100.0f;
  s["avg_temperature"] = engines_.empty() ? 0.0f : temperature / static_cast<float>(engines_.size());
  return s;
}

int EngineSystem::damage_random_engine(float amount) {
  std::vector<int> candidates;
  for (const EngineData& e : engines_)
    if (e.status != DESTROYED) candidates.push_back(e.id);
  if (candidates.empty()) return -1;
  int pick;
  // The random source belongs to the tree; outside one, the first engine not destroyed is taken.
  if (auto* t = get_tree())
    pick = candidates[t->random().randi_range(0, static_cast<int64_t>(candidates.size()) - 1)];
  else
    pick = candidates.front();
  damage_engine(pick, amount);
  return pick;
}

bool EngineSystem::ship_thrusting() const {
  // ship_ is tested first because thrust_source_ is a raw pointer that would dangle once the ship
  // is gone.
  return ship_ && thrust_source_ && thrust_source_->is_thrusting();
}

void EngineSystem::_process(double delta) {
  if (!std::isfinite(delta) || delta < 0.0) return;
  const float dt = static_cast<float>(delta);
  const bool thrusting = ship_thrusting();
  // By index: a listener may rebuild the list while we emit.
  for (std::size_t i = 0; i < engines_.size(); ++i) {
    EngineData& e = engines_[i];
    if (e.status == DESTROYED) continue;
    // At the default 5 degrees a second, a cold engine reaches 85 after 17 s and 95 after 19 s,
    // then loses 2 integrity a second. From 100 it falls to 50 some 25 s later, turns DAMAGED and
    // cools even under thrust.
    if (e.status == ONLINE && thrusting) {
      e.temperature = std::min(100.0f, e.temperature + e.heat_rate * dt);
      if (e.temperature >= OVERHEAT_DAMAGE) damage_engine(e.id, 2.0f * dt);
    } else {
      e.temperature = std::max(0.0f, e.temperature - e.cool_rate * dt);
    }
    // Repeats on each tick while the engine is this hot, not just on crossing the limit.
    if (e.temperature >= OVERHEAT_CRITICAL) engine_overheating.emit(e.id, e.temperature);
  }
  // A second pass, so that wear from the first one shows in the status within the same tick.
  for (std::size_t i = 0; i < engines_.size(); ++i) {
    EngineData& e = engines_[i];
    if (e.status == DESTROYED) continue;
    const EngineStatus before = e.status;
    // Tested before the manual switch, so an engine that is shut down can still be destroyed.
    if (e.integrity <= 0.0f) {
      e.status = DESTROYED;
      e.thrust_output = 0.0f;
    } else if (!e.is_manual_shutdown) {
      // Each bound belongs to the lower status: exactly 25 is CRITICAL and exactly 50 is DAMAGED.
      // Above that the thrust follows the integrity, so 80 gives 0.8.
      if (e.integrity <= INTEGRITY_CRITICAL) {
        e.status = CRITICAL;
        e.thrust_output = 0.25f;
      } else if (e.integrity <= INTEGRITY_DAMAGED) {
        e.status = DAMAGED;
        e.thrust_output = 0.6f;
      } else {
        e.status = ONLINE;
        e.thrust_output = e.integrity / 100.0f;
      }
    }
    // Copied before the signals, since a listener that rebuilds the list would leave e dangling.
    const int id = e.id;
    const EngineStatus now = e.status;
    // Fires once per engine, because destroyed ones are skipped at the top of the loop.
    if (now == DESTROYED) engine_failure.emit(id);
    if (now != before) {
      engine_status_changed.emit(id, now);
      thrust_changed.emit(get_total_thrust_multiplier());
    }
  }
}

}  // namespace game
