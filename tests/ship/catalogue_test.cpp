/*
 * Pins the ship catalogue to a literal table. The first test walks the table and compares each row
 * with the record that get_all returns at the same index. The second ties each named factory to
 * its id, and the third covers unknown ids and the independence of records handed out. A
 * deliberate balance change therefore has to be made in both the ship data and this table.
 */
#include <gtest/gtest.h>

#include "resources/ships/ship_data.h"

using game::ShipData;

namespace {
// Rows are filled by position, so the field order here must match the order of the literals below.
// The neighbouring floats share one type, and two swapped figures would still compile.
struct Row {
  int id;
  const char* name;
  const char* role;
  int unlock;
  float speed, thrust, turn, ab, energy, recharge, bullet, bomb, warp_charge, warp_cd, warp_mult;
  int engines;
  float front, sides, rear, size;
  bool cloak;
  float cloak_cost;
  bool xradar, attach, multifire;
  int mines;
  bool repel;
  glm::vec3 trail;
};
// The id in each row doubles as the index into get_all, so it must equal the position of that ship
// in the returned list. Cadet is 0 and Shark is 8.
const Row ROWS[] = {
    {0, "Cadet", "Training", 0, 58, 100, 4.0f, 1.3f, 800, 80, 0.8f, 0.8f, 5, 90, 3, 2, 150, 120, 80, 0.9f, false, 15,
     false, false, false, 0, false, {0.745f, 0.745f, 0.745f}},
    {1, "Warbird", "Fighter", 1, 83, 133, 5.0f, 1.5f, 1000, 100, 1.0f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 1.0f, false,
     15, false, false, false, 0, false, {0, 1, 1}},
    {2, "Javelin", "Bomber", 3, 92, 117, 4.0f, 1.5f, 900, 110, 1.0f, 1.2f, 3, 60, 5, 4, 200, 150, 100, 1.0f, false, 15,
     false, false, false, 0, false, {1, 0, 0}},
    {3, "Spider", "Infiltrator", 5, 80, 125, 5.5f, 1.5f, 950, 90, 0.9f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 1.0f, true,
     15, false, false, false, 0, false, {0.627f, 0.125f, 0.941f}},
    {4, "Leviathan", "Tank", 8, 58, 83, 3.0f, 1.5f, 1500, 70, 1.2f, 1.5f, 3, 60, 5, 4, 200, 150, 100, 1.5f, false, 15,
     false, false, false, 0, false, {1, 0.647f, 0}},
    {5, "Terrier", "Support", 6, 92, 150, 6.0f, 1.5f, 800, 120, 0.7f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 0.8f, false,
     15, true, true, false, 0, false, {0, 1, 0}},
    {6, "Weasel", "Assassin", 10, 100, 142, 6.5f, 1.5f, 850, 95, 1.0f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 0.9f, true,
     12, false, false, false, 0, false, {0, 0, 1}},
    {7, "Lancaster", "Defender", 12, 67, 100, 4.0f, 1.5f, 1200, 80, 0.6f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 1.3f,
     false, 15, false, false, true, 0, false, {1, 1, 0}},
    {8, "Shark", "Defender", 15, 80, 125, 4.5f, 1.5f, 1100, 85, 1.0f, 1.0f, 3, 60, 5, 4, 200, 150, 100, 1.0f, false,
     15, false, false, false, 3, true, {0, 0, 0.545f}},
};
}  // namespace

