/*
 * Builds a planet's parts from its public settings when it first enters the tree, then animates
 * them and pulls ships. Settings must therefore be in place before entry, which is why
 * create_random only fills in fields and leaves the building to _enter_tree. The gravity area's
 * signals keep ships_in_gravity_, and _physics_process reads that list to apply gravity_at to each
 * living ship. The atmosphere zones keep no list here and report straight to the ship. _process
 * turns the clouds and moves the moons through the node references stored while building.
 */
#include "scripts/cosmic/planet.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Value noise on the integer lattice, blended with smoothstep weights, and
// its fractal sum. Shared by the surface and the clouds; no textures, so it
// runs on every renderer we target.
const char* NOISE_GLSL = R"(
float vz_hash(vec3 p) {
  p = fract(p * vec3(0.1031, 0.1030, 0.0973));
  p += dot(p, p.yxz + 33.33);
  return fract((p.x + p.y) * p.z);
}
float vz_noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  vec3 u = f * f * (3.0 - 2.0 * f);
  float a = vz_hash(i);
  float b = vz_hash(i + vec3(1.0, 0.0, 0.0));
  float c = vz_hash(i + vec3(0.0, 1.0, 0.0));
  float d = vz_hash(i + vec3(1.0, 1.0, 0.0));
  float e = vz_hash(i + vec3(0.0, 0.0, 1.0));
  float g = vz_hash(i + vec3(1.0, 0.0, 1.0));
  float h = vz_hash(i + vec3(0.0, 1.0, 1.0));
  float k = vz_hash(i + vec3(1.0, 1.0, 1.0));
  return mix(mix(mix(a, b, u.x), mix(c, d, u.x), u.y), mix(mix(e, g, u.x), mix(h, k, u.x), u.y), u.z);
}
float vz_fbm(vec3 p, int octaves) {
  float sum = 0.0;
  float amp = 0.5;
  for (int o = 0; o < 5; ++o) {
    if (o >= octaves) break;
    sum += amp * vz_noise(p);
    p *= 2.0;
    amp *= 0.5;
  }
  return sum;
}
)";

// Needs NOISE_GLSL in front of it for vz_fbm. The seed shifts the point where the noise is
// sampled, so each seed gives other continents. With a threshold of 0.5, noise of 0.35 or less
// gives ocean at 80 percent brightness, rising to full at 0.5; land brightens up to 1.3 times at
// 0.8. Ice goes on last and covers both, starting at a height of 0.7 on the unit sphere and
// complete at 0.85.
const char* EARTH_GLSL = R"(
uniform vec3 ocean_color;
uniform vec3 land_color;
uniform vec3 land_color2;
uniform vec3 ice_color;
uniform float ocean_threshold;
uniform float seed;
void surface(inout SurfaceData s) {
  vec3 nrm = normalize(s.local_pos);
  vec3 p = nrm * 3.0 + vec3(seed);
  float n = vz_fbm(p, 5);
  float ice = smoothstep(0.7, 0.85, abs(nrm.y));
  vec3 col;
  if (n < ocean_threshold) {
    col = mix(ocean_color * 0.8, ocean_color, smoothstep(ocean_threshold - 0.15, ocean_threshold, n));
  } else {
    float n2 = vz_fbm(p * 2.0 + vec3(100.0), 5);
    vec3 land = mix(land_color, land_color2, n2);
    col = mix(land, land * 1.3, smoothstep(ocean_threshold, ocean_threshold + 0.3, n));
  }
  s.albedo = mix(col, ice_color, ice);
  s.roughness = 0.8;
  s.metallic = 0.0;
}
)";

// Drawn with its front faces culled: only the far inside of the sphere.
const char* GLOW_GLSL = R"(
uniform vec4 glow_color;
void surface(inout SurfaceData s) {
  float f = pow(1.0 - abs(dot(normalize(s.normal), normalize(s.view_dir))), 3.0);
  s.albedo = glow_color.rgb * f;
  s.alpha = f * glow_color.a;
  s.unshaded = true;
}
)";

