#pragma once
// A temporary folder that is also the user data folder for the test's life.
#include <string>

namespace testing_support {

class TempUserDir {
 public:
  TempUserDir();
  ~TempUserDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_ = false;
};

// Steps a tree for `seconds` in frames of `frame` seconds.
}  // namespace testing_support

namespace vz {
class SceneTree;
}

namespace testing_support {
void step_for(vz::SceneTree& tree, double seconds, double frame = 1.0 / 60.0);
}
