/*
 * Builds the node trees for the play scene and its maps, and registers them under their scene
 * paths. A shared skeleton supplies the named containers, camera, lights and environment; a map
 * then sets the arena's size and counts, and hangs scenery far below the field. The scenery is
 * stacked by depth: planets uppermost, gas clouds under them, then a sky plane carrying stars and
 * dust. Settings have to be in place before the arena enters the tree, because it builds its world
 * from them when it becomes ready. Steps find each other's nodes by name, so the names used here
 * are part of how the code works.
 */
#include "scripts/game/arena_scenes.h"

#include <memory>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_registry.h"
#include "engine/physics/static_body.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/world_environment.h"
#include "scripts/cosmic/planet.h"
#include "scripts/game/arena.h"
#include "scripts/game/tutorial_arena.h"

namespace game {

namespace {

// Distant stars on a plane far below the field: hashed cells, a few lit,
// with a slow twinkle. Its depth gives a gentle parallax. The renderer draws
// it every frame, as it twinkles: its dust, which never changes, is a plane
// of its own that it keeps with the rest of the far scenery.
const char* STAR_FIELD_GLSL = R"(
uint sf_hash(uvec2 c, uint salt) {
  uint h = c.x * 0x8da6b343u ^ c.y * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  return h ^ (h >> 16);
}
struct SfStar { float h; float d; float tint; };
SfStar sf_find(vec2 p, float cell, float density, uint salt) {
  vec2 c = floor(p / cell);
  uvec2 u = uvec2(ivec2(c));
  SfStar s;
  s.h = float(sf_hash(u, salt) >> 8) * (1.0 / 16777216.0);
  uint k = sf_hash(u, salt + 1u);
  vec2 at = vec2(float(k & 4095u), float((k >> 12) & 4095u)) * (1.0 / 4096.0);
  s.tint = float(k >> 24) * (1.0 / 256.0);
  s.d = s.h < density ? 1.0 : length(p / cell - (c + at * 0.8 + 0.1));
  return s;
}
vec3 sf_light(SfStar s, float density, float t) {
  float core = 1.0 - smoothstep(0.0, 0.06, s.d);
  float halo = (1.0 - smoothstep(0.0, 0.18, s.d)) * 0.25;
  float tw = 0.75 + 0.25 * sin(t * (1.0 + s.h * 3.0) + s.h * 40.0);
  vec3 tint = mix(vec3(0.7, 0.8, 1.0), vec3(1.0, 0.85, 0.7), s.tint);
  return tint * (core + halo) * tw * (1.0 + 3.0 * (s.h - density) / (1.0 - density));
}
void surface(inout SurfaceData s) {
  vec2 p = s.world_pos.xz;
  SfStar a = sf_find(p, 180.0, 0.93, 0u), b = sf_find(p + 57.0, 90.0, 0.96, 2u);
  // Most of the sky holds no star: the dark behind shows through, and
  // where a whole block of pixels does, the rest is not worked out.
  if (a.d >= 0.18 && b.d >= 0.18) discard;
  s.albedo = sf_light(a, 0.93, s.time) + sf_light(b, 0.96, s.time * 1.3) * 0.6;
  s.alpha = 1.0;
  s.unshaded = true;
}
)";

// The faint dust over the stars, added to them.
const char* SKY_DUST_GLSL = R"(
void surface(inout SurfaceData s) {
  vec2 p = s.world_pos.xz;
  float dust = 0.5 + 0.5 * sin(p.x / 3100.0 + 1.3) * sin(p.y / 2300.0);
  s.albedo = mix(vec3(0.004, 0.006, 0.02), vec3(0.03, 0.012, 0.05), dust);
  s.alpha = 1.0;
  s.unshaded = true;
}
)";

// Far gas clouds: soft-edged, faintly self-lit.
const char* FAR_NEBULA_GLSL = R"(
void surface(inout SurfaceData s) {
  float f = abs(dot(normalize(s.normal), normalize(s.view_dir)));
  s.alpha *= f * f;
  s.unshaded = true;
}
)";

// A cloud's shape before add_scenery flattens it to 0.35 of its height. The alpha in color is the
// peak, reached where the surface faces the viewer: the shader multiplies it by the square of the
// facing term, so 0.10 falls to 0.025 where the surface is turned 60 degrees away.
struct FarCloud {
  glm::vec3 position;
  float radius;
  glm::vec4 color;
};

// The maps fill this by position in brace lists, so a new or moved field means changing each list.
// seed varies both the surface and the cloud layer, while atmosphere colours only the glow shell.
struct Backdrop {
  Planet::PlanetType type;
  float radius;
  glm::vec3 position;
  glm::vec3 atmosphere;
  float seed;
  bool rings;
};

