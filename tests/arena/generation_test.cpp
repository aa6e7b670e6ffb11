// The generated world: what the arena places, where, in which groups.
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/cosmic/planet.h"
#include "scripts/world/docking_station.h"
#include "scripts/cosmic/asteroid.h"
#include "scripts/cosmic/star.h"
#include "tests/arena/arena_fixture.h"

using arena_test::ArenaFixture;
using game::Arena;

namespace {

// Measures the heading in the horizontal plane, ignoring y: +x is 0, +z is 90. atan2 gives -180 to
// 180, so negative angles are lifted by 360; a point on -z gives -90 and comes out as 270. A z
// just below zero therefore reads almost 360, not 0.
float heading_deg(glm::vec3 p) {
  float a = glm::degrees(std::atan2(p.z, p.x));
  return a < 0.0f ? a + 360.0f : a;
}

// Looks at direct children only and keeps their order, so an index here follows the order in which
// the nodes were added. The cast also accepts derived types.
template <class T>
std::vector<T*> children_as(vz::Node* n) {
  std::vector<T*> out;
  for (vz::Node* c : n->get_children())
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
  return out;
}

// Walks the whole subtree depth first. The node passed in is not counted, even if it is a body
// itself, and a body below another body counts separately.
std::vector<vz::StaticBody*> bodies_under(vz::Node* n) {
  std::vector<vz::StaticBody*> out;
  for (vz::Node* c : n->get_children()) {
    if (auto* b = dynamic_cast<vz::StaticBody*>(c)) out.push_back(b);
    for (auto* b : bodies_under(c)) out.push_back(b);
  }
  return out;
}

using GenerationTest = ArenaFixture;

// Runs the scene with its own settings at field size S, so every distance below is a fraction of S
// or a fixed size. ASSERT guards the results that later lines index or dereference.
TEST_F(GenerationTest, DefaultArenaHoldsStarPlanetNebulaeStationsStructuresWallsAndMarkers) {
  Arena* a = make_arena();
  const float S = 500000.0f;
  ASSERT_TRUE(a->is_set_up());

  // The star scene makes the central star a real one that burns and flares.
  auto* star = a->get_node_as<game::Star>("Environment/Star/CentralStar");
  ASSERT_NE(star, nullptr);
  // An exact comparison works because the star's place is fixed rather than computed from an angle
  // or drawn at random.
  EXPECT_EQ(star->position, glm::vec3(0.0f, -500.0f, -1000.0f));
  EXPECT_FLOAT_EQ(star->get_actual_radius(), 100.0f);
  auto lights = children_as<vz::OmniLight>(star);
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_FLOAT_EQ(lights[0]->range, 3000.0f);
  EXPECT_NE(star->get_node_as<vz::Area>("DamageArea"), nullptr);

  auto planets = children_as<game::Planet>(a->get_node("Environment/Planets"));
  ASSERT_EQ(planets.size(), 1u);
  const game::Planet* p = planets[0];
  EXPECT_EQ(p->planet_name, "Terra Prime");
  EXPECT_FLOAT_EQ(p->planet_radius, 400.0f);
  EXPECT_FLOAT_EQ(p->gravity_radius, 1200.0f);
  EXPECT_FLOAT_EQ(p->gravity_strength, 80.0f);
  EXPECT_TRUE(p->earth_like);
  // A lone planet stands at heading 0, 0.4 * 500000 = 200000 out, which is inside the wall at
  // 250000. Its height is drawn at random, so only a range is checked for y.
  EXPECT_NEAR(p->position.x, 0.4f * S, 0.5f);
  EXPECT_NEAR(p->position.z, 0.0f, 0.5f);
  EXPECT_GE(p->position.y, -50.0f);
  EXPECT_LE(p->position.y, -20.0f);
  // Radar and autopilots find planets by group and size them by metadata.
  EXPECT_TRUE(p->is_in_group("planets"));
  EXPECT_FLOAT_EQ(p->get_meta("radius").get<float>(), 400.0f);

  EXPECT_EQ(a->get_node("Environment/Asteroids")->get_child_count(), 0);
  EXPECT_EQ(a->get_node("Environment/BlackHoles")->get_child_count(), 0);
  auto clouds = children_as<vz::MeshInstance>(a->get_node("Environment/Nebula"));
  ASSERT_EQ(clouds.size(), 5u);
  // The sideways limit is the full S, twice the distance to a wall, so a cloud may lie beyond the
  // walls and still pass.
  for (auto* c : clouds) {
    EXPECT_LE(std::abs(c->position.x), S);
    EXPECT_LE(std::abs(c->position.y), 100.0f);
    EXPECT_LE(std::abs(c->position.z), S);
    EXPECT_GE(c->mesh->radius, 100.0f);
    EXPECT_LE(c->mesh->radius, 300.0f);
    EXPECT_FLOAT_EQ(c->material->albedo_color.a, 0.1f);
    EXPECT_TRUE(c->material->transparent);
  }

  // Stations: A of team 1 on +z, B of team 2 on -z, 0.1 to 0.18 of S_x out.
  auto stations = a->get_docking_stations();
  ASSERT_EQ(stations.size(), 2u);
  const char* names[] = {"Station A", "Station B"};
  const float angles[] = {90.0f, 270.0f};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stations[i]->station_name, names[i]);
    EXPECT_EQ(stations[i]->team, i + 1);
    glm::vec3 at = stations[i]->position;
    EXPECT_NEAR(heading_deg(at), angles[i], 0.01f);
    // The distance is random between 50000 and 90000, while the heading is fixed. The one unit of
    // slack covers float rounding at that size.
    EXPECT_GE(glm::length(at), 0.1f * S - 1.0f);
    EXPECT_LE(glm::length(at), 0.18f * S + 1.0f);
    EXPECT_TRUE(stations[i]->is_in_group("stations"));
    EXPECT_TRUE(stations[i]->is_in_group("structures"));
    EXPECT_EQ(stations[i]->get_parent()->get_name(), "Structures");
  }

  // Structures: 2 stations, 4 debris clusters, 2 gates, 1 ring.
  EXPECT_EQ(tree.get_nodes_in_group("structures").size(), 9u);
  EXPECT_EQ(tree.get_nodes_in_group("stations").size(), 2u);
  int clusters = 0, gates = 0, rings = 0;
  // Sorts the group by name prefix. Stations match no branch and only get the check on their solid
  // parts; they were examined above.
  for (vz::Node* n : tree.get_nodes_in_group("structures")) {
    auto* s = dynamic_cast<vz::Node3D*>(n);
    ASSERT_NE(s, nullptr);
    // Solid parts are bodies on layer 32, outside the group.
    for (auto* b : bodies_under(s)) {
      EXPECT_EQ(b->collision_layer, 32u);
      EXPECT_FALSE(b->is_in_group("structures"));
    }
    const std::string& name = n->get_name();
    if (name.rfind("DebrisCluster_", 0) == 0) {
      ++clusters;
      int pieces = static_cast<int>(children_as<vz::MeshInstance>(s).size());
      EXPECT_GE(pieces, 5);
      EXPECT_LE(pieces, 10);
      // The number of solid bodies stays at three whatever the random number of visible pieces.
      // Meshes are counted among direct children, bodies at any depth.
      EXPECT_EQ(bodies_under(s).size(), 3u);
      // S / 2.5 is 200000, which keeps a cluster's centre 50000 short of the walls.
      EXPECT_LE(std::abs(s->position.x), S / 2.5f);
      EXPECT_LE(std::abs(s->position.z), S / 2.5f);
    } else if (name.rfind("EnergyGate", 0) == 0) {
      ++gates;
      EXPECT_NEAR(glm::length(s->position), 0.3f * S, 1.0f);
      EXPECT_EQ(bodies_under(s).size(), 2u);  // the pillars only
    } else if (name.rfind("WarpRing_", 0) == 0) {
      ++rings;
      EXPECT_EQ(s->position, glm::vec3(0.0f));
      EXPECT_TRUE(bodies_under(s).empty());
    }
  }
  EXPECT_EQ(clusters, 4);
  EXPECT_EQ(gates, 2);
  EXPECT_EQ(rings, 1);
  // Gates start at 45 degrees and are 180 / count apart, so two gates stand at 45 and 135.
  EXPECT_NEAR(heading_deg(a->get_node_as<vz::Node3D>("GameElements/Structures/EnergyGate_0")->position), 45.0f, 0.01f);
  EXPECT_NEAR(heading_deg(a->get_node_as<vz::Node3D>("GameElements/Structures/EnergyGate_1")->position), 135.0f, 0.01f);

  // Walls: closed field, inner faces at +-S/2.
  auto* coll = a->get_node_as<vz::StaticBody>("ArenaCollision");
  ASSERT_NE(coll, nullptr);
  EXPECT_EQ(coll->collision_layer, 32u);
  auto walls = children_as<vz::StaticBody>(coll);
  ASSERT_EQ(walls.size(), 4u);
  for (auto* w : walls) {
    EXPECT_EQ(w->collision_layer, 32u);
    EXPECT_TRUE(w->get_groups().empty());
    auto shape = children_as<vz::CollisionShape>(w).at(0)->shape;
    // Taking the absolute position folds opposite walls onto one case. Half the thickness
    // subtracted from the centre gives the face that ships meet, but only the component across the
    // wall has that meaning; the branches below pick it.
    glm::vec3 inner = glm::abs(w->position) - shape.size / 2.0f;
    // A wall off the x axis origin closes the field in x and runs along z; the others do the
    // reverse.
    if (std::abs(w->position.x) > 0.0f) {
      EXPECT_FLOAT_EQ(inner.x, S / 2);
      EXPECT_FLOAT_EQ(shape.size.z, S);
    } else {
      EXPECT_FLOAT_EQ(inner.z, S / 2);
      EXPECT_FLOAT_EQ(shape.size.x, S);
    }
    EXPECT_FLOAT_EQ(shape.size.y, 500.0f);
  }

  // Spawn markers: eight a team, all inside the walls.
  for (int t = 1; t <= 2; ++t) {
    auto* box = a->get_node(t == 1 ? "GameElements/SpawnPoints/Team1Spawns" : "GameElements/SpawnPoints/Team2Spawns");
    ASSERT_EQ(box->get_child_count(), 8);
    for (int i = 0; i < 8; ++i) {
      auto* m = dynamic_cast<vz::Node3D*>(box->get_child(i));
      EXPECT_EQ(m->get_name(), "Spawn" + std::to_string(i));
      // Team 1 spawns on the -x side and team 2 on +x, each a third of S from the centre.
      EXPECT_FLOAT_EQ(m->position.x, (t == 1 ? -1.0f : 1.0f) * S / 3.0f);
      // The eight markers are centred on z = 0 and S / 8 = 62500 apart: marker 0 is at -218750 and
      // marker 7 at 218750, both short of the wall at 250000.
      EXPECT_FLOAT_EQ(m->position.z, (i - 3.5f) * S / 8.0f);
      EXPECT_LT(std::abs(m->position.z), S / 2.0f);
    }
  }
  EXPECT_EQ(a->get_node("GameElements/Prizes")->get_child_count(), Arena::INITIAL_PRIZES);
}

