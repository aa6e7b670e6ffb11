/*
 * Copies the state of the running match and of one bound ship into records that the caller owns.
 * read_match and read_ship are pulled by the caller, while bind chooses the ship that later reads
 * use. A missing service or ship ends in a default, an untouched record or a false return. The one
 * piece of state carried between reads is the planet last named, which ties read_ship to the
 * record it filled before.
 */
#include "scripts/ui/hud_sources.h"

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/net/multiplayer_peer.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/network_manager.h"
#include "scripts/ships/base_ship.h"

namespace game {

void HudSources::bind(BaseShip* ship) {
  ship_ = ship;
  // Forgetting the planet makes the next read_ship fetch the name again when the new ship is at
  // the same planet as the old one.
  named_planet_ = nullptr;
}

void HudSources::read_match(HudMatchState& out) const {
  vz::SceneTree* t = tree();
  GameManager* gm = t ? t->service<GameManager>() : nullptr;
  NetworkManager* net = t ? t->service<NetworkManager>() : nullptr;
  if (gm) {
    out.exploration = gm->is_exploration_mode();
    out.match_duration = gm->match_duration;
    out.match_time = gm->match_time;
    // A team without an entry counts as 0, and find adds no entry to the manager's map. With only
    // {1: 3} stored, the scores read 3 and 0.
    auto score = [&](int team) {
      auto it = gm->team_scores.find(team);
      return it == gm->team_scores.end() ? 0 : it->second;
    };
    out.team1_score = score(1);
    out.team2_score = score(2);
    out.player_count = static_cast<int>(gm->players.size());
  }
  out.ping_ms = net ? net->get_ping() : 0;
}

bool HudSources::read_ship(HudShipState& out) {
  BaseShip* s = ship_.get();
  out.valid = s != nullptr && s->is_inside_tree();
  // Only valid has been written at this point; the other fields keep the values of the last good
  // read, so callers must test the result first.
  if (!out.valid) return false;
  out.position = s->get_global_position();
  out.team = s->team;
  out.has_energy = s->energy != nullptr;
  out.energy = s->energy ? s->energy->current_energy : 0.0f;
  out.energy_max = s->energy ? s->energy->get_effective_max() : 0.0f;
  out.health = s->current_health();
  out.bullet_level = s->bullet_level;
  out.bomb_level = s->bomb_level;
  out.mine_count = s->mine_count;
  out.has_burst = s->has_burst;
  out.has_thor = s->has_thor;
  out.has_repel = s->has_repel;
  out.has_shield = s->has_shield;
  out.rpm = s->get_engine_rpm();
  out.max_rpm = s->get_max_engine_rpm();
  out.has_physics = s->physics != nullptr;
  if (s->physics) {
    out.heading = s->physics->rotation_angle;
    out.speed = s->physics->get_speed();
    out.max_speed = s->physics->max_speed;
    out.overspeed = s->physics->get_overspeed_ratio();
  } else {
    // The record is reused between frames, so these are written out to replace the numbers of a
    // ship that had physics.
    out.heading = 0.0f;
    out.speed = 0.0f;
    out.max_speed = 40.0f;
    out.overspeed = 0.0f;
  }
  // The same facts get_atmosphere_status reports, read from the fields so
  // no status dictionary is built every frame.
  out.has_atmosphere = true;
  vz::Node3D* planet = s->current_planet.get();
  out.in_atmosphere = planet && s->current_atmosphere_layer > 0;
  out.layer = planet ? s->current_atmosphere_layer : 0;
  out.heat = s->atmosphere_heat;
  // The name is written only when the planet changes, so the caller has to pass the same record
  // each time; a fresh one would keep an empty name.
  if (planet != named_planet_) {
    named_planet_ = planet;
    out.planet.clear();
    if (planet) {
      vz::Variant name = planet->get_meta("planet_name");
      out.planet = name.is_string() ? name.get<std::string>() : planet->get_name();
    }
  }
  out.has_autopilot = true;
  out.autopilot_active = s->autopilot_enabled;
  out.autopilot_target_speed = s->autopilot_target_speed;
  return true;
}

bool HudSources::player_record(int player_id, std::string& username, int& team) const {
  vz::SceneTree* t = tree();
  GameManager* gm = t ? t->service<GameManager>() : nullptr;
  if (!gm) return false;
  auto it = gm->player_data.find(player_id);
  if (it == gm->player_data.end() || !it->second.is_object()) return false;
  const vz::Variant& rec = it->second;
  auto name = rec.find("username");
  // A missing or wrongly typed entry leaves the caller's value as it was, and the result is still
  // true, so callers should preset both outputs.
  if (name != rec.end() && name->is_string()) username = name->get<std::string>();
  auto tm = rec.find("team");
  if (tm != rec.end() && tm->is_number_integer()) team = tm->get<int>();
  return true;
}

bool HudSources::can_send_chat() const {
  vz::SceneTree* t = tree();
  NetworkManager* net = t ? t->service<NetworkManager>() : nullptr;
  // The order matters: net and its peer are tested before the peer is asked for its status.
  return net && net->is_connected() && net->peer &&
         net->peer->get_connection_status() == vz::MultiplayerPeer::CONNECTION_CONNECTED;
}

void HudSources::send_chat(const std::string& line) {
  vz::SceneTree* t = tree();
  if (NetworkManager* net = t ? t->service<NetworkManager>() : nullptr)
    net->send_chat_message(line, NetworkManager::PUBLIC);
}

}  // namespace game
