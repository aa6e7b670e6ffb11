#pragma once
// The visual catalogue of the eight ship types: the look of each type (name,
// colours, body type, scale, engine count, wing style), read by the
// procedural ship model, and `create_ship`, which assembles a bare ship with
// a simpler model of its own. Static operations and a constant table only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace game {

class BaseShip;

struct ShipVisualRow {
  std::string name;
  glm::vec3 color;
  glm::vec3 accent;
  std::string body_type;
  glm::vec3 scale;
  int engine_count;
  std::string wing_style;
};

class ShipFactory {
 public:
  ShipFactory() = delete;

  static constexpr int SHIP_TYPE_COUNT = 8;
  // Rows of ship ids 1 to 8, in id order.
  static const std::array<ShipVisualRow, SHIP_TYPE_COUNT> SHIP_DEFINITIONS;

  // The row of an id; any id without a row (0, 9, negative) gives the Warbird's.
  static const ShipVisualRow& get_ship_info(int ship_id);
  static std::vector<std::string> get_all_ship_names();
  // A new bare ship of that id, not yet in a scene, with the simpler model,
  // its trails, shield, cloak, collision box, light and audio players.
  static std::unique_ptr<BaseShip> create_ship(int ship_id);

  // Trail places of an engine count, in units of the row's scale.
  static std::vector<glm::vec3> engine_trail_positions(int engine_count);
};

}  // namespace game