// Expected layout for one set of counts. Each angle list has one entry per object in creation
// order, and station_teams runs parallel to station_angles.
struct LayoutCase {
  int planets, stations, gates;
  std::vector<float> planet_angles, station_angles, gate_angles;
  std::vector<int> station_teams;
};

// The cases pin three spacing rules for n objects: planets at i * 360 / n, stations at (i + 0.5) *
// 360 / n, gates at 45 + i * 180 / n. Three stations thus stand at 60, 180 and 300. Teams
// alternate 1, 2, 1, but a lone station belongs to team 0.
TEST_F(GenerationTest, CountsSetThePlacementAngles) {
  const LayoutCase cases[] = {
      {3, 1, 1, {0, 120, 240}, {180}, {45}, {0}},
      {0, 3, 4, {}, {60, 180, 300}, {45, 90, 135, 180}, {1, 2, 1}},
      {2, 0, 0, {0, 180}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    // The three counts become the digits of the trace number, so a failure marked 311 means 3
    // planets, 1 station, 1 gate.
    SCOPED_TRACE(c.planets * 100 + c.stations * 10 + c.gates);
    // The counts have to be set in this callback: the world is already placed when make_arena
    // returns.
    Arena* a = make_arena("scenes/game/arena", [&](Arena& x) {
      x.arena_size = {8000.0f, 8000.0f};
      x.num_planets = c.planets;
      x.num_space_stations = c.stations;
      x.num_energy_gates = c.gates;
    });
    auto planets = children_as<game::Planet>(a->get_node("Environment/Planets"));
    ASSERT_EQ(planets.size(), c.planet_angles.size());
    for (std::size_t i = 0; i < planets.size(); ++i) {
      EXPECT_NEAR(heading_deg(planets[i]->position), c.planet_angles[i], 0.01f);
      // Only x and z enter the length, because the height is random. The expected value is 0.4 *
      // 8000 = 3200.
      EXPECT_NEAR(glm::length(glm::vec2(planets[i]->position.x, planets[i]->position.z)), 3200.0f, 0.1f);
      EXPECT_EQ(planets[i]->planet_name, "Terra Prime");
    }
    auto stations = a->get_docking_stations();
    ASSERT_EQ(stations.size(), c.station_angles.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
      float h = heading_deg(stations[i]->position);
      // Adding 0.005 before the wrap would turn a heading of 359.999 into 0.004 instead of leaving
      // it a full turn off. For the angles in these cases it is just a small shift, which the 0.02
      // tolerance absorbs.
      EXPECT_NEAR(std::fmod(h + 0.005f, 360.0f), c.station_angles[i], 0.02f);
      EXPECT_EQ(stations[i]->team, c.station_teams[i]);
      EXPECT_EQ(stations[i]->station_name, std::string("Station ") + static_cast<char>('A' + i));
    }
    for (int i = 0; i < c.gates; ++i) {
      auto* g = a->get_node_as<vz::Node3D>("GameElements/Structures/EnergyGate_" + std::to_string(i));
      ASSERT_NE(g, nullptr);
      EXPECT_NEAR(heading_deg(g->position), c.gate_angles[i], 0.01f);
    }
    if (c.stations == 0) {
      EXPECT_EQ(a->get_docking_station_for_team(1), nullptr);
    }
    // All cases share the fixture's tree, so each arena is taken out before the next one enters.
    a->get_parent()->remove_child(a);
  }
}

TEST_F(GenerationTest, MapAsteroidsAreDestructibleRocksWithTheirRadius) {
  Arena* a = make_arena("scenes/game/arenas/arena_01");
  EXPECT_EQ(a->arena_size, glm::vec2(8000.0f, 8000.0f));
  auto asteroids = tree.get_nodes_in_group("asteroids");
  // Compares with the map's own setting instead of a number, so the test still holds if the map's
  // count changes. The next check makes sure there is a first asteroid to index.
  ASSERT_EQ(static_cast<int>(asteroids.size()), a->num_asteroids);
  ASSERT_GT(a->num_asteroids, 0);
  auto* first = dynamic_cast<vz::Node3D*>(asteroids[0]);
  // A copy, not a reference, since the rotation itself changes while the tree steps.
  const glm::vec3 rot0 = first->rotation;
  for (vz::Node* n : asteroids) {
    // The rock is its own body, in the group, so ships and shots find it.
    auto* rock = dynamic_cast<game::Asteroid*>(n);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->get_parent(), a->get_node("Environment/Asteroids"));
    float r = rock->get_meta("radius").get<float>();
    EXPECT_GE(r, 5.0f);
    EXPECT_LE(r, 25.0f);
    // Metadata, size and collision shape must carry the same radius, or what other code reads
    // would differ from what ships hit.
    EXPECT_FLOAT_EQ(rock->size, r);
    EXPECT_LE(std::abs(rock->position.x), 4000.0f);
    EXPECT_LE(std::abs(rock->position.y), 20.0f);
    EXPECT_LE(std::abs(rock->position.z), 4000.0f);
    EXPECT_EQ(rock->collision_layer, 4u);
    EXPECT_FLOAT_EQ(children_as<vz::CollisionShape>(rock).at(0)->shape.radius, r);
  }
  step(1.0);
  EXPECT_NE(first->rotation, rot0);  // tumbling
}

