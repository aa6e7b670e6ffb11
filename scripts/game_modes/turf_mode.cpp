/*
 * Plays a match over round zones: each frame it counts the ships inside, shifts every zone's
 * capture progress and pays points to the owners, provided runs_rules is set and the match is
 * being played. Otherwise the frame merely redraws the zones, whose state can then come from
 * apply_sync_state. One of the two setup methods must fill the zone list first, because a zone's
 * id is its index there. During play ownership is derived from the progress and copied to
 * owner_team, which scoring, spawning and the texts read.
 */
#include "scripts/game_modes/turf_mode.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/render/mesh_instance.h"
#include "scripts/game/arena.h"
#include "scripts/game_modes/mode_host.h"
#include "scripts/game_modes/sync_values.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Whatever is not team 1 comes out as "Red", so callers must rule out TEAM_NONE first, as
// _update_zone does.
const char* color_word(int team) { return team == BaseGameMode::TEAM_1 ? "Blue" : "Red"; }

vz::MeshInstance* child_mesh(vz::Node* n, const char* name) {
  return n ? dynamic_cast<vz::MeshInstance*>(n->find_child(name, false)) : nullptr;
}

}  // namespace

// A team holds the zone only at the very end of the scale: at 99.9 it is neutral. Comparing with
// the exact limit works because the writers of capture_progress clamp to it.
int TurfMode::Zone::get_controlling_team() const {
  if (capture_progress <= -100.0f) return TEAM_1;
  if (capture_progress >= 100.0f) return TEAM_2;
  return TEAM_NONE;
}

TurfMode::TurfMode() { set_name("TurfMode"); }

void TurfMode::_ready() {
  BaseGameMode::_ready();
  score_limit = point_limit;
  match_duration = 900.0;
}

void TurfMode::_process(double delta) {
  BaseGameMode::_process(delta);
  if (runs_rules && current_state == GameState::PLAYING) {
    for (Zone& zone : zones) _update_zone(zone, delta);
    // The zone update may have ended the match (it scores nothing itself,
    // but a listener may); points only while still playing.
    if (current_state == GameState::PLAYING) _award_zone_points(delta);
  } else {
    // The pulsing and flashing depend on the clock, so the zones need redrawing here too; in the
    // other branch _update_zone does it.
    for (Zone& zone : zones) _update_visual(zone);
  }
}

// --- set-up and visuals ----------------------------------------------------

void TurfMode::setup(vz::Node* arena, const std::vector<glm::vec3>& zone_positions) {
  for (Zone& z : zones)
    if (vz::Node3D* n = z.node.get()) n->queue_free();
  zones.clear();
  for (std::size_t i = 0; i < zone_positions.size(); ++i) {
    Zone zone;
    zone.id = static_cast<int>(i);
    zone.position = zone_positions[i];
    zones.push_back(zone);
  }
  // Built once the list is complete, so that each node reference lands in the stored zone and not
  // in the copy pushed above. Without an arena the zones still work, but have no visuals.
  if (arena)
    for (Zone& zone : zones) _build_zone_visual(arena, zone);
}

// Children named Zone_ are skipped because _build_zone_visual hangs its own nodes under the same
// parent; on a second call they would otherwise be read as markers.
void TurfMode::setup_from_arena(vz::Node* arena) {
  std::vector<glm::vec3> points;
  if (arena)
    if (vz::Node* markers = arena->get_node("GameElements/Zones"))
      for (vz::Node* child : markers->get_children())
        if (auto* m = dynamic_cast<vz::Node3D*>(child); m && !child->get_name().starts_with("Zone_"))
          points.push_back(m->get_global_position());
  // Without markers, a width of 8000 gives a side of 1000 and centres at x = 0, -1000 and 1000.
  // That width also serves when the arena is null or not an Arena.
  if (points.empty()) {
    float width = 8000.0f;
    if (auto* a = dynamic_cast<Arena*>(arena)) width = a->arena_size.x;
    const float side = width / 8.0f;
    points = {glm::vec3(0.0f), glm::vec3(-side, 0.0f, 0.0f), glm::vec3(side, 0.0f, 0.0f)};
  }
  setup(arena, points);
}

