#pragma once
// The record of one galaxy: a named game world served by one game server.
#include <memory>
#include <string>

#include "engine/core/variant.h"

namespace game {

using vz::Variant;

class GalaxyData {
 public:
  enum GalaxyType { STANDARD = 0, PRACTICE = 1, COMPETITIVE = 2, CUSTOM = 3 };

  // Identity.
  std::string galaxy_id;
  std::string galaxy_name = "New Galaxy";
  std::string owner_id;
  std::string owner_name;
  std::string description;
  // Settings.
  int galaxy_type = STANDARD;
  int max_players = 32;
  bool is_public = true;
  // SHA-256 of the password, 64 lower-case hex digits; empty = no password.
  // Stays on this client: never sent, never logged.
  std::string password_hash;
  // Status.
  int current_players = 0;
  long long created_at = 0;
  long long last_active = 0;
  bool is_official = false;
  // Rules (carried with the record).
  bool friendly_fire = true;
  double energy_regen_multiplier = 1.0;
  double damage_multiplier = 1.0;
  double respawn_time = 3.0;

  static std::shared_ptr<GalaxyData> create_central();
  static std::shared_ptr<GalaxyData> create_practice();
  // The twelve-key dictionary form (no password hash, no rules).
  Variant to_dict() const;
  static std::shared_ptr<GalaxyData> from_dict(const Variant& data);

  std::string get_type_name() const;
  std::string get_player_count_text() const;
  bool is_full() const { return current_players >= max_players; }
  bool has_password() const { return !password_hash.empty(); }
};

}  // namespace game
