/*
 * Turns a ship id into a row of constant looks and, from that row, into a ship node with its
 * children attached. The row lookup is shared with the procedural model, so a change to a row
 * reaches both the detailed model and the simpler one built here. Children are found later by
 * their names, which makes the name strings part of the contract. Places and sizes of trails,
 * shield and box are multiplied by the row's scale, while particle and light settings are the same
 * for all ships.
 */
#include "scripts/ships/ship_factory.h"

#include <algorithm>

#include "engine/audio/audio_player_3d.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/particles3d.h"
#include "engine/render/omni_light.h"
#include "engine/render/mesh_instance.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_model.h"

namespace game {

// The rows hold strings and may be filled only during start-up, so static initialisers elsewhere
// must not read them.
const std::array<ShipVisualRow, ShipFactory::SHIP_TYPE_COUNT> ShipFactory::SHIP_DEFINITIONS = {{
    {"Warbird", {0.2f, 0.6f, 1.0f}, {0.4f, 0.8f, 1.0f}, "fighter", {5.0f, 5.0f, 5.0f}, 2, "swept"},
    {"Javelin", {1.0f, 0.4f, 0.2f}, {1.0f, 0.7f, 0.3f}, "dart", {4.0f, 4.0f, 6.0f}, 1, "thin"},
    {"Spider", {0.5f, 0.2f, 0.8f}, {0.8f, 0.4f, 1.0f}, "angular", {5.0f, 3.0f, 5.0f}, 4, "spider"},
    {"Leviathan", {0.6f, 0.6f, 0.6f}, {0.9f, 0.3f, 0.3f}, "heavy", {7.0f, 6.0f, 6.5f}, 3, "armor"},
    {"Terrier", {0.3f, 0.8f, 0.4f}, {0.5f, 1.0f, 0.6f}, "compact", {4.5f, 4.5f, 4.5f}, 2, "stubby"},
    {"Weasel", {0.9f, 0.8f, 0.2f}, {1.0f, 1.0f, 0.5f}, "sleek", {3.5f, 3.5f, 5.5f}, 1, "minimal"},
    {"Lancaster", {0.7f, 0.5f, 0.3f}, {1.0f, 0.7f, 0.4f}, "bomber", {6.5f, 5.0f, 7.0f}, 4, "wide"},
    {"Shark", {0.2f, 0.2f, 0.3f}, {0.4f, 0.4f, 0.5f}, "submarine", {5.5f, 4.0f, 6.0f}, 2, "fins"},
}};

const ShipVisualRow& ShipFactory::get_ship_info(int ship_id) {
  return (ship_id >= 1 && ship_id <= SHIP_TYPE_COUNT) ? SHIP_DEFINITIONS[ship_id - 1] : SHIP_DEFINITIONS[0];
}

std::vector<std::string> ShipFactory::get_all_ship_names() {
  std::vector<std::string> names;
  for (const ShipVisualRow& r : SHIP_DEFINITIONS) names.push_back(r.name);
  return names;
}

// The stern is toward +z. Counts outside 1 to 4 give an empty list, and so a ship without trails.
std::vector<glm::vec3> ShipFactory::engine_trail_positions(int engine_count) {
  switch (engine_count) {
    case 1: return {{0.0f, 0.0f, 4.0f}};
    case 2: return {{1.5f, 0.0f, 4.0f}, {-1.5f, 0.0f, 4.0f}};
    case 3: return {{0.0f, 0.0f, 4.5f}, {2.0f, 0.0f, 3.5f}, {-2.0f, 0.0f, 3.5f}};
    case 4: return {{1.0f, 0.3f, 4.0f}, {-1.0f, 0.3f, 4.0f}, {2.0f, -0.2f, 3.5f}, {-2.0f, -0.2f, 3.5f}};
    default: return {};
  }
}

std::unique_ptr<BaseShip> ShipFactory::create_ship(int ship_id) {
  const ShipVisualRow& row = get_ship_info(ship_id);
  auto ship = std::make_unique<BaseShip>(row.name);
  // Keeps the id as asked for: id 9 looks like the Warbird but still reads 9.
  ship->ship_id = ship_id;
  const glm::vec4 accent(row.accent, 1.0f);

  // A grouping root: the ship takes it as its visual root.
  auto root = std::make_unique<vz::MeshInstance>("ShipMesh");
  // Built and merged anew for each ship, unlike ShipModel::shared_surfaces, which keeps its
  // result.
  ShipModel::add_surfaces(*root, ShipModel::build_simple(ship_id).merge(), "Simple");
  ship->add_child(std::move(root));

  int k = 0;
  for (const glm::vec3& p : engine_trail_positions(row.engine_count)) {
    // Sibling names are unique: only the first keeps "EngineTrail".
    auto t = std::make_unique<vz::Particles3D>(k == 0 ? "EngineTrail" : "EngineTrail" + std::to_string(k + 1));
    t->amount = 30;
    t->lifetime = 0.4;
    // For the Javelin, z 4 at scale 6 puts the trail at 24.
    t->position = p * row.scale;
    t->direction = {0.0f, 0.0f, 1.0f};
    t->spread = 15.0f;
    t->initial_velocity_min = 30.0f;
    t->initial_velocity_max = 50.0f;
    t->gravity = glm::vec3(0.0f);
    t->scale_min = 0.3f;
    t->scale_max = 0.8f;
    t->color_ramp = {{0.0f, accent}, {1.0f, accent}};
    t->mesh = vz::Mesh::sphere(0.25f, 0.5f);
    t->material = vz::Material::make(accent);
    ship->add_child(std::move(t));
    ++k;
  }

  // A round shield sized by the wider of width and length: the Leviathan's 7 and 6.5 give radius
  // 35 and height 70. The row's height is not considered.
  const float r = 5.0f * std::max(row.scale.x, row.scale.z);
  auto shield_mat = vz::Material::emissive(glm::vec4(row.accent, 0.3f), row.accent, 1.0f);
  shield_mat->transparent = true;
  auto shield = std::make_unique<vz::MeshInstance>("ShieldEffect", vz::Mesh::sphere(r, 2.0f * r), shield_mat);
  // Starts hidden; the node is there to be shown later.
  shield->visible = false;
  ship->add_child(std::move(shield));
  ship->add_child(std::make_unique<vz::Node3D>("CloakEffect"));
  ship->add_child(std::make_unique<vz::CollisionShape>(
      "CollisionShape", vz::Shape::box(glm::vec3(4.0f, 2.0f, 7.0f) * row.scale)));
  // No name of its own: the ship still adds its ShipLight.
  auto light = std::make_unique<vz::OmniLight>("OmniLight");
  light->color = row.accent;
  light->energy = 0.5f;
  light->range = 15.0f;
  ship->add_child(std::move(light));
  ship->add_child(std::make_unique<vz::AudioPlayer3D>("ThrustAudio"));
  ship->add_child(std::make_unique<vz::AudioPlayer3D>("WeaponAudio"));
  // The caller owns the ship and, through it, the children added above.
  return ship;
}

}  // namespace game