// Noise below 0.4 leaves clear sky and above 0.6 gives full cloud at alpha 0.6, with a smooth edge
// between. Also relies on vz_fbm from NOISE_GLSL.
const char* CLOUD_GLSL = R"(
uniform float cloud_seed;
void surface(inout SurfaceData s) {
  vec3 nrm = normalize(s.local_pos);
  float n = vz_fbm(nrm * 4.0 + vec3(cloud_seed + 500.0), 4);
  float cloud = smoothstep(0.4, 0.6, n);
  s.albedo = vec3(1.0);
  s.alpha = 0.6 * cloud;
  s.roughness = 1.0;
}
)";

// The look of a planet that is not earth-like. One albedo is picked from the list; the emission
// colour and energy are used only when emission is true. The defaults let a plain type give
// nothing but its colours.
struct ColorChoice {
  std::vector<glm::vec3> albedo;
  float metallic = 0.0f, roughness = 1.0f;
  bool emission = false;
  glm::vec3 emission_color{0.0f};
  float emission_energy = 1.0f;
};

// The tables are function statics, so the returned reference stays valid. DESERT and FOREST have
// no table and fall to the single grey.
const ColorChoice& planet_colors(Planet::PlanetType t) {
  using T = Planet::PlanetType;
  static const ColorChoice gas{{{0.9f, 0.6f, 0.3f}, {0.8f, 0.4f, 0.2f}, {0.6f, 0.3f, 0.5f}}};
  static const ColorChoice rocky{{{0.5f, 0.4f, 0.3f}, {0.6f, 0.5f, 0.4f}, {0.4f, 0.35f, 0.3f}}};
  static const ColorChoice ice{{{0.8f, 0.9f, 1.0f}, {0.7f, 0.85f, 0.95f}, {0.6f, 0.8f, 0.9f}}, 0.1f, 0.3f};
  static const ColorChoice lava{{{0.9f, 0.2f, 0.1f}, {0.8f, 0.3f, 0.1f}, {0.6f, 0.1f, 0.05f}}, 0.0f, 1.0f, true,
                                {1.0f, 0.3f, 0.1f}, 2.0f};
  static const ColorChoice ocean{{{0.2f, 0.4f, 0.8f}, {0.3f, 0.5f, 0.9f}, {0.1f, 0.3f, 0.7f}}, 0.0f, 0.4f};
  static const ColorChoice crystal{{{0.8f, 0.2f, 0.9f}, {0.3f, 0.8f, 0.9f}, {0.9f, 0.9f, 0.3f}}, 0.8f, 0.2f, true,
                                   {0.8f, 0.2f, 0.9f}, 1.5f};
  static const ColorChoice grey{{{0.5f, 0.5f, 0.5f}}};
  switch (t) {
    case T::GAS_GIANT: return gas;
    case T::ROCKY: return rocky;
    case T::ICE: return ice;
    case T::LAVA: return lava;
    case T::OCEAN: return ocean;
    case T::CRYSTAL: return crystal;
    default: return grey;
  }
}

// Without a tree there is no generator, so the midpoint stands in: a range of 0.1 to 0.25 gives
// 0.175, and a symmetric range gives 0.
float randf(vz::SceneTree* tree, float a, float b) {
  return tree ? static_cast<float>(tree->random().randf_range(a, b)) : (a + b) * 0.5f;
}

// The area comes back detached, already holding its one shape; the caller takes ownership and adds
// it to the planet.
std::unique_ptr<vz::Area> make_sphere_area(const char* name, float radius, uint32_t layer, uint32_t mask) {
  auto area = std::make_unique<vz::Area>(name);
  area->collision_layer = layer;
  area->collision_mask = mask;
  area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(radius)));
  return area;
}

// Looks at direct children only and gives null when none is a shape, which callers take as the
// sign to add one.
vz::CollisionShape* first_shape(vz::Node* n) {
  for (vz::Node* c : n->get_children())
    if (auto* s = dynamic_cast<vz::CollisionShape*>(c)) return s;
  return nullptr;
}

}  // namespace

Planet::Planet(std::string name) : vz::Node3D(std::move(name)) {}
Planet::~Planet() = default;

