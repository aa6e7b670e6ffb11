/*
 * Sets up docking slots and a model once, on first entry into the tree, then heals docked ships
 * and turns the solar panels frame by frame. Two records describe who is docked: the occupied flag
 * and ship reference in each slot, and the docked_ships_ list that healing walks. dock_ship,
 * undock_ship and _free_departed change both, so code that touches one must touch the other. The
 * references read as empty once a ship is gone, and the sweep in _free_departed relies on that to
 * win slots back.
 */
#include "scripts/world/docking_station.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Hull plating: faint panel seams and a row of lit windows along the
// modules, over the station's metallic grey.
const char* HULL_GLSL = R"(
uniform float window_glow;
void surface(inout SurfaceData s) {
  vec3 p = s.local_pos;
  vec2 g = abs(fract(vec2(p.x + p.y, p.z) * 0.5) - 0.5);
  float seam = 1.0 - smoothstep(0.0, 0.04, min(g.x, g.y));
  s.albedo *= 1.0 - 0.35 * seam;
  float band = step(abs(p.y), 0.35) * step(0.5, fract(p.z * 0.75 + 0.25));
  float lit = band * step(0.6, fract(sin(floor(p.z * 0.75) * 12.9898) * 43758.5453));
  s.emission += vec3(1.0, 0.85, 0.55) * lit * window_glow;
}
)";

// Photovoltaic cells: a dark blue grid with a sheen toward the light.
const char* PANEL_GLSL = R"(
void surface(inout SurfaceData s) {
  vec2 c = abs(fract(s.local_pos.xz * vec2(1.6, 2.0)) - 0.5);
  float line = 1.0 - smoothstep(0.40, 0.46, max(c.x, c.y));
  s.albedo = mix(s.albedo * 1.6, s.albedo * 0.5, line);
  s.emission += vec3(0.05, 0.09, 0.2) * (1.0 - line);
}
)";

std::shared_ptr<vz::Material> hull_material() {
  auto m = vz::Material::make({0.75f, 0.78f, 0.8f, 1.0f});
  m->metallic = 0.9f;
  m->roughness = 0.3f;
  m->shader_code = HULL_GLSL;
  // The key must match the uniform declared in HULL_GLSL, where it scales the light of the lit
  // windows.
  m->uniforms["window_glow"] = 1.6f;
  return m;
}

std::shared_ptr<vz::Material> panel_material() {
  auto m = vz::Material::make({0.15f, 0.2f, 0.35f, 1.0f});
  m->metallic = 0.4f;
  m->roughness = 0.6f;
  m->shader_code = PANEL_GLSL;
  return m;
}

const glm::vec3 SLOT_OFFSETS[4] = {{0.0f, 0.0f, 12.0f}, {0.0f, 0.0f, -12.0f}, {12.0f, 0.0f, 0.0f}, {-12.0f, 0.0f, 0.0f}};
const glm::vec3 GREEN{0.2f, 0.8f, 0.3f};

}  // namespace

DockingStation::DockingStation(std::string name) : vz::Node3D(std::move(name)) {}
DockingStation::~DockingStation() = default;

// A node can enter the tree more than once; built_ keeps a second entry from adding the children
// again and from wiping slots in use. Slots come before the model because _build_model places one
// light per slot.
void DockingStation::_enter_tree() {
  add_to_group("stations");
  add_to_group("structures");
  if (built_) return;
  built_ = true;
  _build_slots();
  _build_model();
}

void DockingStation::_build_slots() {
  docking_slots_.clear();
  // max_docked_ships is read here only, so it has to be set before the station enters the tree. A
  // negative value gives no slots.
  for (int i = 0; i < std::max(0, max_docked_ships); ++i) {
    Slot s;
    s.position = SLOT_OFFSETS[i % 4];
    // Slot 0 at z = 12 gets yaw 0 and slot 2 at x = 12 gets a quarter turn, so the -z side of a
    // parked ship points at the station.
    s.rotation = std::atan2(s.position.x, s.position.z);
    docking_slots_.push_back(s);
  }
}

