/*
 * Builds the playing field and then serves it to the game. _ready runs _set_up once, which fills
 * the environment, structures, walls, spawn markers, console and HUD, picks the camera and lays
 * out the first prizes. After that _process adds prizes on a timer and _physics_process keeps the
 * camera above the local player. The tree owns the nodes; the arena keeps references to stations,
 * camera, console, HUD, prompt and player, which may come back empty and are checked at use.
 * Random placement draws from the tree's generator, so set-up needs the arena to be in a tree.
 */
#include "scripts/game/arena.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/cosmic/asteroid.h"
#include "scripts/cosmic/planet.h"
#include "scripts/cosmic/star.h"
#include "scripts/game/fallback_prize.h"
#include "scripts/game/local_player_view.h"
#include "scripts/game/ship_initializable.h"
#include "scripts/main/log.h"
#include "scripts/main/main.h"
#include "scripts/ships/base_ship.h"
#include "scripts/world/docking_station.h"
#include "scripts/world/spinner.h"

namespace game {

namespace {

// Names asked of the scene registry. Star, planet, black hole, asteroid and prize have a plain
// version built in code for when the scene is absent; console, HUD and launch prompt are simply
// left out.
constexpr const char* PLANET_SCENE = "scenes/cosmic/planet";
constexpr const char* BLACK_HOLE_SCENE = "scenes/cosmic/black_hole";
constexpr const char* STAR_SCENE = "scenes/cosmic/star";
constexpr const char* ASTEROID_SCENE = "scenes/cosmic/asteroid";
constexpr const char* PRIZE_SCENE = "scenes/pickups/prize";
constexpr const char* CONSOLE_SCENE = "scenes/ui/ship_console";
constexpr const char* HUD_SCENE = "scenes/game/hud";
constexpr const char* LAUNCH_PROMPT_SCENE = "scenes/ui/docked_startup_ui";

// Nebula clouds: soft at the rim, so the spheres read as gas.
const char* NEBULA_GLSL = R"(
void surface(inout SurfaceData s) {
  float f = abs(dot(normalize(s.normal), normalize(s.view_dir)));
  s.alpha *= pow(f, 1.5) * 1.6;
  s.emission += s.albedo * 0.4 * f;
}
)";

// Asteroid rock: mottled by position so every rock looks a little different.
const char* ROCK_GLSL = R"(
void surface(inout SurfaceData s) {
  vec3 p = s.local_pos * 0.35;
  float n = fract(sin(dot(floor(p), vec3(12.9898, 78.233, 37.719))) * 43758.5453);
  float m = fract(sin(dot(floor(p * 2.7), vec3(39.3468, 11.1351, 83.155))) * 24634.6345);
  s.albedo *= 0.75 + 0.3 * n + 0.15 * m;
}
)";

// One row of planet settings. _generate_planets copies the values into the planet before it joins
// the tree.
struct PlanetConfig {
  Planet::PlanetType type;
  float radius;
  const char* name;
  glm::vec4 atmosphere_color;
  bool has_atmosphere;
  bool earth_like;
  float gravity_multiplier;
};
// Planets take the rows in turn by i % rows, and the row count comes from the array, so a new row
// needs no other change. With one row every planet is a Terra Prime of radius 400 with a gravity
// radius of 1200.
const PlanetConfig PLANET_CONFIGS[] = {
    {Planet::PlanetType::ROCKY, 400.0f, "Terra Prime", {0.3f, 0.5f, 1.0f, 0.3f}, true, true, 1.0f},
};
// The configured planet pulls with this strength whatever its size.
constexpr float CONFIGURED_GRAVITY = 80.0f;

// _generate_nebulae draws an index from 0 to 3, so the number of colours and that range have to
// change together.
const glm::vec4 NEBULA_COLORS[] = {
    {0.5f, 0.2f, 0.8f, 0.1f}, {0.2f, 0.5f, 0.8f, 0.1f}, {0.8f, 0.2f, 0.5f, 0.1f}, {0.2f, 0.8f, 0.5f, 0.1f}};

// A fixed box that others collide with through its layer; the mask of 0 means it looks for nothing
// itself. The body is returned unattached, and the caller gives it to a parent.
std::unique_ptr<vz::StaticBody> solid_box(const char* name, glm::vec3 size, glm::vec3 at, uint32_t layer) {
  auto body = std::make_unique<vz::StaticBody>(name);
  body->collision_layer = layer;
  body->collision_mask = 0;
  body->position = at;
  body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box(size)));
  return body;
}

std::unique_ptr<vz::MeshInstance> mesh(const char* name, std::shared_ptr<vz::Mesh> m, std::shared_ptr<vz::Material> mat,
                                       glm::vec3 at = glm::vec3(0.0f)) {
  auto mi = std::make_unique<vz::MeshInstance>(name, std::move(m), std::move(mat));
  mi->position = at;
  return mi;
}

