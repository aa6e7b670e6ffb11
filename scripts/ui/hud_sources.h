#pragma once
// The HUD's view over the live game: the game manager, the network service
// and the bound ship, read in place each frame. Service look-ups go through
// the tree every call, so a service that comes or goes is simply seen or not.
#include <string>

#include "engine/core/node.h"
#include "scripts/ui/hud_view.h"

namespace vz {
class SceneTree;
}

namespace game {

class BaseShip;

class HudSources : public HudView {
 public:
  explicit HudSources(vz::Node& owner) : owner_(owner) {}

  void bind(BaseShip* ship);
  BaseShip* ship() const { return ship_.get(); }

  void read_match(HudMatchState& out) const override;
  bool read_ship(HudShipState& out) override;
  bool player_record(int player_id, std::string& username, int& team) const override;
  bool can_send_chat() const override;
  void send_chat(const std::string& line) override;

 private:
  vz::SceneTree* tree() const { return owner_.get_tree(); }

  vz::Node& owner_;
  vz::NodeRef<BaseShip> ship_;
  // The planet whose name `HudShipState::planet` holds, so the name is read
  // once per atmosphere entry instead of every frame.
  const vz::Node* named_planet_ = nullptr;
};

}  // namespace game
