/*
 * Keeps one FlagRecord per team and moves it between AT_BASE, CARRIED and DROPPED. setup places
 * the bases and builds a flag with a touch area for each team; a ship entering the area leads
 * through on_flag_touched to taking, returning or capturing. Kills, departures and the return
 * timer in _process move flags too. The rule methods update the record first, then the visual,
 * then emit signals. With runs_rules off, touches, kills and the timer do nothing, and
 * apply_sync_state writes the records instead.
 */
#include "scripts/game_modes/ctf_mode.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/physics/area.h"
#include "engine/physics/collision_shape.h"
#include "engine/render/mesh_instance.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/game_modes/sync_values.h"
#include "scripts/ships/base_ship.h"
#include "scripts/world/docking_station.h"

namespace game {

namespace {

constexpr uint32_t FLAG_LAYER = 16;

int other_team(int team) { return team == BaseGameMode::TEAM_1 ? BaseGameMode::TEAM_2 : BaseGameMode::TEAM_1; }

}  // namespace

CTFMode::CTFMode() {
  set_name("CTFMode");
  flags[TEAM_1] = FlagRecord{};
  flags[TEAM_2] = FlagRecord{};
}

void CTFMode::_ready() {
  BaseGameMode::_ready();
  score_limit = 5;
  match_duration = 900.0;
}

void CTFMode::_process(double delta) {
  BaseGameMode::_process(delta);
  // The base runs first and may end the match in this very tick, which is why the state is tested
  // only afterwards.
  if (!runs_rules || current_state != GameState::PLAYING) return;
  for (int team : {TEAM_1, TEAM_2}) {
    FlagRecord& f = flags[team];
    if (f.state != FlagState::DROPPED) continue;
    // Counts up only while the flag lies DROPPED; drop_flag and return_flag_to_base set it to 0,
    // so each drop gets the full flag_return_time.
    f.drop_time += delta;
    if (f.drop_time >= flag_return_time) return_flag_to_base(team);
  }
}

CTFMode::FlagRecord* CTFMode::_flag(int team) {
  auto it = flags.find(team);
  return it == flags.end() ? nullptr : &it->second;
}

const char* CTFMode::_color_word(int team) { return team == TEAM_1 ? "Blue" : "Red"; }

// --- set-up and visuals ------------------------------------------------------

void CTFMode::setup(vz::Node* arena_node, const glm::vec3& base1, const glm::vec3& base2) {
  arena.reset(arena_node);
  team1_base = base1;
  team2_base = base2;
  for (int team : {TEAM_1, TEAM_2}) {
    FlagRecord& f = flags[team];
    // Positions are stored before _build_flag_visual, which reads base_position. An earlier visual
    // is dropped first, so calling setup again leaves one flag per team; without an arena there
    // are records but no visuals.
    f.base_position = team == TEAM_1 ? base1 : base2;
    f.position = f.base_position;
    if (vz::Node3D* old = f.node.get()) old->queue_free();
    f.node.reset();
    if (arena_node) _build_flag_visual(team);
  }
}

// Bases already set serve as the default for a team without a station. The first station found for
// each team counts, later ones are passed over.
void CTFMode::setup_from_arena(vz::Node* arena_node) {
  glm::vec3 base1 = team1_base;
  glm::vec3 base2 = team2_base;
  bool found1 = false, found2 = false;
  if (arena_node && arena_node->get_tree()) {
    for (vz::Node* n : arena_node->get_tree()->get_nodes_in_group("stations")) {
      auto* station = dynamic_cast<DockingStation*>(n);
      // The group spans the whole tree, so stations outside this arena are skipped.
      if (!station || !arena_node->is_ancestor_of(station)) continue;
      if (station->team == TEAM_1 && !found1) {
        base1 = station->get_global_position();
        found1 = true;
      } else if (station->team == TEAM_2 && !found2) {
        base2 = station->get_global_position();
        found2 = true;
      }
    }
  }
  setup(arena_node, base1, base2);
}

void CTFMode::_build_flag_visual(int team) {
  vz::Node* a = arena.get();
  if (!a) return;
  vz::Node* parent = a->get_node("GameElements/Flags");
  if (!parent) parent = a;
  FlagRecord& f = flags[team];
  const glm::vec4 color = team_colors[team];
  const glm::vec3 rgb(color);

  auto root = std::make_unique<vz::Node3D>(fmt::format("Flag_Team{}", team));
  root->position = f.base_position;
  auto pole_mat = vz::Material::make({0.7f, 0.7f, 0.7f, 1.0f});
  pole_mat->metallic = 0.8f;
  auto pole = std::make_unique<vz::MeshInstance>("Pole", vz::Mesh::cylinder(0.1f, 0.1f, 3.0f), pole_mat);
  pole->position = {0.0f, 1.5f, 0.0f};
  root->add_child(std::move(pole));
  auto banner_mat = vz::Material::emissive(color, rgb, 2.0f);
  banner_mat->cull_disabled = true;
  auto banner = std::make_unique<vz::MeshInstance>("Banner", vz::Mesh::box({2.0f, 1.2f, 0.1f}), banner_mat);
  banner->position = {1.0f, 2.5f, 0.0f};
  root->add_child(std::move(banner));
  auto platform = std::make_unique<vz::MeshInstance>(
      "Platform", vz::Mesh::cylinder(1.5f, 1.5f, 0.3f), vz::Material::emissive(glm::vec4(rgb * 0.5f, 1.0f), rgb, 1.0f));
  root->add_child(std::move(platform));

  auto area = std::make_unique<vz::Area>("FlagArea");
  area->position = {0.0f, 2.0f, 0.0f};
  area->collision_layer = FLAG_LAYER;
  area->collision_mask = BaseShip::SHIP_LAYER;
  area->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::cylinder(2.0f, 4.0f)));
  vz::Area* raw_area = root->add_child(std::move(area));
  raw_area->body_entered.connect(this, [this, team](vz::Node* body) { on_flag_touched(team, body); });

  // The reference must be set before _update_visual, which finds the node through it. For a flag
  // at base, that call also places it at base_position in global space; until then the value was
  // relative to the parent.
  f.node.reset(parent->add_child(std::move(root)));
  _update_visual(team);
}

