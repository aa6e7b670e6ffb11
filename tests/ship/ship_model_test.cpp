// The visual catalogue, the procedural models of the eight ship types and
// the merged meshes the ships share.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/physics/collision_shape.h"
#include "resources/ships/ship_data.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_factory.h"
#include "scripts/ships/ship_model.h"
#ifdef VIRIVEZIR_HAS_CLIENT
#include "engine/render/backend/mesh_builder.h"
#include "engine/render/particles3d.h"
#include "engine/render/omni_light.h"
#include "engine/render/mesh_instance.h"
#endif

using game::BaseShip;
using game::ShipFactory;
using game::ShipModel;
using Group = ShipModel::Group;

namespace {

glm::vec3 centre(const ShipModel::Part& p) { return glm::vec3(p.transform[3]); }

}  // namespace

TEST(ShipCatalogue, IdsWithoutARowGiveTheWarbird) {
  for (int id : {0, 9, -1, 1000}) {
    SCOPED_TRACE(id);
    const auto& row = ShipFactory::get_ship_info(id);
    EXPECT_EQ(&row, &ShipFactory::SHIP_DEFINITIONS[0]);
    EXPECT_EQ(row.color, glm::vec3(0.2f, 0.6f, 1.0f));
    EXPECT_EQ(row.body_type, "fighter");
    EXPECT_EQ(row.wing_style, "swept");
  }
  EXPECT_EQ(ShipFactory::get_all_ship_names(),
            (std::vector<std::string>{"Warbird", "Javelin", "Spider", "Leviathan", "Terrier", "Weasel", "Lancaster",
                                      "Shark"}));
  // An unknown id builds the Warbird's model, part for part.
  EXPECT_EQ(ShipModel::build(0).parts.size(), ShipModel::build(1).parts.size());
  EXPECT_EQ(&ShipModel::shared_surfaces(-3), &ShipModel::shared_surfaces(1));
}

TEST(ShipCatalogue, CreateShipAssemblesABareShipWithTheSimplerModel) {
  const int simple_parts[] = {8, 7, 11, 8, 5, 4, 9, 9};
  const int trails[] = {2, 1, 4, 3, 2, 1, 4, 2};
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(static_cast<int>(ShipModel::build_simple(id).parts.size()), simple_parts[id - 1]);
    auto ship = ShipFactory::create_ship(id);
    const auto& row = ShipFactory::get_ship_info(id);
    int n = 0;
    for (vz::Node* c : ship->get_children()) n += dynamic_cast<vz::Particles3D*>(c) ? 1 : 0;
    EXPECT_EQ(n, trails[id - 1]);
    auto* shape = dynamic_cast<vz::CollisionShape*>(ship->find_child("CollisionShape", false));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->shape.size, glm::vec3(4, 2, 7) * row.scale);
    auto* shield = dynamic_cast<vz::MeshInstance*>(ship->find_child("ShieldEffect", false));
    ASSERT_TRUE(shield);
    EXPECT_FLOAT_EQ(shield->mesh->radius, 5.0f * std::max(row.scale.x, row.scale.z));
  }
  // The training ship's id keeps its id but takes the Warbird's looks.
  auto cadet = ShipFactory::create_ship(0);
  EXPECT_EQ(cadet->ship_id, 0);
  EXPECT_EQ(cadet->get_name(), "Warbird");
  EXPECT_TRUE(cadet->find_child("EngineTrail", false));
  EXPECT_TRUE(cadet->find_child("EngineTrail2", false));
  // The Javelin's simpler stripes stand at -1, 5, 11: only the step scales.
  std::vector<float> zs;
  ShipModel dart = ShipModel::build_simple(2);
  for (const auto& p : dart.parts)
    if (p.mesh->kind == vz::Mesh::Kind::BOX && p.mesh->size.x < 1.0f) zs.push_back(centre(p).z);
  EXPECT_EQ(zs, (std::vector<float>{-1.0f, 5.0f, 11.0f}));
  // In a tree the bare ship keeps its simpler model and adds what it lacks.
  vz::SceneTree tree;
  BaseShip* s = tree.get_root()->add_child(ShipFactory::create_ship(3));
  EXPECT_TRUE(s->find_child("ShipLight", false));
  ASSERT_TRUE(s->mesh);
  EXPECT_EQ(s->mesh->get_child(0)->get_name(), "Simple0");
}

