#pragma once
// What ships ask of the root "GameManager" about the session.
namespace game {

class GameModeQuery {
 public:
  static constexpr const char* NODE_NAME = "GameManager";
  virtual ~GameModeQuery() = default;
  virtual bool is_exploration_mode() const = 0;
};

}  // namespace game
