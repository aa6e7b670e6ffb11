// Planets: their parts, gravity and atmosphere zones.
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/cosmic/planet.h"
#include "tests/arena/arena_fixture.h"

using arena_test::ArenaFixture;
using game::BaseShip;
using game::Planet;

namespace {

// Planets and ships go straight under the tree root, with no arena around them, so each test knows
// every position. The tree owns what is added; the returned raw pointers are only borrowed.
class PlanetTest : public ArenaFixture {
 public:
  Planet* make_planet(bool earth_like, bool atmosphere = true, glm::vec3 at = glm::vec3(0.0f)) {
    // The fields are filled in before add_child because the tests look up the child parts as soon
    // as that call returns. The sizes and pulls expected from these planets all rest on radius
    // 400, gravity radius 1200 and strength 80.
    auto p = std::make_unique<Planet>("Terra");
    p->planet_name = "Terra Prime";
    p->planet_radius = 400.0f;
    p->gravity_radius = 1200.0f;
    p->gravity_strength = 80.0f;
    p->earth_like = earth_like;
    p->has_atmosphere = atmosphere;
    p->position = at;
    return tree.get_root()->add_child(std::move(p));
  }
  float sphere_of(vz::Node* n, const char* child) {
    // A part is either a mesh or an area, so the mesh is tried first. For an area the radius sits
    // on its first child, which has to be a CollisionShape. A name that matches neither gives -1,
    // which fails the comparison instead of crashing.
    if (auto* m = n->get_node_as<vz::MeshInstance>(child)) return m->mesh->radius;
    auto* area = n->get_node_as<vz::Area>(child);
    return area ? dynamic_cast<vz::CollisionShape*>(area->get_child(0))->shape.radius : -1.0f;
  }
  // A parked ship: it does not move by itself, so the test places it.
  BaseShip* parked_ship(glm::vec3 at) {
    BaseShip* s = tree.get_root()->add_child(new_ship());
    s->set_global_position(at);
    return s;
  }
};

TEST_F(PlanetTest, PartsAreSizedByTheirRadiusAndKind) {
  struct Case {
    bool earth;
    float outer, mid, inner, glow;
  };
  // As multiples of radius 400, the earth-like sizes are 3, 2, 1.4 and 1.8, and the others 1.8,
  // 1.4, 1.15 and 1.1. An earth-like glow therefore lies between the middle and inner zones, while
  // on other planets it lies inside the inner one.
  for (const Case& c : {Case{true, 1200, 800, 560, 720}, Case{false, 720, 560, 460, 440}}) {
    SCOPED_TRACE(c.earth);
    Planet* p = make_planet(c.earth);
    EXPECT_FLOAT_EQ(sphere_of(p, "AtmoOuter"), c.outer);
    EXPECT_FLOAT_EQ(sphere_of(p, "AtmoMid"), c.mid);
    EXPECT_FLOAT_EQ(sphere_of(p, "AtmoInner"), c.inner);
    EXPECT_FLOAT_EQ(sphere_of(p, "AtmoGlow"), c.glow);
    EXPECT_FLOAT_EQ(sphere_of(p, "PlanetMesh"), 400.0f);
    EXPECT_FLOAT_EQ(sphere_of(p, "Atmosphere"), 420.0f);
    EXPECT_FLOAT_EQ(sphere_of(p, "GravityArea"), 1200.0f);
    // The cloud mesh exists on both kinds and only its visibility differs, so its size, 1.02 times
    // the radius, is checked in both rounds.
    EXPECT_EQ(p->get_node_as<vz::MeshInstance>("Clouds")->visible, c.earth);
    EXPECT_FLOAT_EQ(sphere_of(p, "Clouds"), 408.0f);
    auto* mesh = p->get_node_as<vz::MeshInstance>("PlanetMesh");
    EXPECT_EQ(mesh->material->shader_code.empty(), !c.earth);
    EXPECT_EQ(p->get_node_as<vz::Area>("AtmoInner")->collision_mask, 1u);
    EXPECT_EQ(p->get_node_as<vz::Area>("AtmoInner")->collision_layer, 0u);
    // make_planet sets no seed, so only the range can be checked: 0 is allowed, 1000 is not.
    EXPECT_GE(p->planet_seed, 0.0f);
    EXPECT_LT(p->planet_seed, 1000.0f);
    EXPECT_TRUE(p->is_in_group("planets"));
    // Both rounds build at the origin, so the first planet has to leave before the next one
    // enters.
    tree.get_root()->remove_child(p);
  }
  // The solid sphere is on layer 32.
  Planet* p = make_planet(false);
  // The body is found by type among the direct children. Without this flag a planet lacking a body
  // would pass, as the checks inside the loop would never run.
  bool solid = false;
  for (vz::Node* c : p->get_children())
    if (auto* b = dynamic_cast<vz::StaticBody*>(c)) {
      solid = true;
      EXPECT_EQ(b->collision_layer, 32u);
      EXPECT_FLOAT_EQ(dynamic_cast<vz::CollisionShape*>(b->get_child(0))->shape.radius, 400.0f);
    }
  EXPECT_TRUE(solid);
}

TEST_F(PlanetTest, StandardSurfacesColourByTypeRingsAndMoons) {
  auto p = std::make_unique<Planet>();
  p->planet_type = Planet::PlanetType::DESERT;
  p->has_atmosphere = false;
  p->has_rings = true;
  p->num_moons = 3;
  p->planet_radius = 100.0f;
  p->planet_seed = 42.0f;
  Planet* d = tree.get_root()->add_child(std::move(p));
  EXPECT_FLOAT_EQ(d->planet_seed, 42.0f);  // a given seed stays
  auto* mesh = d->get_node_as<vz::MeshInstance>("PlanetMesh");
  EXPECT_EQ(glm::vec3(mesh->material->albedo_color), glm::vec3(0.5f));
  // Without an atmosphere the two visual shells remain as hidden nodes, whereas the zone areas are
  // not built at all.
  EXPECT_FALSE(d->get_node_as<vz::MeshInstance>("Atmosphere")->visible);
  EXPECT_FALSE(d->get_node_as<vz::MeshInstance>("AtmoGlow")->visible);
  EXPECT_EQ(d->get_node("AtmoOuter"), nullptr);
  auto* rings = d->get_node_as<vz::MeshInstance>("Rings");
  EXPECT_TRUE(rings->visible);
  // The rings reach from 1.5 to 2.5 times the radius of 100 and are flattened to a twentieth of
  // their height.
  EXPECT_FLOAT_EQ(rings->mesh->inner_radius, 150.0f);
  EXPECT_FLOAT_EQ(rings->mesh->outer_radius, 250.0f);
  EXPECT_FLOAT_EQ(rings->scale.y, 0.05f);
  EXPECT_LE(std::abs(rings->rotation.x), 0.2f);
  const auto& moons = d->get_moons();
  ASSERT_EQ(moons.size(), 3u);
  for (std::size_t i = 0; i < moons.size(); ++i) {
    EXPECT_GE(moons[i].distance, 200.0f);
    EXPECT_LE(moons[i].distance, 400.0f);
    // Moons share the circle evenly, and each start is shifted by less than half a radian. For
    // moon 1 of 3 that means an angle from 2.094 up to 2.594.
    float start = static_cast<float>(i) * glm::two_pi<float>() / 3.0f;
    EXPECT_GE(moons[i].angle, start);
    EXPECT_LT(moons[i].angle, start + 0.5f);
    float r = moons[i].mesh->mesh->radius;
    EXPECT_GE(r, 10.0f);
    EXPECT_LE(r, 25.0f);
  }
  const glm::vec3 before = moons[0].mesh->position;
  step(1.0);
  EXPECT_NE(moons[0].mesh->position, before);
  // Measured in the x-z plane, the moon keeps its orbit distance after moving, so it circles the
  // planet rather than drifting.
  EXPECT_NEAR(glm::length(glm::vec2(moons[0].mesh->position.x, moons[0].mesh->position.z)), moons[0].distance, 1e-2f);

  auto lava = std::make_unique<Planet>();
  lava->planet_type = Planet::PlanetType::LAVA;
  Planet* l = tree.get_root()->add_child(std::move(lava));
  auto& mat = *l->get_node_as<vz::MeshInstance>("PlanetMesh")->material;
  EXPECT_TRUE(mat.emission_enabled);
  EXPECT_FLOAT_EQ(mat.emission_energy, 2.0f);
}

TEST_F(PlanetTest, GravityFallsOffWithHeightWeakensWhileThrustingAndStopsInside) {
  Planet* p = make_planet(true);
  // Distances count from the centre. 4/9 is (800 / 1200) squared, so the pull is 80 / 1.4444 =
  // 55.38. Thrusting leaves 0.4 of that, 22.15, and at 399, below the surface, there is none.
  EXPECT_NEAR(p->gravity_at(800.0f, false), 80.0f / (1.0f + 4.0f / 9.0f), 1e-3f);
  EXPECT_NEAR(p->gravity_at(800.0f, false), 55.38f, 0.01f);
  EXPECT_NEAR(p->gravity_at(800.0f, true), 22.15f, 0.01f);
  EXPECT_FLOAT_EQ(p->gravity_at(399.0f, false), 0.0f);

  // Through the gravity area, on a real ship 400 above the surface.
  BaseShip* s = parked_ship({800.0f, 0.0f, 0.0f});
  step(0.05);  // the area reports it
  ASSERT_EQ(p->get_ships_in_gravity().size(), 1u);
  // Any speed picked up while the area was reporting the ship is dropped, so the next second is
  // measured from rest and should end near 55.38.
  s->physics->velocity = glm::vec3(0.0f);
  step(1.0);
  glm::vec3 v = s->physics->velocity;
  EXPECT_LT(v.x, 0.0f);  // toward the centre
  EXPECT_NEAR(std::abs(v.x), 55.38f, 1.5f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);

  // Dead ships are not pulled; ships far away never enter.
  s->physics->velocity = glm::vec3(0.0f);
  s->is_alive = false;
  step(0.5);
  EXPECT_EQ(s->physics->velocity, glm::vec3(0.0f));
  BaseShip* far = parked_ship({5000.0f, 0.0f, 0.0f});
  step(0.5);
  EXPECT_EQ(far->physics->velocity, glm::vec3(0.0f));
}

TEST_F(PlanetTest, ZonesReportDepthFlyingInAndOut) {
  Planet* p = make_planet(true);
  BaseShip* s = parked_ship({1500.0f, 0.0f, 0.0f});
  step(0.05);
  EXPECT_FALSE(s->get_atmosphere_status()["in_atmosphere"].get<bool>());
  struct Stop {
    float x;
    int layer;
    bool inside;
  };
  // The zones end at 1200, 800 and 560. At 1100 the ship is only in the outer one: the planet is
  // already named, but layer 0 does not count as being in the atmosphere.
  const Stop in[] = {{1100, 0, false}, {700, 1, true}, {500, 2, true}};
  for (const Stop& st : in) {
    s->set_global_position({st.x, 0.0f, 0.0f});
    // Overlaps are reported while the tree steps, so every move needs a step before the status is
    // read.
    step(0.05);
    auto status = s->get_atmosphere_status();
    EXPECT_EQ(status["layer"].get<int>(), st.layer) << st.x;
    EXPECT_EQ(status["in_atmosphere"].get<bool>(), st.inside) << st.x;
    EXPECT_EQ(status["planet"].get<std::string>(), "Terra Prime");
  }
  // Leaving the inner zone has to fall back to the middle one, not clear the layer.
  const Stop out[] = {{700, 1, true}, {1100, 0, false}};
  for (const Stop& st : out) {
    s->set_global_position({st.x, 0.0f, 0.0f});
    step(0.05);
    EXPECT_EQ(s->get_atmosphere_status()["layer"].get<int>(), st.layer) << st.x;
  }
  s->set_global_position({1500.0f, 0.0f, 0.0f});
  step(0.05);
  EXPECT_EQ(s->current_planet.get(), nullptr);
  EXPECT_EQ(s->get_atmosphere_status()["planet"].get<std::string>(), "");
  (void)p;

  // Without an atmosphere a ship in range gets no zone calls.
  Planet* bare = make_planet(true, false, {0.0f, 0.0f, 10000.0f});
  BaseShip* t = parked_ship({500.0f, 0.0f, 10000.0f});
  step(0.05);
  EXPECT_EQ(t->current_planet.get(), nullptr);
  EXPECT_EQ(bare->get_ships_in_gravity().size(), 1u);
}

}  // namespace