// Needs a non-null arena. Each zone gets its own materials, so _update_visual can recolour one
// without touching the others; it finds the meshes again by the names given here.
void TurfMode::_build_zone_visual(vz::Node* arena, Zone& zone) {
  vz::Node* parent = arena->get_node("GameElements/Zones");
  if (!parent) parent = arena;
  auto root = std::make_unique<vz::Node3D>(fmt::format("Zone_{}", zone.id));
  root->position = zone.position;
  const glm::vec4 neutral = zone_colors[TEAM_NONE];
  auto ground_mat = vz::Material::emissive(neutral, glm::vec3(neutral), 1.0f);
  ground_mat->transparent = true;
  auto ground = std::make_unique<vz::MeshInstance>("Ground", vz::Mesh::cylinder(zone.radius, zone.radius, 0.2f), ground_mat);
  ground->position = {0.0f, 0.1f, 0.0f};
  ground->cast_shadow = false;
  root->add_child(std::move(ground));
  auto ring_mesh = vz::Mesh::torus(zone.radius - 1.0f, zone.radius);
  ring_mesh->rings = 32;
  auto ring = std::make_unique<vz::MeshInstance>("Ring", ring_mesh,
                                                 vz::Material::emissive({1.0f, 1.0f, 1.0f, 1.0f}, glm::vec3(1.0f), 2.0f));
  ring->position = {0.0f, 0.3f, 0.0f};
  root->add_child(std::move(ring));
  auto beam_mat = vz::Material::emissive({1.0f, 1.0f, 1.0f, 0.3f}, glm::vec3(1.0f), 3.0f);
  beam_mat->transparent = true;
  auto beam = std::make_unique<vz::MeshInstance>("Beam", vz::Mesh::cylinder(0.5f, 0.5f, 50.0f), beam_mat);
  beam->position = {0.0f, 25.0f, 0.0f};
  beam->visible = false;
  beam->cast_shadow = false;
  root->add_child(std::move(beam));
  // The parent owns the node from here on; the zone keeps a reference, which _update_visual tests
  // before use.
  zone.node.reset(parent->add_child(std::move(root)));
  _update_visual(zone);
}

// Draws from capture_progress and is_contested, not from owner_team. Ground and beam show the
// finished owner, the ring how far a capture has come.
void TurfMode::_update_visual(Zone& zone) {
  vz::Node3D* n = zone.node.get();
  if (!n) return;
  const double ms = engine_time() * 1000.0;
  const int owner = zone.get_controlling_team();
  const glm::vec4 neutral = zone_colors[TEAM_NONE];
  const glm::vec4 owner_color = zone_colors[owner];
  if (vz::MeshInstance* ground = child_mesh(n, "Ground"); ground && ground->material) {
    ground->material->albedo_color = owner_color;
    ground->material->emission = glm::vec3(owner_color);
    ground->material->emission_energy = owner != TEAM_NONE ? static_cast<float>(1.0 + 0.3 * std::sin(0.002 * ms)) : 1.0f;
  }
  if (vz::MeshInstance* ring = child_mesh(n, "Ring"); ring && ring->material) {
    glm::vec4 c;
    if (zone.is_contested) {
      // Time is cut into slices of 200 ms: at 1250 ms the slice is 6, even, so the ring is white;
      // at 1450 ms it is 7 and orange.
      const bool even = static_cast<long long>(std::floor(ms / 200.0)) % 2 == 0;
      c = even ? glm::vec4(1.0f) : glm::vec4(1.0f, 0.647f, 0.0f, 1.0f);
    } else if (zone.capture_progress < 0.0f) {
      // Progress -40 mixes 40% of team 1's colour into the neutral one, and the scale below
      // becomes 1.04.
      c = glm::mix(neutral, zone_colors[TEAM_1], -zone.capture_progress / 100.0f);
    } else {
      c = glm::mix(neutral, zone_colors[TEAM_2], zone.capture_progress / 100.0f);
    }
    ring->material->albedo_color = c;
    ring->material->emission = glm::vec3(c);
    const float s = 1.0f + 0.1f * std::fabs(zone.capture_progress) / 100.0f;
    ring->scale = {s, 1.0f, s};
  }
  if (vz::MeshInstance* beam = child_mesh(n, "Beam"); beam && beam->material) {
    beam->visible = owner != TEAM_NONE;
    if (beam->visible) {
      beam->material->albedo_color = glm::vec4(glm::vec3(owner_color), static_cast<float>(0.3 + 0.15 * std::sin(0.003 * ms)));
      beam->material->emission = glm::vec3(owner_color);
      beam->material->emission_energy = static_cast<float>(2.0 + std::sin(0.005 * ms));
    }
  }
}

// --- rules -------------------------------------------------------------------

bool TurfMode::_ship_inside(int player_id, const Zone& zone) const {
  BaseShip* ship = find_player_ship(player_id);
  // A dead or docked ship holds no zone.
  if (!is_ship_in_play(ship)) return false;
  // Measured in three dimensions, so height counts as well; a ship exactly on the edge is inside.
  return glm::distance(ship->get_global_position(), zone.position) <= zone.radius;
}