void CTFMode::_update_visual(int team) {
  FlagRecord* f = _flag(team);
  if (!f) return;
  vz::Node3D* n = f->node.get();
  if (!n) return;
  switch (f->state) {
    case FlagState::AT_BASE:
      n->set_global_position(f->base_position);
      n->visible = true;
      break;
    case FlagState::DROPPED:
      n->set_global_position(f->position);
      n->visible = true;
      break;
    case FlagState::CARRIED:
      // Touches from that area are still reported; on_flag_touched acts only on AT_BASE or DROPPED
      // flags.
      n->visible = false;  // the area stays where it was last shown
      break;
  }
}

// --- rules -------------------------------------------------------------------

void CTFMode::on_flag_touched(int flag_team, vz::Node* body) {
  if (!runs_rules) return;
  auto* ship = dynamic_cast<BaseShip*>(body);
  // A dead or docked ship touches nothing.
  if (!ship || !is_ship_in_play(ship)) return;
  const int player = ship->player_id;
  const int team = get_player_team(player);
  if (team == TEAM_NONE) return;
  FlagRecord* own = _flag(flag_team);
  if (!own) return;
  if (team != flag_team) {
    if (own->state == FlagState::AT_BASE || own->state == FlagState::DROPPED) take_flag(flag_team, player);
    return;
  }
  // A capture needs the pilot's own flag at home. Example: a TEAM_1 pilot carrying flag 2 touches
  // flag 1 at its base, so capture_flag(2, player) runs and TEAM_1 scores. If flag 1 lies dropped,
  // the same touch only sends it home.
  const int enemy_team = other_team(flag_team);
  FlagRecord* enemy = _flag(enemy_team);
  if (enemy && enemy->state == FlagState::CARRIED && enemy->has_carrier && enemy->carrier_id == player &&
      own->state == FlagState::AT_BASE) {
    capture_flag(enemy_team, player);
  }
  if (FlagRecord* again = _flag(flag_team); again && again->state == FlagState::DROPPED) return_flag(flag_team, player);
}

