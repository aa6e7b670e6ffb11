#pragma once
// What a ship type carries inside: its engines, which systems have a backup,
// which start-up stages may be skipped, how long each stage takes, and three
// special flags. It also owns the vocabulary of the onboard systems: the
// fourteen systems and the five start-up stages.
//
// Every factory call builds a new record owned by the caller; no record file
// is ever loaded. Operations that take a system or a stage accept any number
// and answer the documented fallback for one outside the enumeration.
#include <memory>
#include <string>
#include <vector>

#include "resources/ships/engine_definition.h"

namespace game {

struct ShipSystemsData {
  enum class SystemType : int {
    ECU = 0,
    MCU,
    NAV_LIGHTS,
    FUEL_SYSTEM,
    TURBOPUMP,
    PREBURNER,
    MAIN_ENGINE,
    COOLING,
    RCS,
    WEAPONS,
    SHIELDS,
    AUTOPILOT,
    RADAR,
    LIFE_SUPPORT,
  };
  static constexpr int SYSTEM_COUNT = 14;

  enum class InitStage : int { BASE_SYSTEMS = 0, PROPULSION, WEAPONS, SHIELDS, AUTOPILOT };
  static constexpr int STAGE_COUNT = 5;

  static bool is_valid(SystemType s) { return static_cast<int>(s) >= 0 && static_cast<int>(s) < SYSTEM_COUNT; }
  static bool is_valid(InitStage s) { return static_cast<int>(s) >= 0 && static_cast<int>(s) < STAGE_COUNT; }

  int ship_id = 0;
  // Primary Systems
  EngineDefinition::EngineType primary_engine_type = EngineDefinition::MERLIN;
  int engine_count = 2;
  EngineDefinition::EngineType rcs_engine_type = EngineDefinition::DRACO;
  int rcs_count = 8;
  // Backup Systems
  bool has_backup_ecu = false;
  bool has_backup_mcu = false;
  bool has_backup_cooling = false;
  bool has_backup_fuel = false;
  bool has_backup_weapons = false;
  bool has_backup_shields = false;
  // Optional Systems
  bool can_skip_weapons = true;
  bool can_skip_shields = true;
  bool can_skip_autopilot = true;
  // Init Timing (seconds)
  float base_systems_time = 8.0f;
  float propulsion_time = 15.0f;
  float weapons_time = 6.0f;
  float shields_time = 5.0f;
  float autopilot_time = 4.0f;
  // Special: only `auto_start_capable` changes behaviour (the stages follow
  // each other by themselves); the other two are stored for read-outs.
  bool auto_start_capable = false;
  bool quick_start_mode = false;
  bool stealth_startup = false;

  float get_total_init_time() const;
  // The two stages that may never be skipped.
  float get_minimum_init_time() const;
  float get_stage_time(InitStage stage) const;
  bool can_skip_stage(InitStage stage) const;
  // In the order ECU, MCU, COOLING, FUEL_SYSTEM, WEAPONS, SHIELDS.
  std::vector<SystemType> get_backup_systems() const;
  bool has_backup_for(SystemType system) const;
  // Each stage's systems in the order they start; PREBURNER and LIFE_SUPPORT
  // belong to no stage.
  static const std::vector<SystemType>& get_systems_in_stage(InitStage stage);
  static std::string get_system_name(SystemType system);
  static std::string get_stage_name(InitStage stage);

  static std::shared_ptr<ShipSystemsData> get_cadet_systems();
  static std::shared_ptr<ShipSystemsData> get_warbird_systems();
  static std::shared_ptr<ShipSystemsData> get_javelin_systems();
  static std::shared_ptr<ShipSystemsData> get_spider_systems();
  static std::shared_ptr<ShipSystemsData> get_leviathan_systems();
  static std::shared_ptr<ShipSystemsData> get_terrier_systems();
  static std::shared_ptr<ShipSystemsData> get_weasel_systems();
  static std::shared_ptr<ShipSystemsData> get_lancaster_systems();
  static std::shared_ptr<ShipSystemsData> get_shark_systems();
  // Ids outside 0 to 8 give the Cadet record.
  static std::shared_ptr<ShipSystemsData> get_by_ship_id(int id);
};

}  // namespace game