void DockingStation::_build_model() {
  auto hull = hull_material();
  auto truss = std::make_unique<vz::MeshInstance>("Truss", vz::Mesh::box({1.5f, 1.0f, 20.0f}), hull);
  add_child(std::move(truss));
  auto hab = std::make_unique<vz::MeshInstance>("Habitat", vz::Mesh::cylinder(2.5f, 2.5f, 8.0f), hull);
  hab->rotation.x = glm::half_pi<float>();
  add_child(std::move(hab));
  auto hab2 = std::make_unique<vz::MeshInstance>("Habitat2", vz::Mesh::cylinder(2.0f, 2.0f, 6.0f), hull);
  hab2->rotation.z = glm::half_pi<float>();
  add_child(std::move(hab2));

  auto panels = panel_material();
  const float panel_z[4] = {7.0f, -7.0f, 3.0f, -3.0f};
  for (int i = 0; i < 4; ++i) {
    // _process finds the panels by this name prefix, so the two must change together. The group is
    // what turns, which carries both wings round its own centre.
    auto group = std::make_unique<vz::Node3D>("SolarPanel_" + std::to_string(i));
    group->position = {0.0f, 0.0f, panel_z[i]};
    for (float x : {6.0f, -6.0f}) {
      auto p = std::make_unique<vz::MeshInstance>("Panel", vz::Mesh::box({10.0f, 0.15f, 2.5f}), panels);
      p->position = {x, 0.0f, 0.0f};
      group->add_child(std::move(p));
    }
    add_child(std::move(group));
  }

  // Each light has a small glowing lamp, so the slots read from above.
  auto lamp = vz::Material::emissive({0.2f, 0.8f, 0.3f, 1.0f}, GREEN, 4.0f);
  lamp->unshaded = true;
  for (std::size_t i = 0; i < docking_slots_.size(); ++i) {
    auto l = std::make_unique<vz::OmniLight>("SlotLight_" + std::to_string(i));
    l->color = GREEN;
    l->energy = 0.5f;
    l->range = 15.0f;
    l->position = docking_slots_[i].position + glm::vec3(0.0f, 1.0f, 0.0f);
    l->add_child(std::make_unique<vz::MeshInstance>("Lamp", vz::Mesh::sphere(0.35f), lamp));
    add_child(std::move(l));
  }
  auto beacon = std::make_unique<vz::OmniLight>("Beacon");
  beacon->color = GREEN;
  beacon->energy = 1.5f;
  beacon->range = 80.0f;
  beacon->position = {0.0f, 5.0f, 0.0f};
  beacon->add_child(std::make_unique<vz::MeshInstance>("Lamp", vz::Mesh::sphere(0.7f), lamp));
  add_child(std::move(beacon));

  auto body = std::make_unique<vz::StaticBody>("StationBody");
  body->collision_layer = SOLID_LAYER;
  body->collision_mask = 0;
  body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box({5.0f, 3.0f, 8.0f})));
  add_child(std::move(body));
}

// Returns a fresh list without the ships that are gone, so a caller can dock or undock while
// walking it.
std::vector<BaseShip*> DockingStation::get_docked_ships() const {
  std::vector<BaseShip*> out;
  for (auto& r : docked_ships_)
    if (BaseShip* s = r.get()) out.push_back(s);
  return out;
}

const DockingStation::Slot* DockingStation::get_available_dock() const {
  for (const Slot& s : docking_slots_)
    if (!s.occupied) return &s;
  return nullptr;
}

// Returns false and leaves the ship alone when it is null or no slot is free. The sweep comes
// first so that a slot whose ship has vanished since the last frame can be used at once.
// ship_docked goes out last, when slot, ship and list already agree.
bool DockingStation::dock_ship(BaseShip* ship) {
  if (!ship) return false;
  _free_departed();
  Slot* slot = nullptr;
  for (Slot& s : docking_slots_)
    if (!s.occupied) {
      slot = &s;
      break;
    }
  if (!slot) return false;
  slot->occupied = true;
  slot->ship = ship;
  ship->set_global_position(get_global_position() + slot->position);
  ship->rotation.y = slot->rotation;
  ship->dock_at_station(this);
  docked_ships_.emplace_back(ship);
  ship_docked.emit(ship);
  return true;
}

void DockingStation::undock_ship(BaseShip* ship) {
  // The test for a non-null ship matters: a slot whose ship is gone also yields null and would
  // otherwise match a null argument.
  for (Slot& s : docking_slots_)
    if (s.occupied && s.ship.get() == ship && ship) {
      s.occupied = false;
      s.ship.reset();
      break;
    }
  std::erase_if(docked_ships_, [ship](const vz::NodeRef<BaseShip>& r) { return !r || r.get() == ship; });
  // Emitted after the slot is free, so a listener can dock another ship in it. It is sent even if
  // the ship held no slot.
  ship_undocked.emit(ship);
}

glm::vec3 DockingStation::take_overflow_position() {
  // A sunflower spiral: spot k at radius sqrt(k), turned by the golden
  // angle, keeps neighbours at least one unit apart at unit scale.
  const int k = overflow_placed_;
  // The counter moves on with each call and wraps to 0 after spot 511. Spot 0 lies right at the
  // offset, spot 1 is 14 units from it and spot 4 is 28.
  overflow_placed_ = (overflow_placed_ + 1) % OVERFLOW_SPOTS;
  const float golden = glm::pi<float>() * (3.0f - std::sqrt(5.0f));
  const float r = OVERFLOW_SPACING * std::sqrt(static_cast<float>(k));
  const float a = golden * static_cast<float>(k);
  return get_global_position() + OVERFLOW_OFFSET + glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a));
}

void DockingStation::_free_departed() {
  // A ship that left the game gives its slot back and is no longer healed.
  for (Slot& s : docking_slots_)
    if (s.occupied && !s.ship) s.occupied = false;
  std::erase_if(docked_ships_, [](const vz::NodeRef<BaseShip>& r) { return !r; });
}

void DockingStation::_process(double delta) {
  _free_departed();
  const float dt = static_cast<float>(delta);
  // repair_rate is per second: at 50 and 60 frames a second a ship gets about 0.83 a frame. Ships
  // without an energy system are skipped.
  for (BaseShip* ship : get_docked_ships())
    if (ship->energy) ship->energy->heal(repair_rate * dt);
  for (vz::Node* c : get_children())
    if (c->get_name().rfind("SolarPanel", 0) == 0)
      if (auto* n3 = dynamic_cast<vz::Node3D*>(c)) n3->rotation.y += 0.01f * dt;
}

}  // namespace game