void CTFMode::take_flag(int team, int player_id) {
  FlagRecord* f = _flag(team);
  if (!f || f->state == FlagState::CARRIED) return;
  f->state = FlagState::CARRIED;
  f->has_carrier = true;
  f->carrier_id = player_id;
  _update_visual(team);
  _set_speed(player_id, flag_carrier_speed_penalty);
  flag_taken.emit(team, player_id);
  flag_notification.emit("taken", team);
  announce(fmt::format("{} flag taken!", _color_word(team)));
}

void CTFMode::drop_flag(int team, const glm::vec3& position) {
  FlagRecord* f = _flag(team);
  if (!f || f->state != FlagState::CARRIED) return;
  const bool had = f->has_carrier;
  const int former = f->carrier_id;
  f->state = FlagState::DROPPED;
  f->position = position;
  f->has_carrier = false;
  f->carrier_id = -1;
  f->drop_time = 0.0;
  _update_visual(team);
  if (had) _set_speed(former, 1.0f);
  flag_dropped.emit(team, position);
  announce(fmt::format("{} flag dropped!", _color_word(team)));
}

// The return by a pilot's touch: only a DROPPED flag counts, and it pays 50 and is announced. The
// timer calls return_flag_to_base directly, so then there is neither.
void CTFMode::return_flag(int team, int player_id) {
  FlagRecord* f = _flag(team);
  if (!f || f->state != FlagState::DROPPED) return;
  return_flag_to_base(team);
  flag_returned.emit(team, player_id);
  flag_notification.emit("returned", team);
  _award(player_id, 50, "flag_return");
  announce(fmt::format("{} flag returned!", _color_word(team)));
}

// Accepts any state and ends in AT_BASE, so it serves the timer, captures, departures and match
// start and end. It emits flag_reset but pays nobody.
void CTFMode::return_flag_to_base(int team) {
  FlagRecord* f = _flag(team);
  if (!f) return;
  // Done while carrier_id is still known; otherwise the carrier would keep the changed speed.
  if (f->has_carrier) _set_speed(f->carrier_id, 1.0f);
  f->state = FlagState::AT_BASE;
  f->position = f->base_position;
  f->has_carrier = false;
  f->carrier_id = -1;
  f->drop_time = 0.0;
  _update_visual(team);
  flag_reset.emit(team);
}

// team is the side whose flag was carried off, and the point goes to the other: capture_flag(2,
// id) adds capture_score to TEAM_1.
void CTFMode::capture_flag(int team, int player_id) {
  FlagRecord* f = _flag(team);
  if (!f) return;
  const int capturing = other_team(team);
  _set_speed(player_id, 1.0f);
  return_flag_to_base(team);
  // The pilot's points and the announcement come before the team point, so
  // a capture that ends the match is still paid and told.
  _award(player_id, 500, "flag_capture");
  flag_captured.emit(team, player_id);
  flag_notification.emit("captured", capturing);
  announce(fmt::format("{} team scores!", _color_word(capturing)));
  add_score(capturing, capture_score);
}