TEST(ShipCatalogue, EveryRecordHoldsItsFigures) {
  auto all = ShipData::get_all();
  // Stops the test here on a wrong count, because the loop indexes up to all[8] and would read
  // past the end of a shorter list.
  ASSERT_EQ(all.size(), 9u);
  for (const Row& r : ROWS) {
    // Adds the ship's name to a failure message, as the checks below are shared by nine rows.
    SCOPED_TRACE(r.name);
    const ShipData& d = *all[r.id];
    EXPECT_EQ(d.ship_id, r.id);
    EXPECT_EQ(d.ship_name, r.name);
    EXPECT_EQ(d.role, r.role);
    EXPECT_EQ(d.unlock_level, r.unlock);
    EXPECT_FALSE(d.description.empty());
    EXPECT_FLOAT_EQ(d.max_speed, r.speed);
    EXPECT_FLOAT_EQ(d.thrust_power, r.thrust);
    EXPECT_FLOAT_EQ(d.rotation_speed, r.turn);
    EXPECT_FLOAT_EQ(d.afterburner_multiplier, r.ab);
    EXPECT_FLOAT_EQ(d.max_energy, r.energy);
    EXPECT_FLOAT_EQ(d.recharge_rate, r.recharge);
    EXPECT_FLOAT_EQ(d.bullet_damage_mult, r.bullet);
    EXPECT_FLOAT_EQ(d.bomb_damage_mult, r.bomb);
    EXPECT_FLOAT_EQ(d.warp_charge_time, r.warp_charge);
    EXPECT_FLOAT_EQ(d.warp_cooldown, r.warp_cd);
    EXPECT_FLOAT_EQ(d.warp_speed_multiplier, r.warp_mult);
    EXPECT_EQ(d.engine_count, r.engines);
    EXPECT_FLOAT_EQ(d.armor_front, r.front);
    EXPECT_FLOAT_EQ(d.armor_sides, r.sides);
    EXPECT_FLOAT_EQ(d.armor_rear, r.rear);
    EXPECT_FLOAT_EQ(d.size_scale, r.size);
    EXPECT_EQ(d.can_cloak, r.cloak);
    EXPECT_FLOAT_EQ(d.cloak_energy_cost, r.cloak_cost);
    EXPECT_EQ(d.has_x_radar, r.xradar);
    EXPECT_EQ(d.can_attach, r.attach);
    EXPECT_EQ(d.has_multifire, r.multifire);
    EXPECT_EQ(d.starts_with_mines, r.mines);
    EXPECT_EQ(d.starts_with_repel, r.repel);
    // Compares the colour components exactly, unlike the float checks above, so the table must
    // spell fractions such as 0.745f just as the record does. The conversion to vec3 drops alpha,
    // which the next line checks.
    EXPECT_EQ(glm::vec3(d.trail_color), r.trail);
    EXPECT_FLOAT_EQ(d.trail_color.a, 1.0f);
    // From here on the values are the same for the nine ships, so they are written once instead of
    // taking a column in the table.
    EXPECT_EQ(glm::vec3(d.engine_glow_color), glm::vec3(1, 0.647f, 0));
    EXPECT_EQ(d.default_bullet_level, 1);
    EXPECT_EQ(d.default_bomb_level, 1);
    EXPECT_TRUE(d.mesh.empty() && d.engine_sound.empty() && d.thrust_sound.empty());
  }
}

TEST(ShipCatalogue, NamedFactoriesMatchTheirIds) {
  EXPECT_EQ(ShipData::get_cadet()->ship_id, 0);
  EXPECT_EQ(ShipData::get_warbird()->ship_id, 1);
  EXPECT_EQ(ShipData::get_javelin()->ship_id, 2);
  EXPECT_EQ(ShipData::get_spider()->ship_id, 3);
  EXPECT_EQ(ShipData::get_leviathan()->ship_id, 4);
  EXPECT_EQ(ShipData::get_terrier()->ship_id, 5);
  EXPECT_EQ(ShipData::get_weasel()->ship_id, 6);
  EXPECT_EQ(ShipData::get_lancaster()->ship_id, 7);
  EXPECT_EQ(ShipData::get_shark()->ship_id, 8);
}

TEST(ShipCatalogue, UnknownIdsGiveTheCadetAndRecordsAreFresh) {
  // Takes the first id past the end, a negative one and one far outside the range.
  for (int id : {9, -1, 1000}) {
    auto d = ShipData::get_by_id(id);
    EXPECT_EQ(d->ship_id, 0);
    EXPECT_EQ(d->ship_name, "Cadet");
  }
  // Both records stay alive together, so different addresses prove two objects and not one reused
  // allocation.
  auto a = ShipData::get_by_id(3), b = ShipData::get_by_id(3);
  EXPECT_NE(a.get(), b.get());
  a->max_energy = 1;
  EXPECT_FLOAT_EQ(b->max_energy, 950);
  // A third fetch after the change shows that the edit did not reach a shared source either: 950
  // is still the Spider's figure from row 3.
  EXPECT_FLOAT_EQ(ShipData::get_by_id(3)->max_energy, 950);
  // A fresh record holds the Warbird's figures.
  ShipData fresh;
  EXPECT_EQ(fresh.ship_name, "Warbird");
  EXPECT_FLOAT_EQ(fresh.max_energy, 1000);
}