// Banded, translucent rings that fade at both edges.
const char* RING_GLSL = R"(
uniform float ring_inner;
uniform float ring_outer;
void surface(inout SurfaceData s) {
  float r = length(s.local_pos.xz);
  float t = clamp((r - ring_inner) / (ring_outer - ring_inner), 0.0, 1.0);
  float bands = 0.55 + 0.25 * sin(t * 60.0) + 0.2 * sin(t * 23.0 + 1.0);
  float edge = smoothstep(0.0, 0.12, t) * smoothstep(1.0, 0.8, t);
  float gap = 1.0 - 0.8 * smoothstep(0.02, 0.0, abs(t - 0.62));
  s.alpha *= bands * edge * gap;
}
)";

// A planet far below the play plane: scenery only, no body, no pull.
std::unique_ptr<vz::Node3D> backdrop_planet(const Backdrop& b) {
  // The parts hang under one root, so the tilt below turns surface, clouds and rings together and
  // the rings stay in line with the planet's equator.
  auto root = std::make_unique<vz::Node3D>("BackdropPlanet");
  root->position = b.position;
  root->rotation = {0.9f, 0.4f, 0.25f};  // axial tilt: show more than a pole
  auto sphere = vz::Mesh::sphere(b.radius);
  sphere->radial_segments = 64;
  sphere->rings = 32;
  root->add_child(std::make_unique<vz::MeshInstance>("Surface", sphere, Planet::make_earth_material(b.type, b.seed)));
  // The shells are nested at growing radii so that their surfaces never coincide and flicker. For
  // a radius of 1300 the clouds lie at 1326 and the glow at 1430.
  auto clouds = vz::Mesh::sphere(b.radius * 1.02f);
  clouds->radial_segments = 48;
  clouds->rings = 24;
  root->add_child(std::make_unique<vz::MeshInstance>("Clouds", clouds, Planet::make_cloud_material(b.seed)));
  root->add_child(std::make_unique<vz::MeshInstance>("Glow", vz::Mesh::sphere(b.radius * 1.1f),
                                                     Planet::make_glow_material(b.atmosphere * 6.0f)));
  if (b.rings) {
    auto torus = vz::Mesh::torus(b.radius * 1.4f, b.radius * 2.2f);
    torus->rings = 32;
    torus->radial_segments = 96;
    auto mat = vz::Material::make({0.85f, 0.75f, 0.62f, 0.55f});
    mat->cull_disabled = true;
    mat->shader_code = RING_GLSL;
    // These must equal the radii given to the torus above, since the shader fades the alpha to
    // zero at both. For a planet of radius 700 the band runs from 980 to 1540.
    mat->uniforms["ring_inner"] = b.radius * 1.4f;
    mat->uniforms["ring_outer"] = b.radius * 2.2f;
    auto ring = std::make_unique<vz::MeshInstance>("Rings", torus, mat);
    // Squashes the round tube into a thin disc. Only y is scaled, so distances in the xz plane,
    // which the ring shader measures, still match its uniforms.
    ring->scale = {1.0f, 0.05f, 1.0f};
    root->add_child(std::move(ring));
  }
  return root;
}

// Returns the concrete Arena so that a map can still set its fields. Node names matter: map_02
// looks up "Environment/Planets" and add_scenery looks up "WorldEnvironment".
std::unique_ptr<Arena> arena_skeleton() {
  auto arena = std::make_unique<Arena>("Arena");
  auto env = std::make_unique<vz::Node3D>("Environment");
  for (const char* n : {"Star", "Planets", "Asteroids", "BlackHoles", "Nebula"}) env->add_child(std::make_unique<vz::Node3D>(n));
  arena->add_child(std::move(env));
  auto elements = std::make_unique<vz::Node3D>("GameElements");
  auto spawns = std::make_unique<vz::Node3D>("SpawnPoints");
  spawns->add_child(std::make_unique<vz::Node3D>("Team1Spawns"));
  spawns->add_child(std::make_unique<vz::Node3D>("Team2Spawns"));
  elements->add_child(std::move(spawns));
  for (const char* n : {"Flags", "Zones", "Prizes"}) elements->add_child(std::make_unique<vz::Node3D>(n));
  arena->add_child(std::move(elements));
  arena->add_child(std::make_unique<vz::Node3D>("Players"));
  arena->add_child(std::make_unique<vz::Node3D>("Projectiles"));
  auto cam = std::make_unique<vz::Camera3D>("Camera");
  cam->position = {0.0f, 200.0f, 0.0f};
  // A quarter turn about x points the camera straight down at the field.
  cam->rotation = {-glm::half_pi<float>(), 0.0f, 0.0f};
  cam->fov = 70.0f;
  // Has to reach the sky plane at y = -9000. From the arena's greatest camera height, 500, that is
  // 9500 units down, so a far plane shorter than this would cut the stars away.
  cam->far_plane = 20000.0f;
  cam->current = true;
  arena->add_child(std::move(cam));
  arena->add_child(std::make_unique<vz::StaticBody>("ArenaCollision"));

  // The look: deep blue-black space, a cool ambient, a warm key light from
  // the star's side and bloom on everything that glows.
  auto world = std::make_unique<vz::WorldEnvironment>();
  // Lasts only where no scenery is added: add_scenery replaces it with pure black.
  world->background_color = {0.0f, 0.0f, 0.012f, 1.0f};
  world->ambient_color = {0.10f, 0.11f, 0.16f};
  world->glow_enabled = true;
  world->glow_intensity = 0.9f;
  world->glow_strength = 1.1f;
  world->glow_bloom = 0.05f;
  world->glow_threshold = 0.9f;
  arena->add_child(std::move(world));
  auto key = std::make_unique<vz::DirectionalLight>("KeyLight");
  key->rotation = {-1.05f, 0.5f, 0.0f};
  key->color = {1.0f, 0.93f, 0.82f};
  key->energy = 1.1f;
  arena->add_child(std::move(key));
  auto fill = std::make_unique<vz::DirectionalLight>("FillLight");
  // Yaw 3.6 against the key light's 0.5 is about 178 degrees apart, so this weak blue light fills
  // the side the key leaves dark, at roughly a third of its energy.
  fill->rotation = {-0.6f, 3.6f, 0.0f};
  fill->color = {0.35f, 0.45f, 0.8f};
  fill->energy = 0.35f;
  arena->add_child(std::move(fill));
  return arena;
}

