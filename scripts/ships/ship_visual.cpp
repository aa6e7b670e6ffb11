// The ship's looks: the top-view sprite when its texture is present, else
// the procedural model of its type (shared meshes, built once per type),
// the team ring, and the cloak's transparency on the model.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/io/files.h"
#include "engine/os/platform.h"
#include "engine/ui/control.h"
#include "engine/render/image.h"
#include "engine/render/omni_light.h"
#include "engine/render/mesh_instance.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_factory.h"
#include "scripts/ships/ship_model.h"

namespace game {

namespace {

constexpr const char* SPRITE_PATH = "res://assets/sprites/ships/fighter_top.png";
constexpr const char* MODEL_PREFIX = "Model";

// One warning per tree for the missing sprite, not one per ship.
struct SpriteWarning : vz::TreeExtension {
  explicit SpriteWarning(vz::SceneTree&) {}
  bool given = false;
};

std::shared_ptr<vz::Image> sprite_texture() {
  static std::shared_ptr<vz::Image> loaded;
  static bool tried = false;
  if (!tried) {
    tried = true;
    vz::Image img = vz::Image::load(vz::files::globalize(SPRITE_PATH));
    if (!img.empty()) loaded = std::make_shared<vz::Image>(std::move(img));
  }
  return loaded;
}

glm::vec4 team_color(int team) {
  static const glm::vec4 palette[] = {{0.2f, 0.4f, 1.0f, 1.0f}, {1.0f, 0.3f, 0.2f, 1.0f}, {0.3f, 1.0f, 0.4f, 1.0f},
                                      {1.0f, 0.9f, 0.2f, 1.0f}, {0.8f, 0.3f, 1.0f, 1.0f}, {0.2f, 1.0f, 1.0f, 1.0f}};
  const int n = static_cast<int>(std::size(palette));
  return palette[((team - 1) % n + n) % n];
}

// Shared by every ship of the team, so rings batch like the models.
std::shared_ptr<vz::Material> team_material(int team) {
  static std::map<int, std::shared_ptr<vz::Material>> cache;
  auto& m = cache[team];
  if (!m) {
    glm::vec4 c = team_color(team);
    // Flat and below the glow threshold: it marks the side without blooming
    // over shots and markers.
    m = vz::Material::make({c.r * 0.8f, c.g * 0.8f, c.b * 0.8f, 0.6f});
    m->transparent = true;
    m->unshaded = true;
  }
  return m;
}

std::shared_ptr<vz::Mesh> team_ring(int ship_id) {
  static std::map<int, std::shared_ptr<vz::Mesh>> cache;
  auto& m = cache[ship_id];
  if (!m) {
    // Just inside the model's widest reach, so the ring shows around it.
    float reach = 0.0f;
    for (const ShipModel::Part& p : ShipModel::build(ship_id).parts)
      reach = std::max({reach, std::abs(p.position.x), std::abs(p.position.z)});
    const float r = 0.8f * reach * BaseShip::SHIP_VISUAL_SCALE;
    m = vz::Mesh::torus(r - 1.5f, r);
    m->radial_segments = 48;
    m->rings = 4;
  }
  return m;
}

}  // namespace

void BaseShip::_build_visual() {
  vz::MeshInstance* root = mesh.get();
  if (!root || !root->get_children().empty()) return;
  if (use_sprite_visual) {
    const std::string path = vz::files::globalize(SPRITE_PATH);
    std::shared_ptr<vz::Image> tex = vz::files::exists(path) ? sprite_texture() : nullptr;
    if (tex) {
      auto mat = vz::Material::make(glm::vec4(1.0f));
      mat->albedo_texture = tex;
      mat->transparent = true;
      mat->unshaded = true;
      // 0.05 units a pixel under a root scaled 1.8: 0.09 world units.
      auto sprite = std::make_unique<vz::MeshInstance>(
          "ShipSprite", vz::Mesh::quad({tex->width * 0.05f, tex->height * 0.05f}), mat);
      sprite->rotation.x = -glm::half_pi<float>();
      ship_sprite = root->add_child(std::move(sprite));
      root->mesh.reset();
      return;
    }
    if (vz::SceneTree* t = get_tree()) {
      auto& once = t->extension<SpriteWarning>();
      if (!once.given) {
        once.given = true;
        t->os().push_warning(vz::files::exists(path) ? std::string("Failed to load ship sprite texture")
                                                      : "Ship sprite not found: " + std::string(SPRITE_PATH));
      }
    }
  }
  _generate_ship_mesh();
}

void BaseShip::_generate_ship_mesh() {
  vz::MeshInstance* root = mesh.get();
  if (!root) return;
  ShipModel::add_surfaces(*root, ShipModel::shared_surfaces(ship_id), MODEL_PREFIX);
  // The model replaces the plain box the ship made for itself.
  root->mesh.reset();
  if (auto* light = dynamic_cast<vz::OmniLight*>(find_child("ShipLight", false)))
    light->color = ShipFactory::get_ship_info(ship_id).accent;
}

void BaseShip::_apply_team_marker() {
  if (team == team_marker_team_) return;
  team_marker_team_ = team;
  auto* ring = dynamic_cast<vz::MeshInstance*>(find_child("TeamMarker", false));
  if (team <= 0) {
    if (ring) ring->visible = false;
    return;
  }
  if (!ring) {
    auto r = std::make_unique<vz::MeshInstance>("TeamMarker");
    r->position = {0.0f, -6.0f, 0.0f};
    r->cast_shadow = false;
    ring = static_cast<vz::MeshInstance*>(add_child(std::move(r)));
  }
  ring->mesh = team_ring(ship_id);
  ring->material = team_material(team);
  ring->visible = true;
}

void BaseShip::_set_model_alpha(float alpha) {
  vz::MeshInstance* root = mesh.get();
  if (!root) return;
  const ShipModel::Surfaces& shared = ShipModel::shared_surfaces(ship_id);
  for (std::size_t i = 0; i < shared.size(); ++i) {
    auto* part = dynamic_cast<vz::MeshInstance*>(root->find_child(MODEL_PREFIX + std::to_string(i), false));
    if (!part) continue;
    const auto& original = shared[i].material;
    if (alpha >= 1.0f) {
      // Opaque again: back to the shared material, so the draws batch.
      part->material = original;
      continue;
    }
    if (part->material == original) {
      part->material = std::make_shared<vz::Material>(*original);
      part->material->transparent = true;
    }
    part->material->albedo_color.a = original->albedo_color.a * std::clamp(alpha, 0.0f, 1.0f);
    // The glowing trim's shader takes its opacity from a uniform.
    if (!part->material->shader_code.empty()) part->material->uniforms["opacity"] = std::clamp(alpha, 0.0f, 1.0f);
  }
}

}  // namespace game