// OCEAN has a palette of its own; all other types share the second one.
Planet::EarthColors Planet::earth_colors(PlanetType type) {
  if (type == PlanetType::OCEAN)
    return {{0.1f, 0.3f, 0.7f}, {0.2f, 0.5f, 0.2f}, {0.4f, 0.3f, 0.15f}, {0.9f, 0.95f, 1.0f}, 0.45f};
  return {{0.15f, 0.35f, 0.65f}, {0.25f, 0.55f, 0.15f}, {0.5f, 0.35f, 0.2f}, {0.85f, 0.9f, 0.95f}, 0.5f};
}

// The noise source goes first because GLSL functions must be declared before use. The uniform keys
// have to match the names declared in EARTH_GLSL. The seed is used as given: the replacement of 0
// by a random seed happens in _build, not here.
std::shared_ptr<vz::Material> Planet::make_earth_material(PlanetType type, float seed) {
  auto m = std::make_shared<vz::Material>();
  m->shader_code = std::string(NOISE_GLSL) + EARTH_GLSL;
  EarthColors c = earth_colors(type);
  m->uniforms["ocean_color"] = c.ocean;
  m->uniforms["land_color"] = c.land;
  m->uniforms["land_color2"] = c.land2;
  m->uniforms["ice_color"] = c.ice;
  m->uniforms["ocean_threshold"] = c.ocean_threshold;
  m->uniforms["seed"] = seed;
  m->roughness = 0.8f;
  return m;
}

// The shader's strength is (1 - |n.v|) cubed, so the glow gathers where the sphere is seen
// edge-on: a dot product of 0.5 leaves 0.125, and one of 1 leaves nothing.
std::shared_ptr<vz::Material> Planet::make_glow_material(const glm::vec3& color) {
  auto m = std::make_shared<vz::Material>();
  m->shader_code = GLOW_GLSL;
  m->uniforms["glow_color"] = glm::vec4(color, 0.2f);
  m->unshaded = true;
  m->additive = true;
  m->cull_front = true;
  return m;
}

std::shared_ptr<vz::Material> Planet::make_shell_material(const glm::vec3& color) {
  auto m = vz::Material::make(glm::vec4(color, 0.15f));
  m->transparent = true;
  m->cull_front = true;  // the far inside only
  return m;
}

// The shader writes its own alpha, from 0 up to the same 0.6 as the base colour, so the gaps
// between the clouds are fully clear.
std::shared_ptr<vz::Material> Planet::make_cloud_material(float seed) {
  auto m = vz::Material::make(glm::vec4(1.0f, 1.0f, 1.0f, 0.6f));
  m->shader_code = std::string(NOISE_GLSL) + CLOUD_GLSL;
  m->uniforms["cloud_seed"] = seed + 500.0f;
  m->transparent = true;
  return m;
}

// Factors run from the outer layer inward and must keep falling, or the zones would no longer
// nest. A radius of 50 gives 150, 100 and 70 when earth-like, otherwise 90, 70 and 57.5. Layers
// outside 0 to 2 are clamped to the nearest one.
float Planet::zone_radius(int layer) const {
  static const float earth[] = {3.0f, 2.0f, 1.4f};
  static const float plain[] = {1.8f, 1.4f, 1.15f};
  layer = std::clamp(layer, 0, 2);
  return planet_radius * (earth_like ? earth[layer] : plain[layer]);
}

// The pull falls off with height above the surface, not with distance from the centre. With the
// default settings, d = 150 gives x = 0.5 and a pull of 100 / 2 = 50, or 20 while thrusting. It
// does not reach zero at gravity_radius (about 31 remains there); the cut-off comes from ships
// leaving the gravity area.
float Planet::gravity_at(float d, bool thrusting) const {
  // Written as a negated comparison so that a NaN distance also gives 0. The second test keeps the
  // division below from dividing by zero.
  if (!(d > planet_radius) || gravity_radius <= 0.0f) return 0.0f;
  float x = (d - planet_radius) / gravity_radius;
  float s = gravity_strength / (1.0f + 4.0f * x * x);
  return thrusting ? s * 0.4f : s;
}