// Call it after arena_skeleton, whose environment node it changes. Callers that pass no clouds get
// the three listed here.
void add_scenery(Arena& arena, const std::vector<Backdrop>& planets, const std::vector<FarCloud>& clouds = {
    {{-2500.0f, -7000.0f, -1500.0f}, 3000.0f, {0.5f, 0.2f, 0.8f, 0.10f}},
    {{3000.0f, -7500.0f, 2500.0f}, 3500.0f, {0.2f, 0.5f, 0.8f, 0.09f}},
    {{500.0f, -6500.0f, 4500.0f}, 2200.0f, {0.8f, 0.2f, 0.5f, 0.08f}}}) {
  auto scenery = std::make_unique<vz::Node3D>("Scenery");
  auto stars = vz::Material::make({0.0f, 0.0f, 0.0f, 1.0f});
  stars->shader_code = STAR_FIELD_GLSL;
  stars->unshaded = true;
  stars->no_depth_test = true;
  // One mesh serves both layers. It is far wider than the view: a 70 degree angle from height 200
  // covers about 6,400 units to each side at this depth, so even a camera 4,000 units off centre
  // stays well inside the 45,000 units available.
  const auto sky = vz::Mesh::box({90000.0f, 1.0f, 90000.0f});  // the stars, and their dust over them
  const glm::vec3 sky_at(0.0f, -9000.0f, 0.0f);
  auto field = std::make_unique<vz::MeshInstance>("StarField", sky, stars);
  field->position = sky_at;
  field->cast_shadow = false;
  // With the depth test off, draw order alone keeps the stars from painting over nearer things, so
  // this priority and no_depth_test belong together.
  field->material->render_priority = -10;
  scenery->add_child(std::move(field));
  // Between the stars lies the dark of the dust alone.
  if (auto* env = arena.get_node_as<vz::WorldEnvironment>("WorldEnvironment"))
    env->background_color = {0.0f, 0.0f, 0.0f, 1.0f};
  auto dust_mat = vz::Material::make({1.0f, 1.0f, 1.0f, 1.0f});
  dust_mat->shader_code = SKY_DUST_GLSL;
  dust_mat->unshaded = true;
  dust_mat->additive = true;
  dust_mat->render_priority = 1;  // the first of the see-through scenery: under its clouds
  auto dust = std::make_unique<vz::MeshInstance>("SkyDust", sky, dust_mat);
  dust->position = sky_at;
  dust->cast_shadow = false;
  scenery->add_child(std::move(dust));
  for (const FarCloud& c : clouds) {
    auto mat = vz::Material::make(c.color);
    mat->shader_code = FAR_NEBULA_GLSL;
    mat->unshaded = true;
    mat->transparent = true;
    auto cloud = std::make_unique<vz::MeshInstance>("FarNebula", vz::Mesh::sphere(c.radius), mat);
    cloud->position = c.position;
    // Flattening also keeps the clouds above the sky plane. The lowest, at -7500 with radius 3500,
    // reaches down 1225 to -8725; as a full sphere it would cut through the plane at -9000.
    cloud->scale = {1.0f, 0.35f, 1.0f};
    cloud->cast_shadow = false;
    scenery->add_child(std::move(cloud));
  }
  for (const Backdrop& b : planets) scenery->add_child(backdrop_planet(b));
  // All of it lies thousands of units below the play and never moves.
  std::vector<vz::Node*> stack{scenery.get()};
  // Walks the whole subtree, because planet parts sit a level deeper than the stars and clouds. It
  // must run before the move below, which leaves the scenery pointer empty, and starting at this
  // root keeps the arena's own meshes unmarked.
  while (!stack.empty()) {
    vz::Node* n = stack.back();
    stack.pop_back();
    // Plain grouping nodes fail the cast and are skipped, but their children are still visited.
    if (auto* mi = dynamic_cast<vz::MeshInstance*>(n)) mi->backdrop = true;
    for (vz::Node* c : n->get_children()) stack.push_back(c);
  }
  arena.add_child(std::move(scenery));
}

