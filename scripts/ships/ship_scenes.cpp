/*
 * Adds one scene factory per catalogue record to the registry and gives the path for an id. Both
 * build the path through the same helper, so a looked-up path matches the registered one.
 */
#include "scripts/ships/ship_scenes.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "engine/core/scene_registry.h"
#include "engine/physics/collision_shape.h"
#include "resources/ships/ship_data.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
// Only the case changes, so a space in a name stays in the path.
std::string scene_word(const ShipData& d) {
  std::string w = d.ship_name;
  // The unsigned char parameter matters, since tolower is undefined for negative char values.
  std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
  return w;
}
}  // namespace

std::string ship_scene_path(int ship_id) { return "scenes/ships/" + scene_word(*ShipData::get_by_id(ship_id)); }

void register_ship_scenes(vz::SceneRegistry& registry) {
  for (const auto& record : ShipData::get_all()) {
    const int id = record->ship_id;
    // Captures the id by value because the factory outlives the loop variable, and looks the
    // record up again on each call.
    registry.add("scenes/ships/" + scene_word(*record), [id]() -> std::unique_ptr<vz::Node> {
      auto data = ShipData::get_by_id(id);
      auto ship = std::make_unique<BaseShip>(data->ship_name);
      ship->ship_id = id;
      ship->ship_data = data;
      ship->add_child(
          std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box(BaseShip::collision_box_size(id))));
      return ship;
    });
  }
}

}  // namespace game
