#pragma once
// A view that follows whichever ship is the local one (the in-flight HUD).
namespace game {

class BaseShip;

class LocalPlayerView {
 public:
  virtual ~LocalPlayerView() = default;
  virtual void set_local_player(BaseShip* ship) = 0;
};

}  // namespace game
