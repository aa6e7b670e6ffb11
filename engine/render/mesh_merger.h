#pragma once
// Gathers primitive parts, each with its transform and material, and hands
// back one merged mesh per distinct material, so that a model of a hundred
// parts costs a handful of draws. Materials are told apart by identity: give
// parts that should merge the same material object. The merged meshes are
// immutable and may be shared by any number of instances.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace vz {

class MeshMerger {
 public:
  struct Surface {
    std::shared_ptr<Mesh> mesh;  // kind MERGED
    std::shared_ptr<Material> material;
    int part_count = 0;
  };

  void add(std::shared_ptr<const Mesh> part, const glm::mat4& transform, std::shared_ptr<Material> material,
           const glm::vec4& tint = glm::vec4(1.0f));
  int part_count() const { return static_cast<int>(parts_.size()); }
  // One surface per material, in the order the materials were first used.
  std::vector<Surface> build() const;

 private:
  struct Entry {
    MeshPart part;
    std::shared_ptr<Material> material;
  };
  std::vector<Entry> parts_;
};

}  // namespace vz