// Runs after on_player_kill has booked the kill, so the 100 here comes on top: a carrier kill
// worth 100 in itself brings 200 in all.
void CTFMode::_on_kill(int killer_id, int victim_id) {
  if (!runs_rules) return;
  for (int team : {TEAM_1, TEAM_2}) {
    FlagRecord* f = _flag(team);
    if (!f || f->state != FlagState::CARRIED || !f->has_carrier || f->carrier_id != victim_id) continue;
    glm::vec3 at = f->base_position;
    if (ModeHost* host = find_mode_host())
      if (auto p = host->get_player_ship_position(victim_id)) at = *p;
    drop_flag(team, at);
    _award(killer_id, 100, "flag_carrier_kill");
  }
}

// The flag goes straight home instead of being dropped, and no points are paid. remove_player
// calls this before erasing the record.
void CTFMode::_on_player_removed(int player_id) {
  for (int team : {TEAM_1, TEAM_2}) {
    FlagRecord* f = _flag(team);
    if (f && f->state == FlagState::CARRIED && f->has_carrier && f->carrier_id == player_id) return_flag_to_base(team);
  }
}

void CTFMode::_on_game_start() {
  return_flag_to_base(TEAM_1);
  return_flag_to_base(TEAM_2);
}

// Carriers get their speed back. A DROPPED flag stays where it is, and its timer does not run
// outside PLAYING.
void CTFMode::_on_game_end(int /*winner*/) {
  for (int team : {TEAM_1, TEAM_2})
    if (FlagRecord* f = _flag(team); f && f->state == FlagState::CARRIED) return_flag_to_base(team);
}

void CTFMode::_set_speed(int player_id, float factor) const {
  if (BaseShip* ship = find_player_ship(player_id)) ship->set_speed_modifier(factor);
}

// Adds to the pilot's own score only; the team score and its limit change through add_score.
// Without a record it returns false and emits nothing.
bool CTFMode::_award(int player_id, int points, const std::string& reason) {
  PlayerRecord* r = get_player_record(player_id);
  if (!r) return false;
  r->score += points;
  player_scored.emit(player_id, points, reason);
  return true;
}

// --- queries and sync ----------------------------------------------------------

vz::Variant CTFMode::get_flag_state(int team) const {
  auto it = flags.find(team);
  if (it == flags.end()) return vz::Variant::object();
  const FlagRecord& f = it->second;
  vz::Variant v = vz::Variant::object();
  v["state"] = static_cast<int>(f.state);
  v["carrier_id"] = f.has_carrier ? f.carrier_id : -1;
  v["has_carrier"] = f.has_carrier;
  v["position"] = sync::format_vec3(f.position);
  v["base_position"] = sync::format_vec3(f.base_position);
  v["drop_time"] = f.drop_time;
  return v;
}

bool CTFMode::is_player_carrying_flag(int player_id) const { return get_carried_flag_team(player_id) != TEAM_NONE; }

int CTFMode::get_carried_flag_team(int player_id) const {
  for (const auto& [team, f] : flags)
    if (f.state == FlagState::CARRIED && f.has_carrier && f.carrier_id == player_id) return team;
  return TEAM_NONE;
}

// drop_time is left out, unlike in get_flag_state: a copy with runs_rules off does not count it.
vz::Variant CTFMode::get_state_for_sync() const {
  vz::Variant state = vz::Variant::object();
  vz::Variant list = vz::Variant::object();
  for (const auto& [team, f] : flags) {
    vz::Variant entry = vz::Variant::object();
    entry["state"] = static_cast<int>(f.state);
    entry["carrier_id"] = f.has_carrier ? f.carrier_id : -1;
    entry["has_carrier"] = f.has_carrier;
    entry["position"] = sync::format_vec3(f.position);
    // Every peer builds its own stations, so the bases travel too.
    entry["base_position"] = sync::format_vec3(f.base_position);
    list[std::to_string(team)] = entry;
  }
  state["flags"] = list;
  write_common_sync(state);
  return state;
}