std::shared_ptr<vz::Material> metal(glm::vec3 albedo, float metallic, float roughness) {
  auto m = vz::Material::make(glm::vec4(albedo, 1.0f));
  m->metallic = metallic;
  m->roughness = roughness;
  return m;
}

std::unique_ptr<vz::OmniLight> light(const char* name, glm::vec3 color, float energy, float range, glm::vec3 at) {
  auto l = std::make_unique<vz::OmniLight>(name);
  l->color = color;
  l->energy = energy;
  l->range = range;
  l->position = at;
  return l;
}

// Looks at direct children only and takes the first camera in child order, or null when there is
// none.
vz::Camera3D* find_camera(vz::Node* n) {
  for (vz::Node* c : n->get_children()) {
    if (auto* cam = dynamic_cast<vz::Camera3D*>(c)) return cam;
  }
  return nullptr;
}

}  // namespace

Arena::Arena(std::string name) : vz::Node3D(std::move(name)) { set_process_input(true); }
Arena::~Arena() = default;

// Needs the arena in a tree, since the generator belongs to it. Every draw moves that generator
// on, so an added or removed call shifts all later placement for the same seed.
float Arena::_rand(float from, float to) {
  return static_cast<float>(get_tree()->random().randf_range(from, to));
}

// For nodes the arena's scene must provide. A missing one is logged and comes back null, and the
// caller leaves out that part of the set-up instead of failing; optional nodes are fetched with
// get_node directly.
vz::Node* Arena::_required(const char* path) {
  vz::Node* n = get_node(path);
  if (!n) log_error(this, fmt::format("Arena: required child missing: {}", path));
  return n;
}

// The flag keeps a second _ready from generating everything twice.
void Arena::_ready() {
  if (!set_up_) _set_up();
}

// The order matters in places: the Structures node has to exist before the stations are put in it,
// and the prizes come last, after arena_ready, so listeners hear of the finished arena before the
// first prize_spawned.
void Arena::_set_up() {
  set_up_ = true;
  vz::SceneRegistry& scenes = get_tree()->scenes();
  has_planet_scene_ = scenes.has(PLANET_SCENE);
  has_black_hole_scene_ = scenes.has(BLACK_HOLE_SCENE);
  has_prize_scene_ = scenes.has(PRIZE_SCENE);

  if (vz::Node* elements = _required("GameElements"); elements && !elements->get_node("Structures"))
    elements->add_child(std::make_unique<vz::Node3D>("Structures"));

  if (vz::Node* n = _required("Environment/Star")) _generate_star(n);
  if (vz::Node* n = _required("Environment/Planets")) _generate_planets(n);
  if (vz::Node* n = _required("Environment/Asteroids")) _generate_asteroids(n);
  if (has_black_hole)
    if (vz::Node* n = _required("Environment/BlackHoles")) _generate_black_hole(n);
  if (vz::Node* n = _required("Environment/Nebula")) _generate_nebulae(n);
  if (vz::Node* n = get_node("GameElements/Structures")) _generate_structures(n);
  if (vz::Node* n = _required("ArenaCollision")) _build_walls(n);
  _create_spawn_markers();
  _create_console_and_hud();

  camera_ = find_camera(this);
  if (vz::Camera3D* cam = camera_.get()) cam->current = true;

  arena_ready.emit();
  // spawn_prize refuses once max_prizes is reached, so fewer than INITIAL_PRIZES may appear.
  for (int i = 0; i < INITIAL_PRIZES; ++i) spawn_prize();
}

// --- environment ----------------------------------------------------------------

void Arena::_generate_star(vz::Node* parent) {
  // The star scene, when there is one, burns and flares; else a lit sphere.
  if (auto node = get_tree()->scenes().instantiate(STAR_SCENE)) {
    // If the scene's root is not a Star, the node is dropped at the end of the outer block and the
    // plain sphere is built instead. Radius 100 and light range 3000 are the same in both
    // versions.
    if (auto* star = dynamic_cast<Star*>(node.get())) {
      star->set_name("CentralStar");
      star->position = {0.0f, -500.0f, -1000.0f};
      star->star_radius = 100.0f;
      star->light_range = 3000.0f;
      parent->add_child(std::move(node));
      return;
    }
  }
  auto star = std::make_unique<vz::Node3D>("CentralStar");
  star->position = {0.0f, -500.0f, -1000.0f};
  star->add_child(light("StarLight", {1.0f, 0.95f, 0.85f}, 2.0f, 3000.0f, glm::vec3(0.0f)));
  auto mat = vz::Material::emissive({1.0f, 0.9f, 0.7f, 1.0f}, {1.0f, 0.9f, 0.7f}, 5.0f);
  mat->unshaded = true;
  auto body = mesh("StarMesh", vz::Mesh::sphere(100.0f), mat);
  // The light sits at the centre of this sphere, which would otherwise block it with its own
  // shadow.
  body->cast_shadow = false;
  star->add_child(std::move(body));
  parent->add_child(std::move(star));
}

