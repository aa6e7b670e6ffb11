/*
 * Builds ship models as lists of simple meshes, each with a transform, a material, a group and
 * sometimes a name, and merges them into a few surfaces for drawing. A row of the ship catalogue
 * picks the body and wing routines, and a builder scales their unit measures and appends to the
 * model it was given. Materials are shared by pointer within one build, and both counting and
 * merging rely on that. The full model adds markers and engine glows; the simple one leaves them
 * out. Merged full models are kept per ship id, so ships of one type share meshes and materials.
 */
#include "scripts/ships/ship_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>

#include "scripts/ships/ship_factory.h"
#include "engine/render/mesh_instance.h"

namespace game {

namespace {

using MatPtr = std::shared_ptr<vz::Material>;
using MeshPtr = std::shared_ptr<vz::Mesh>;

// Turns in degrees; applied z first, then x, then y.
struct Turn {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

MatPtr standard(glm::vec4 albedo, float metallic = 0.0f, float roughness = 1.0f) {
  auto m = vz::Material::make(albedo);
  m->metallic = metallic;
  m->roughness = roughness;
  // Derived from the alpha, so a see-through material cannot be left marked as solid. is_trim
  // reads this flag later.
  m->transparent = albedo.a < 1.0f;
  return m;
}

MatPtr glowing(glm::vec4 albedo, glm::vec3 emission, float strength) {
  auto m = vz::Material::emissive(albedo, emission, strength);
  m->transparent = albedo.a < 1.0f;
  return m;
}

const glm::vec3 RED{1, 0, 0}, GREEN{0, 1, 0}, YELLOW{1, 1, 0}, WHITE{1, 1, 1}, AMBER{1.0f, 0.6f, 0.0f};

// Builds the parts of one model. Every size and position is given in units
// of the row's scale and scaled here.
class Builder {
 public:
  // The two main materials go into the model as well, so that ShipModel::count_with can find their
  // parts by pointer. The scale is copied but the model is held by reference and must outlive the
  // builder.
  Builder(const ShipVisualRow& row, ShipModel& out) : s_(row.scale), out_(out) {
    out_.accent = row.accent;
    body = standard(glm::vec4(row.color, 1.0f), 0.7f, 0.3f);
    body->emission_enabled = true;
    body->emission = row.color * 0.3f;
    // Below 1, so is_trim turns the hull down and it keeps its own metallic material in the merge.
    body->emission_energy = 0.5f;
    // Emission equals base colour at strength 2, so accent parts count as trim and are merged with
    // the lamps.
    accent = glowing(glm::vec4(row.accent, 1.0f), row.accent, 2.0f);
    out_.body_material = body;
    out_.accent_material = accent;
  }

  MatPtr body, accent;
  // Stamped on each part by add. It starts as BODY, and the wing, marker and glow makers change it
  // without setting it back, so bodies have to be built first.
  ShipModel::Group group = ShipModel::Group::BODY;

  // Materials made afresh per part in the catalogue's words; shared per kind
  // here, as nothing changes them after the build.
  MatPtr glass() {
    if (!glass_) {
      glass_ = glowing({0.3f, 0.6f, 0.9f, 0.4f}, {0.2f, 0.4f, 0.6f}, 0.3f);
      glass_->metallic = 0.2f;
      glass_->roughness = 0.1f;
    }
    return glass_;
  }
  MatPtr panel() { return panel_ ? panel_ : (panel_ = standard({0.05f, 0.05f, 0.08f, 1.0f}, 0.8f, 0.6f)); }
  // Strong enough for trim, but its alpha of 0.9 makes it transparent, so it stays a material of
  // its own.
  MatPtr glow() { return glow_ ? glow_ : (glow_ = glowing({1.0f, 0.6f, 0.2f, 0.9f}, {1.0f, 0.4f, 0.0f}, 8.0f)); }
  MatPtr strip() { return lamp({0.2f, 0.8f, 0.4f}, 2.0f); }
  MatPtr slat() { return slat_ ? slat_ : (slat_ = standard({0.15f, 0.15f, 0.2f, 1.0f})); }
  MatPtr bay() { return lamp({0.8f, 0.3f, 0.1f}, 1.5f); }
  MatPtr sonar() {
    return sonar_ ? sonar_ : (sonar_ = glowing({0.1f, 0.3f, 0.2f, 1.0f}, {0.1f, 0.4f, 0.2f}, 1.5f));
  }
  MatPtr exhaust() {
    return exhaust_ ? exhaust_ : (exhaust_ = glowing({1.0f, 0.5f, 0.1f, 0.8f}, {1.0f, 0.4f, 0.0f}, 5.0f));
  }
  // A lamp carries its colour as base colour and emission.
  MatPtr lamp(glm::vec3 c, float strength) {
    // Keyed by exact colour and strength: a green side lamp at 3 and the green marker at 3 are one
    // material, while the same green at 2 would be another.
    auto key = std::make_tuple(c.r, c.g, c.b, strength);
    auto it = lamps_.find(key);
    if (it != lamps_.end()) return it->second;
    return lamps_[key] = glowing(glm::vec4(c, 1.0f), c, strength);
  }
  // Positive x is starboard and gets green; port gets red.
  MatPtr side_lamp(float side, float strength) { return lamp(side > 0 ? GREEN : RED, strength); }

  // Scaling is linear, so makers may add P of an offset to a place that is already scaled.
  // Applying P to such a place again would scale it twice.
  glm::vec3 P(float a, float b, float c) const { return {a * s_.x, b * s_.y, c * s_.z}; }
  glm::vec3 P(glm::vec3 v) const { return v * s_; }

  // --- shapes, sized in units of the scale ---
  MeshPtr box(float a, float b, float c) const { return fine(vz::Mesh::box({a * s_.x, b * s_.y, c * s_.z})); }
  // Without a height the ball is round, 2r in units of the x scale. With one, the height follows
  // the y scale: in the Leviathan's scale of 7 by 6, radius 0.5 alone gives 3.5 and height 7, and
  // an explicit height of 1 gives 6.
  MeshPtr sphere(float r, float h = -1.0f) const {
    return fine(vz::Mesh::sphere(r * s_.x, h > 0.0f ? h * s_.y : 2.0f * r * s_.x));
  }
  // Radii follow the x scale and the height the y scale, so the section stays circular whatever
  // the row says.
  MeshPtr upright(float top, float bottom, float h) const {
    return fine(vz::Mesh::cylinder(top * s_.x, bottom * s_.x, h * s_.y));
  }
  MeshPtr prism(float a, float b, float c) const { return fine(vz::Mesh::prism({a * s_.x, b * s_.y, c * s_.z})); }

