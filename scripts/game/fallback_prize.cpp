/*
 * Sets up a ship-detecting area with a box mesh and a matching collision box, turns it every
 * frame, and gives it away on first contact. Entering the tree connects the contact handler, which
 * rolls a kind through the weight table, passes it to the ship and queues the node for removal.
 */
#include "scripts/game/fallback_prize.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "scripts/services/sound_player.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
struct Weight {
  const char* kind;
  int weight;
};
const Weight WEIGHTS[] = {{"energy", 30}, {"bullet_upgrade", 15}, {"bomb_upgrade", 15}, {"burst", 10},
                          {"thor", 5},    {"repel", 10},          {"mine", 10},         {"full_energy", 5}};
}  // namespace

FallbackPrize::FallbackPrize(std::string name) : vz::Area(std::move(name)) {
  collision_layer = PRIZE_LAYER;
  collision_mask = SHIP_MASK;
}

// The running sum turns weights into ranges: 0-29 is energy, 30-44 bullet_upgrade, and so on up to
// 95-99 full_energy. The weights total 100; a higher roll falls through to energy.
std::string FallbackPrize::kind_for_roll(int roll) {
  int sum = 0;
  for (const Weight& w : WEIGHTS) {
    sum += w.weight;
    if (sum > roll) return w.kind;
  }
  return WEIGHTS[0].kind;
}

void FallbackPrize::_enter_tree() {
  add_to_group("prizes");
  // Entering the tree again must not add a second mesh or connect the handler twice.
  if (built_) return;
  built_ = true;
  auto mat = vz::Material::emissive({0.2f, 1.0f, 0.3f, 1.0f}, {0.2f, 1.0f, 0.3f}, 2.0f);
  add_child(std::make_unique<vz::MeshInstance>("Mesh", vz::Mesh::box({8.0f, 8.0f, 8.0f}), mat));
  add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box({8.0f, 8.0f, 8.0f})));
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
}

void FallbackPrize::_process(double delta) {
  // One full turn every two seconds.
  rotation.y = std::fmod(rotation.y + glm::pi<float>() * static_cast<float>(delta), glm::two_pi<float>());
}

void FallbackPrize::_on_body_entered(vz::Node* body) {
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || taken_ || !get_tree()) return;
  // Blocks any further contact until the queued removal happens.
  taken_ = true;
  const std::string kind = kind_for_roll(static_cast<int>(get_tree()->random().randi_range(0, 99)));
  const glm::vec3 here = get_global_position();
  vz::SceneTree* tree = get_tree();
  ship->collect_prize(kind, PRIZE_VALUE);
  if (auto* sp = dynamic_cast<SoundPlayer*>(tree->get_root()->find_child(SoundPlayer::NODE_NAME, false)))
    sp->play_sfx("prize_collect", here);
  queue_free();
}

}  // namespace game