void Arena::_generate_planets(vz::Node* parent) {
  // A negative count means none. The division by n below runs only inside the loop, where n is at
  // least 1.
  const int n = std::max(0, num_planets);
  constexpr int rows = static_cast<int>(std::size(PLANET_CONFIGS));
  for (int i = 0; i < n; ++i) {
    const PlanetConfig& cfg = PLANET_CONFIGS[i % rows];
    std::unique_ptr<Planet> planet;
    if (has_planet_scene_)
      planet = get_tree()->scenes().instantiate_as<Planet>(PLANET_SCENE);
    // Covers both a missing scene and one whose root is not a Planet.
    if (!planet) planet = std::make_unique<Planet>();
    planet->planet_type = cfg.type;
    planet->planet_radius = cfg.radius;
    planet->gravity_radius = 3.0f * cfg.radius;
    planet->gravity_strength = CONFIGURED_GRAVITY;
    planet->planet_name = cfg.name;
    planet->atmosphere_color = cfg.atmosphere_color;
    planet->has_atmosphere = cfg.has_atmosphere;
    planet->earth_like = cfg.earth_like;
    // Even steps round a full circle: four planets stand at 0, 90, 180 and 270 degrees. In an
    // arena 1000 wide their centres are 400 from the middle, and the side walls begin at 500.
    const float angle = static_cast<float>(i) / static_cast<float>(n) * glm::two_pi<float>();
    const float distance = 0.4f * arena_size.x;
    planet->position = {std::cos(angle) * distance, _rand(-50.0f, -20.0f), std::sin(angle) * distance};
    planet->set_name(fmt::format("Planet_{}", i));
    parent->add_child(std::move(planet));
  }
}

void Arena::_generate_asteroids(vz::Node* parent) {
  // One material serves all the plain rocks. The shader mottles by position, so it needs no copy
  // for each.
  auto rock_look = vz::Material::make({0.4f, 0.35f, 0.3f, 1.0f});
  rock_look->roughness = 0.9f;
  rock_look->shader_code = ROCK_GLSL;
  for (int i = 0; i < std::max(0, num_asteroids); ++i) {
    // arena_size.x is the extent along world x and arena_size.y the extent along world z; height
    // is drawn separately in a narrow band.
    glm::vec3 at{_rand(-arena_size.x / 2, arena_size.x / 2), _rand(-20.0f, 20.0f),
                 _rand(-arena_size.y / 2, arena_size.y / 2)};
    const float size = _rand(5.0f, 25.0f);
    // The asteroid scene, when there is one, makes rocks that ramming breaks.
    if (auto node = get_tree()->scenes().instantiate(ASTEROID_SCENE)) {
      if (auto* rock = dynamic_cast<Asteroid*>(node.get())) {
        rock->set_name(fmt::format("Asteroid_{}", i));
        rock->size = size;
        rock->position = at;
        // Both kinds of rock carry their size as the "radius" meta value, so a reader need not
        // know which kind it has.
        rock->set_meta("radius", size);
        parent->add_child(std::move(node));
        continue;
      }
    }
    glm::vec3 spin{_rand(-0.1f, 0.1f), _rand(-0.1f, 0.1f), _rand(-0.1f, 0.1f)};
    auto a = std::make_unique<Spinner>(fmt::format("Asteroid_{}", i), spin);
    a->position = at;
    a->add_to_group("asteroids");
    a->set_meta("radius", size);
    a->add_child(mesh("Mesh", vz::Mesh::sphere(size), rock_look));
    // The body is a child of the spinner and so moves with it. Its sphere has the same radius as
    // the mesh.
    auto body = std::make_unique<vz::StaticBody>("Body");
    body->collision_layer = ASTEROID_LAYER;
    body->collision_mask = 0;
    body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(size)));
    a->add_child(std::move(body));
    parent->add_child(std::move(a));
  }
}

void Arena::_generate_black_hole(vz::Node* parent) {
  const float angle = _rand(0.0f, glm::two_pi<float>());
  // Inside the walls: the field ends at half its size.
  const float distance = 0.8f * arena_size.x / 2.0f;
  const glm::vec3 at{std::cos(angle) * distance, 0.0f, std::sin(angle) * distance};
  if (has_black_hole_scene_) {
    if (auto node = get_tree()->scenes().instantiate(BLACK_HOLE_SCENE)) {
      // A scene root that has no position of its own is still added, just not placed.
      if (auto* n3 = dynamic_cast<vz::Node3D*>(node.get())) n3->position = at;
      parent->add_child(std::move(node));
      return;
    }
  }
  auto hole = std::make_unique<vz::Node3D>("BlackHole");
  hole->position = at;
  hole->add_child(
      mesh("Core", vz::Mesh::sphere(30.0f), vz::Material::emissive({0.05f, 0.0f, 0.1f, 1.0f}, {0.2f, 0.0f, 0.3f}, 1.0f)));
  // Layer and mask are both 0, so the area neither finds bodies nor is found by them through
  // layers. It marks out a radius of 200 round a core of 30.
  auto area = std::make_unique<vz::Area>("Influence");
  area->collision_layer = 0;
  area->collision_mask = 0;
  area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(200.0f)));
  hole->add_child(std::move(area));
  parent->add_child(std::move(hole));
}

