/*
 * Runs a prize from spawn to removal. Entering the tree settles the kind, its record and the
 * resting height, then builds the cubes, light and collider; the frame step bobs, fades and blinks
 * it from one clock, time_alive. It ends either taken by a ship or expired, and taken_ and
 * expiring_ keep the two apart, so whichever comes first wins. Later steps find the outer cube by
 * its node name, so that name must match in all of them.
 */
#include "scripts/pickups/prize.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/random.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "scripts/projectiles/projectile.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {
constexpr double FADE_TIME = 0.3;
constexpr double WARN_TIME = 3.0;
constexpr double BLINK_TIME = 1.0;
constexpr double PI = 3.14159265358979323846;
}  // namespace

// Rows are looked up by the enum's number, so a new kind needs its row at the same place as its
// enumerator, before RANDOM. A row left out at the end would be zero-filled: a null name and a
// weight of 0, which is never drawn. The weights add up to 149, so Energy comes up in 25 of 149
// draws on average.
const std::array<Prize::Config, Prize::KIND_COUNT> Prize::PRIZE_CONFIGS = {{
    {"Energy", {0.2f, 1.0f, 0.4f}, {0.0f, 1.0f, 0.3f}, 25, 500},
    {"Full Energy", {0.0f, 1.0f, 0.8f}, {0.0f, 1.0f, 0.7f}, 5, 0},
    {"Bullets", {1.0f, 0.8f, 0.0f}, {1.0f, 0.7f, 0.0f}, 15, 1},
    {"Bombs", {1.0f, 0.4f, 0.0f}, {1.0f, 0.3f, 0.0f}, 15, 1},
    {"Mines", {0.8f, 0.0f, 0.8f}, {0.7f, 0.0f, 0.7f}, 10, 3},
    {"Burst", {1.0f, 0.0f, 0.5f}, {0.9f, 0.0f, 0.4f}, 8, 2},
    {"Thor", {0.5f, 0.5f, 1.0f}, {0.4f, 0.4f, 1.0f}, 5, 1},
    {"Repel", {0.0f, 0.8f, 1.0f}, {0.0f, 0.7f, 1.0f}, 8, 2},
    {"Rockets", {1.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}, 6, 3},
    {"Bricks", {0.6f, 0.4f, 0.2f}, {0.5f, 0.3f, 0.1f}, 4, 5},
    {"Decoy", {0.8f, 0.8f, 0.8f}, {0.7f, 0.7f, 0.7f}, 4, 2},
    {"Portal", {0.5f, 0.0f, 1.0f}, {0.4f, 0.0f, 0.9f}, 3, 1},
    {"Cloak", {0.3f, 0.3f, 0.5f}, {0.2f, 0.2f, 0.4f}, 5, 1},
    {"Stealth", {0.2f, 0.2f, 0.3f}, {0.1f, 0.1f, 0.2f}, 5, 1},
    {"X-Radar", {0.0f, 1.0f, 0.0f}, {0.0f, 0.9f, 0.0f}, 5, 1},
    {"Anti-Warp", {1.0f, 1.0f, 0.0f}, {0.9f, 0.9f, 0.0f}, 4, 1},
    {"Shields", {0.0f, 0.5f, 1.0f}, {0.0f, 0.4f, 0.9f}, 3, 1},
    {"Super", {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 0.8f}, 2, 1},
    {"Multifire", {1.0f, 0.5f, 0.0f}, {0.9f, 0.4f, 0.0f}, 4, 1},
    {"Bounce", {0.8f, 1.0f, 0.0f}, {0.7f, 0.9f, 0.0f}, 5, 0},
    {"Proximity", {0.9f, 0.0f, 0.3f}, {0.8f, 0.0f, 0.2f}, 4, 0},
    {"Shrapnel", {0.7f, 0.3f, 0.0f}, {0.6f, 0.2f, 0.0f}, 4, 0},
}};

int Prize::total_weight() {
  int sum = 0;
  for (const Config& c : PRIZE_CONFIGS) sum += c.weight;
  return sum;
}

// Walks the running sum of weights until it passes the roll. Rolls 0 to 24 give ENERGY (25 > 24);
// roll 25 fails there and stops at FULL_ENERGY, where the sum is 30.
Prize::PrizeType Prize::draw_kind(vz::Random& random) {
  const int roll = static_cast<int>(random.randi_range(0, total_weight() - 1));
  int running = 0;
  for (int i = 0; i < KIND_COUNT; ++i) {
    running += PRIZE_CONFIGS[i].weight;
    if (running > roll) return static_cast<PrizeType>(i);
  }
  // Not reached while the roll stays below the total, since the last running sum equals that
  // total.
  return PrizeType::ENERGY;
}

const char* Prize::get_prize_name(PrizeType type) {
  const int i = static_cast<int>(type);
  return (i >= 0 && i < KIND_COUNT) ? PRIZE_CONFIGS[i].name : "Unknown";
}

Prize* Prize::spawn_prize(vz::Node* parent, const glm::vec3& position, PrizeType type) {
  if (!parent) return nullptr;
  auto p = std::make_unique<Prize>();
  // Kind and position go in before add_child, because entering the tree reads both and settles
  // them once.
  p->prize_type = type;
  p->position = position;
  return parent->add_child(std::move(p));
}

std::vector<Prize*> Prize::spawn_prize_burst(vz::Node* parent, const glm::vec3& position, int count) {
  std::vector<Prize*> out;
  if (!parent || count <= 0) return out;
  for (int k = 0; k < count; ++k) {
    // Even steps round the circle: a count of 4 gives the offsets (3, 0, 0), (0, 0, 3), (-3, 0, 0)
    // and (0, 0, -3), bar rounding.
    const double a = k * 2.0 * PI / count;
    const glm::vec3 offset(static_cast<float>(3.0 * std::cos(a)), 0.0f, static_cast<float>(3.0 * std::sin(a)));
    if (Prize* p = spawn_prize(parent, position + offset)) out.push_back(p);
  }
  return out;
}

