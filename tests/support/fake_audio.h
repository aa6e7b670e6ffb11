#pragma once
// The audio service as the game's nodes see it: records every effect played.
// Named like the real service so lookups by name find it.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "scripts/services/sound_player.h"

namespace testing_support {

class FakeAudio : public vz::Node, public game::SoundPlayer {
 public:
  FakeAudio() : vz::Node("AudioManager") {}
  std::vector<std::string> played;
  void play_sfx(const std::string& name, const glm::vec3&) override { played.push_back(name); }
  int count(const std::string& name) const {
    int n = 0;
    for (auto& p : played) n += p == name;
    return n;
  }
};

}  // namespace testing_support
