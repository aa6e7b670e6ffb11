#pragma once
// What a body must offer to carry a stand-alone Flag. A body without it
// never takes one.
namespace game {

class Flag;

class FlagCarrier {
 public:
  virtual ~FlagCarrier() = default;
  // The flag it carries, or null; written by the flag.
  virtual Flag* get_carrying_flag() const = 0;
  virtual void set_carrying_flag(Flag* flag) = 0;
  virtual int get_carrier_team() const = 0;
  // Whether it may take a flag now.
  virtual bool can_carry_flag() const = 0;
  // Whether it carries the other team's flag.
  virtual bool has_enemy_flag() const = 0;
  // It touched its own team's flag at base while carrying the enemy's.
  virtual void capture_flag() = 0;
};

}  // namespace game