  // Takes a place that is already scaled. The own factor is separate from the row's scale and
  // stretches the mesh along its own axes before any turn.
  void add(MeshPtr m, glm::vec3 pos, const MatPtr& mat, Turn t = {}, glm::vec3 own = glm::vec3(1.0f),
           std::string name = {}) {
    // Each call multiplies on the right, so the last one acts first: own scale, then z, x and y
    // turns, then the move. Reordering these lines would change the shape of turned parts.
    glm::mat4 x = glm::translate(glm::mat4(1.0f), pos);
    x = glm::rotate(x, glm::radians(t.y), {0, 1, 0});
    x = glm::rotate(x, glm::radians(t.x), {1, 0, 0});
    x = glm::rotate(x, glm::radians(t.z), {0, 0, 1});
    x = glm::scale(x, own);
    out_.parts.push_back({std::move(name), std::move(m), x, mat, group, pos});
  }
  // Laid along the ship (turned +90 about x): radius f at the bow, a at the stern.
  void axial_cylinder(float f, float a, float l, glm::vec3 pos, const MatPtr& mat) {
    // The turn sends the mesh's upper end to +z, the stern, which is why the stern radius a is
    // passed as the top. Length follows the z scale, as the part now lies along the ship.
    add(fine(vz::Mesh::cylinder(a * s_.x, f * s_.x, l * s_.z)), pos, mat, {90, 0, 0});
  }
  void axial_capsule(float r, float l, glm::vec3 pos, const MatPtr& mat) {
    add(fine(vz::Mesh::capsule(r * s_.x, l * s_.z)), pos, mat, {90, 0, 0});
  }
  // The own factor acts before the turn, so its y component squeezes the ring along the ship.
  void axial_torus(float i, float o, glm::vec3 pos, const MatPtr& mat, glm::vec3 own = glm::vec3(1.0f)) {
    add(fine(vz::Mesh::torus(i * s_.x, o * s_.x)), pos, mat, {90, 0, 0}, own);
  }
  // A prism lying flat, apex toward the bow.
  void flat_prism(float a, float b, float c, glm::vec3 pos, const MatPtr& mat) {
    // The turn sends the mesh's up axis, sized by b, toward the bow and its depth, sized by c,
    // upward.
    add(prism(a, b, c), pos, mat, {-90, 0, 0});
  }

  // --- part makers; p is already scaled ---
  void canopy(glm::vec3 p, glm::vec3 c = {1.0f, 0.6f, 1.2f}) {
    // The glass is a ball of radius c.x and height 2 * c.y, and c.z then stretches it along the
    // ship. The frame ring, spine and strip are placed by the same three numbers, so they follow
    // the glass when it is resized.
    add(sphere(c.x, 2.0f * c.y), p, glass(), {}, {1.0f, 1.0f, c.z});
    add(fine(vz::Mesh::torus(0.85f * c.x * s_.x, 0.95f * c.x * s_.x)), p + P(0, 0, -0.3f * c.z), panel(), {90, 0, 0},
        {1.0f, 0.3f, 1.0f});
    add(box(0.08f, 0.15f, 1.5f * c.z), p + P(0, 0.4f * c.y, 0), panel());
    add(box(0.6f * c.x, 0.05f, 0.2f), p + P(0, -0.2f * c.y, 0.2f * c.z), strip());
  }
  // The factor n multiplies sizes and offsets alike, so a nozzle keeps its proportions. Bodies
  // place nozzles by hand, independent of the row's engine_count, which sets the trails.
  void nozzle(glm::vec3 p, float n = 1.0f) {
    axial_cylinder(0.6f * n, 0.5f * n, 1.2f * n, p, body);
    // The glowing core is centred at 0.3n and 0.8n long, so it ends at 0.7n, just behind the
    // casing's end at 0.6n, and can be seen from astern.
    axial_cylinder(0.25f * n, 0.3f * n, 0.8f * n, p + P(0, 0, 0.3f * n), glow());
    axial_torus(0.35f * n, 0.55f * n, p + P(0, 0, 0.6f * n), panel());
    for (int k = 0; k < 4; ++k) {
      float th = glm::radians(90.0f * static_cast<float>(k));
      // Four fins at 0, 90, 180 and 270 degrees, 0.45n from the axis. Sideways and upward offsets
      // use different scales, so on a flat ship the ring of fins is flattened too.
      add(box(0.08f * n, 0.15f * n, 0.4f * n), p + P(0.45f * n * std::cos(th), 0.45f * n * std::sin(th), 0), panel());
    }
  }
  void panel_lines(std::initializer_list<glm::vec3> at) {
    // Unlike the other part makers, this one takes unscaled places and scales them itself.
    for (const glm::vec3& p : at) add(box(2.5f, 0.02f, 0.04f), P(p), panel());
  }
  void vent(glm::vec3 p, glm::vec3 v = {0.3f, 0.08f, 0.15f}) {
    // The three slats below lie on the top face, half the height up, at -0.3, 0 and 0.3 of the
    // depth.
    add(box(v.x, v.y, v.z), p, panel());
    for (int k = -1; k <= 1; ++k)
      add(box(0.9f * v.x, 0.01f, 0.15f * v.z), p + P(0, 0.5f * v.y, static_cast<float>(k) * 0.3f * v.z), slat());
  }
  void antenna(glm::vec3 p, float h = 0.8f) {
    // The mast mesh is centred on its place, so raising it by half its height puts its foot at p;
    // the ball then sits at the full height.
    add(upright(0.02f, 0.04f, h), p + P(0, 0.5f * h, 0), panel());
    add(sphere(0.06f), p + P(0, h, 0), accent);
  }
  void intake(glm::vec3 p) {
    flat_prism(0.4f, 0.2f, 0.5f, p, body);
    add(box(0.25f, 0.1f, 0.1f), p + P(0, 0, -0.15f), panel());
  }