void CTFMode::apply_sync_state(const vz::Variant& state) {
  if (!state.is_object()) return;
  // Taken before apply_common_sync overwrites the scores, because a capture is recognised below by
  // a risen score. Indexed by team number; slot 0 only fills the gap.
  const int old_scores[3] = {0, get_score(TEAM_1), get_score(TEAM_2)};
  apply_common_sync(state);
  auto it = state.find("flags");
  if (it == state.end() || !it->is_object()) return;
  for (int team : {TEAM_1, TEAM_2}) {
    auto entry = it->find(std::to_string(team));
    if (entry == it->end() || !entry->is_object()) continue;
    FlagRecord& f = flags[team];
    const FlagState before = f.state;
    if (auto s = entry->find("state"); s != entry->end())
      if (auto n = sync::as_int(*s); n && *n >= 0 && *n <= 2) f.state = static_cast<FlagState>(*n);
    int carrier = -1;
    if (auto c = entry->find("carrier_id"); c != entry->end())
      if (auto n = sync::as_int(*c)) carrier = *n;
    // A record without has_carrier is judged by its id; a boolean has_carrier overrides that.
    // Either way a carrier is kept only for a CARRIED flag.
    bool has = carrier != -1;
    if (auto h = entry->find("has_carrier"); h != entry->end() && h->is_boolean()) has = h->get<bool>();
    f.has_carrier = has && f.state == FlagState::CARRIED;
    f.carrier_id = f.has_carrier ? carrier : -1;
    if (auto b = entry->find("base_position"); b != entry->end() && b->is_string())
      if (auto v = sync::parse_vec3(b->get<std::string>())) f.base_position = *v;
    if (auto p = entry->find("position"); p != entry->end() && p->is_string())
      if (auto v = sync::parse_vec3(p->get<std::string>())) f.position = *v;
    _update_visual(team);
    const int scorer = other_team(team);
    // The notifications are worked out from the change, since only states arrive. Example: flag 2
    // goes from CARRIED to AT_BASE while TEAM_1 rises from 1 to 2, so "captured" is emitted for
    // TEAM_1. With the score unchanged, as when the carrier left, nothing is emitted. A repeated
    // record changes nothing and stays silent.
    if (f.state == FlagState::CARRIED && before != FlagState::CARRIED) {
      flag_notification.emit("taken", team);
    } else if (f.state == FlagState::AT_BASE && before == FlagState::DROPPED) {
      flag_notification.emit("returned", team);
    } else if (f.state == FlagState::AT_BASE && before == FlagState::CARRIED && get_score(scorer) > old_scores[scorer]) {
      flag_notification.emit("captured", scorer);
    }
  }
}

// --- spawns and texts ------------------------------------------------------------

glm::vec3 CTFMode::get_spawn_point(int team) {
  // Ten units from the base along z, on opposite sides for the two teams; any team other than
  // TEAM_1 gets the second base.
  return team == TEAM_1 ? team1_base + glm::vec3(0.0f, 0.0f, -10.0f) : team2_base + glm::vec3(0.0f, 0.0f, 10.0f);
}

// A square of 20 units each way around the base, with the height unchanged. Outside a tree there
// is no generator to ask, so the base itself is returned.
glm::vec3 CTFMode::get_random_spawn_point(int team) {
  glm::vec3 p = team == TEAM_1 ? team1_base : team2_base;
  if (get_tree()) {
    vz::Random& random = get_tree()->random();
    p.x += static_cast<float>(random.randf_range(-20.0, 20.0));
    p.z += static_cast<float>(random.randf_range(-20.0, 20.0));
  }
  return p;
}

std::string CTFMode::get_mode_name() const { return "Capture The Flag"; }

std::string CTFMode::get_mode_description() const {
  return "Capture the enemy flag and bring it to your base to score!";
}

std::string CTFMode::get_objective_text() const {
  if (ModeHost* host = find_mode_host()) {
    const int local = host->get_local_player_id();
    if (local != 0 && is_player_carrying_flag(local)) return "Return to base with the flag!";
  }
  return "Capture the enemy flag!";
}

}  // namespace game
