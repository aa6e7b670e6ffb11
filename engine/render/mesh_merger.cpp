/*
 * Collects parts with their materials, then groups them into one merged mesh per material object.
 */
#include "engine/render/mesh_merger.h"

#include <atomic>

namespace vz {

namespace {
// Starts at 1, so the default `merged_id` of 0 never names one of the first merged meshes.
std::atomic<uint64_t> next_merged_id{1};
}

void MeshMerger::add(std::shared_ptr<const Mesh> part, const glm::mat4& transform, std::shared_ptr<Material> material,
                     const glm::vec4& tint) {
  if (!part || !material) return;
  parts_.push_back({MeshPart{std::move(part), transform, tint}, std::move(material)});
}

std::vector<MeshMerger::Surface> MeshMerger::build() const {
  std::vector<Surface> out;
  for (const Entry& e : parts_) {
    Surface* s = nullptr;
    for (Surface& o : out)
      if (o.material == e.material) s = &o;
    if (!s) {
      auto m = std::make_shared<Mesh>();
      m->kind = Mesh::Kind::MERGED;
      // Every build() takes fresh ids, even for the same parts, so keep and share its result.
      m->merged_id = next_merged_id++;
      out.push_back({std::move(m), e.material, 0});
      s = &out.back();
    }
    s->mesh->parts.push_back(e.part);
    s->part_count += 1;
  }
  return out;
}

}  // namespace vz