// Skips references whose ship is gone. The pointers are not owning, so use them at once and do not
// store them.
std::vector<BaseShip*> Planet::get_ships_in_gravity() const {
  std::vector<BaseShip*> out;
  for (auto& r : ships_in_gravity_)
    if (BaseShip* s = r.get()) out.push_back(s);
  return out;
}

void Planet::_enter_tree() {
  // Other parts find planets by group and size them by this metadata.
  add_to_group("planets");
  // A snapshot taken on each entry: calling set_radius later changes neither this value nor the
  // meshes and shapes already built.
  set_meta("radius", planet_radius);
  set_meta("planet_name", planet_name);
  // A second entry must not build again, since that would add a second set of moons and zones and
  // connect the gravity signals twice.
  if (!built_) _build();
}

// Prefers a mesh the scene supplies under this name and adds an empty one otherwise, so callers
// can fill in the result without a null check.
vz::MeshInstance* Planet::_mesh_child(const char* name) {
  if (auto* m = find_child_as<vz::MeshInstance>(name, false)) return m;
  return add_child(std::make_unique<vz::MeshInstance>(name));
}

// The seed is settled first because both the surface and the clouds read it. The steps draw from
// the tree's shared generator in turn, so reordering them changes the planets that a given random
// sequence produces.
void Planet::_build() {
  built_ = true;
  if (planet_seed == 0.0f) planet_seed = randf(get_tree(), 0.0f, 1000.0f);
  _build_surface();
  _build_atmosphere();
  _build_rings();
  _build_gravity_area();
  _build_zones();
  _build_moons();
}

// An earth-like planet takes the shader material and ignores the colour tables; any other gets a
// plain material with one randomly picked albedo.
void Planet::_build_surface() {
  vz::MeshInstance* surface = _mesh_child("PlanetMesh");
  auto sphere = vz::Mesh::sphere(planet_radius);
  sphere->radial_segments = 64;
  sphere->rings = 32;
  surface->mesh = sphere;
  if (earth_like) {
    surface->material = make_earth_material(planet_type, planet_seed);
  } else {
    const ColorChoice& c = planet_colors(planet_type);
    // The upper bound is size - 1 because the range includes both ends: three colours ask for 0 to
    // 2. A single colour uses no random draw.
    std::size_t pick = c.albedo.size() > 1
                           ? static_cast<std::size_t>(get_tree() ? get_tree()->random().randi_range(
                                                                       0, static_cast<int64_t>(c.albedo.size()) - 1)
                                                                 : 0)
                           : 0;
    auto m = vz::Material::make(glm::vec4(c.albedo[pick], 1.0f));
    m->metallic = c.metallic;
    m->roughness = c.roughness;
    if (c.emission) {
      m->emission_enabled = true;
      m->emission = c.emission_color;
      m->emission_energy = c.emission_energy;
    }
    surface->material = m;
  }

  vz::StaticBody* body = nullptr;
  // No early exit, so if the scene holds several static bodies the last one is used.
  for (vz::Node* c : get_children())
    if (auto* b = dynamic_cast<vz::StaticBody*>(c)) body = b;
  if (!body) {
    auto b = std::make_unique<vz::StaticBody>("SolidBody");
    // This layer, 32, is one of the bits in Star::COVER_MASK (37 = 32 + 4 + 1), so the solid
    // sphere shields ships behind it from a star's flare.
    b->collision_layer = SOLID_LAYER;
    b->collision_mask = 0;
    body = add_child(std::move(b));
  }
  // A shape from the scene is replaced too, so that ships collide with the same radius that is
  // drawn.
  if (vz::CollisionShape* s = first_shape(body)) s->shape = vz::Shape::sphere(planet_radius);
  else body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(planet_radius)));
}

