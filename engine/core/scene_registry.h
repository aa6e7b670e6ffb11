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
  // A fresh instance as its node type; nullptr when the scene does not exist
  // or builds another type.
  template <class T>
  std::unique_ptr<T> instantiate_as(const std::string& path) const {
    auto node = instantiate(path);
    if (auto* typed = dynamic_cast<T*>(node.get())) {
      node.release();
      return std::unique_ptr<T>(typed);
    }
    return nullptr;
  }
  std::vector<std::string> paths() const;
  void remove(const std::string& path);

 private:
  std::map<std::string, Builder> builders_;
};

}  // namespace vz