void Prize::_enter_tree() {
  if (entered_) return;  // a kind and a height are settled once
  entered_ = true;
  // A number outside the table, cast to the enum, is treated like RANDOM, so the lookup below
  // stays in bounds.
  if (prize_type == PrizeType::RANDOM || static_cast<int>(prize_type) < 0 ||
      static_cast<int>(prize_type) >= KIND_COUNT)
    prize_type = draw_kind(get_tree()->random());
  config = &PRIZE_CONFIGS[static_cast<int>(prize_type)];
  start_y = position.y;
  _build();
  body_entered.connect(this, [this](vz::Node* b) { _on_body_entered(b); });
}

void Prize::_build() {
  if (built_) return;
  built_ = true;
  collision_layer = PRIZE_LAYER;
  collision_mask = BaseShip::SHIP_LAYER;
  auto outer_mat = vz::Material::emissive(glm::vec4(config->color, 1.0f), config->glow, 3.0f);
  outer_mat->metallic = 0.3f;
  outer_mat->roughness = 0.4f;
  // Alpha starts at 1, but the late fade lowers it on this very material, so transparency is on
  // from the start.
  outer_mat->transparent = true;
  add_child(std::make_unique<vz::MeshInstance>("OuterCube", vz::Mesh::box(glm::vec3(1.5f)), outer_mat));
  auto core_mat = vz::Material::emissive({1.0f, 1.0f, 1.0f, 0.8f}, config->glow, 5.0f);
  core_mat->transparent = true;
  add_child(std::make_unique<vz::MeshInstance>("InnerCore", vz::Mesh::box(glm::vec3(0.8f)), core_mat));
  auto light = std::make_unique<vz::OmniLight>("Light");
  light->color = config->glow;
  light->energy = 2.0f;
  light->range = 5.0f;
  light->attenuation = 2.0f;
  add_child(std::move(light));
  add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box(glm::vec3(2.0f))));
}

float Prize::get_outer_alpha() const {
  auto* outer = dynamic_cast<vz::MeshInstance*>(find_child("OuterCube", false));
  return outer && outer->material ? outer->material->albedo_color.a : 0.0f;
}

void Prize::_process(double delta) {
  if (expiring_ || taken_) return;
  time_alive += delta;
  if (lifetime > 0.0 && time_alive >= lifetime) {
    _expire();
    return;
  }
  // The height is worked out afresh from start_y, so the bob cannot drift, but an outside change
  // to position.y is overwritten. By default it swings 0.3 either way, once in about 3.14 seconds.
  position.y = start_y + static_cast<float>(std::sin(time_alive * bob_speed) * bob_height);
  rotation.y += static_cast<float>(spin_speed * PI / 180.0 * delta);
  if (lifetime > 0.0) {
    // With a lifetime of 30 the fade starts after 27 s and alpha is 0.5 at 28.5 s. In the last
    // second the prize shows in even tenths (29.05 s gives 290) and hides in odd ones (29.15 s
    // gives 291).
    const double remaining = lifetime - time_alive;
    if (remaining < WARN_TIME)
      if (auto* outer = dynamic_cast<vz::MeshInstance*>(find_child("OuterCube", false)); outer && outer->material)
        outer->material->albedo_color.a = static_cast<float>(remaining / WARN_TIME);
    if (remaining < BLINK_TIME) visible = static_cast<long long>(std::floor(time_alive * 10.0)) % 2 == 0;
  }
}

void Prize::_expire() {
  expiring_ = true;
  // The blink may have left it hidden on its last frame.
  visible = true;
  auto tw = create_tween();
  if (auto* outer = dynamic_cast<vz::MeshInstance*>(find_child("OuterCube", false)); outer && outer->material) {
    auto mat = outer->material;
    tw->tween_property<float>([mat] { return mat->albedo_color.a; }, [mat](float a) { mat->albedo_color.a = a; },
                              0.0f, FADE_TIME);
  } else {
    tw->tween_interval(FADE_TIME);
  }
  tw->tween_callback([this] { queue_free(); });
}

void Prize::_on_body_entered(vz::Node* body) {
  if (taken_ || expiring_) return;
  // Only ships take prizes; projectiles and structures pass through.
  auto* ship = dynamic_cast<BaseShip*>(body);
  if (!ship || !ship->is_alive) return;
  // A refusal changes nothing on the prize, so it can still go to another ship until it expires.
  if (!ship->collect_prize(static_cast<int>(prize_type), config->value)) return;
  // Set before the signal goes out, so a listener that brings about another contact cannot have
  // the prize collected twice.
  taken_ = true;
  collision_layer = 0;
  collision_mask = 0;
  collected.emit(prize_type, ship);
  _collection_effect();
  queue_free();
}

void Prize::_collection_effect() {
  BurstLook look;
  look.amount = 20;
  look.lifetime = 0.5;
  look.sphere_radius = 0.5f;
  look.spread = 180.0f;
  look.speed_min = 5.0f;
  look.speed_max = 10.0f;
  look.scale_min = 0.2f;
  look.scale_max = 0.5f;
  look.color = config->glow;
  look.quad_size = 0.3f;
  look.remove_after = 1.0;
  // The burst is given the parent, not this prize, which is about to be freed.
  spawn_particle_burst(get_parent(), position, look, "PrizeCollect");
  play_sfx_at(this, "prize_collect", get_global_position());
}

}  // namespace game