// The spheres are nested: clouds at 1.02 radii, shell at 1.05, glow at 1.1, or 1.8 when
// earth-like. All three nodes exist even without an atmosphere; has_atmosphere only hides them.
void Planet::_build_atmosphere() {
  // Drops the alpha of atmosphere_color; the shell and glow materials set fixed opacities of their
  // own.
  const glm::vec3 tint(atmosphere_color);
  vz::MeshInstance* shell = _mesh_child("Atmosphere");
  shell->mesh = vz::Mesh::sphere(planet_radius * 1.05f);
  shell->material = make_shell_material(tint);
  shell->cast_shadow = false;
  shell->visible = has_atmosphere;

  auto glow = std::make_unique<vz::MeshInstance>("AtmoGlow", vz::Mesh::sphere(planet_radius * (earth_like ? 1.8f : 1.1f)),
                                                 make_glow_material(tint));
  glow->visible = has_atmosphere;
  glow->cast_shadow = false;
  add_child(std::move(glow));

  auto cloud_sphere = vz::Mesh::sphere(planet_radius * 1.02f);
  cloud_sphere->radial_segments = 48;
  cloud_sphere->rings = 24;
  auto clouds = std::make_unique<vz::MeshInstance>("Clouds", cloud_sphere, make_cloud_material(planet_seed));
  clouds->visible = has_atmosphere && earth_like;
  clouds->cast_shadow = false;
  // Kept so that _process can turn the clouds; it skips them while they are hidden.
  clouds_ = add_child(std::move(clouds));
}

void Planet::_build_rings() {
  vz::MeshInstance* rings = _mesh_child("Rings");
  // Hides a Rings node that came with the scene as well, and returns before the tilt is drawn, so
  // a ringless planet takes no random number here.
  if (!has_rings) {
    rings->visible = false;
    return;
  }
  auto torus = vz::Mesh::torus(planet_radius * 1.5f, planet_radius * 2.5f);
  torus->rings = 32;
  torus->radial_segments = 64;
  rings->mesh = torus;
  rings->material = vz::Material::make({0.8f, 0.7f, 0.6f, 0.7f});
  rings->material->transparent = true;
  // Both sides are drawn, so the rings can be seen from above and from below.
  rings->material->cull_disabled = true;
  // Squashes the torus to a twentieth of its height, which turns the tube into a flat band.
  rings->scale = {1.0f, 0.05f, 1.0f};
  rings->rotation.x = randf(get_tree(), -0.2f, 0.2f);
  rings->visible = true;
}

// A scene's own area is kept but resized to gravity_radius; its layer and mask stay as the scene
// set them. Only an area made here gets layer and mask 1.
void Planet::_build_gravity_area() {
  auto* area = find_child_as<vz::Area>("GravityArea", false);
  if (!area) area = add_child(make_sphere_area("GravityArea", gravity_radius, 1, 1));
  if (vz::CollisionShape* s = first_shape(area)) s->shape = vz::Shape::sphere(gravity_radius);
  else area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::sphere(gravity_radius)));
  area->body_entered.connect(this, [this](vz::Node* b) { _on_gravity_body_entered(b); });
  area->body_exited.connect(this, [this](vz::Node* b) { _on_gravity_body_exited(b); });
}

void Planet::_build_zones() {
  if (!has_atmosphere) return;
  static const char* names[] = {"AtmoOuter", "AtmoMid", "AtmoInner"};
  for (int layer = 0; layer < 3; ++layer) {
    // Layer 0 puts the zone on no layer, so it detects bodies without being detectable itself. The
    // name index and zone_radius share the same order, outer first.
    auto* zone = add_child(make_sphere_area(names[layer], zone_radius(layer), 0, 1));
    // The layer is captured by value because the loop variable is gone by the time the signal
    // fires.
    zone->body_entered.connect(this, [this, layer](vz::Node* b) {
      if (auto* ship = dynamic_cast<BaseShip*>(b)) ship->enter_atmosphere(this, layer);
    });
    zone->body_exited.connect(this, [this, layer](vz::Node* b) {
      if (auto* ship = dynamic_cast<BaseShip*>(b)) ship->exit_atmosphere(this, layer);
    });
  }
}