void TurfMode::_update_zone(Zone& zone, double delta) {
  int blue = 0, red = 0;
  for (const auto& [id, record] : players) {
    if (record.team != TEAM_1 && record.team != TEAM_2) continue;
    if (!_ship_inside(id, zone)) continue;
    (record.team == TEAM_1 ? blue : red) += 1;
  }
  const int old_owner = zone.get_controlling_team();
  zone.is_contested = blue > 0 && red > 0;
  if (zone.is_contested) {
    // Sent on every update while the contest lasts, not just when it begins.
    zone_contested.emit(zone.id);
  } else if (const int advantage = red - blue; advantage != 0) {
    // The pace grows with the surplus of ships: at rate 10, two more red ships over 0.5 s add 10 x
    // 2 x 0.5 = 10. A lone ship takes 10 s from neutral to capture. With no ships inside, the
    // progress stays where it is.
    const float step = capture_rate * static_cast<float>(std::abs(advantage) * delta);
    zone.capture_progress = std::clamp(zone.capture_progress + (advantage > 0 ? step : -step), -100.0f, 100.0f);
  }
  // Comparing the owner before and after makes the events fire at the crossing alone. The smallest
  // step off the limit is a crossing: a blue ship alone in a red zone at 100 neutralizes it at
  // once.
  const int new_owner = zone.get_controlling_team();
  if (new_owner != old_owner) {
    zone.owner_team = new_owner;
    if (new_owner == TEAM_NONE) {
      zone_neutralized.emit(zone.id);
      announce(fmt::format("Zone {} neutralized!", zone.id + 1));
    } else {
      zone_captured.emit(zone.id, new_owner);
      announce(fmt::format("{} team captured Zone {}!", color_word(new_owner), zone.id + 1));
      // Loops over a copy, since a player_scored listener could change the players map and break
      // the iteration. The record is looked up anew for the same reason.
      for (const auto& [id, record] : std::vector(players.begin(), players.end())) {
        if (record.team != new_owner || !_ship_inside(id, zone)) continue;
        if (PlayerRecord* r = get_player_record(id)) {
          r->score += 50;
          player_scored.emit(id, 50, "zone_capture");
        }
      }
    }
  }
  _update_visual(zone);
}

// Earnings gather in pending_points_ until they make whole points. With one zone at the default
// rate, a frame of 1/60 s adds 16667 units; 60 frames make 1000020, so one point is paid and 20
// units stay.
void TurfMode::_award_zone_points(double delta) {
  for (int team : {TEAM_1, TEAM_2}) {
    int owned = 0;
    for (const Zone& z : zones)
      if (z.owner_team == team) ++owned;
    if (owned == 0) continue;
    long long& pending = pending_points_[team];
    pending += std::llround(static_cast<double>(points_per_zone_per_second) * owned * delta * POINT_UNITS);
    // A frame time that is not a whole number of units leaves a rounding
    // error far below a thousandth of a point; it must not hold a point back.
    constexpr long long SLACK = POINT_UNITS / 1000;
    const long long whole = (pending + SLACK) / POINT_UNITS;
    if (whole <= 0) continue;
    // Can fall just below zero when SLACK lets a point through early: 999960 pays one point and
    // leaves -40, which later frames make up, so nothing is gained.
    pending -= whole * POINT_UNITS;
    add_score(team, static_cast<int>(whole));
    // If that score ended the match, the other team must not be paid any more.
    if (current_state != GameState::PLAYING) return;
  }
}

void TurfMode::_on_kill(int killer_id, int victim_id) {
  if (!runs_rules) return;
  const int victim_team = get_player_team(victim_id);
  for (const Zone& zone : zones) {
    if (zone.owner_team == TEAM_NONE || zone.owner_team != victim_team) continue;
    // The victim's ship is already dead; where it lies is what counts.
    std::optional<glm::vec3> at;
    // _ship_inside cannot serve here, as it rejects ships that are out of play. With no host or no
    // known position the zone is passed over.
    if (ModeHost* host = find_mode_host()) at = host->get_player_ship_position(victim_id);
    if (!at || glm::distance(*at, zone.position) > zone.radius) continue;
    if (PlayerRecord* r = get_player_record(killer_id)) {
      r->score += 25;
      player_scored.emit(killer_id, 25, "defender_kill");
    }
  }
}

void TurfMode::_on_game_start() {
  pending_points_ = {{TEAM_1, 0}, {TEAM_2, 0}};
  for (Zone& zone : zones) {
    zone.owner_team = TEAM_NONE;
    zone.capture_progress = 0.0f;
    zone.is_contested = false;
    _update_visual(zone);
  }
}

