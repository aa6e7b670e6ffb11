/*
 * Measures a ship's shared surfaces and builds a node tree that shows them centred and at a common
 * size. `grow` widens a box over each mesh, `ship_model_bounds` runs it over the whole model, and
 * `build_ship_preview` derives scale and offset from the result.
 */
#include "scripts/ui/ship_preview.h"

#include <algorithm>
#include <limits>

#include "engine/core/node3d.h"
#include "engine/render/mesh.h"
#include "scripts/ships/ship_model.h"

namespace game {

namespace {

// Half the extent of a primitive around its own origin.
glm::vec3 half_extent(const vz::Mesh& m) {
  using K = vz::Mesh::Kind;
  switch (m.kind) {
    case K::BOX:
    case K::PRISM: return m.size * 0.5f;
    // A sphere without a height counts as round and uses its radius.
    case K::SPHERE: return {m.radius, m.height > 0.0f ? m.height * 0.5f : m.radius, m.radius};
    case K::CYLINDER: {
      const float r = std::max(m.top_radius, m.bottom_radius);
      return {r, m.height * 0.5f, r};
    }
    case K::CAPSULE: return {m.radius, std::max(m.height * 0.5f, m.radius), m.radius};
    // The tube is half as thick as the gap between the radii: 2.0 and 1.5 give a half height of
    // 0.25.
    case K::TORUS: return {m.outer_radius, (m.outer_radius - m.inner_radius) * 0.5f, m.outer_radius};
    case K::QUAD: return {m.size.x * 0.5f, m.size.y * 0.5f, 0.0f};
    default: return glm::vec3(0.0f);
  }
}

void grow(PreviewBounds& b, const vz::Mesh& mesh, const glm::mat4& to_model) {
  if (mesh.kind == vz::Mesh::Kind::MERGED) {
    // The part's own transform applies first, then its parent's, so nested parts land in model
    // space.
    for (const vz::MeshPart& p : mesh.parts)
      if (p.mesh) grow(b, *p.mesh, to_model * p.transform);
    return;
  }
  if (!mesh.points.empty()) {
    for (const glm::vec3& v : mesh.points) {
      const glm::vec3 q(to_model * glm::vec4(v, 1.0f));
      b.min = glm::min(b.min, q);
      b.max = glm::max(b.max, q);
    }
    return;
  }
  const glm::vec3 h = half_extent(mesh);
  // The three bits pick the signs: corner 5 is +x, -y, +z. All eight are needed because a rotation
  // can make any of them the outermost.
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 c((corner & 1) ? h.x : -h.x, (corner & 2) ? h.y : -h.y, (corner & 4) ? h.z : -h.z);
    const glm::vec3 q(to_model * glm::vec4(c, 1.0f));
    b.min = glm::min(b.min, q);
    b.max = glm::max(b.max, q);
  }
}

}  // namespace

PreviewBounds ship_model_bounds(int ship_id) {
  PreviewBounds b;
  // Starts inside out, so the first point sets both ends; a box still inverted afterwards met no
  // mesh and becomes zero.
  b.min = glm::vec3(std::numeric_limits<float>::max());
  b.max = glm::vec3(std::numeric_limits<float>::lowest());
  for (const vz::MeshMerger::Surface& s : ShipModel::shared_surfaces(ship_id))
    if (s.mesh) grow(b, *s.mesh, glm::mat4(1.0f));
  if (b.min.x > b.max.x) b = PreviewBounds{};
  return b;
}

std::unique_ptr<vz::Node3D> build_ship_preview(int ship_id) {
  if (ship_id < 1 || ship_id > 8) return nullptr;
  const PreviewBounds bounds = ship_model_bounds(ship_id);
  const glm::vec3 size = bounds.size();
  const float longest = std::max({size.x, size.y, size.z});
  const float k = longest > 0.0f ? PREVIEW_SPAN / longest : 1.0f;
  auto root = std::make_unique<vz::Node3D>("ShipPreview");
  // The root turns; the model inside it sits centred on the turning axis.
  auto model = std::make_unique<vz::Node3D>("Model");
  model->scale = glm::vec3(k);
  // Scaling comes before the offset, so the centre is scaled too: centre y 1.0 at k 0.5 needs
  // -0.5.
  model->position = -bounds.centre() * k;
  ShipModel::add_surfaces(*model, ShipModel::shared_surfaces(ship_id), "Surface");
  root->add_child(std::move(model));
  return root;
}

}  // namespace game