void Arena::_generate_nebulae(vz::Node* parent) {
  for (int i = 0; i < 5; ++i) {
    const float radius = _rand(100.0f, 300.0f);
    const glm::vec4 color = NEBULA_COLORS[get_tree()->random().randi_range(0, 3)];
    // The range is the full arena size to each side, while the walls stand at half of it, so
    // clouds may also hang outside the walls. They have no bodies and nothing collides with them.
    glm::vec3 at{_rand(-arena_size.x, arena_size.x), _rand(-100.0f, 100.0f), _rand(-arena_size.y, arena_size.y)};
    // Each cloud gets a material of its own because the colour differs.
    auto mat = vz::Material::make(color);
    mat->transparent = true;
    mat->unshaded = true;
    mat->shader_code = NEBULA_GLSL;
    auto cloud = mesh("Cloud", vz::Mesh::sphere(radius), mat, at);
    cloud->set_name(fmt::format("Nebula_{}", i));
    cloud->cast_shadow = false;
    parent->add_child(std::move(cloud));
  }
}

// --- structures, walls, markers -------------------------------------------------------

void Arena::_generate_structures(vz::Node* parent) {
  // Only the list is emptied here; station nodes already in the tree are left alone.
  docking_stations_.clear();
  const int n = std::max(0, num_space_stations);
  for (int i = 0; i < n; ++i) {
    // Letters run from A to Z and start over, so station 27 is an A again.
    auto station = std::make_unique<DockingStation>(fmt::format("Station{}", static_cast<char>('A' + i % 26)));
    station->station_name = fmt::format("Station {}", static_cast<char>(65 + i % 26));
    // With two or more stations the teams alternate 1, 2, 1, 2. A single station gets team 0 and
    // belongs to neither, and get_docking_station_for_team still finds it in its second pass.
    station->team = n >= 2 ? (i % 2) + 1 : 0;
    // The second term is half a step, so the first station is not at angle 0: two stations stand
    // at 90 and 270 degrees, four at 45, 135, 225 and 315.
    const float angle = static_cast<float>(i) / static_cast<float>(n) * glm::two_pi<float>() +
                        glm::pi<float>() / static_cast<float>(n);
    const float distance = arena_size.x * _rand(0.1f, 0.18f);
    station->position = {std::cos(angle) * distance, 0.0f, std::sin(angle) * distance};
    station->rotation.y = _rand(0.0f, glm::two_pi<float>());
    // The parent takes ownership and the list keeps a reference to the added node.
    docking_stations_.emplace_back(parent->add_child(std::move(station)));
  }
  for (int i = 0; i < std::max(0, num_debris_clusters); ++i) _create_debris_cluster(parent, i);
  // The raw count is passed on, which is fine for the division in _create_energy_gate because the
  // loop body runs only when it is above 0.
  for (int i = 0; i < std::max(0, num_energy_gates); ++i) _create_energy_gate(parent, i, num_energy_gates);
  for (int i = 0; i < std::max(0, num_warp_rings); ++i) _create_warp_ring(parent, i);
}

void Arena::_create_debris_cluster(vz::Node* parent, int index) {
  auto cluster = std::make_unique<vz::Node3D>(fmt::format("DebrisCluster_{}", index));
  // Dividing by 2.5 leaves a margin at the walls: in an arena 1000 wide the clusters lie within
  // 400 of the middle. Pieces are scattered up to 20 further out along x and z.
  cluster->position = {_rand(-arena_size.x / 2.5f, arena_size.x / 2.5f), _rand(-20.0f, 20.0f),
                       _rand(-arena_size.y / 2.5f, arena_size.y / 2.5f)};
  cluster->add_to_group("structures");
  auto mat = metal({0.35f, 0.3f, 0.28f}, 0.5f, 0.8f);
  const int pieces = static_cast<int>(get_tree()->random().randi_range(5, 10));
  for (int i = 0; i < pieces; ++i) {
    std::shared_ptr<vz::Mesh> shape;
    switch (get_tree()->random().randi_range(0, 2)) {
      case 0: shape = vz::Mesh::box({_rand(3, 12), _rand(2, 8), _rand(3, 12)}); break;
      case 1: shape = vz::Mesh::cylinder(_rand(2, 6), _rand(2, 6), _rand(4, 15)); break;
      default: shape = vz::Mesh::prism({_rand(4, 10), _rand(3, 8), _rand(5, 12)}); break;
    }
    glm::vec3 offset{_rand(-20, 20), _rand(-10, 10), _rand(-20, 20)};
    auto piece = mesh("Piece", shape, mat, offset);
    piece->rotation = {_rand(0, glm::two_pi<float>()), _rand(0, glm::two_pi<float>()), _rand(0, glm::two_pi<float>())};
    cluster->add_child(std::move(piece));
    // Only the first three pieces can be hit, each through an unrotated 8 by 6 by 8 box whatever
    // its shape. The others are for the eye, and ships pass through them.
    if (i < 3) cluster->add_child(solid_box("PieceBody", {8.0f, 6.0f, 8.0f}, offset, SOLID_LAYER));
  }
  parent->add_child(std::move(cluster));
}

