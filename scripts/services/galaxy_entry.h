#pragma once
// What the front end needs of the game manager once a galaxy is joined.
#include <memory>

namespace game {

class GalaxyData;

class GalaxyEntry {
 public:
  virtual ~GalaxyEntry() = default;
  virtual void enter_galaxy(std::shared_ptr<GalaxyData> galaxy) = 0;
};

}  // namespace game