TEST(ShipModels, PartCountsPerType) {
  struct Counts {
    int body, wings, total;
  };
  const Counts want[] = {{42, 10, 59}, {45, 6, 58}, {43, 16, 66}, {52, 18, 77},
                         {57, 8, 72},  {31, 0, 38}, {72, 18, 97}, {48, 11, 66}};
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(ShipFactory::get_ship_info(id).name);
    ShipModel m = ShipModel::build(id);
    EXPECT_EQ(m.count(Group::BODY), want[id - 1].body);
    EXPECT_EQ(m.count(Group::WINGS), want[id - 1].wings);
    EXPECT_EQ(m.count(Group::MARKERS), 4);
    EXPECT_EQ(m.count(Group::GLOWS), 3);
    EXPECT_EQ(static_cast<int>(m.parts.size()), want[id - 1].total);
    // Merged by material: a few surfaces carry every part.
    ShipModel::Surfaces surfaces = m.merge();
    int merged = 0;
    for (const auto& s : surfaces) merged += s.part_count;
    EXPECT_EQ(merged, want[id - 1].total);
    // Body, panels, vent slats, glowing trim, glass, nozzle glow, exhaust.
    EXPECT_LE(surfaces.size(), 7u);
  }
}

TEST(ShipModels, MarkersGlowsAndWingLightsStandWhereTheScaleAlonePutsThem) {
  struct Place {
    const char* name;
    glm::vec3 at;  // in units of the row's scale
  };
  const Place places[] = {{"nav_port", {-2.5f, 0.3f, 0}},   {"nav_starboard", {2.5f, 0.3f, 0}},
                          {"nav_nose", {0, 0.2f, -3.5f}},   {"nav_tail", {0, 0.5f, 3.0f}},
                          {"glow_centre", {0, 0, 3.5f}},    {"glow_starboard", {1.5f, 0, 3.0f}},
                          {"glow_port", {-1.5f, 0, 3.0f}}};
  for (int id = 1; id <= 8; ++id) {
    ShipModel m = ShipModel::build(id);
    const glm::vec3 s = ShipFactory::get_ship_info(id).scale;
    for (const Place& p : places) {
      SCOPED_TRACE(ShipFactory::get_ship_info(id).name + " " + p.name);
      const ShipModel::Part* part = m.find(p.name);
      ASSERT_TRUE(part);
      const glm::vec3 got = centre(*part);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], p.at[i] * s[i], 1e-4f);
    }
    // Port red, starboard green.
    EXPECT_EQ(glm::vec3(m.find("nav_port")->material->emission), glm::vec3(1, 0, 0));
    EXPECT_EQ(glm::vec3(m.find("nav_starboard")->material->emission), glm::vec3(0, 1, 0));
  }
  // In world units, under the ship's visual scale of 1.8.
  const float k = BaseShip::SHIP_VISUAL_SCALE;
  EXPECT_NEAR(centre(*ShipModel::build(1).find("wing_light_starboard")).x * k, 45.0f, 1e-3f);
  EXPECT_NEAR(centre(*ShipModel::build(1).find("wing_light_port")).x * k, -45.0f, 1e-3f);
  EXPECT_NEAR(centre(*ShipModel::build(7).find("wing_light_starboard")).x * k, 95.94f, 1e-3f);
}

TEST(ShipModels, SignaturePartsThatAreEasyToGetWrong) {
  // Only the spider legs take the accent among the wings.
  for (int id = 1; id <= 8; ++id) {
    SCOPED_TRACE(id);
    ShipModel m = ShipModel::build(id);
    int accented_wings = 0;
    for (const auto& p : m.parts)
      accented_wings += (p.group == Group::WINGS && p.material == m.accent_material) ? 1 : 0;
    EXPECT_EQ(accented_wings, id == 3 ? 4 : 0);
  }
  // The Javelin's four dorsal stripes: only the step grows with its length.
  ShipModel jav = ShipModel::build(2);
  std::vector<float> zs;
  for (const auto& p : jav.parts)
    if (p.mesh->kind == vz::Mesh::Kind::BOX && std::abs(p.mesh->size.z - 0.8f * 6.0f) < 1e-4f &&
        std::abs(p.mesh->size.x - 0.08f * 4.0f) < 1e-4f)
      zs.push_back(centre(p).z);
  const float stripes[] = {-3.5f, 3.7f, 10.9f, 18.1f};
  ASSERT_EQ(zs.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(zs[i], stripes[i], 1e-4f);
  // The cones of the fighter's nose tip and the dart's nose face the bow
  // with their wide end: the mesh's top (radius 0) lies toward the stern.
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    ShipModel m = ShipModel::build(id);
    const ShipModel::Part* cone = nullptr;
    for (const auto& p : m.parts)
      if (p.mesh->kind == vz::Mesh::Kind::CYLINDER && p.mesh->top_radius == 0.0f && !cone) cone = &p;
    ASSERT_TRUE(cone);
    const glm::vec3 top = glm::vec3(cone->transform * glm::vec4(0, cone->mesh->height / 2, 0, 1));
    const glm::vec3 bottom = glm::vec3(cone->transform * glm::vec4(0, -cone->mesh->height / 2, 0, 1));
    EXPECT_GT(top.z, bottom.z);
    EXPECT_GT(cone->mesh->bottom_radius, 0.0f);
  }
}