// Stations, debris clusters, gates and warp rings are not set here, so the Arena defaults of 2, 4,
// 2 and 1 apply. Both backdrop planets have their tops at y = -1900: -3200 + 1300 and -2600 + 700.
std::unique_ptr<vz::Node> map_01() {
  auto a = arena_skeleton();
  a->arena_size = {8000.0f, 8000.0f};
  a->num_planets = 1;
  a->num_asteroids = 60;
  add_scenery(*a, {{Planet::PlanetType::ROCKY, 1300.0f, {-1500.0f, -3200.0f, 1900.0f}, {0.3f, 0.5f, 1.0f}, 17.0f, false},
                   {Planet::PlanetType::OCEAN, 700.0f, {1700.0f, -2600.0f, -1500.0f}, {0.4f, 0.7f, 1.0f}, 311.0f, true}});
  return a;
}

std::unique_ptr<vz::Node> map_02() {
  auto a = arena_skeleton();
  a->arena_size = {8000.0f, 8000.0f};
  a->num_planets = 3;
  a->num_asteroids = 100;
  a->has_black_hole = true;
  // A ringed giant with two moons in the open field.
  auto giant = std::make_unique<Planet>("Khepri");
  giant->planet_name = "Khepri";
  giant->planet_type = Planet::PlanetType::GAS_GIANT;
  giant->planet_radius = 250.0f;
  // Three times the planet's radius, so the pull reaches 500 units beyond the surface.
  giant->gravity_radius = 750.0f;
  giant->gravity_strength = 50.0f;
  giant->has_rings = true;
  giant->num_moons = 2;
  giant->atmosphere_color = {1.0f, 0.7f, 0.4f, 0.3f};
  giant->position = {-2300.0f, -60.0f, -2300.0f};
  // Unlike the backdrop planets, this one is a real Planet node in the arena's own container. All
  // its fields are set first, since the move hands it over and leaves giant empty.
  a->get_node("Environment/Planets")->add_child(std::move(giant));
  add_scenery(*a, {{Planet::PlanetType::OCEAN, 1100.0f, {1600.0f, -3000.0f, 1800.0f}, {0.4f, 0.7f, 1.0f}, 71.0f, true},
                   {Planet::PlanetType::ROCKY, 900.0f, {-1800.0f, -2800.0f, -1600.0f}, {0.9f, 0.6f, 0.4f}, 503.0f, false}});
  return a;
}

// The fullest map: each structure count is twice the Arena default. Its backdrop planet lies
// directly under the centre, and its rings, 3300 units in outer radius, would stay below y = 0 at
// any tilt, as the centre is at -3600.
std::unique_ptr<vz::Node> map_03() {
  auto a = arena_skeleton();
  a->arena_size = {8000.0f, 8000.0f};
  a->num_planets = 2;
  a->num_asteroids = 150;
  a->has_black_hole = true;
  a->num_space_stations = 4;
  a->num_debris_clusters = 8;
  a->num_energy_gates = 4;
  a->num_warp_rings = 2;
  add_scenery(*a, {{Planet::PlanetType::ROCKY, 1500.0f, {0.0f, -3600.0f, 0.0f}, {0.5f, 0.6f, 1.0f}, 229.0f, true}});
  return a;
}

}  // namespace

// Registers functions, not built scenes, so each call makes a fresh tree owned by whoever receives
// it. The plain arena is the bare skeleton: no scenery, the dark blue background and the Arena
// defaults, including a field of 500000 by 500000.
void register_arena_scenes(vz::SceneRegistry& registry) {
  registry.add("scenes/game/arena", [] { return std::unique_ptr<vz::Node>(arena_skeleton()); });
  registry.add("scenes/game/arenas/arena_01", map_01);
  registry.add("scenes/game/arenas/arena_02", map_02);
  registry.add("scenes/game/arenas/arena_03", map_03);
  registry.add(TutorialArena::SCENE, [] { return std::unique_ptr<vz::Node>(build_tutorial_arena_scene()); });
}

}  // namespace game