void Arena::_create_energy_gate(vz::Node* parent, int index, int count) {
  // The gates share half a circle, starting at 45 degrees: two gates stand at 45 and 135.
  const float angle = static_cast<float>(index) / static_cast<float>(count) * glm::pi<float>() + glm::pi<float>() / 4;
  const float distance = 0.3f * arena_size.x;
  auto gate = std::make_unique<vz::Node3D>(fmt::format("EnergyGate_{}", index));
  gate->position = {std::cos(angle) * distance, 0.0f, std::sin(angle) * distance};
  gate->rotation.y = angle + glm::half_pi<float>();
  gate->add_to_group("structures");
  auto frame = metal({0.3f, 0.3f, 0.35f}, 0.9f, 0.3f);
  // The pillars are 8 wide at x -40 and 40, so their inner faces are 72 apart, which is the width
  // of the field. The field reaches from height 4 to 76, where the beam's underside begins. Only
  // the pillars have bodies; beam and field do not stop a ship.
  for (float x : {-40.0f, 40.0f}) {
    gate->add_child(mesh("Pillar", vz::Mesh::box({8, 80, 8}), frame, {x, 40, 0}));
    gate->add_child(solid_box("PillarBody", {8, 80, 8}, {x, 40, 0}, SOLID_LAYER));
  }
  gate->add_child(mesh("Beam", vz::Mesh::box({88, 8, 8}), frame, {0, 80, 0}));
  auto field = vz::Material::emissive({0.2f, 0.8f, 0.4f, 0.3f}, {0.3f, 1.0f, 0.5f}, 2.0f);
  field->transparent = true;
  field->cull_disabled = true;
  auto f = mesh("Field", vz::Mesh::box({72, 72, 2}), field, {0, 40, 0});
  f->cast_shadow = false;
  gate->add_child(std::move(f));
  gate->add_child(light("GateLight", {0.3f, 1.0f, 0.5f}, 1.5f, 50.0f, {-40, 60, 0}));
  gate->add_child(light("GateLight2", {0.3f, 1.0f, 0.5f}, 1.5f, 50.0f, {40, 60, 0}));
  parent->add_child(std::move(gate));
}

void Arena::_create_warp_ring(vz::Node* parent, int index) {
  auto ring = std::make_unique<Spinner>(fmt::format("WarpRing_{}", index), glm::vec3(0.0f, 0.1f, 0.0f));
  ring->add_to_group("structures");
  auto outer = mesh("Outer", vz::Mesh::torus(55, 65), metal({0.25f, 0.25f, 0.3f}, 0.95f, 0.2f));
  outer->rotation.x = glm::half_pi<float>();
  ring->add_child(std::move(outer));
  auto inner = mesh("Inner", vz::Mesh::torus(48, 52),
                    vz::Material::emissive({0.6f, 0.4f, 1.0f, 1.0f}, {0.6f, 0.4f, 1.0f}, 3.0f));
  inner->rotation.x = glm::half_pi<float>();
  ring->add_child(std::move(inner));
  auto strut = metal({0.25f, 0.25f, 0.3f}, 0.95f, 0.2f);
  // Six struts, 60 degrees apart, at radius 60, midway between the outer ring's 55 and 65. Nothing
  // in the ring has a body.
  for (int k = 0; k < 6; ++k) {
    const float a = static_cast<float>(k) * glm::pi<float>() / 3.0f;
    auto s = mesh("Strut", vz::Mesh::box({4, 25, 4}), strut, {std::cos(a) * 60.0f, 0.0f, std::sin(a) * 60.0f});
    s->rotation.y = a;
    ring->add_child(std::move(s));
  }
  ring->add_child(light("RingLight", {0.6f, 0.4f, 1.0f}, 2.0f, 100.0f, glm::vec3(0.0f)));
  parent->add_child(std::move(ring));
}