  // --- bodies ---
  void fighter() {
    flat_prism(1.2f, 0.8f, 2.5f, P(0, 0, -2.8f), body);
    axial_cylinder(0.3f, 0.0f, 1.0f, P(0, 0, -4.3f), body);
    add(box(2.2f, 1.2f, 4.0f), P(0, 0, 0), body);
    add(box(0.8f, 0.3f, 3.5f), P(0, 0.7f, 0.2f), body);
    canopy(P(0, 0.6f, -1.2f), {0.7f, 0.5f, 1.0f});
    add(box(3.0f, 1.0f, 2.0f), P(0, 0, 2.0f), body);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 1.0f, 0, 3.0f), 0.8f);
    add(box(0.1f, 1.5f, 1.2f), P(0, 0.9f, 2.2f), body);
    add(sphere(0.08f), P(0, 1.6f, 2.2f), accent);
    panel_lines({{0, 0.6f, 0}, {0, 0.6f, 1.0f}, {0, 0.6f, -0.8f}});
    for (float sd : {1.0f, -1.0f}) vent(P(sd * 1.1f, 0.2f, 0.5f));
    for (float sd : {1.0f, -1.0f}) intake(P(sd * 0.9f, -0.2f, -0.5f));
    antenna(P(0, 0.6f, 1.0f), 0.5f);
  }
  void dart() {
    axial_cylinder(0.6f, 0.0f, 3.5f, P(0, 0, -3.5f), body);  // wide end at the bow
    axial_cylinder(1.0f, 0.6f, 1.5f, P(0, 0, -1.5f), body);
    add(box(2.0f, 1.2f, 4.5f), P(0, 0, 1.5f), body);
    canopy(P(0, 0.5f, -0.3f), {0.6f, 0.45f, 0.9f});
    add(box(1.2f, 0.15f, 2.5f), P(0, -0.65f, 1.5f), bay());
    // Two doors at 0.35 to each side, 0.5 wide: they span 0.1 to 0.6, leaving a slit of 0.2
    // through which the glowing bay shows.
    for (float sd : {1.0f, -1.0f}) add(box(0.5f, 0.08f, 2.3f), P(sd * 0.35f, -0.7f, 1.5f), body);
    nozzle(P(0, 0, 4.0f), 0.9f);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 0.8f, 0.3f, 3.8f), 0.6f);
    // Only the step between the stripes grows with the length scale.
    for (int k = 0; k < 4; ++k)
      add(box(0.08f, 0.03f, 0.8f), {0.0f, 0.6f * s_.y, -3.5f + 1.2f * static_cast<float>(k) * s_.z}, accent);
    for (float sd : {1.0f, -1.0f}) vent(P(sd * 1.0f, 0.1f, 2.5f));
    antenna(P(0, 0.6f, 0.6f), 0.4f);
  }
  void angular() {
    add(box(4.0f, 0.6f, 5.0f), P(0, 0, 0), body);
    flat_prism(3.0f, 0.5f, 2.5f, P(0, 0, -2.8f), body);
    add(box(1.0f, 0.2f, 1.2f), P(0, 0.5f, -0.5f), glass());
    // The frame reaches up to 0.4 + 0.125 = 0.525 and the glass above to 0.6, so the glass stands
    // out of the wider frame. Lowering the glass by 0.075 or more would bury it.
    add(box(1.2f, 0.25f, 1.5f), P(0, 0.4f, -0.5f), panel());
    add(sphere(0.4f, 0.5f), P(0, 0.55f, -1.8f), accent);
    for (float sd : {1.0f, -1.0f}) add(box(0.15f, 0.1f, 2.0f), P(sd * 1.8f, 0.35f, 0), accent);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 1.5f, 0, 2.5f), 0.5f);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 0.8f, -0.2f, 2.3f), 0.5f);
    // The turn has the sign of the side, which raises the outer edge of both plates by 15 degrees.
    // A fixed sign would tilt the pair the same way.
    for (float sd : {1.0f, -1.0f})
      add(box(1.5f, 0.08f, 3.0f), P(sd * 1.2f, 0.32f, 0.5f), body, {0, 0, 15.0f * sd});
    vent(P(0, 0.33f, 1.8f), {0.4f, 0.06f, 0.2f});
    panel_lines({{0, 0.31f, 0.8f}, {0, 0.31f, -1.2f}});
  }
  void heavy() {
    add(box(4.5f, 2.0f, 6.0f), P(0, 0, 0), body);
    add(box(4.0f, 1.0f, 5.5f), P(0, -1.2f, 0), body);
    add(box(3.5f, 1.8f, 2.5f), P(0, 0, -3.8f), body);
    flat_prism(2.5f, 1.2f, 1.5f, P(0, 0, -5.2f), body);
    add(upright(1.2f, 1.5f, 1.0f), P(0, 1.5f, -0.5f), body);
    // Eight windows round the tower, 45 degrees apart. Radius 1.35 is the tower's own at
    // mid-height, halfway between 1.2 and 1.5, and the turn of -a points each window's x axis
    // outward.
    for (int k = 0; k < 8; ++k) {
      float a = 45.0f * static_cast<float>(k), r = glm::radians(a);
      add(box(0.3f, 0.2f, 0.1f), P(1.35f * std::cos(r), 1.5f, -0.5f + 1.35f * std::sin(r)), glass(), {0, -a, 0});
    }
    add(sphere(0.8f, 0.6f), P(0, 2.1f, -0.5f), glass());
    add(sphere(0.5f), P(0, 2.5f, -0.5f), accent);
    add(upright(0.9f, 1.1f, 0.6f), P(0, 1.3f, 1.5f), body);
    axial_cylinder(0.2f, 0.15f, 2.0f, P(0, 1.5f, 0.5f), body);
    nozzle(P(0, 0, 3.5f), 1.2f);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 1.8f, -0.3f, 3.2f), 0.9f);
    for (float sd : {1.0f, -1.0f})
      for (float z : {-2.0f, 0.0f, 2.0f}) add(box(0.15f, 1.5f, 1.8f), P(sd * 2.3f, 0, z), body);
    vent(P(0, 1.05f, 2.3f), {0.5f, 0.1f, 0.3f});
    for (float sd : {1.0f, -1.0f}) antenna(P(sd * 0.8f, 1.0f, -2.5f), 0.6f);
  }
  void compact() {
    // The own factors flatten the ball to 0.7 of its height and lengthen it by 1.3, on top of the
    // row's scale.
    add(sphere(2.2f, 2.8f), P(0, 0, 0), body, {}, {1.0f, 0.7f, 1.3f});
    add(box(3.5f, 0.8f, 4.0f), P(0, -0.8f, 0), body);
    axial_cylinder(1.4f, 0.6f, 2.0f, P(0, 0, -2.5f), body);
    add(sphere(0.4f, 0.3f), P(0, 0, -3.3f), glass());
    canopy(P(0, 0.6f, -1.2f), {0.9f, 0.5f, 1.0f});
    add(upright(0.4f, 0.5f, 0.6f), P(0, 1.3f, 0.3f), body);
    add(sphere(1.8f, 0.6f), P(0, 1.8f, 0.3f), accent, {180, 0, 0});
    add(upright(0.15f, 0.08f, 0.5f), P(0, 2.1f, 0.3f), accent);
    // Three struts leaning 25 degrees, spread by 120 degrees. The lean is applied before the turn
    // about y, so all lean alike from the centre.
    for (float y : {0.0f, 120.0f, 240.0f}) add(box(0.08f, 0.08f, 1.2f), P(0, 2.0f, 0.3f), body, {25, y, 0});
    for (float sd : {1.0f, -1.0f}) {
      add(box(0.5f, 0.6f, 1.2f), P(sd * 2.0f, -0.3f, 0.5f), body);
      add(box(0.8f, 0.3f, 0.2f), P(sd * 2.5f, -0.3f, 0.8f), accent);
      add(prism(0.3f, 0.4f, 0.3f), P(sd * 2.9f, -0.3f, 0.8f), accent, {0, 0, 90.0f * sd});
    }
    add(box(2.8f, 1.4f, 1.5f), P(0, 0, 2.5f), body);
    for (float sd : {1.0f, -1.0f}) nozzle(P(sd * 0.7f, 0, 3.0f), 0.8f);
    for (float sd : {1.0f, -1.0f}) axial_capsule(0.25f, 0.8f, P(sd * 1.8f, 0.5f, 1.0f), accent);
    antenna(P(0.6f, 0.9f, 2.2f), 1.2f);
    antenna(P(-0.6f, 0.9f, 2.2f), 1.0f);
    for (float z : {-1.0f, 0.2f, 1.4f}) add(box(0.9f, 0.05f, 1.0f), P(0, -1.22f, z), panel());
    panel_lines({{0, 0.98f, 0.9f}, {0, 0.98f, -0.4f}});
    for (float sd : {1.0f, -1.0f}) vent(P(sd * 1.75f, -0.4f, -0.8f));
    // Strength 3 matches the side lamps and markers, so the same lamp materials are reused.
    add(sphere(0.08f), P(2, 0, -1), lamp(GREEN, 3.0f));
    add(sphere(0.08f), P(-2, 0, -1), lamp(RED, 3.0f));
    add(sphere(0.08f), P(0, -1, 2), lamp(YELLOW, 3.0f));
  }
  void sleek() {
    flat_prism(0.3f, 0.3f, 2.5f, P(0, 0, -4.5f), body);
    flat_prism(0.8f, 0.6f, 2.0f, P(0, 0, -2.8f), body);
    flat_prism(1.4f, 1.0f, 5.0f, P(0, 0, 0), body);
    axial_capsule(0.5f, 4.0f, P(0, 0.3f, 0), body);
    add(box(0.5f, 0.1f, 1.0f), P(0, 0.62f, -1.5f), glass());
    add(box(0.6f, 0.15f, 1.2f), P(0, 0.58f, -1.5f), panel());
    for (float z : {-1.9f, -1.5f, -1.1f}) add(box(0.55f, 0.03f, 0.04f), P(0, 0.68f, z), body);
    // The catalogue's wing style for this body has no branch in wings, so the wing surfaces are
    // made here. They therefore count as BODY parts and not as WINGS.
    for (float sd : {1.0f, -1.0f}) {
      add(box(3.5f, 0.06f, 1.8f), P(sd * 2.0f, 0, 0.5f), body, {0, 0, -3.0f * sd});
      add(prism(1.0f, 0.06f, 1.0f), P(sd * 3.8f, 0, 0.3f), body, {0, -90.0f * sd, 0});
      // Same colour and strength as the accent but a separate material, so count_with on the
      // accent does not include these strips. In the merge they join the same trim surface.
      add(box(0.1f, 0.04f, 0.8f), P(sd * 3.5f, 0.05f, 0.5f), lamp(out_.accent, 2.0f));
    }
    axial_cylinder(0.6f, 0.3f, 2.0f, P(0, 0, 3.0f), body);
    nozzle(P(0, 0, 4.0f), 1.2f);
    axial_torus(0.4f, 0.6f, P(0, 0, 4.3f), glow());
    for (float sd : {1.0f, -1.0f}) add(box(0.04f, 0.02f, 6.0f), P(sd * 0.35f, 0.55f, 0), accent);
    for (float sd : {1.0f, -1.0f})
      add(box(0.05f, 0.6f, 0.8f), P(sd * 0.5f, 0.4f, 2.5f), body, {0, 0, 25.0f * sd});
    for (float sd : {1.0f, -1.0f}) add(box(0.1f, 0.2f, 0.5f), P(sd * 0.65f, 0, -0.8f), panel());
    add(sphere(0.12f), P(0, 0.1f, -5.5f), lamp({0.2f, 0.8f, 0.3f}, 2.0f));
  }
  void bomber() {
    add(box(5.5f, 1.8f, 7.0f), P(0, 0, 0), body);
    add(box(4.5f, 0.3f, 5.5f), P(0, 1.0f, 0), body);
    flat_prism(4.0f, 1.5f, 2.5f, P(0, 0, -4.5f), body);
    add(box(2.5f, 1.2f, 2.8f), P(0, 1.4f, -1.5f), body);
    for (float sd : {1.0f, -1.0f}) add(box(0.2f, 1.0f, 2.4f), P(sd * 1.35f, 1.4f, -1.5f), body);
    canopy(P(0, 1.8f, -2.0f), {1.0f, 0.5f, 1.2f});
    add(upright(0.6f, 0.8f, 0.4f), P(0, 1.5f, 1.0f), accent);
    add(sphere(0.5f, 0.6f), P(0, 1.9f, 1.0f), accent);
    for (float sd : {1.0f, -1.0f}) axial_cylinder(0.08f, 0.1f, 1.5f, P(sd * 0.2f, 1.9f, 0.2f), panel());
    // Turned over so that the wide end meets the hull, as on the upper turret: the part spans -0.9
    // to -1.3 and the hull's underside is at -0.9.
    add(upright(0.6f, 0.8f, 0.4f), P(0, -1.1f, 0.5f), accent, {180, 0, 0});
    for (float sd : {1.0f, -1.0f}) axial_cylinder(0.08f, 0.1f, 1.2f, P(sd * 0.2f, -1.3f, -0.2f), panel());
    for (float sd : {1.0f, -1.0f}) {
      add(sphere(0.4f, 0.5f), P(sd * 2.9f, 0.5f, 0), accent);
      // Across the ship, thin end outward.
      add(fine(vz::Mesh::cylinder(0.06f * s_.x, 0.08f * s_.x, 1.0f * s_.x)), P(sd * 3.4f, 0.5f, 0), panel(),
          {0, 0, -90.0f * sd});
    }
    for (float sd : {1.0f, -1.0f}) {
      axial_capsule(0.7f, 4.0f, P(sd * 2.2f, 0, 2.5f), body);
      nozzle(P(sd * 2.2f, 0, 4.2f), 0.9f);
      add(box(0.6f, 0.4f, 2.0f), P(sd * 1.6f, -0.3f, 2.0f), body);
    }
    nozzle(P(0, 0, 4.0f), 1.0f);
    // Slightly wider than the hull, 5.6 against 5.5, so the strips show 0.05 beyond each side.
    for (float z : {-1.8f, 0.2f, 2.2f}) add(box(5.6f, 0.08f, 1.5f), P(0, 0.92f, z), panel());
    for (float sd : {1.0f, -1.0f})
      for (float z : {-2.0f, 0.0f, 2.0f}) add(box(0.05f, 0.2f, 1.5f), P(sd * 2.77f, 0, z), panel());
    for (float sd : {1.0f, -1.0f}) axial_capsule(0.2f, 1.0f, P(sd * 2.0f, -0.8f, -2.0f), accent);
    for (float sd : {1.0f, -1.0f}) antenna(P(sd * 1.5f, 1.15f, 2.5f), 0.6f);
    for (float sd : {1.0f, -1.0f}) vent(P(sd * 1.2f, 1.15f, 1.5f));
    add(sphere(0.1f), P(2.8f, 0.5f, -3.0f), lamp(GREEN, 3.0f));
    add(sphere(0.1f), P(-2.8f, 0.5f, -3.0f), lamp(RED, 3.0f));
    add(sphere(0.1f), P(0, -0.9f, 3.5f), lamp(YELLOW, 3.0f));
  }
  void submarine() {
    // The hull is two overlapping capsules, the rear one wider; the rings further down are laid
    // along both.
    axial_capsule(1.3f, 5.0f, P(0, 0, -1.5f), body);
    axial_capsule(1.5f, 4.0f, P(0, 0, 2.0f), body);
    axial_cylinder(1.0f, 0.2f, 2.0f, P(0, 0, -4.5f), body);
    add(sphere(0.35f), P(0, 0, -5.3f), sonar());
    add(box(1.6f, 0.6f, 2.5f), P(0, 1.2f, -1.0f), body);
    add(prism(1.2f, 1.0f, 2.0f), P(0, 1.8f, -1.0f), body, {180, 0, 0});
    for (float z : {-1.5f, -1.0f, -0.5f}) add(box(1.3f, 0.25f, 0.35f), P(0, 1.7f, z), glass());
    add(upright(0.08f, 0.1f, 0.8f), P(0, 2.5f, -0.5f), accent);
    add(sphere(0.15f), P(0, 2.95f, -0.5f), lamp({0.2f, 0.6f, 0.3f}, 2.5f));
    for (float sd : {1.0f, -1.0f}) {
      add(box(0.8f, 0.8f, 2.0f), P(sd * 1.3f, -0.3f, 3.0f), body);
      // Two tubes per side, 0.2 above and below the pod's middle.
      for (float dy : {0.2f, -0.2f}) axial_cylinder(0.18f, 0.18f, 0.6f, P(sd * 1.3f, -0.3f + dy, 3.8f), panel());
      axial_cylinder(0.35f, 0.35f, 0.1f, P(sd * 1.3f, -0.3f, 4.1f), lamp({0.8f, 0.2f, 0.1f}, 2.0f));
    }
    add(prism(0.1f, 1.5f, 2.0f), P(0, 1.6f, 1.5f), body, {0, 0, 90});
    add(prism(0.08f, 0.8f, 1.5f), P(0, -1.3f, 2.0f), body, {0, 0, -90});
    for (float sd : {1.0f, -1.0f}) {
      add(box(1.5f, 0.1f, 0.8f), P(sd * 1.5f, 0, -2.5f), body, {0, 0, 5.0f * sd});
      add(box(2.0f, 0.12f, 1.2f), P(sd * 1.8f, 0, 3.5f), body, {0, 0, 8.0f * sd});
      add(sphere(0.08f), P(sd * 2.8f, 0, 3.5f), side_lamp(sd, 3.0f));
    }
    axial_cylinder(1.2f, 0.8f, 1.5f, P(0, 0, 4.5f), body);
    nozzle(P(0, 0, 5.0f), 1.1f);
    for (float z : {-3.0f, -1.5f, 0.0f, 1.5f}) axial_torus(1.2f, 1.35f, P(0, 0, z), panel());
    for (float sd : {1.0f, -1.0f})
      for (float z : {-2.2f, -0.8f, 0.6f}) add(sphere(0.12f), P(sd * 1.35f, 0.1f, z), panel());
    antenna(P(0.4f, 1.5f, -1.8f), 0.5f);
    add(sphere(0.1f), P(0, 0, 5.5f), lamp(YELLOW, 3.0f));
  }

  // --- wings ---
  void wings(const std::string& style) {
    group = ShipModel::Group::WINGS;
    if (style == "swept") {
      for (float sd : {1.0f, -1.0f}) {
        // Turning by -20 times the side sweeps both wings back toward the stern, and -3 times the
        // side lowers both tips.
        add(box(3.5f, 0.15f, 2.5f), P(3.0f * sd, 0, 1.5f), body, {0, -20.0f * sd, -3.0f * sd});
        add(box(3.2f, 0.2f, 0.3f), P(3.0f * sd, 0.05f, 0.3f), body, {0, -20.0f * sd, 0});
        add(prism(0.8f, 0.15f, 1.5f), P(4.7f * sd, 0, 1.2f), body, {0, 90.0f * sd, 0});
        // The swept and wide styles name their tip lights; with other styles ShipModel::find gives
        // null for these names.
        add(sphere(0.12f), P(5.0f * sd, 0.05f, 1.0f), side_lamp(sd, 3.0f), {}, glm::vec3(1.0f),
            sd > 0 ? "wing_light_starboard" : "wing_light_port");
        add(box(2.5f, 0.02f, 0.05f), P(3.0f * sd, 0.1f, 1.5f), panel(), {0, -20.0f * sd, 0});
      }
    } else if (style == "thin") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(2.8f, 0.06f, 1.8f), P(2.0f * sd, 0, 2.0f), body, {0, -30.0f * sd, -2.0f * sd});
        add(prism(2.0f, 0.06f, 0.6f), P(2.0f * sd, 0, 3.0f), body, {0, 180.0f - 30.0f * sd, 0});
        add(box(1.5f, 0.02f, 0.08f), P(2.3f * sd, 0.05f, 2.2f), lamp({0.8f, 0.4f, 0.1f}, 1.5f), {0, -30.0f * sd, 0});
      }
    } else if (style == "spider") {
      const glm::vec3 anchors[] = {{-2, 0.2f, -1}, {2, 0.2f, -1}, {-2.5f, -0.1f, 1.5f}, {2.5f, -0.1f, 1.5f}};
      // Read by the same index as the anchors, so the three lists must keep one order: front port,
      // front starboard, rear port, rear starboard.
      const float sweep[] = {-35, 35, -25, 25}, tilt[] = {8, -8, -5, 5};
      for (int i = 0; i < 4; ++i) {
        const glm::vec3 p = anchors[i];
        const float sd = p.x > 0 ? 1.0f : -1.0f;
        // The inner piece takes half the sweep and the plain tilt, the outer one the full sweep
        // and 1.5 times the tilt, so the leg bends at the ball between them. The front starboard
        // leg goes from 17.5 and -8 degrees to 35 and -12.
        add(box(1.2f, 0.12f, 0.5f), P(p - glm::vec3(0.5f * sd, 0, 0)), body, {0, sweep[i] / 2, tilt[i]});
        add(sphere(0.15f), P(p), accent);
        add(box(1.4f, 0.1f, 0.4f), P(p + glm::vec3(0.8f * sd, 0, 0)), body, {0, sweep[i], 1.5f * tilt[i]});
        axial_capsule(0.12f, 0.4f, P(p + glm::vec3(1.6f * sd, 0, 0)), lamp({0.2f, 0.6f, 0.8f}, 2.0f));
      }
    } else if (style == "armor") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(3.0f, 1.3f, 4.5f), P(4.0f * sd, 0, 0.5f), body);
        add(box(2.5f, 0.2f, 3.5f), P(4.2f * sd, 0.7f, 0.5f), body);
        for (float z : {-1.0f, 0.5f, 2.0f}) add(box(2.8f, 0.03f, 0.08f), P(4.0f * sd, 0.68f, z), panel());
        add(box(0.6f, 0.5f, 1.5f), P(5.0f * sd, -0.5f, -1.0f), body);
        axial_cylinder(0.2f, 0.15f, 1.5f, P(5.0f * sd, -0.5f, -2.0f), panel());
        axial_capsule(0.5f, 2.5f, P(4.5f * sd, -0.3f, 2.5f), body);
        // Sits at the stern end of the pod. Being transparent, it is merged apart from the lamps.
        add(sphere(0.35f), P(4.5f * sd, -0.3f, 3.5f), glow());
      }
    } else if (style == "stubby") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(1.8f, 0.35f, 1.8f), P(2.2f * sd, -0.1f, 0.5f), body, {0, 0, -5.0f * sd});
        add(box(0.8f, 0.5f, 0.4f), P(1.5f * sd, 0.1f, 0.5f), body);
        add(box(0.3f, 0.25f, 1.2f), P(3.0f * sd, -0.1f, 0.5f), body);
        add(sphere(0.1f), P(3.2f * sd, -0.05f, 0.5f), side_lamp(sd, 3.0f));
      }
    } else if (style == "wide") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(5.0f, 0.25f, 3.5f), P(5.0f * sd, 0, 0), body, {0, 0, -2.0f * sd});
        add(box(4.5f, 0.3f, 0.4f), P(5.0f * sd, 0.05f, -1.5f), body);
        // The quarter turn has the sign of the side, so the two tips mirror each other.
        add(prism(1.5f, 0.25f, 2.5f), P(7.8f * sd, 0, 0.5f), body, {0, 90.0f * sd, 0});
        axial_capsule(0.6f, 3.0f, P(6.0f * sd, -0.3f, 1.5f), body);
        axial_cylinder(0.55f, 0.5f, 0.3f, P(6.0f * sd, -0.3f, -0.2f), panel());
        axial_cylinder(0.35f, 0.45f, 0.4f, P(6.0f * sd, -0.3f, 3.2f), glow());
        for (float z : {-0.5f, 1.0f}) add(box(4.0f, 0.02f, 0.06f), P(5.0f * sd, 0.15f, z), panel());
        add(sphere(0.12f), P(8.2f * sd, 0.05f, 0.5f), side_lamp(sd, 3.0f), {}, glm::vec3(1.0f),
            sd > 0 ? "wing_light_starboard" : "wing_light_port");
      }
    } else if (style == "fins") {
      for (float sd : {1.0f, -1.0f}) {
        add(prism(0.12f, 1.8f, 2.2f), P(1.3f * sd, 0.7f, 2.5f), body, {0, 0, 90});
        add(sphere(0.08f), P(1.3f * sd, 1.5f, 2.0f), lamp({0.8f, 0.8f, 0.2f}, 2.5f));
      }
      for (float sd : {1.0f, -1.0f}) {
        add(box(2.8f, 0.1f, 1.8f), P(1.8f * sd, 0, 3.5f), body, {0, 0, -5.0f * sd});
        add(prism(0.8f, 0.1f, 1.2f), P(3.3f * sd, 0, 3.3f), body, {0, 90.0f * sd, 0});
        add(sphere(0.1f), P(3.5f * sd, 0.05f, 3.5f), side_lamp(sd, 3.0f));
      }
      axial_cylinder(0.25f, 0.2f, 0.3f, P(0, 0, 4.5f), lamp(YELLOW, 3.0f));
    }
  }

  // Places are fixed in units of the scale and do not depend on the body type. The names are there
  // for ShipModel::find.
  void markers() {
    group = ShipModel::Group::MARKERS;
    add(sphere(0.2f, 0.4f), P(-2.5f, 0.3f, 0), lamp(RED, 3.0f), {}, glm::vec3(1.0f), "nav_port");
    add(sphere(0.2f, 0.4f), P(2.5f, 0.3f, 0), lamp(GREEN, 3.0f), {}, glm::vec3(1.0f), "nav_starboard");
    add(sphere(0.25f, 0.5f), P(0, 0.2f, -3.5f), lamp(WHITE, 4.0f), {}, glm::vec3(1.0f), "nav_nose");
    add(sphere(0.2f), P(0, 0.5f, 3.0f), lamp(AMBER, 2.0f), {}, glm::vec3(1.0f), "nav_tail");
  }
  void engine_glow() {
    // Three glows at fixed places, whatever the row's engine count. They have a group of their
    // own, so they can be told from the hull parts.
    group = ShipModel::Group::GLOWS;
    add(sphere(0.6f, 0.8f), P(0, 0, 3.5f), exhaust(), {}, glm::vec3(1.0f), "glow_centre");
    add(sphere(0.4f, 0.6f), P(1.5f, 0, 3.0f), exhaust(), {}, glm::vec3(1.0f), "glow_starboard");
    add(sphere(0.4f, 0.6f), P(-1.5f, 0, 3.0f), exhaust(), {}, glm::vec3(1.0f), "glow_port");
  }

  // --- the simpler model of create_ship ---
  void simple_body(const std::string& type) {
    if (type == "fighter") {
      flat_prism(3, 1.5f, 7, P(0, 0, 0), body);
      add(sphere(0.8f, 1.2f), P(0, 0.5f, -1.5f), accent);
      for (float sd : {1.0f, -1.0f}) axial_cylinder(0.5f, 0.4f, 2.0f, P(1.5f * sd, 0, 2.5f), body);
    } else if (type == "dart") {
      flat_prism(1.5f, 1, 5, P(0, 0, 0), body);
      add(box(2, 1, 3), P(0, 0, 3), body);
      // The start and the height offset are handled differently from P: z begins at a plain -1 and
      // steps by the z scale, so the Javelin's stripes lie at -1, 5 and 11.
      for (int k = 0; k < 3; ++k)
        add(box(0.1f, 0.05f, 1), {0.0f, 0.55f * s_.y, -1.0f + static_cast<float>(k) * s_.z}, accent);
    } else if (type == "angular") {
      add(box(4, 0.8f, 5), P(0, 0, 0), body);
      add(box(2, 1.2f, 3), P(0, 0.3f, 0), body);
      add(sphere(0.5f, 1.0f), P(0, 0.8f, -1), accent);
    } else if (type == "heavy") {
      add(box(5, 2.5f, 7), P(0, 0, 0), body);
      add(box(4, 2, 2), P(0, 0, -4), body);
      add(upright(1.0f, 1.2f, 1.0f), P(0, 1.5f, 0), body);
      add(sphere(0.8f), P(0, 2.0f, 0), accent);
    } else if (type == "compact") {
      add(sphere(2.5f, 3.0f), P(0, 0, 0), body, {}, {1.0f, 1.0f, 1.3f});
      axial_cylinder(1.5f, 0.8f, 2.5f, P(0, 0, -2.5f), body);
      add(sphere(0.6f, 0.4f), P(0, 1.2f, 0), accent);
    } else if (type == "sleek") {
      flat_prism(1.5f, 0.8f, 6, P(0, 0, 0), body);
      add(box(2, 0.5f, 1.5f), P(0, 0, 3), body);
      for (float sd : {1.0f, -1.0f}) add(box(0.05f, 0.02f, 4), P(0.4f * sd, 0.35f, 0), accent);
    } else if (type == "bomber") {
      add(box(6, 1.5f, 8), P(0, 0, 0), body);
      add(box(2.5f, 1.5f, 2.5f), P(0, 1.0f, -2), body);
      add(box(3, 0.1f, 4), P(0, -0.8f, 0), accent);
    } else if (type == "submarine") {
      axial_capsule(1.5f, 8.0f, P(0, 0, 0), body);
      add(box(1.5f, 1.5f, 2), P(0, 1.2f, -1), body);
      for (float sd : {1.0f, -1.0f}) axial_cylinder(0.3f, 0.3f, 0.5f, P(1.2f * sd, -0.5f, 3.5f), accent);
    }
  }
  void simple_wings(const std::string& style) {
    // Set before any style is tested, as in wings. Here too the Weasel's style has no branch, so
    // its simple model is a hull alone.
    group = ShipModel::Group::WINGS;
    if (style == "swept") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(3.5f, 0.2f, 2.5f), P(3.0f * sd, 0, 1.5f), body, {0, -20.0f * sd, 0});
        add(sphere(0.2f), P(4.5f * sd, 0, 1.0f), accent);
      }
    } else if (style == "thin") {
      for (float sd : {1.0f, -1.0f}) add(box(2.5f, 0.1f, 1.5f), P(2.0f * sd, 0, 2.0f), body, {0, -30.0f * sd, 0});
    } else if (style == "spider") {
      const glm::vec3 anchors[] = {{-2, 0, -1}, {2, 0, -1}, {-2.5f, 0, 1.5f}, {2.5f, 0, 1.5f}};
      const float sweep[] = {-30, 30, -20, 20};
      // Sweep and anchor share the index; the side for the tip ball comes from the sign of the
      // anchor's x.
      for (int i = 0; i < 4; ++i) {
        const float sd = anchors[i].x > 0 ? 1.0f : -1.0f;
        add(box(2.0f, 0.15f, 0.6f), P(anchors[i]), body, {0, sweep[i], 0});
        add(sphere(0.15f), P(anchors[i] + glm::vec3(sd, 0, 0)), accent);
      }
    } else if (style == "armor") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(3, 1.5f, 5), P(4.0f * sd, 0, 0.5f), body);
        axial_cylinder(0.4f, 0.4f, 1.0f, P(5.0f * sd, -0.3f, -1.5f), accent);
      }
    } else if (style == "stubby") {
      for (float sd : {1.0f, -1.0f}) add(box(1.5f, 0.4f, 1.5f), P(2.2f * sd, -0.2f, 0.5f), body);
    } else if (style == "wide") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(5, 0.3f, 4), P(5.0f * sd, 0, 0), body);
        axial_cylinder(0.8f, 0.6f, 2.5f, P(6.0f * sd, -0.3f, 2.0f), body);
        add(sphere(0.5f), P(6.0f * sd, -0.3f, 3.5f), accent);
      }
    } else if (style == "fins") {
      for (float sd : {1.0f, -1.0f}) {
        add(box(0.15f, 1.5f, 2), P(1.3f * sd, 0.5f, 2.5f), body);
        add(box(2.5f, 0.15f, 1.5f), P(1.8f * sd, 0, 3.5f), body);
      }
      add(sphere(0.3f), P(0, 0, 4.5f), accent);
    }
  }

 private:
  // Ship parts are small on screen: a coarser tessellation keeps the
  // merged meshes light.
  static MeshPtr fine(MeshPtr m) {
    // Changes the mesh it is given and returns the same one, so pass a mesh made for this part
    // alone. Nearly all shapes go through here, which makes these two numbers the place to trade
    // smoothness for vertex count.
    m->radial_segments = 16;
    m->rings = 8;
    return m;
  }

  glm::vec3 s_;
  // Parts are appended here directly; the builder keeps no list of its own.
  ShipModel& out_;
  MatPtr glass_, panel_, glow_, slat_, sonar_, exhaust_;
  std::map<std::tuple<float, float, float, float>, MatPtr> lamps_;
};

}  // namespace