TEST(ShipModels, ShipsOfATypeShareTheirMeshesWhateverTheTeam) {
  vz::SceneTree tree;
  tree.os().quiet = true;
  auto make = [&](int id, int team) {
    auto s = std::make_unique<BaseShip>(fmt::format("S{}", tree.get_root()->get_child_count()));
    s->ship_id = id;
    s->ship_data = game::ShipData::get_by_id(id);
    s->team = team;
    return tree.get_root()->add_child(std::move(s));
  };
  BaseShip* blue = make(4, 1);
  BaseShip* red = make(4, 2);
  BaseShip* other = make(6, 1);
  auto surfaces = [](BaseShip* s) {
    std::vector<std::pair<vz::Mesh*, vz::Material*>> out;
    for (vz::Node* c : s->mesh->get_children())
      if (auto* mi = dynamic_cast<vz::MeshInstance*>(c)) out.emplace_back(mi->mesh.get(), mi->material.get());
    return out;
  };
  EXPECT_FALSE(blue->mesh->mesh);  // no box under the model
  // Without the top-view texture: one warning for the tree, not one a ship.
  int warned = 0;
  for (const std::string& w : tree.os().warnings()) warned += w.rfind("Ship sprite not found: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(warned, 1);
  EXPECT_EQ(surfaces(blue), surfaces(red));
  EXPECT_NE(surfaces(blue), surfaces(other));
  EXPECT_EQ(surfaces(blue).size(), ShipModel::shared_surfaces(4).size());
  // The light takes the accent; the team shows on a ring of its own.
  auto* light = dynamic_cast<vz::OmniLight*>(blue->find_child("ShipLight", false));
  EXPECT_EQ(light->color, ShipFactory::get_ship_info(4).accent);
  auto ring = [](BaseShip* s) { return dynamic_cast<vz::MeshInstance*>(s->find_child("TeamMarker", false)); };
  ASSERT_TRUE(ring(blue) && ring(red));
  EXPECT_NE(ring(blue)->material, ring(red)->material);
  EXPECT_EQ(ring(blue)->material, ring(other)->material);
  // Cloaking fades this ship's model only, and uncloaking gives back the
  // shared materials.
  blue->cloak();
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  EXPECT_NE(surfaces(blue), surfaces(red));
  EXPECT_FLOAT_EQ(dynamic_cast<vz::MeshInstance*>(blue->mesh->get_child(0))->material->albedo_color.a, 0.1f);
  EXPECT_FLOAT_EQ(ShipModel::shared_surfaces(4)[0].material->albedo_color.a, 1.0f);
  blue->uncloak();
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
  EXPECT_EQ(surfaces(blue), surfaces(red));
  // A ship without a record keeps its box.
  auto bare = std::make_unique<BaseShip>("Bare");
  BaseShip* b = tree.get_root()->add_child(std::move(bare));
  ASSERT_TRUE(b->mesh->mesh);
  EXPECT_EQ(b->mesh->get_child_count(), 0);
}

#ifdef VIRIVEZIR_HAS_CLIENT
TEST(MeshMerger, MergedGeometryIsThePartsMovedByTheirTransforms) {
  auto mat_a = vz::Material::make(glm::vec4(1.0f));
  auto mat_b = vz::Material::make(glm::vec4(0.5f));
  vz::MeshMerger merger;
  auto box = vz::Mesh::box({2, 2, 2});
  merger.add(box, glm::translate(glm::mat4(1.0f), {10, 0, 0}), mat_a);
  merger.add(box, glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), {0, 0, 1}), mat_a);
  merger.add(vz::Mesh::sphere(1.0f), glm::mat4(1.0f), mat_b, {1.0f, 0.0f, 0.0f, 0.5f});
  merger.add(nullptr, glm::mat4(1.0f), mat_b);  // ignored
  auto surfaces = merger.build();
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(surfaces[0].material, mat_a);
  EXPECT_EQ(surfaces[0].part_count, 2);
  EXPECT_NE(surfaces[0].mesh->merged_id, surfaces[1].mesh->merged_id);
  const vz::MeshGeometry one = vz::build_mesh_geometry(*box);
  const vz::MeshGeometry both = vz::build_mesh_geometry(*surfaces[0].mesh);
  ASSERT_EQ(both.vertices.size(), 2 * one.vertices.size());
  ASSERT_EQ(both.indices.size(), 2 * one.indices.size());
  const std::size_t n = one.vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(both.vertices[i].pos, one.vertices[i].pos + glm::vec3(10, 0, 0));
    // The turned copy's normals turn with it: +x becomes +y.
    const glm::vec3 nrm = one.vertices[i].normal, turned = both.vertices[n + i].normal;
    EXPECT_NEAR(turned.x, -nrm.y, 1e-5f);
    EXPECT_NEAR(turned.y, nrm.x, 1e-5f);
  }
  // A part's tint colours its vertices.
  for (const vz::Vertex& v : vz::build_mesh_geometry(*surfaces[1].mesh).vertices)
    ASSERT_EQ(v.color, glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));
  // The second copy's indices point at its own vertices.
  for (std::size_t i = one.indices.size(); i < both.indices.size(); ++i) EXPECT_GE(both.indices[i], n);
}
#endif
