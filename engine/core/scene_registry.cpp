/*
 * Keeps one builder per path in an ordered map, so paths come out sorted and adding a path again
 * replaces its builder.
 */
#include "engine/core/scene_registry.h"

#include "engine/core/node.h"

namespace vz {

void SceneRegistry::add(const std::string& path, Builder builder) { builders_[path] = std::move(builder); }

bool SceneRegistry::has(const std::string& path) const { return builders_.count(path) > 0; }

std::unique_ptr<Node> SceneRegistry::instantiate(const std::string& path) const {
  auto it = builders_.find(path);
  // Calling an empty std::function would throw, so it counts as no scene.
  if (it == builders_.end() || !it->second) return nullptr;
  return it->second();
}

std::vector<std::string> SceneRegistry::paths() const {
  std::vector<std::string> out;
  for (auto& [k, v] : builders_) out.push_back(k);
  return out;
}

void SceneRegistry::remove(const std::string& path) { builders_.erase(path); }

}  // namespace vz