int ShipModel::count(Group g) const {
  int n = 0;
  for (const Part& p : parts) n += p.group == g ? 1 : 0;
  return n;
}

// Compares pointers and not values: two materials that look alike but were made separately are
// counted apart.
int ShipModel::count_with(const std::shared_ptr<vz::Material>& m) const {
  int n = 0;
  for (const Part& p : parts) n += p.material == m ? 1 : 0;
  return n;
}

// Gives the first match or null. Most parts have an empty name, so searching for one finds the
// first unnamed part. The pointer leads into the parts list and is lost when that list grows or
// the model goes away.
const ShipModel::Part* ShipModel::find(std::string_view name) const {
  for (const Part& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

namespace {

// Lamps, markers and glowing trim glow in their own colour: drawn together
// with one material that reads each part's colour from its vertices and its
// strength from their alpha (an eighth of it).
constexpr float TRIM_STRENGTH_SCALE = 8.0f;

// One material for the whole program, made on first use. Changing its opacity would change the
// trim of all ships that use it, so copy it before fading a single one.
const std::shared_ptr<vz::Material>& trim_material() {
  static const std::shared_ptr<vz::Material> m = [] {
    auto mat = vz::Material::make(glm::vec4(1.0f));
    // The 8.0 in the shader must equal TRIM_STRENGTH_SCALE. An accent of strength 2 is stored as
    // alpha 0.25 and comes out as albedo * 0.25 * 8, twice its colour.
    mat->shader_code =
        "uniform float opacity;\n"
        "void surface(inout SurfaceData s) {\n"
        "  s.emission = s.albedo * s.alpha * 8.0;\n"
        "  s.alpha = opacity;\n"
        "}\n";
    // The vertex alpha is used up by the strength, so the visible opacity has to come from this
    // uniform.
    mat->uniforms["opacity"] = 1.0f;
    return mat;
  }();
  return m;
}

bool is_trim(const vz::Material& m) {
  // Whatever the shared material cannot reproduce is refused: see-through parts, own shaders, and
  // weak glow such as the hull's 0.5, where the lit surface still matters.
  if (m.transparent || !m.emission_enabled || !m.shader_code.empty() || m.emission_energy < 1.0f) return false;
  const glm::vec3 d = glm::abs(m.emission - glm::vec3(m.albedo_color));
  // The trim shader emits the base colour, so the two colours must nearly agree. The sonar's green
  // differs by 0.4 - 0.3 = 0.1 and still passes; the largest channel decides.
  return std::max({d.r, d.g, d.b}) < 0.11f;
}

}  // namespace

ShipModel::Surfaces ShipModel::merge() const {
  vz::MeshMerger merger;
  for (const Part& p : parts) {
    // Reads the material without a test, so each part must have one.
    if (is_trim(*p.material)) {
      // Strength 4 is stored as 0.5. Anything above 8 is capped at 1 and would glow as if it were
      // 8.
      const float strength = std::min(p.material->emission_energy / TRIM_STRENGTH_SCALE, 1.0f);
      merger.add(p.mesh, p.transform, trim_material(), glm::vec4(glm::vec3(p.material->albedo_color), strength));
    } else {
      // Other parts keep their own material pointer, so sharing materials in the builder also
      // helps here.
      merger.add(p.mesh, p.transform, p.material);
    }
  }
  return merger.build();
}

ShipModel ShipModel::build(int ship_id) {
  const ShipVisualRow& row = ShipFactory::get_ship_info(ship_id);
  ShipModel model;
  // Writes into the model declared just above, which must therefore come first and stay in place
  // while the builder is in use.
  Builder b(row, model);
  // Chosen by exact spelling; a body type that is not listed becomes a fighter.
  const std::string& t = row.body_type;
  if (t == "dart")
    b.dart();
  else if (t == "angular")
    b.angular();
  else if (t == "heavy")
    b.heavy();
  else if (t == "compact")
    b.compact();
  else if (t == "sleek")
    b.sleek();
  else if (t == "bomber")
    b.bomber();
  else if (t == "submarine")
    b.submarine();
  else
    b.fighter();
  // Has to follow the body, since this call and the next two change the builder's group for the
  // parts they add.
  b.wings(row.wing_style);
  b.markers();
  b.engine_glow();
  return model;
}

ShipModel ShipModel::build_simple(int ship_id) {
  const ShipVisualRow& row = ShipFactory::get_ship_info(ship_id);
  ShipModel model;
  Builder b(row, model);
  // The simple parts use just the hull and accent materials, so the merge sees the hull's own
  // material and the shared trim. No part gets a name, so find has nothing to look up.
  b.simple_body(row.body_type);
  b.simple_wings(row.wing_style);
  return model;
}

// The surfaces are built on the first request for an id and kept for the rest of the program, so
// the reference stays valid. Meshes and materials are shared by all who ask: copy a material
// before changing it for one ship. First requests should come from one thread, as the filling is
// not locked.
const ShipModel::Surfaces& ShipModel::shared_surfaces(int ship_id) {
  // Ids without a row share the Warbird's model.
  static std::array<Surfaces, ShipFactory::SHIP_TYPE_COUNT> cache;
  const int id = (ship_id >= 1 && ship_id <= ShipFactory::SHIP_TYPE_COUNT) ? ship_id : 1;
  Surfaces& s = cache[id - 1];
  // Empty means not built yet; later calls skip both the build and the merge.
  if (s.empty()) s = build(id).merge();
  return s;
}

// Adds one child per surface, named by prefix and running number, such as Simple0 and Simple1. Use
// different prefixes for two sets under one root, or their names collide. The children hold the
// surfaces' shared meshes and materials, not copies.
void ShipModel::add_surfaces(vz::Node& root, const Surfaces& surfaces, const std::string& prefix) {
  int i = 0;
  for (const vz::MeshMerger::Surface& s : surfaces)
    root.add_child(std::make_unique<vz::MeshInstance>(prefix + std::to_string(i++), s.mesh, s.material));
}

}  // namespace game