// Builds a model that is in no tree yet; the caller owns it and has to place it. It reads nothing
// of the arena's state.
std::unique_ptr<vz::Node3D> Arena::create_space_station_model() {
  auto st = std::make_unique<vz::Node3D>("SpaceStation");
  st->add_to_group("structures");
  auto hull = metal({0.6f, 0.62f, 0.66f}, 0.8f, 0.35f);
  st->add_child(mesh("Hub", vz::Mesh::cylinder(25, 25, 15), hull));
  auto accent = vz::Material::emissive({0.3f, 0.7f, 1.0f, 1.0f}, {0.3f, 0.7f, 1.0f}, 2.0f);
  for (int k = 0; k < 4; ++k) {
    const float a = static_cast<float>(k) * glm::half_pi<float>();
    const glm::vec3 dir{std::cos(a), 0.0f, std::sin(a)};
    // An arm 60 long centred 40 out reaches from 10 to 70, so its inner end is hidden in the hub
    // of radius 25. The accent panel covers 42.5 to 67.5 of it.
    auto arm = mesh("Arm", vz::Mesh::box({60, 2, 8}), hull, dir * 40.0f);
    // A positive turn about y carries +x towards -z, hence the minus sign. For k = 1 dir is +z,
    // and a turn of -90 degrees lays the arm's long side along it.
    arm->rotation.y = -a;
    st->add_child(std::move(arm));
    auto panel = mesh("Accent", vz::Mesh::box({25, 0.5f, 15}), accent, dir * 55.0f);
    panel->rotation.y = -a;
    st->add_child(std::move(panel));
  }
  st->add_child(mesh("Ring", vz::Mesh::torus(30, 35), hull, {0, -10, 0}));
  st->add_child(light("HubLight", {0.3f, 0.7f, 1.0f}, 1.0f, 80.0f, glm::vec3(0.0f)));
  auto body = std::make_unique<vz::StaticBody>("HubBody");
  body->collision_layer = SOLID_LAYER;
  body->collision_mask = 0;
  // This one cylinder is all that collides; arms, panels and ring have no shapes of their own.
  body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::cylinder(35, 20)));
  st->add_child(std::move(body));
  return st;
}

void Arena::_build_walls(vz::Node* collision) {
  // The node may be a plain one; it then only serves as the parent of the wall bodies.
  if (auto* body = dynamic_cast<vz::CollisionObject*>(collision)) body->collision_layer = SOLID_LAYER;
  const float sx = arena_size.x, sz = arena_size.y;
  struct Wall {
    const char* name;
    glm::vec3 centre, size;
  };
  // Each wall is 100 thick and centred 50 outside the edge, so its inner face lies exactly on the
  // edge: for a depth of 1000 the centre is at 550 and the face at 500. At 500 high the walls
  // reach 250 above and below the plane.
  const Wall walls[] = {{"WallPosZ", {0, 0, sz / 2 + 50}, {sx, 500, 100}},
                        {"WallNegZ", {0, 0, -sz / 2 - 50}, {sx, 500, 100}},
                        {"WallPosX", {sx / 2 + 50, 0, 0}, {100, 500, sz}},
                        {"WallNegX", {-sx / 2 - 50, 0, 0}, {100, 500, sz}}};
  for (const Wall& w : walls) collision->add_child(solid_box(w.name, w.size, w.centre, SOLID_LAYER));
}

void Arena::_create_spawn_markers() {
  vz::Node* teams[2] = {_required("GameElements/SpawnPoints/Team1Spawns"),
                        _required("GameElements/SpawnPoints/Team2Spawns")};
  for (int t = 0; t < 2; ++t) {
    // The missing group has been logged already, and the other team still gets its markers.
    if (!teams[t]) continue;
    // Team 1 stands on the negative x side and team 2 on the positive, a third of the width from
    // the middle.
    const float x = (t == 0 ? -1.0f : 1.0f) * arena_size.x / 3.0f;
    for (int i = 0; i < 8; ++i) {
      auto marker = std::make_unique<vz::Node3D>(fmt::format("Spawn{}", i));
      // Centred columns keep every marker inside the walls.
      marker->position = {x, 0.0f, (static_cast<float>(i) - 3.5f) * arena_size.y / 8.0f};
      teams[t]->add_child(std::move(marker));
    }
  }
}

void Arena::_create_console_and_hud() {
  // A dedicated server has no pilot at its screen; laying out a cockpit
  // nobody sees would cost every frame.
  if (Main::is_server_mode(*get_tree())) return;
  vz::SceneRegistry& scenes = get_tree()->scenes();
  // Without a scene the reference stays empty, which set_local_player allows for.
  if (auto console = scenes.instantiate(CONSOLE_SCENE)) ship_console_ = add_child(std::move(console));
  if (auto hud = scenes.instantiate(HUD_SCENE)) hud_ = add_child(std::move(hud));
}

// --- look-ups ----------------------------------------------------------------------------

std::vector<DockingStation*> Arena::get_docking_stations() const {
  // Built afresh at each call, in the order the stations were made. References that no longer lead
  // to a station are left out, so the pointers are not null.
  std::vector<DockingStation*> out;
  for (auto& r : docking_stations_)
    if (DockingStation* s = r.get()) out.push_back(s);
  return out;
}

// Any team other than 1 uses the second team's markers. Without markers, or outside a tree, the
// answer is the world origin.
glm::vec3 Arena::get_spawn_point(int team) const {
  vz::Node* box = get_node(team == 1 ? "GameElements/SpawnPoints/Team1Spawns" : "GameElements/SpawnPoints/Team2Spawns");
  if (!box || box->get_child_count() == 0 || !get_tree()) return glm::vec3(0.0f);
  vz::Node* pick = box->get_child(static_cast<int>(get_tree()->random().randi_range(0, box->get_child_count() - 1)));
  auto* n3 = dynamic_cast<vz::Node3D*>(pick);
  return n3 ? n3->get_global_position() : glm::vec3(0.0f);
}

