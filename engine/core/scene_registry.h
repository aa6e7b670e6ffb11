#pragma once
// Scene paths ("scenes/ui/main_menu") mapped to the builders that make their
// node trees. A path with no builder is a scene that does not exist.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vz {

class Node;

class SceneRegistry {
 public:
  using Builder = std::function<std::unique_ptr<Node>()>;
  void add(const std::string& path, Builder builder);
  bool has(const std::string& path) const;
  // A fresh instance, or nullptr when the scene does not exist.
  std::unique_ptr<Node> instantiate(const std::string& path) const;
  std::vector<std::string> paths() const;
  void remove(const std::string& path);

 private:
  std::map<std::string, Builder> builders_;
};

}  // namespace vz
