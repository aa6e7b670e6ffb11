#pragma once
// What the ship asks of its "ShipScriptManager" child: whether a ship script
// is flying it right now.
namespace game {

class ScriptRunState {
 public:
  virtual ~ScriptRunState() = default;
  virtual bool is_script_running() const = 0;
};

}  // namespace game