// Tries a free dock at the team's own station, then a free dock anywhere, then the first station
// even if it is full. It is therefore null only when there are no stations, and a caller must
// still expect docking to fail.
DockingStation* Arena::get_docking_station_for_team(int team) const {
  auto stations = get_docking_stations();
  for (DockingStation* s : stations)
    if (s->team == team && s->has_available_dock()) return s;
  for (DockingStation* s : stations)
    if (s->has_available_dock()) return s;
  return stations.empty() ? nullptr : stations.front();
}

DockingStation* Arena::get_nearest_station(const glm::vec3& from) const {
  DockingStation* best = nullptr;
  float best_d = 0.0f;
  for (DockingStation* s : get_docking_stations()) {
    float d = glm::length(s->get_global_position() - from);
    // The strict comparison keeps the earlier station at equal distance, the same one that
    // get_stations_nearest_first puts in front.
    if (!best || d < best_d) {
      best = s;
      best_d = d;
    }
  }
  return best;
}

std::vector<vz::Node3D*> Arena::get_stations_nearest_first(const glm::vec3& from) const {
  std::vector<vz::Node3D*> out;
  for (DockingStation* s : get_docking_stations()) out.push_back(s);
  // A stable sort, so stations at equal distance keep the order in which they were made.
  std::stable_sort(out.begin(), out.end(), [&](vz::Node3D* a, vz::Node3D* b) {
    return glm::length(a->get_global_position() - from) < glm::length(b->get_global_position() - from);
  });
  return out;
}

// --- play services -----------------------------------------------------------------------

BaseShip* Arena::add_player(std::unique_ptr<BaseShip> ship) {
  if (!ship) return nullptr;
  vz::Node* players = get_node("Players");
  return players ? players->add_child(std::move(ship)) : add_child(std::move(ship));
}

// Works like add_player, with the Projectiles node as the preferred parent.
vz::Node* Arena::add_projectile(std::unique_ptr<vz::Node> projectile) {
  if (!projectile) return nullptr;
  vz::Node* box = get_node("Projectiles");
  return box ? box->add_child(std::move(projectile)) : add_child(std::move(projectile));
}

// The ship is taken by reference so that a refusal leaves it with the caller: it is moved from
// only after a station was found. After true the pointer is empty and the ship belongs to the
// tree.
bool Arena::spawn_ship_docked(std::unique_ptr<BaseShip>& ship, int team) {
  if (!ship) return false;
  DockingStation* station = get_docking_station_for_team(team);
  if (!station) {
    if (get_tree()) get_tree()->os().push_warning("No docking station available for spawning");
    return false;
  }
  // Added before docking, because both dock_ship and the global position below are applied to the
  // ship in its final place in the tree.
  BaseShip* placed = add_player(std::move(ship));
  if (station->dock_ship(placed)) return true;
  // Every slot is taken: the ship flies from beside the station.
  placed->set_global_position(station->take_overflow_position());
  // These flags mark the ship as flying and ready, as it never went through a dock.
  placed->is_docked = false;
  placed->is_initialized = true;
  return true;
}

// Null unbinds the player: the camera stops following, while console, HUD and any open prompt are
// left as they are. For a ship, console and HUD are bound first, then the launch prompt is shown
// or the ship released.
void Arena::set_local_player(BaseShip* ship) {
  local_player_ = ship;
  log_info(this, fmt::format("Arena: set_local_player called, is_docked={}",
                             ship ? (ship->is_docked ? "true" : "false") : "null"));
  if (!ship) return;
  // The reference holds a general node, and the cast finds out whether it takes a ship. An absent
  // console gives null and is passed over.
  if (auto* console = dynamic_cast<ShipInitializable*>(ship_console_.get())) {
    console->initialize(ship);
    log_info(this, "Arena: Initialized ship_console with local player");
  }
  if (auto* view = dynamic_cast<LocalPlayerView*>(hud_.get())) {
    view->set_local_player(ship);
    log_info(this, "Arena: Initialized HUD with local player");
  }
  // One prompt at a time: a new binding replaces the old prompt.
  if (vz::Node* old = launch_prompt_.get()) {
    // Out of the tree at once but freed only at the end of the frame, so that prompt code still
    // running in this frame keeps its object.
    get_tree()->free_at_frame_end(old->get_parent()->remove_child(old));
    launch_prompt_.reset();
  }
  auto prompt = get_tree() ? get_tree()->scenes().instantiate(LAUNCH_PROMPT_SCENE) : nullptr;
  // A prompt scene that cannot take a ship counts as no prompt, and the ship is released below.
  auto* init = dynamic_cast<ShipInitializable*>(prompt.get());
  if (!init) {
    // A build without the docked launch prompt releases the ship at once,
    // so that the pilot can fly; the server's copy leaves its dock on the
    // pilot's first input, from the same slot.
    if (ship->is_docked) {
      log_info(this, "Arena: no docked startup UI, launching the local ship");
      ship->launch_from_dock();
    }
    return;
  }
  // The prompt knows its ship before it joins the tree, and so before anything there can run it.
  init->initialize(ship);
  launch_prompt_ = add_child(std::move(prompt));
  log_info(this, "Arena: Showing docked startup UI");
}

