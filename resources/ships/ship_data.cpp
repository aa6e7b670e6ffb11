/*
 * Holds the built-in catalogue of ship types. Each factory gives make() the values that every type
 * sets, then changes on the new record the few fields in which its type departs from the ShipData
 * defaults. get_by_id maps a number to a factory, and get_all runs through the numbers in order. A
 * value that no factory touches, such as the engine glow, is therefore changed for the whole
 * catalogue in the struct.
 */
#include "resources/ships/ship_data.h"

namespace game {

namespace {

// Trail colours as red, green, blue and alpha, each from 0 to 1.
const glm::vec4 GRAY{0.745f, 0.745f, 0.745f, 1.0f};
const glm::vec4 CYAN{0.0f, 1.0f, 1.0f, 1.0f};
const glm::vec4 RED{1.0f, 0.0f, 0.0f, 1.0f};
const glm::vec4 PURPLE{0.627f, 0.125f, 0.941f, 1.0f};
const glm::vec4 ORANGE{1.0f, 0.647f, 0.0f, 1.0f};
const glm::vec4 GREEN{0.0f, 1.0f, 0.0f, 1.0f};
const glm::vec4 BLUE{0.0f, 0.0f, 1.0f, 1.0f};
const glm::vec4 YELLOW{1.0f, 1.0f, 0.0f, 1.0f};
const glm::vec4 DARK_BLUE{0.0f, 0.0f, 0.545f, 1.0f};

// The figures each type must give, in list order. The lists are positional, so a new member in the
// middle would shift the values in all nine. The unnamed namespace is needed because the engine
// and ship systems sources define their own game Figures and make.
struct Figures {
  float max_speed, thrust_power, rotation_speed, afterburner_multiplier, max_energy, recharge_rate,
      bullet_damage_mult, bomb_damage_mult;
  float size_scale;
  glm::vec4 trail;
};

// Sets only what it is given. Warp, armour, engine count and abilities keep the struct's defaults
// unless the calling factory changes them.
std::shared_ptr<ShipData> make(int id, const char* name, const char* role, int unlock, const char* description,
                               const Figures& f) {
  auto d = std::make_shared<ShipData>();
  d->ship_id = id;
  d->ship_name = name;
  d->role = role;
  d->unlock_level = unlock;
  d->description = description;
  d->max_speed = f.max_speed;
  d->thrust_power = f.thrust_power;
  d->rotation_speed = f.rotation_speed;
  d->afterburner_multiplier = f.afterburner_multiplier;
  d->max_energy = f.max_energy;
  d->recharge_rate = f.recharge_rate;
  d->bullet_damage_mult = f.bullet_damage_mult;
  d->bomb_damage_mult = f.bomb_damage_mult;
  d->size_scale = f.size_scale;
  d->trail_color = f.trail;
  return d;
}

}  // namespace

std::shared_ptr<ShipData> ShipData::get_cadet() {
  auto d = make(0, "Cadet", "Training", 0,
                "Standard issue training ship. Reliable but basic. Perfect for learning the ropes.",
                {58, 100, 4.0f, 1.3f, 800, 80, 0.8f, 0.8f, 0.9f, GRAY});
  // Weaker than the defaults the other types keep: the warp charges in 5 instead of 3, cools down
  // in 90 instead of 60 and multiplies speed by 3 instead of 5.
  d->warp_charge_time = 5.0f;
  d->warp_cooldown = 90.0f;
  d->warp_speed_multiplier = 3.0f;
  d->engine_count = 2;
  d->armor_front = 150.0f;
  d->armor_sides = 120.0f;
  d->armor_rear = 80.0f;
  return d;
}

// These values equal the defaults in ShipData, so a default-built record is a Warbird with an
// empty description. A change here alone would make the two differ.
std::shared_ptr<ShipData> ShipData::get_warbird() {
  return make(1, "Warbird", "Fighter", 1, "Balanced fighter with good all-around stats",
              {83, 133, 5.0f, 1.5f, 1000, 100, 1.0f, 1.0f, 1.0f, CYAN});
}

std::shared_ptr<ShipData> ShipData::get_javelin() {
  return make(2, "Javelin", "Bomber", 3, "Fast bomber with rockets and bouncing bombs",
              {92, 117, 4.0f, 1.5f, 900, 110, 1.0f, 1.2f, 1.0f, RED});
}

std::shared_ptr<ShipData> ShipData::get_spider() {
  // Cloaks at the default energy cost of 15; the Weasel, the other type that cloaks, lowers its
  // own to 12.
  auto d = make(3, "Spider", "Infiltrator", 5, "Stealth infiltrator with cloaking ability",
                {80, 125, 5.5f, 1.5f, 950, 90, 0.9f, 1.0f, 1.0f, PURPLE});
  d->can_cloak = true;
  return d;
}

// Has the largest energy store and the slowest recharge of the nine. Its armour is not set here
// and stays at 200, 150 and 100.
std::shared_ptr<ShipData> ShipData::get_leviathan() {
  return make(4, "Leviathan", "Tank", 8, "Heavy battleship with devastating firepower",
              {58, 83, 3.0f, 1.5f, 1500, 70, 1.2f, 1.5f, 1.5f, ORANGE});
}

// Unlocks at level 6, before the Leviathan's 8, so ids do not follow the order of unlocking.
std::shared_ptr<ShipData> ShipData::get_terrier() {
  auto d = make(5, "Terrier", "Support", 6, "Support craft with X-Radar and attach point",
                {92, 150, 6.0f, 1.5f, 800, 120, 0.7f, 1.0f, 0.8f, GREEN});
  d->has_x_radar = true;
  d->can_attach = true;
  return d;
}

std::shared_ptr<ShipData> ShipData::get_weasel() {
  auto d = make(6, "Weasel", "Assassin", 10, "Fast assassin with cloak and EMP bombs",
                {100, 142, 6.5f, 1.5f, 850, 95, 1.0f, 1.0f, 0.9f, BLUE});
  d->can_cloak = true;
  d->cloak_energy_cost = 12.0f;
  return d;
}

std::shared_ptr<ShipData> ShipData::get_lancaster() {
  auto d = make(7, "Lancaster", "Defender", 12, "Defensive fortress with multifire shotgun",
                {67, 100, 4.0f, 1.5f, 1200, 80, 0.6f, 1.0f, 1.3f, YELLOW});
  d->has_multifire = true;
  return d;
}

std::shared_ptr<ShipData> ShipData::get_shark() {
  auto d = make(8, "Shark", "Defender", 15, "Predator with mines and repel",
                {80, 125, 4.5f, 1.5f, 1100, 85, 1.0f, 1.0f, 1.0f, DARK_BLUE});
  d->starts_with_mines = 3;
  d->starts_with_repel = true;
  return d;
}

// Id 0 has no case of its own and shares the default with unknown ids. Compare the returned
// ship_id with the id asked for to tell the two apart.
std::shared_ptr<ShipData> ShipData::get_by_id(int id) {
  switch (id) {
    case 1: return get_warbird();
    case 2: return get_javelin();
    case 3: return get_spider();
    case 4: return get_leviathan();
    case 5: return get_terrier();
    case 6: return get_weasel();
    case 7: return get_lancaster();
    case 8: return get_shark();
    default: return get_cadet();
  }
}

std::vector<std::shared_ptr<ShipData>> ShipData::get_all() {
  std::vector<std::shared_ptr<ShipData>> all;
  // The position in the list equals ship_id. The bound must match the cases in get_by_id: going on
  // to 9 without a new case would add a second Cadet.
  for (int id = 0; id <= 8; ++id) all.push_back(get_by_id(id));
  return all;
}

}  // namespace game
