/*
 * Turns world positions around the bound ship into dots on a disc and paints them with grid, sweep
 * and marker. _process advances the sweep and asks for a redraw every frame; _draw then works out
 * the disc radius, calls collect_blips with it and paints the result back to front. The point and
 * node buffers are members shared by several steps, so each step must finish with them before the
 * next one refills them.
 */
#include "scripts/ui/radar_display.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/ships/base_ship.h"

namespace game {

namespace {

// Ships carry their team as a field, other nodes as metadata. Missing or non-integer metadata
// counts as team 0.
int team_of(vz::Node* n) {
  if (auto* ship = dynamic_cast<BaseShip*>(n)) return ship->team;
  vz::Variant t = n->get_meta("team");
  return t.is_number_integer() ? t.get<int>() : 0;
}

float heading_of(vz::Node3D* n) {
  if (auto* ship = dynamic_cast<BaseShip*>(n); ship && ship->physics) return ship->physics->rotation_angle;
  // A body turned by -h about the vertical axis faces heading h.
  return -n->rotation.y;
}

}  // namespace

RadarDisplay::RadarDisplay(std::string name) : vz::Control(std::move(name)) {
  mouse_filter = MouseFilter::IGNORE;
  // 65 points are 64 ring segments plus the closing point.
  blips_.reserve(128);
  group_buf_.reserve(128);
  points_.reserve(65);
}

void RadarDisplay::set_local_player(vz::Node3D* player) { player_ = player; }

void RadarDisplay::_process(double delta) {
  sweep_angle_ += SWEEP_SPEED * static_cast<float>(delta);
  // One subtraction is enough while a single step stays below a full turn, which at 2 radians per
  // second means a delta under about 3.1 seconds.
  if (sweep_angle_ > glm::two_pi<float>()) sweep_angle_ -= glm::two_pi<float>();
  queue_redraw();
}

// Heading 0 gives (0, -1), straight up; a quarter turn gives (1, 0), to the right. Without a ship
// the marker points up.
glm::vec2 RadarDisplay::marker_direction() const {
  vz::Node3D* p = player_.get();
  if (!p) return {0.0f, -1.0f};
  float h = heading_of(p);
  return {std::sin(h), -std::cos(h)};
}

// The result refers to the member buffer and holds only until the next call, which clears it.
const std::vector<RadarDisplay::Blip>& RadarDisplay::collect_blips(float radius_px) {
  blips_.clear();
  vz::Node3D* self = player_.get();
  vz::SceneTree* tree = get_tree();
  if (!self || !tree) return blips_;
  const glm::vec3 at = self->get_global_position();
  const int own_team = team_of(self);
  auto place = [&](vz::Node* n, float dot, vz::Color color) {
    auto* n3 = dynamic_cast<vz::Node3D*>(n);
    if (!n3) return;
    glm::vec3 off = n3->get_global_position() - at;
    float d = std::hypot(off.x, off.z);
    // Height is left out of the distance. Written as a negated comparison, the test also drops a
    // NaN distance.
    if (!(d <= RADAR_RANGE)) return;
    // Arena-fixed: -z is up on the screen and +x to the right.
    glm::vec2 dir = d > 0.0f ? glm::vec2(off.x, off.z) / d : glm::vec2(0.0f);
    // At 250 units on a disc of 90 pixels the dot sits 45 pixels from the centre.
    blips_.push_back({dir * (d / RADAR_RANGE * radius_px), dot, color});
  };
  tree->get_nodes_in_group("ships", group_buf_);
  for (vz::Node* n : group_buf_) {
    if (n == self) continue;
    int other = team_of(n);
    // Team 0 has no allies: if either side is 0 the dot is an enemy, even when both are.
    place(n, BLIP_SIZE, own_team == 0 || other == 0 || own_team != other ? COLOR_ENEMY : COLOR_ALLY);
  }
  tree->get_nodes_in_group("asteroids", group_buf_);
  for (vz::Node* n : group_buf_) place(n, 0.7f * BLIP_SIZE, COLOR_ASTEROID);
  tree->get_nodes_in_group("planets", group_buf_);
  for (vz::Node* n : group_buf_) {
    vz::Variant r = n->get_meta("radius");
    float radius = r.is_number() ? r.get<float>() : 50.0f;
    // Radius 100 gives a 5 pixel dot; the default 50 would give 2.5 and is raised to 4; from 240
    // up it stays at 12.
    place(n, std::clamp(radius / 20.0f, 4.0f, 12.0f), COLOR_PLANET);
  }
  tree->get_nodes_in_group("structures", group_buf_);
  for (vz::Node* n : group_buf_) place(n, 1.2f * BLIP_SIZE, COLOR_STATION);
  tree->get_nodes_in_group("prizes", group_buf_);
  for (vz::Node* n : group_buf_) place(n, 0.5f * BLIP_SIZE, COLOR_PRIZE);
  return blips_;
}

void RadarDisplay::_ring(vz::Canvas& canvas, glm::vec2 centre, float radius, vz::Color color, float width) {
  points_.clear();
  // Runs to 64 inclusive so that the last point meets the first and closes the ring.
  for (int i = 0; i <= 64; ++i) {
    float a = glm::two_pi<float>() * static_cast<float>(i) / 64.0f;
    points_.push_back(centre + radius * glm::vec2(std::cos(a), std::sin(a)));
  }
  canvas.draw_polyline(points_, color, width);
}

void RadarDisplay::_draw(vz::Canvas& canvas) {
  const glm::vec2 centre = size * 0.5f;
  const float radius = std::min(size.x, size.y) * 0.5f - 5.0f;
  // Stops when the control is too small to leave a disc inside the 5 pixel margin.
  if (!(radius > 0.0f)) return;
  canvas.draw_circle(centre, radius, COLOR_BACKGROUND);
  for (float k : {1.0f / 3.0f, 2.0f / 3.0f, 1.0f}) _ring(canvas, centre, radius * k, COLOR_GRID, 1.0f);
  canvas.draw_line(centre - glm::vec2(radius, 0.0f), centre + glm::vec2(radius, 0.0f), COLOR_GRID, 1.0f);
  canvas.draw_line(centre - glm::vec2(0.0f, radius), centre + glm::vec2(0.0f, radius), COLOR_GRID, 1.0f);
  for (int i = 0; i < 10; ++i) {
    // The tail trails the leading line by up to 0.45 radians, fading from alpha 0.4 to 0.04 and
    // thinning from 2 to 0.65 pixels.
    float a = sweep_angle_ - static_cast<float>(i) / 10.0f * 0.5f;
    vz::Color c{0.0f, 1.0f, 0.0f, (1.0f - static_cast<float>(i) / 10.0f) * 0.4f};
    canvas.draw_line(centre, centre + radius * glm::vec2(std::cos(a), std::sin(a)), c, 2.0f - 0.15f * i);
  }
  _ring(canvas, centre, radius, {0.0f, 0.8f, 0.0f, 0.8f}, 2.0f);
  for (const Blip& b : collect_blips(radius)) {
    canvas.draw_circle(centre + b.offset, b.radius, b.color);
    // Only dots above 4 pixels get a halo: structures at 4.8, and planets with a radius over 80.
    if (b.radius > BLIP_SIZE) canvas.draw_circle(centre + b.offset, b.radius + 2.0f, {b.color.r, b.color.g, b.color.b, 0.3f});
  }
  // The marker: tip forward, turned by the heading.
  const glm::vec2 fwd = marker_direction();
  const glm::vec2 right{-fwd.y, fwd.x};
  // Marker space has y pointing backwards, so the tip at -PLAYER_SIZE lands 6 pixels ahead of the
  // centre.
  auto at = [&](float x, float y) { return centre + right * x - fwd * y; };
  points_.clear();
  points_.push_back(at(0.0f, -PLAYER_SIZE));
  points_.push_back(at(-PLAYER_SIZE * 0.6f, PLAYER_SIZE * 0.5f));
  points_.push_back(at(PLAYER_SIZE * 0.6f, PLAYER_SIZE * 0.5f));
  canvas.draw_polygon(points_, COLOR_PLAYER);
}

}  // namespace game
