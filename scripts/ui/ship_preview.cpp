#include "scripts/ui/ship_preview.h"

#include <array>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_instance.h"

namespace game {

namespace {

// A hull colour per type id 1..8.
constexpr std::array<glm::vec3, 8> HULL{{{0.3f, 0.6f, 1.0f},
                                         {1.0f, 0.5f, 0.2f},
                                         {0.7f, 0.3f, 0.9f},
                                         {0.5f, 0.5f, 0.55f},
                                         {0.3f, 0.9f, 0.4f},
                                         {0.4f, 0.4f, 0.8f},
                                         {0.9f, 0.8f, 0.3f},
                                         {0.2f, 0.8f, 0.8f}}};

std::shared_ptr<vz::Material> lit(glm::vec3 c) {
  auto m = std::make_shared<vz::Material>();
  m->albedo_color = glm::vec4(c, 1.0f);
  return m;
}

}  // namespace

std::unique_ptr<vz::Node3D> build_ship_preview(int ship_id) {
  if (ship_id < 1 || ship_id > 8) return nullptr;
  const glm::vec3 hull = HULL[static_cast<std::size_t>(ship_id - 1)];
  // Bigger types read bigger: the Leviathan and the Lancaster.
  const float s = (ship_id == 4 || ship_id == 7) ? 1.3f : 1.0f;
  auto root = std::make_unique<vz::Node3D>("ShipPreview");
  auto body = std::make_unique<vz::MeshInstance>("Body", vz::Mesh::prism({1.6f * s, 0.7f * s, 3.6f * s}), lit(hull));
  root->add_child(std::move(body));
  auto wings = std::make_unique<vz::MeshInstance>("Wings", vz::Mesh::box({4.2f * s, 0.15f, 1.2f * s}), lit(hull * 0.7f));
  wings->position = {0.0f, -0.1f, 0.6f * s};
  root->add_child(std::move(wings));
  auto glow_mat = lit({1.0f, 0.6f, 0.2f});
  glow_mat->emission_enabled = true;
  glow_mat->emission = {1.0f, 0.5f, 0.1f};
  glow_mat->unshaded = true;
  auto glow = std::make_unique<vz::MeshInstance>("Exhaust", vz::Mesh::sphere(0.22f * s), glow_mat);
  glow->position = {0.0f, 0.1f, 1.85f * s};
  root->add_child(std::move(glow));
  return root;
}

}  // namespace game
