/*
 * Checks the weapon table and the WeaponSystem functions that work from it: damage, cooldowns,
 * projectile factories and the repel. The factories receive a registry of fake scenes that store
 * the properties they are given, so the tests can read back how each projectile was tuned. Only
 * the repel test needs a scene tree, because a ship has a flight model to push only once it is
 * inside one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/core/combat/weapon_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

using game::WeaponSystem;

namespace {
// A stand-in projectile scene that records the fields it is given and has
// no "penetrates_walls".
class FakeProjectile : public vz::Node3D, public game::PropertyTarget {
 public:
  FakeProjectile() : vz::Node3D("Projectile") {}
  vz::Variant fields = vz::Variant::object();
  // Returning false tells the caller that the scene has no such field. Other names are stored as
  // they come, so tests can inspect them.
  bool set_property(const std::string& name, const vz::Variant& value) override {
    if (name == "penetrates_walls") return false;
    fields[name] = value;
    return true;
  }
};
// The factories look scenes up by these paths, so each name must match the weapon it belongs to.
vz::SceneRegistry registry_with_projectiles() {
  vz::SceneRegistry r;
  for (const char* w : {"bullet", "bomb", "mine", "burst", "thor"})
    r.add(std::string("scenes/projectiles/") + w, [] { return std::make_unique<FakeProjectile>(); });
  return r;
}
}  // namespace

TEST(WeaponsTable, FiguresAndPricesPerLevel) {
  const auto& w = WeaponSystem::WEAPONS();
  EXPECT_EQ(w["bullet"]["energy_cost"], (vz::Variant{5, 8, 12, 18}));
  EXPECT_EQ(w["bomb"]["energy_cost"], (vz::Variant{50, 75, 100, 150}));
  EXPECT_EQ(w["bomb"]["blast_radius"], (vz::Variant{80, 100, 120, 150}));
  EXPECT_EQ(w["mine"]["energy_cost"], 80);
  EXPECT_EQ(w["burst"]["energy_cost"], 120);
  EXPECT_EQ(w["thor"]["energy_cost"], 200);
  EXPECT_EQ(w["repel"]["energy_cost"], 60);
  EXPECT_EQ(w["rocket"]["energy_cost"], 40);
  // The kind of number is checked on its own, since JSON numbers such as 8 and 8.0 compare as
  // equal.
  EXPECT_TRUE(w["burst"]["num_projectiles"].is_number_integer());
  EXPECT_TRUE(w["bullet"]["base_speed"].is_number_float());
  EXPECT_FLOAT_EQ(WeaponSystem::get_bullet_damage(1, 2000), 7.5f);
  EXPECT_FLOAT_EQ(WeaponSystem::get_bullet_damage(4), 60.0f);
  // Bomb damage falls evenly to zero at the blast radius. At level 4, 75 is half of the 150 radius
  // and gives half of 400; at level 1 the radius is 80, so 80 units away does nothing.
  EXPECT_FLOAT_EQ(WeaponSystem::get_bomb_damage(4, 75), 200.0f);
  EXPECT_FLOAT_EQ(WeaponSystem::get_bomb_damage(1, 80), 0.0f);
  // A level above 4 counts as 4.
  EXPECT_FLOAT_EQ(WeaponSystem::get_bomb_damage(9, 0), 400.0f);
}

TEST(WeaponsTable, CooldownsAndReadiness) {
  WeaponSystem ws;
  EXPECT_TRUE(ws.can_fire("bomb"));
  ws.start_cooldown("bomb");
  EXPECT_FALSE(ws.can_fire("bomb"));
  ws.update_cooldowns(0.3f);
  // The bomb's wait is longer than 0.3 second and over once 0.5 has been counted in two updates.
  EXPECT_FALSE(ws.can_fire("bomb"));
  ws.update_cooldowns(0.2f);
  EXPECT_TRUE(ws.can_fire("bomb"));
  ws.start_cooldown("mine");
  EXPECT_FLOAT_EQ(ws.cooldowns["mine"], 0.5f);
  // A name with no entry in the table still gets a cooldown, of 0.5 second.
  ws.start_cooldown("laser");
  EXPECT_FLOAT_EQ(ws.cooldowns["laser"], 0.5f);
  WeaponSystem b;
  std::vector<std::string> ready;
  b.weapon_ready.connect([&](std::string w) { ready.push_back(w); });
  b.start_cooldown("bullet");
  b.update_cooldowns(0.1f);
  EXPECT_TRUE(ready.empty());
  // The wait ends within these two updates, and the signal must come once, not again on each
  // update after it.
  b.update_cooldowns(0.1f);
  b.update_cooldowns(0.1f);
  EXPECT_EQ(ready, std::vector<std::string>{"bullet"});
  // With multifire off there is one shot straight ahead; with it on there are eight angles.
  EXPECT_EQ(b.get_multifire_spread(), std::vector<float>{0.0f});
  b.multifire_enabled = true;
  EXPECT_EQ(b.get_multifire_spread().size(), 8u);
}

TEST(WeaponsTable, FactoriesTuneTheirScenes) {
  auto reg = registry_with_projectiles();
  auto bullet = WeaponSystem::create_bullet_projectile(reg, 7, {1, 0, 2}, {0, 0, -1}, 42);
  auto* b = dynamic_cast<FakeProjectile*>(bullet.get());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->position, glm::vec3(1, 0, 2));
  EXPECT_EQ(b->fields["level"], 4);  // levels are held to 1..4
  EXPECT_EQ(b->fields["damage"], 60);
  EXPECT_EQ(b->fields["owner_id"], 42);
  EXPECT_EQ(b->fields["speed"], 800.0);
  auto bomb = WeaponSystem::create_bomb_projectile(reg, 2, {}, {0, 0, -1}, {5, 0, 0}, 3);
  auto* bo = dynamic_cast<FakeProjectile*>(bomb.get());
  EXPECT_EQ(bo->fields["blast_radius"], 100);
  // Level 2 picks the second entry of each list, so the radius is 100.
  EXPECT_EQ(bo->fields["damage"], 175);
  EXPECT_EQ(bo->fields["inherited_velocity"]["x"], 5.0);
  auto burst = WeaponSystem::create_burst(reg, {}, {}, 1);
  ASSERT_EQ(burst.size(), 8u);
  auto dir = [](vz::Node* n) { return static_cast<FakeProjectile*>(n)->fields["direction"]; };
  // The eight shots are spread evenly round a circle that starts at +z, 45 degrees apart, so index
  // 2 is a quarter turn away at +x.
  EXPECT_NEAR(dir(burst[0].get())["z"].get<float>(), 1.0f, 1e-6f);
  EXPECT_NEAR(dir(burst[2].get())["x"].get<float>(), 1.0f, 1e-6f);
  EXPECT_EQ(static_cast<FakeProjectile*>(burst[0].get())->fields["damage"], 43);
  auto thor = WeaponSystem::create_thor(reg, {}, {0, 0, 1}, 1);
  // The fake refuses this property, and the factory must carry on and return the projectile all
  // the same.
  EXPECT_FALSE(static_cast<FakeProjectile*>(thor.get())->fields.contains("penetrates_walls"));
  vz::SceneRegistry empty;
  // An unregistered scene yields null, so callers have to check the result.
  EXPECT_EQ(WeaponSystem::create_mine(empty, {}, 1, 1), nullptr);
}

// The ship at the centre has no direction to be pushed in and stays still. The one 100 units away
// is thrown outward at 500, and the one at 200 is out of reach.
TEST(WeaponsTable, RepelPushesByDistance) {
  vz::SceneTree tree;
  std::vector<game::BaseShip*> ships;
  for (float x : {0.0f, 100.0f, 200.0f}) {
    auto s = std::make_unique<game::BaseShip>();
    s->position = {x, 0, 0};
    ships.push_back(tree.get_root()->add_child(std::move(s)));
  }
  auto* shot = tree.get_root()->add_child(std::make_unique<vz::Node3D>("Shot"));
  shot->position = {50, 0, 0};
  // The shot is in both lists. As a plain node it has no flight model to push, and being in the
  // second list gets it queued for deletion.
  WeaponSystem::apply_repel({0, 0, 0}, {ships[0], ships[1], ships[2], shot}, {shot});
  EXPECT_FLOAT_EQ(ships[0]->physics->get_speed(), 0.0f);
  EXPECT_NEAR(ships[1]->physics->velocity.x, 500.0f, 1e-3f);
  EXPECT_FLOAT_EQ(ships[2]->physics->get_speed(), 0.0f);
  EXPECT_TRUE(shot->is_queued_for_deletion());
}
