/*
 * Checks the energy pool that serves a ship as both fuel and health, then the damage formulas that
 * go with it. The pool tests set a level, act through payment, damage, healing or time, and read
 * back both the level and the signals sent. Many set current_energy directly, which sends no
 * signal, so a Recorder sees only what the methods report. The formula test needs no pool and
 * compares static functions with a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "resources/ships/ship_data.h"
#include "scripts/core/combat/energy_system.h"

using game::EnergySystem;
using game::ShipData;

namespace {
// Collects the pool's signals in the order they arrive. The handlers hold `this`, so a Recorder
// has to stay in place and alive while its pool can still emit.
struct Recorder {
  std::vector<std::pair<float, float>> changed;
  int depleted = 0;
  std::vector<float> low;
  explicit Recorder(EnergySystem& e) {
    e.energy_changed.connect([this](float c, float m) { changed.emplace_back(c, m); });
    e.energy_depleted.connect([this] { ++depleted; });
    e.low_energy_warning.connect([this](float p) { low.push_back(p); });
  }
};
}  // namespace

TEST(EnergyPool, StartsFromTheRecordOrTheDefaults) {
  auto lev = ShipData::get_leviathan();
  EnergySystem a(lev.get()), b;
  EXPECT_FLOAT_EQ(a.current_energy, 1500);
  EXPECT_FLOAT_EQ(a.get_effective_recharge(), 70);
  EXPECT_FLOAT_EQ(b.current_energy, 1000);
  EXPECT_FLOAT_EQ(b.get_effective_recharge(), 100);
}

TEST(EnergyPool, RechargesToTheMaximumThenStaysQuiet) {
  EnergySystem e;
  e.current_energy = 900;
  Recorder r(e);
  e.update(0.5f);
  // Half a second at 100 per second adds 50. The next full second would reach 1050 and is cut to
  // the maximum of 1000.
  EXPECT_FLOAT_EQ(e.current_energy, 950);
  e.update(1.0f);
  EXPECT_FLOAT_EQ(e.current_energy, 1000);
  e.update(1.0f);
  // Three updates but two reports: a pool that is already full recharges without a signal.
  EXPECT_EQ(r.changed.size(), 2u);
  e.current_energy = 100;
  e.apply_emp(3);
  e.update(1);
  EXPECT_FLOAT_EQ(e.current_energy, 100);
  e.clear_emp();
  e.update(1);
  EXPECT_FLOAT_EQ(e.current_energy, 200);
}

TEST(EnergyPool, PricesByKey) {
  EnergySystem e;
  struct Case {
    const char* key;
    float price;
  };
  const Case prices[] = {{"bullet_l1", 5},  {"bullet_l2", 8},   {"bullet_l3", 12}, {"bullet_l4", 18},
                         {"bomb_l1", 50},   {"bomb_l2", 75},    {"bomb_l3", 100},  {"bomb_l4", 150},
                         {"mine", 80},      {"burst", 120},     {"thor", 200},     {"repel", 60},
                         {"rocket", 40},    {"stealth", 15},    {"shield", 20},    {"afterburner", 25},
                         {"warp_charge", 750}, {"x_radar", 10}, {"no_such_key", 0}};
  // The table below lists these 18 keys and one unknown key, which is priced at 0.
  EXPECT_EQ(e.costs.size(), 18u);
  for (const Case& c : prices) {
    // A new pool for each row, because the prices add up to more than the 1000 a single pool
    // holds.
    EnergySystem pool;
    EXPECT_FLOAT_EQ(pool.get_cost(c.key), c.price) << c.key;
    EXPECT_TRUE(pool.consume(c.key));
    EXPECT_FLOAT_EQ(pool.current_energy, 1000 - c.price) << c.key;
  }
}

TEST(EnergyPool, PaymentsRefuseWhatTheyCannotCoverAndNeverDestroy) {
  EnergySystem e;
  e.current_energy = 7.9f;
  Recorder r(e);
  EXPECT_FALSE(e.consume("bullet_l2"));
  EXPECT_FLOAT_EQ(e.current_energy, 7.9f);
  EXPECT_TRUE(r.changed.empty());
  // Exactly the price is enough, while 7.9 above was refused. The payment empties the pool and
  // sends the low-energy warning, but not the depleted signal, although is_alive turns false.
  e.current_energy = 8;
  EXPECT_TRUE(e.consume("bullet_l2"));
  EXPECT_FLOAT_EQ(e.current_energy, 0);
  EXPECT_EQ(r.changed.size(), 1u);
  ASSERT_EQ(r.low.size(), 1u);
  EXPECT_FLOAT_EQ(r.low[0], 0);
  EXPECT_EQ(r.depleted, 0);
  EXPECT_FALSE(e.is_alive());
  e.current_energy = 100;
  // The price is charged per second: 20 * 0.5 s = 10, which leaves 90.
  EXPECT_TRUE(e.consume_per_second("shield", 0.5f));
  EXPECT_FLOAT_EQ(e.current_energy, 90);
  // An unknown key costs nothing but still reports.
  EXPECT_TRUE(e.consume("nothing"));
  EXPECT_EQ(r.changed.size(), 3u);
}

TEST(EnergyPool, DamageDepletesOnceAndReportsBelowZeroFirst) {
  EnergySystem e;
  e.current_energy = 30;
  Recorder r(e);
  e.take_damage(50);
  ASSERT_EQ(r.changed.size(), 1u);
  // The report goes out before the level is clamped, so listeners see 30 - 50 = -20 while the pool
  // itself ends at 0.
  EXPECT_FLOAT_EQ(r.changed[0].first, -20);
  EXPECT_FLOAT_EQ(r.changed[0].second, 1000);
  EXPECT_FLOAT_EQ(e.current_energy, 0);
  EXPECT_EQ(r.depleted, 1);
  EXPECT_TRUE(r.low.empty());
}

TEST(EnergyPool, BadOrBlockedDamageChangesNothing) {
  const float bad[] = {-50.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float amount : bad) {
    EnergySystem e;
    Recorder r(e);
    e.take_damage(amount);
    EXPECT_FLOAT_EQ(e.current_energy, 1000) << amount;
    EXPECT_TRUE(r.changed.empty());
  }
  EnergySystem e;
  Recorder r(e);
  e.set_invulnerable(true);
  e.take_damage(5000);
  EXPECT_FLOAT_EQ(e.current_energy, 1000);
  EXPECT_TRUE(r.changed.empty());
  // Invulnerability blocks damage only; payments still cost their price, here 200.
  EXPECT_TRUE(e.consume("thor"));
  EXPECT_FLOAT_EQ(e.current_energy, 800);
}

TEST(EnergyPool, LowEnergyWarningAtAQuarter) {
  EnergySystem e;
  Recorder r(e);
  // Leaves 251 of 1000, just above a quarter. One more point gives 250, a ratio of exactly 0.25,
  // so the limit itself counts as low.
  e.take_damage(749);
  EXPECT_TRUE(r.low.empty());
  e.take_damage(1);
  ASSERT_EQ(r.low.size(), 1u);
  EXPECT_FLOAT_EQ(r.low[0], 0.25f);
}

TEST(EnergyPool, HealFillAndPowerups) {
  EnergySystem e;
  e.current_energy = 800;
  Recorder r(e);
  e.heal(500);
  EXPECT_FLOAT_EQ(e.current_energy, 1000);
  e.heal(10);
  // Healing a full pool still reports, unlike recharging one.
  EXPECT_EQ(r.changed.size(), 2u);
  // The bonus adds to the modifier, so 0.5 raises the maximum from 1000 to 1500, and the pool is
  // filled to the new level at once.
  e.apply_powerup("max_energy", 0.5f);
  EXPECT_FLOAT_EQ(e.get_effective_max(), 1500);
  EXPECT_FLOAT_EQ(e.current_energy, 1500);
  e.apply_powerup("recharge", 1.0f);
  EXPECT_FLOAT_EQ(e.get_effective_recharge(), 200);
  e.current_energy = 3;
  e.apply_powerup("full_energy", 0);
  EXPECT_FLOAT_EQ(e.current_energy, 1500);
  EXPECT_EQ(r.changed.size(), 3u);
  // With no maximum the ratio is defined as 0, which avoids a division by zero.
  e.max_energy = 0;
  EXPECT_FLOAT_EQ(e.get_percent(), 0.0f);
}

TEST(EnergyPool, NetworkRecord) {
  EnergySystem e;
  e.current_energy = 640;
  e.is_invulnerable = true;
  // Comparing the dumped text pins the key names, their order and the number format as well as the
  // values.
  EXPECT_EQ(e.serialize().dump(), R"({"cur":640.0,"max":1000.0,"inv":true,"emp":false})");
  e.max_energy_modifier = 2.0f;
  Recorder r(e);
  e.deserialize(vz::Variant::object());
  // A missing level falls back to the base 1000, even though the modifier of 2 makes the effective
  // maximum 2000. Figures that are present are clamped to that 2000, as the next record shows.
  EXPECT_FLOAT_EQ(e.current_energy, 1000);  // the base maximum
  EXPECT_FALSE(e.is_invulnerable);
  EXPECT_FALSE(e.recharge_blocked);
  EXPECT_EQ(r.changed.size(), 1u);
  // Out-of-range figures from the wire are held to the pool's range.
  e.deserialize({{"cur", 1e9}});
  EXPECT_FLOAT_EQ(e.current_energy, 2000);
  e.deserialize({{"cur", -5}, {"emp", true}});
  EXPECT_FLOAT_EQ(e.current_energy, 0);
  EXPECT_TRUE(e.recharge_blocked);
}

TEST(DamageFormulas, ValuesAtLevelsAndEdgeDistances) {
  struct Case {
    float got, want;
  };
  // The bullet rows fit a loss of a tenth per 100 units that stops at half: level 4 at 100 gives
  // 60 * 0.9 = 54, and level 2 at 600 gives 25 * 0.5 = 12.5. Levels 0 and 9 act as 1 and 4. Bombs
  // give 0 at or beyond the radius and for a radius of zero or less. Mines fade to 0 at 150, so 75
  // gives half of 200.
  const Case cases[] = {
      {EnergySystem::calculate_bullet_damage(2, 600), 12.5f},
      {EnergySystem::calculate_bullet_damage(4, 100), 54.0f},
      {EnergySystem::calculate_bullet_damage(0, 0), 15.0f},
      {EnergySystem::calculate_bullet_damage(9, 0), 60.0f},
      {EnergySystem::calculate_bullet_damage(1, 500), 7.5f},
      {EnergySystem::calculate_bullet_damage(3, 5000), 20.0f},
      {EnergySystem::calculate_bullet_damage(3), 40.0f},
      {EnergySystem::calculate_bomb_damage(3, 50, 100), 137.5f},
      {EnergySystem::calculate_bomb_damage(1, 0, 100), 100.0f},
      {EnergySystem::calculate_bomb_damage(4, 100, 100), 0.0f},
      {EnergySystem::calculate_bomb_damage(2, 150, 100), 0.0f},
      {EnergySystem::calculate_bomb_damage(2, 0, 0), 0.0f},
      {EnergySystem::calculate_bomb_damage(2, 0, -5), 0.0f},
      {EnergySystem::calculate_mine_damage(75), 100.0f},
      {EnergySystem::calculate_mine_damage(0), 200.0f},
      {EnergySystem::calculate_mine_damage(150), 0.0f},
      {EnergySystem::calculate_mine_damage(400), 0.0f},
      {EnergySystem::calculate_burst_damage(), 350.0f},
      {EnergySystem::calculate_thor_damage(), 300.0f},
      {EnergySystem::calculate_collision_damage(80), 40.0f},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FLOAT_EQ(cases[i].got, cases[i].want) << "case " << i;
}