vz::Node* Arena::spawn_prize() {
  vz::Node* box = get_node("GameElements/Prizes");
  // The limit counts all children of the box, so a prize frees its place only when its node
  // leaves. Null means that nothing was added.
  if (!box || !get_tree() || box->get_child_count() >= max_prizes) return nullptr;
  std::unique_ptr<vz::Node> prize;
  if (has_prize_scene_) prize = get_tree()->scenes().instantiate(PRIZE_SCENE);
  if (!prize) prize = std::make_unique<FallbackPrize>();
  // Keeps 100 clear of each wall: in an arena 1000 wide, x runs from -400 to 400.
  const glm::vec3 at{_rand(-arena_size.x / 2 + 100, arena_size.x / 2 - 100), _rand(-10.0f, 10.0f),
                     _rand(-arena_size.y / 2 + 100, arena_size.y / 2 - 100)};
  if (auto* n3 = dynamic_cast<vz::Node3D*>(prize.get())) n3->position = at;
  vz::Node* added = box->add_child(std::move(prize));
  // Sent after the prize is in the tree, so listeners receive a placed node.
  prize_spawned.emit(added);
  return added;
}

void Arena::_process(double delta) {
  if (!set_up_) return;
  prize_timer += static_cast<float>(delta);
  if (prize_timer >= prize_spawn_interval) {
    // Set to zero rather than reduced by the interval, so a long frame yields one prize and no
    // backlog. At the limit the timer restarts too, and the next try comes a full interval later.
    prize_timer = 0.0f;
    spawn_prize();
  }
}

// --- camera --------------------------------------------------------------------------------

vz::Camera3D* Arena::get_camera() const { return camera_.get(); }

float Arena::camera_height(float ship_y) const {
  // The ship's height counts by half and only between -100 and 200: at 300 it adds 100, at -100 it
  // takes off 50. Zoom is added afterwards, and the second clamp holds the sum within the camera's
  // limits.
  float h = CAMERA_BASE_HEIGHT + std::clamp(ship_y, -100.0f, 200.0f) * 0.5f;
  return std::clamp(h + _camera_zoom_offset, CAMERA_MIN_HEIGHT, CAMERA_MAX_HEIGHT);
}

void Arena::_physics_process(double /*delta*/) { _update_camera(); }

void Arena::_update_camera() {
  BaseShip* ship = local_player_.get();
  vz::Camera3D* cam = camera_.get();
  if (!ship || !cam || !ship->is_inside_tree()) return;
  const glm::vec3 p = ship->get_global_position();
  // camera_height is a distance above the ship, not a world height. A ship that climbs from 0 to
  // 100 therefore lifts the camera by 150, as long as no limit cuts in.
  cam->set_global_position(p + free_look_offset + glm::vec3(0.0f, camera_height(p.y), 0.0f));
  // A quarter turn down about x, written at each step so that the view stays straight down.
  cam->rotation = {-glm::half_pi<float>(), 0.0f, 0.0f};
}

void Arena::_unhandled_input(vz::InputEvent& e) {
  using T = vz::InputEvent::Type;
  if (e.type == T::MOUSE_BUTTON) {
    if (e.button == vz::MouseButton::RIGHT) {
      free_look_active = e.pressed;
      // Letting go of the button drops the offset, and the next physics step puts the camera back
      // over the ship.
      if (!e.pressed) free_look_offset = glm::vec3(0.0f);
    } else if (e.button == vz::MouseButton::WHEEL_UP && e.pressed) {
      // Wheel up lowers the camera and wheel down raises it. Only the press counts, so a notch is
      // not taken twice.
      _camera_zoom_offset = std::clamp(_camera_zoom_offset - ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
    } else if (e.button == vz::MouseButton::WHEEL_DOWN && e.pressed) {
      _camera_zoom_offset = std::clamp(_camera_zoom_offset + ZOOM_STEP, ZOOM_MIN, ZOOM_MAX);
    }
  } else if (e.type == T::MOUSE_MOTION && free_look_active) {
    free_look_offset.x += e.relative.x * FREE_LOOK_SPEED;
    // Vertical mouse movement becomes world z, since the camera looks down on the x and z plane.
    free_look_offset.z += e.relative.y * FREE_LOOK_SPEED;
    free_look_offset.y = 0.0f;
    const float len = glm::length(free_look_offset);
    // Shortens the offset to the limit without changing its direction: at twice FREE_LOOK_MAX both
    // parts are halved.
    if (len > FREE_LOOK_MAX) free_look_offset *= FREE_LOOK_MAX / len;
  }
}

}  // namespace game