// The distance works out to 0.8 * 4000 = 3200, with the walls of this 8000 wide map at 4000.
TEST_F(GenerationTest, BlackHoleStandsInsideTheWalls) {
  Arena* a = make_arena("scenes/game/arenas/arena_02");
  ASSERT_TRUE(a->has_black_hole);
  auto holes = children_as<vz::Node3D>(a->get_node("Environment/BlackHoles"));
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_NEAR(glm::length(holes[0]->position), 0.8f * 8000.0f / 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(holes[0]->position.y, 0.0f);
  // The map's own ringed giant joins the generated planets.
  auto planets = children_as<game::Planet>(a->get_node("Environment/Planets"));
  EXPECT_EQ(planets.size(), 4u);
  // The same count in the group as in the container shows that the planet placed by the map is
  // registered like the generated ones.
  EXPECT_EQ(tree.get_nodes_in_group("planets").size(), 4u);
}

// Peers must see the same fixed world without exchanging it, so those places may not depend on the
// seed. Two differently seeded trees are needed at once, hence a plain TEST that builds its own
// fixtures.
TEST(GenerationPeers, TwoPeersAgreeOnFixedPlacementsAndDifferInRandomOnes) {
  struct Peer : ArenaFixture {
    explicit Peer(uint64_t seed) : ArenaFixture(seed) {}
    // The test base class leaves TestBody abstract; the empty override lets Peer be created as an
    // ordinary object.
    void TestBody() override {}
  };
  Peer one(1), two(2);
  Arena* a = one.make_arena("scenes/game/arenas/arena_01");
  Arena* b = two.make_arena("scenes/game/arenas/arena_01");
  auto pos = [](vz::Node* arena, const char* path) { return arena->get_node_as<vz::Node3D>(path)->position; };
  EXPECT_EQ(pos(a, "Environment/Star/CentralStar"), pos(b, "Environment/Star/CentralStar"));
  // The planet's y is left out of the comparison because it is drawn from the random source.
  glm::vec3 pa = pos(a, "Environment/Planets/Planet_0"), pb = pos(b, "Environment/Planets/Planet_0");
  EXPECT_FLOAT_EQ(pa.x, pb.x);
  EXPECT_FLOAT_EQ(pa.z, pb.z);
  EXPECT_EQ(pos(a, "GameElements/Structures/EnergyGate_1"), pos(b, "GameElements/Structures/EnergyGate_1"));
  EXPECT_EQ(pos(a, "GameElements/Structures/WarpRing_0"), pos(b, "GameElements/Structures/WarpRing_0"));
  EXPECT_EQ(pos(a, "GameElements/SpawnPoints/Team2Spawns/Spawn5"), pos(b, "GameElements/SpawnPoints/Team2Spawns/Spawn5"));
  EXPECT_EQ(pos(a, "ArenaCollision/WallPosX"), pos(b, "ArenaCollision/WallPosX"));
  EXPECT_NE(pos(a, "Environment/Asteroids/Asteroid_0"), pos(b, "Environment/Asteroids/Asteroid_0"));
  // A station's heading is the same for both peers and only its distance is random, so the lengths
  // are compared.
  EXPECT_NE(glm::length(a->get_docking_stations()[0]->position), glm::length(b->get_docking_stations()[0]->position));
}

// An Arena built directly has none of the scene's containers, yet it must finish its setup and
// answer each call with an empty result: the origin, an empty list, false or null.
TEST_F(GenerationTest, AMapWithoutItsRequiredChildrenSkipsThoseStepsSafely) {
  auto bare = std::make_unique<Arena>("Bare");
  Arena* a = tree.get_root()->add_child(std::move(bare));
  EXPECT_TRUE(a->is_set_up());
  EXPECT_EQ(a->get_spawn_point(1), glm::vec3(0.0f));
  EXPECT_TRUE(a->get_docking_stations().empty());
  auto ship = new_ship();
  // The ship is passed by reference to its owning pointer, so a refused spawn can leave it with
  // the caller.
  EXPECT_FALSE(a->spawn_ship_docked(ship, 1));
  EXPECT_NE(ship, nullptr);  // still the caller's
  EXPECT_EQ(a->spawn_prize(), nullptr);
  // Nothing is checked afterwards; the arena just has to keep running for nine seconds without its
  // children.
  step(9.0);
}

}  // namespace