// All moons share one grey material, so changing it through one moon would change every other.
void Planet::_build_moons() {
  vz::SceneTree* tree = get_tree();
  auto grey = vz::Material::make({0.5f, 0.5f, 0.5f, 1.0f});
  for (int i = 0; i < num_moons; ++i) {
    Moon m;
    float r = planet_radius * randf(tree, 0.1f, 0.25f);
    m.distance = planet_radius * randf(tree, 2.0f, 4.0f);
    // Spreads the moons evenly, then shifts each by up to 0.5 radians: two moons start near 0 and
    // pi, which keeps them from starting on top of each other.
    m.angle = static_cast<float>(i) * glm::two_pi<float>() / static_cast<float>(std::max(num_moons, 1)) +
              randf(tree, 0.0f, 0.5f);
    m.height = randf(tree, -10.0f, 10.0f);
    // Must stay above zero, as _process divides by it.
    m.period = randf(tree, 30.0f, 60.0f);
    auto mesh = std::make_unique<vz::MeshInstance>("Moon_" + std::to_string(i), vz::Mesh::sphere(r), grey);
    mesh->position = {std::cos(m.angle) * m.distance, m.height, std::sin(m.angle) * m.distance};
    m.mesh = add_child(std::move(mesh));
    moons_.push_back(m);
  }
}

// Bodies that are not ships are ignored. A ship already listed is not added again, or it would be
// pulled twice in each step.
void Planet::_on_gravity_body_entered(vz::Node* body) {
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship) return;
  for (auto& r : ships_in_gravity_)
    if (r.get() == ship) return;
  ships_in_gravity_.emplace_back(ship);
}

// Also clears references to ships that no longer exist, so the list does not wait for the next
// physics step.
void Planet::_on_gravity_body_exited(vz::Node* body) {
  std::erase_if(ships_in_gravity_, [body](const vz::NodeRef<BaseShip>& r) { return !r || r.get() == body; });
}

void Planet::_process(double delta) {
  const float dt = static_cast<float>(delta);
  if (vz::MeshInstance* c = clouds_.get(); c && c->visible) c->rotation.y += 0.02f * dt;
  for (Moon& m : moons_) {
    // Wrapping at a full turn keeps the angle small, so the float does not lose precision over a
    // long session. A period of 30 seconds moves a moon 12 degrees per second.
    m.angle = std::fmod(m.angle + glm::two_pi<float>() / m.period * dt, glm::two_pi<float>());
    if (vz::MeshInstance* mesh = m.mesh.get())
      mesh->position = {std::cos(m.angle) * m.distance, m.height, std::sin(m.angle) * m.distance};
  }
}

void Planet::_physics_process(double delta) {
  std::erase_if(ships_in_gravity_, [](const vz::NodeRef<BaseShip>& r) { return !r; });
  const glm::vec3 centre = get_global_position();
  // A copy: a pull may end in a listener that changes the list.
  for (BaseShip* ship : get_ships_in_gravity()) {
    // Tested inside the loop, since an earlier pull in the same step may have changed this ship's
    // state.
    if (!ship->is_alive) continue;
    float d = glm::length(ship->get_global_position() - centre);
    // A ship without a physics part counts as not thrusting and feels the full pull.
    float s = gravity_at(d, ship->physics && ship->physics->is_thrusting());
    if (s > 0.0f) ship->apply_gravity(centre, s, static_cast<float>(delta));
  }
}

// The caller owns the result and must add it to the tree before any part exists; until then its
// fields can still be changed.
std::unique_ptr<Planet> Planet::create_random(vz::SceneTree& tree, const glm::vec3& position, float size_multiplier) {
  std::unique_ptr<Planet> p;
  p = tree.scenes().instantiate_as<Planet>("scenes/cosmic/planet");
  if (!p) p = std::make_unique<Planet>();
  vz::Random& rng = tree.random();
  p->position = position;
  // Covers all eight PlanetType values, so adding or removing one means changing this range.
  p->planet_type = static_cast<PlanetType>(rng.randi_range(0, 7));
  p->planet_radius = static_cast<float>(rng.randf_range(30.0, 80.0)) * size_multiplier;
  // Gravity scales with the size drawn just above, so the radius has to come first: a radius of 50
  // gives a reach of 150 to 250 and a strength of 50 to 100.
  p->gravity_radius = p->planet_radius * static_cast<float>(rng.randf_range(3.0, 5.0));
  p->gravity_strength = p->planet_radius * static_cast<float>(rng.randf_range(1.0, 2.0));
  p->has_rings = rng.randf() < 0.3;
  p->num_moons = static_cast<int>(rng.randi_range(0, 2));
  return p;
}

}  // namespace game
