/*
 * Gives a test its own folder through VIRIVEZIR_USER_DIR and puts the earlier value back
 * afterwards, and steps a scene tree through a span of game time.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "engine/core/scene_tree.h"

namespace testing_support {

TempUserDir::TempUserDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "vz-test-XXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  path_ = made ? made : templ;
  if (const char* prev = std::getenv("VIRIVEZIR_USER_DIR")) {
    // Copied because setenv may invalidate getenv's pointer.
    previous_ = prev;
    had_previous_ = true;
  }
  ::setenv("VIRIVEZIR_USER_DIR", path_.c_str(), 1);
}

TempUserDir::~TempUserDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (had_previous_) ::setenv("VIRIVEZIR_USER_DIR", previous_.c_str(), 1);
  else ::unsetenv("VIRIVEZIR_USER_DIR");
}

void step_for(vz::SceneTree& tree, double seconds, double frame) {
  // Adding 0.5 rounds to the nearest frame: 1 s at 1/60 gives 60.
  int frames = static_cast<int>(seconds / frame + 0.5);
  for (int i = 0; i < frames; ++i) tree.step(frame);
}

}  // namespace testing_support