// --- queries and sync ----------------------------------------------------------

const TurfMode::Zone* TurfMode::_zone(int id) const {
  // The range check for ids that come from outside: the queries turn its null into neutral
  // defaults, and apply_sync_state skips the entry.
  if (id < 0 || id >= static_cast<int>(zones.size())) return nullptr;
  return &zones[static_cast<std::size_t>(id)];
}

int TurfMode::get_zone_owner(int id) const {
  const Zone* z = _zone(id);
  return z ? z->owner_team : TEAM_NONE;
}

float TurfMode::get_zone_progress(int id) const {
  const Zone* z = _zone(id);
  return z ? z->capture_progress : 0.0f;
}

bool TurfMode::is_zone_contested(int id) const {
  const Zone* z = _zone(id);
  return z && z->is_contested;
}

// Positions and radii are not sent, so the receiving side must have set up the same zones in the
// same order.
vz::Variant TurfMode::get_state_for_sync() const {
  vz::Variant state = vz::Variant::object();
  write_common_sync(state);
  vz::Variant list = vz::Variant::array();
  for (const Zone& z : zones)
    list.push_back({{"id", z.id}, {"owner", z.owner_team}, {"progress", z.capture_progress}, {"contested", z.is_contested}});
  state["zones"] = list;
  return state;
}

// Each field is checked by itself, so an entry with an unusable progress can still update its
// owner. Unknown ids are skipped, no zone is added and no zone signal is emitted.
void TurfMode::apply_sync_state(const vz::Variant& state) {
  if (!state.is_object()) return;
  apply_common_sync(state);
  auto it = state.find("zones");
  if (it == state.end() || !it->is_array()) return;
  for (const vz::Variant& entry : *it) {
    if (!entry.is_object()) continue;
    auto id_it = entry.find("id");
    if (id_it == entry.end()) continue;
    const auto id = sync::as_int(*id_it);
    if (!id || !_zone(*id)) continue;
    Zone& z = zones[static_cast<std::size_t>(*id)];
    if (auto o = entry.find("owner"); o != entry.end())
      if (auto n = sync::as_int(*o); n && *n >= TEAM_NONE && *n <= TEAM_2) z.owner_team = *n;
    if (auto p = entry.find("progress"); p != entry.end())
      if (auto v = sync::as_finite(*p)) z.capture_progress = std::clamp(static_cast<float>(*v), -100.0f, 100.0f);
    if (auto c = entry.find("contested"); c != entry.end() && c->is_boolean()) z.is_contested = c->get<bool>();
    _update_visual(z);
  }
}

// --- spawns and texts ------------------------------------------------------------

glm::vec3 TurfMode::get_spawn_point(int team) {
  if (zones.empty()) return glm::vec3(0.0f);
  vz::SceneTree* tree = get_tree();
  auto rand = [tree](double lo, double hi) { return tree ? static_cast<float>(tree->random().randf_range(lo, hi)) : 0.0f; };
  // The first owned zone in list order wins. Offsets of up to 10 on both axes reach about 14.1 at
  // most, so with the default radius of 15 the ship appears inside.
  for (const Zone& z : zones)
    if (z.owner_team == team) return z.position + glm::vec3(rand(-10.0, 10.0), 0.0f, rand(-10.0, 10.0));
  std::size_t index = 0;
  if (tree) index = static_cast<std::size_t>(tree->random().randi_range(0, static_cast<int64_t>(zones.size()) - 1));
  const Zone& z = zones[index];
  const float a = rand(0.0, glm::two_pi<double>());
  // A team without a zone starts outside a random one, 1.5 x 15 = 22.5 from its centre by default,
  // so it does not count there merely by appearing.
  return z.position + glm::vec3(std::cos(a), 0.0f, std::sin(a)) * (1.5f * z.radius);
}

glm::vec3 TurfMode::get_random_spawn_point(int team) { return get_spawn_point(team); }

std::string TurfMode::get_mode_name() const { return "Turf Wars"; }

std::string TurfMode::get_mode_description() const {
  return fmt::format("Control zones to earn points! First team to {} wins.", point_limit);
}

std::string TurfMode::get_objective_text() const {
  int local = 0;
  if (ModeHost* host = find_mode_host()) local = host->get_local_player_id();
  const int team = get_player_team(local);
  int owned = 0;
  for (const Zone& z : zones)
    if (z.owner_team == team) ++owned;
  return fmt::format("Control zones! ({}/{})", owned, zones.size());
}

}  // namespace game
