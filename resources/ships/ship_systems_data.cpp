/*
 * Builds the start-up record of each ship type and answers questions about it: how long the stages
 * take, which may be skipped and which systems have a backup. Each factory packs its figures into
 * one list, make() spreads them over a new record, and special start modes are set on the record
 * afterwards. The tables that tie systems to stages and give display names are constant and shared
 * by all ships.
 */
#include "resources/ships/ship_systems_data.h"

namespace game {

namespace {

using System = ShipSystemsData::SystemType;
using Stage = ShipSystemsData::InitStage;
using Engine = EngineDefinition::EngineType;

// Which backup flags a record sets, in the order the backups are listed.
enum Backup { ECU = 1, MCU = 2, COOLING = 4, FUEL = 8, WEAPONS = 16, SHIELDS = 32 };

// One ship's figures in list order: id, main engines, RCS engines, backup bits, then the five
// stage times in the order the stages run. Ten neighbouring values are plain numbers or enums, so
// a wrong order is easy to miss.
struct Figures {
  int id;
  Engine engine;
  int engines;
  Engine rcs;
  int rcs_count;
  int backups;
  float base, propulsion, weapons, shields, autopilot;
};

std::shared_ptr<ShipSystemsData> make(const Figures& f) {
  auto d = std::make_shared<ShipSystemsData>();
  d->ship_id = f.id;
  d->primary_engine_type = f.engine;
  d->engine_count = f.engines;
  d->rcs_engine_type = f.rcs;
  d->rcs_count = f.rcs_count;
  // The mask gives the bit's own value, and any nonzero result becomes true. The Javelin's ECU |
  // COOLING is 1 + 4 = 5: 5 & 4 is 4, so cooling has a backup, and 5 & 2 is 0, so the MCU has
  // none.
  d->has_backup_ecu = f.backups & ECU;
  d->has_backup_mcu = f.backups & MCU;
  d->has_backup_cooling = f.backups & COOLING;
  d->has_backup_fuel = f.backups & FUEL;
  d->has_backup_weapons = f.backups & WEAPONS;
  d->has_backup_shields = f.backups & SHIELDS;
  d->base_systems_time = f.base;
  d->propulsion_time = f.propulsion;
  d->weapons_time = f.weapons;
  d->shields_time = f.shields;
  d->autopilot_time = f.autopilot;
  return d;
}

}  // namespace

// Counts all five stages whether or not they may be skipped; the Warbird needs 8 + 12 + 6 + 5 + 4
// = 35.
float ShipSystemsData::get_total_init_time() const {
  return base_systems_time + propulsion_time + weapons_time + shields_time + autopilot_time;
}

// Base systems and propulsion are the two stages can_skip_stage never lets go. The can_skip flags
// are not read here, so the Warbird's 8 + 12 = 20 is reached only if the other three are all
// skipped.
float ShipSystemsData::get_minimum_init_time() const { return base_systems_time + propulsion_time; }

float ShipSystemsData::get_stage_time(InitStage stage) const {
  switch (stage) {
    case Stage::BASE_SYSTEMS: return base_systems_time;
    case Stage::PROPULSION: return propulsion_time;
    case Stage::WEAPONS: return weapons_time;
    case Stage::SHIELDS: return shields_time;
    case Stage::AUTOPILOT: return autopilot_time;
  }
  // Reached only by a number cast to InitStage that matches no stage. With no default label above,
  // compilers can warn when a new stage lacks a case.
  return 0.0f;
}

bool ShipSystemsData::can_skip_stage(InitStage stage) const {
  switch (stage) {
    case Stage::WEAPONS: return can_skip_weapons;
    case Stage::SHIELDS: return can_skip_shields;
    case Stage::AUTOPILOT: return can_skip_autopilot;
    default: return false;
  }
}

std::vector<ShipSystemsData::SystemType> ShipSystemsData::get_backup_systems() const {
  std::vector<SystemType> out;
  // This fixed list sets the order of the result, whatever order the bits were joined in. A system
  // that gains a backup flag needs an entry here as well as a case in has_backup_for.
  for (System s : {System::ECU, System::MCU, System::COOLING, System::FUEL_SYSTEM, System::WEAPONS, System::SHIELDS})
    if (has_backup_for(s)) out.push_back(s);
  return out;
}

bool ShipSystemsData::has_backup_for(SystemType system) const {
  switch (system) {
    case System::ECU: return has_backup_ecu;
    case System::MCU: return has_backup_mcu;
    case System::COOLING: return has_backup_cooling;
    case System::FUEL_SYSTEM: return has_backup_fuel;
    case System::WEAPONS: return has_backup_weapons;
    case System::SHIELDS: return has_backup_shields;
    // Systems without a backup flag, such as the radar, end here.
    default: return false;
  }
}

const std::vector<ShipSystemsData::SystemType>& ShipSystemsData::get_systems_in_stage(InitStage stage) {
  // Indexed by the stage's number, so the rows must stay in enum order. Within a row the order is
  // kept for the caller.
  static const std::vector<SystemType> lists[STAGE_COUNT] = {
      {System::ECU, System::MCU, System::NAV_LIGHTS},
      {System::FUEL_SYSTEM, System::TURBOPUMP, System::MAIN_ENGINE, System::COOLING, System::RCS},
      {System::WEAPONS},
      {System::SHIELDS},
      {System::AUTOPILOT, System::RADAR},
  };
  // A lasting empty list, because the function returns a reference and a temporary would be gone
  // by the time the caller read it.
  static const std::vector<SystemType> none;
  return is_valid(stage) ? lists[static_cast<int>(stage)] : none;
}

std::string ShipSystemsData::get_system_name(SystemType system) {
  // Indexed by the system's number. If SYSTEM_COUNT grew without a new name here, the last slot
  // would be a null pointer, from which a std::string must not be built.
  static const char* const names[SYSTEM_COUNT] = {"ECU",      "MCU",     "NAV LIGHTS", "FUEL SYS", "TURBOPUMP",
                                                  "PREBURNER", "MAIN ENG", "COOLING",   "RCS",      "WEAPONS",
                                                  "SHIELDS",  "AUTOPILOT", "RADAR",    "LIFE SUP"};
  return is_valid(system) ? names[static_cast<int>(system)] : "UNKNOWN";
}

std::string ShipSystemsData::get_stage_name(InitStage stage) {
  static const char* const names[STAGE_COUNT] = {"BASE SYSTEMS", "PROPULSION", "WEAPONS", "SHIELDS", "AUTOPILOT"};
  return is_valid(stage) ? names[static_cast<int>(stage)] : "UNKNOWN";
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_cadet_systems() {
  // The 0 after the RCS count means no backups at all. The times add up to 23, the shortest start
  // of the nine ships.
  auto d = make({0, Engine::DRACO, 2, Engine::DRACO, 4, 0, 5, 8, 4, 3, 3});
  d->auto_start_capable = true;
  return d;
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_warbird_systems() {
  return make({1, Engine::MERLIN, 2, Engine::DRACO, 8, ECU, 8, 12, 6, 5, 4});
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_javelin_systems() {
  auto d = make({2, Engine::MERLIN, 3, Engine::DRACO, 8, ECU | COOLING, 7, 14, 8, 5, 4});
  // Only marks the record; the stage times stay as listed above.
  d->quick_start_mode = true;
  return d;
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_spider_systems() {
  auto d = make({3, Engine::ION, 4, Engine::DRACO, 12, ECU | MCU | COOLING | FUEL, 10, 20, 5, 6, 5});
  d->stealth_startup = true;
  return d;
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_leviathan_systems() {
  // All six backup bits are set, so get_backup_systems returns its full list. The times add up to
  // 61, the longest of the nine.
  return make({4, Engine::RAPTOR, 3, Engine::SUPER_DRACO, 4, ECU | MCU | COOLING | FUEL | WEAPONS | SHIELDS, 12, 25,
               10, 8, 6});
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_terrier_systems() {
  return make({5, Engine::MERLIN, 2, Engine::DRACO, 10, ECU | MCU, 7, 12, 5, 4, 5});
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_weasel_systems() {
  auto d = make({6, Engine::RAPTOR, 1, Engine::DRACO, 8, ECU, 6, 10, 5, 4, 3});
  d->quick_start_mode = true;
  return d;
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_lancaster_systems() {
  return make({7, Engine::MERLIN, 4, Engine::DRACO, 8, ECU | WEAPONS | SHIELDS, 10, 18, 12, 8, 4});
}

std::shared_ptr<ShipSystemsData> ShipSystemsData::get_shark_systems() {
  auto d = make({8, Engine::FUSION, 2, Engine::ION, 6, ECU | MCU | COOLING, 10, 22, 8, 6, 5});
  d->stealth_startup = true;
  return d;
}

// Uses the same ids as ShipData::get_by_id and the same Cadet fallback, so an unknown id gives a
// matching pair of records.
std::shared_ptr<ShipSystemsData> ShipSystemsData::get_by_ship_id(int id) {
  switch (id) {
    case 1: return get_warbird_systems();
    case 2: return get_javelin_systems();
    case 3: return get_spider_systems();
    case 4: return get_leviathan_systems();
    case 5: return get_terrier_systems();
    case 6: return get_weasel_systems();
    case 7: return get_lancaster_systems();
    case 8: return get_shark_systems();
    default: return get_cadet_systems();
  }
}

}  // namespace game
