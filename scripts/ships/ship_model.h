#pragma once
// The procedural model of a ship type, built from primitives: a body by the
// visual-catalogue row's body type, the wings of its wing style, four
// navigation markers and three exhaust glows. Its look comes from the row
// alone, so every ship of a type looks alike and the model of a type is
// built once and merged into a few shared meshes, one per material; ships
// then add instances of those meshes under their visual root.
//
// Axes, ship-local: -z the bow, +x starboard, +y up; figures are in units of
// the row's scale.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh_merger.h"

namespace vz {
class Node;
}

namespace game {

class ShipModel {
 public:
  enum class Group { BODY, WINGS, MARKERS, GLOWS };
  struct Part {
    std::string name;  // empty for most parts; the markers and glows are named
    std::shared_ptr<const vz::Mesh> mesh;
    glm::mat4 transform{1.0f};
    std::shared_ptr<vz::Material> material;
    Group group = Group::BODY;
    glm::vec3 position{0.0f};  // centre in model space, before the ship's visual scale
  };
  using Surfaces = std::vector<vz::MeshMerger::Surface>;

  std::vector<Part> parts;
  glm::vec3 accent{1.0f};
  std::shared_ptr<vz::Material> body_material, accent_material;

  int count(Group g) const;
  int count_with(const std::shared_ptr<vz::Material>& m) const;
  const Part* find(std::string_view name) const;
  Surfaces merge() const;

  // The full model of a ship id (an id without a row builds the Warbird's).
  static ShipModel build(int ship_id);
  // The simpler model that ShipFactory::create_ship gives its bare ships.
  static ShipModel build_simple(int ship_id);
  // The merged full model of a type, built on first use and shared.
  static const Surfaces& shared_surfaces(int ship_id);
  // Adds one mesh instance per surface under `root`, named prefix + index.
  static void add_surfaces(vz::Node& root, const Surfaces& surfaces, const std::string& prefix);
};

}  // namespace game
