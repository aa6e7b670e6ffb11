#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light.h"
#include "engine/render/image.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/mesh_merger.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/render/sub_viewport.h"
#include "engine/render/world_environment.h"
#include "engine/ui/canvas.h"
#include "engine/ui/container.h"
#include "engine/ui/sub_viewport_container.h"
#include "tests/gl/gl_support.h"

using namespace vz;

namespace {

// A top-down orthogonal view 60 units tall: world x goes right, world z down.
class RenderScene : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.os().quiet = true;
    auto look = std::make_unique<WorldEnvironment>();
    look->background_color = {0.0f, 0.0f, 0.0f, 1.0f};
    look->ambient_color = glm::vec3(0.15f);
    look->glow_enabled = true;
    look->glow_threshold = 1.0f;
    look->glow_intensity = 1.0f;
    look->glow_bloom = 0.0f;
    env = tree.get_root()->add_child(std::move(look));
    auto cam = std::make_unique<Camera3D>();
    cam->projection = Camera3D::Projection::ORTHOGONAL;
    cam->size = 60.0f;
    cam->position = {0.0f, 100.0f, 0.0f};
    cam->rotation = {-glm::half_pi<float>(), 0.0f, 0.0f};
    cam->current = true;
    tree.get_root()->add_child(std::move(cam));
    auto sun = std::make_unique<DirectionalLight>();
    sun->rotation = {-glm::half_pi<float>() * 0.8f, 0.3f, 0.0f};
    sun->energy = 1.0f;
    tree.get_root()->add_child(std::move(sun));
  }
  MeshInstance* add_mesh(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, glm::vec3 at) {
    auto mi = std::make_unique<MeshInstance>("Mesh", std::move(mesh), std::move(mat));
    mi->position = at;
    return tree.get_root()->add_child(std::move(mi));
  }
  glm::ivec2 screen(float wx, float wz) const {
    float half_h = 30.0f, half_w = 30.0f * static_cast<float>(size.x) / static_cast<float>(size.y);
    return {static_cast<int>((wx / half_w + 1.0f) * 0.5f * size.x), static_cast<int>((wz / half_h + 1.0f) * 0.5f * size.y)};
  }
  template <class F>
  gl_support::Stats around(const Image& img, float wx, float wz, int half, F f) const {
    glm::ivec2 p = screen(wx, wz);
    return gl_support::region(img, p.x - half, p.y - half, 2 * half, 2 * half, f);
  }
  // How picture `b` differs from `a`: the pixels `a` covers, those that only
  // one of them covers, and those whose colour differs by over a tenth.
  struct Likeness {
    int covered = 0, uncovered = 0, unlike = 0;
  };
  template <class Covers>
  static Likeness likeness(const Image& a, const Image& b, Covers covers) {
    Likeness l;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const Color ca = a.get_pixel(x, y), cb = b.get_pixel(x, y);
        const bool in_a = covers(ca);
        l.covered += in_a ? 1 : 0;
        l.uncovered += in_a != covers(cb) ? 1 : 0;
        if (std::abs(ca.r - cb.r) > 0.1f || std::abs(ca.g - cb.g) > 0.1f || std::abs(ca.b - cb.b) > 0.1f) ++l.unlike;
      }
    return l;
  }
  static bool lit(const Color& c) { return c.r + c.g + c.b > 0.1f; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      driver.begin_frame(tree);
      tree.step(1.0 / 60.0);
      driver.draw(tree);
    }
    size = glm::ivec2(tree.os().window_size);
  }
  SceneTree tree;
  WindowDriver driver;
  WorldEnvironment* env = nullptr;
  glm::ivec2 size{1280, 720};
};

const auto any = [](glm::vec4) { return true; };
const auto lit = [](glm::vec4 c) { return c.r + c.g + c.b > 0.15f; };

TEST_F(RenderScene, EveryPrimitiveLitEmissiveParticlesCustomShaderAndGlow) {
  VZ_REQUIRE_WINDOW(driver, tree);
  auto grey = Material::make({0.8f, 0.8f, 0.8f, 1.0f});
  struct Shape {
    std::shared_ptr<Mesh> mesh;
    glm::vec3 at;
  };
  auto cone = Mesh::cylinder(0.0f, 4.0f, 6.0f);
  auto quad = Mesh::quad({8.0f, 8.0f});
  std::vector<Shape> shapes = {
      {Mesh::box({7, 7, 7}), {-40, 0, -18}},          {Mesh::sphere(4.0f), {-24, 0, -18}},
      {Mesh::cylinder(3.5f, 3.5f, 6.0f), {-8, 0, -18}}, {cone, {8, 0, -18}},
      {Mesh::capsule(3.0f, 9.0f), {24, 0, -18}},        {Mesh::prism({7, 7, 7}), {40, 0, -18}},
      {Mesh::torus(2.0f, 4.5f), {-40, 0, 0}},           {Mesh::box({7, 7, 7}), {-24, 0, 0}},
  };
  for (auto& s : shapes) add_mesh(s.mesh, grey, s.at);
  // The quad faces +z; turn it to face the camera above.
  add_mesh(quad, grey, {-8, 0, 0})->rotation = {-glm::half_pi<float>(), 0, 0};
  // A line strip drawn unshaded in green.
  auto green_line = Material::make({0, 1, 0, 1});
  green_line->unshaded = true;
  std::vector<glm::vec3> zig;
  for (int i = 0; i <= 16; ++i) zig.push_back({-40.0f + 5.0f * i, 0.0f, 24.0f + (i % 2 ? 2.0f : -2.0f)});
  add_mesh(Mesh::line_strip(zig), green_line, {0, 0, 0});

  // Lit emissive sphere: orange emission over the glow threshold.
  add_mesh(Mesh::sphere(3.0f), Material::emissive({1, 0.5f, 0.1f, 1}, {1.0f, 0.5f, 0.1f}, 4.0f), {8, 0, 0});
  // A red point light over a white box.
  auto omni = std::make_unique<OmniLight>();
  omni->position = {24, 8, 0};
  omni->color = {1, 0, 0};
  omni->energy = 3.0f;
  omni->range = 20.0f;
  tree.get_root()->add_child(std::move(omni));
  add_mesh(Mesh::box({7, 1, 7}), Material::make({0.4f, 0.4f, 0.4f, 1}), {24, 0, 0});

  // Custom surface shader: stripes of red and a uniform colour.
  auto custom = std::make_shared<Material>();
  custom->shader_code = R"(
uniform vec4 stripe_color;
void surface(inout SurfaceData s) {
  float k = step(0.5, fract(s.uv.x * 3.0));
  s.albedo = mix(vec3(1.0, 0.0, 0.0), stripe_color.rgb, k);
  s.unshaded = true;
}
)";
  custom->uniforms["stripe_color"] = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
  add_mesh(Mesh::quad({10, 10}), custom, {40, 0, 0})->rotation = {-glm::half_pi<float>(), 0, 0};

  // A billboard quad standing on edge to the camera still faces it.
  auto cyan = Material::make({0, 1, 1, 1});
  cyan->unshaded = true;
  cyan->billboard = true;
  add_mesh(Mesh::quad({6, 6}), cyan, {-8, 0, 14});

  // Particles: yellow turning red, flying towards the camera.
  auto parts = std::make_unique<Particles3D>();
  parts->position = {30, 0, 18};
  parts->amount = 60;
  parts->lifetime = 1.0;
  parts->direction = {0, 1, 0};
  parts->spread = 60.0f;
  parts->initial_velocity_min = parts->initial_velocity_max = 4.0f;
  parts->scale_min = parts->scale_max = 6.0f;
  parts->color_ramp = {{0.0f, {1, 1, 0, 1}}, {1.0f, {1, 0, 0, 1}}};
  tree.get_root()->add_child(std::move(parts));

  frames(30);
  Image shot = driver.read_pixels();
  ASSERT_TRUE(shot.save_png(gl_support::screenshot_path("virivezir_render.png")));

  for (auto& s : shapes) {
    // The torus is empty in its middle: look at its ring.
    float dx = s.mesh->kind == Mesh::Kind::TORUS ? 3.25f : 0.0f;
    auto st = around(shot, s.at.x + dx, s.at.z, dx > 0.0f ? 3 : 6, lit);
    EXPECT_GT(st.matching, st.count / 2) << "primitive at " << s.at.x << "," << s.at.z;
  }
  EXPECT_GT(around(shot, -8, 0, 6, lit).matching, 100) << "quad";
  auto line = gl_support::region(shot, screen(-40, 22).x, screen(0, 21).y, screen(40, 0).x - screen(-40, 0).x,
                                 screen(0, 27).y - screen(0, 21).y, [](glm::vec4 c) { return c.g > 0.5f && c.r < 0.3f; });
  EXPECT_GT(line.matching, 100) << "line strip";
  EXPECT_GT(around(shot, -8, 14, 2, [](glm::vec4 c) { return c.g > 0.9f && c.b > 0.9f && c.r < 0.1f; }).matching, 10)
      << "billboard";
  // Emissive: bright orange core, and glow spilling past its 3-unit radius.
  auto core = around(shot, 8, 0, 4, [](glm::vec4 c) { return c.r > 0.95f && c.g > 0.6f && c.b < c.g; });
  EXPECT_GT(core.matching, core.count / 2);
  glm::ivec2 edge = screen(8.0f + 4.0f, 0.0f);
  auto halo = gl_support::region(shot, edge.x, edge.y - 3, 6, 6, any);
  EXPECT_GT(halo.mean.r, 0.05f) << "glow around the emissive sphere";
  auto far = around(shot, 0, 10, 3, any);
  EXPECT_LT(far.mean.r, 0.02f) << "background stays dark";
  // The red light tints the white box red.
  auto tinted = around(shot, 24, 0, 4, any);
  EXPECT_GT(tinted.mean.r, tinted.mean.g + 0.2f);
  // The custom shader's two colours.
  auto red = around(shot, 40, 0, 12, [](glm::vec4 c) { return c.r > 0.9f && c.b < 0.1f; });
  auto blue = around(shot, 40, 0, 12, [](glm::vec4 c) { return c.b > 0.9f && c.r < 0.1f; });
  EXPECT_GT(red.matching, 50);
  EXPECT_GT(blue.matching, 50);
  // Particles: yellow to red sprites near the emitter.
  auto sparks = around(shot, 30, 18, 40, [](glm::vec4 c) { return c.r > 0.7f && c.b < 0.3f; });
  EXPECT_GT(sparks.matching, 100) << "particles";

  // Two boxes of the same description share one mesh: building again adds none.
  int built = driver.renderer()->get_stats().meshes_built;
  add_mesh(Mesh::box({7, 7, 7}), grey, {-40, 0, 12});
  frames(1);
  EXPECT_EQ(driver.renderer()->get_stats().meshes_built, built);
  EXPECT_GT(driver.renderer()->get_stats().particles, 0);

  // Glow off: no halo.
  env->glow_enabled = false;
  frames(1);
  Image plain = driver.read_pixels();
  auto no_halo = gl_support::region(plain, edge.x, edge.y - 3, 6, 6, any);
  EXPECT_LT(no_halo.mean.r, halo.mean.r * 0.5f);
}

TEST_F(RenderScene, OneShotParticlesEndAndBadShadersFallBack) {
  VZ_REQUIRE_WINDOW(driver, tree);
  auto parts = std::make_unique<Particles3D>();
  parts->one_shot = true;
  parts->explosiveness = 1.0f;
  parts->amount = 20;
  parts->lifetime = 0.5;
  parts->scale_min = parts->scale_max = 4.0f;
  Particles3D* p = tree.get_root()->add_child(std::move(parts));
  frames(2);
  EXPECT_EQ(driver.renderer()->get_stats().particles, 20);
  frames(40);
  EXPECT_EQ(driver.renderer()->get_stats().particles, 0);
  EXPECT_FALSE(p->emitting);
  p->restart();
  frames(2);
  EXPECT_EQ(driver.renderer()->get_stats().particles, 20);

  // Broken shader code: an error is reported and the mesh is still drawn.
  auto bad = Material::make({0, 1, 0, 1});
  bad->unshaded = true;
  bad->shader_code = "void surface(inout SurfaceData s) { s.albedo = nonsense; }";
  add_mesh(Mesh::box({8, 8, 8}), bad, {-30, 0, 0});
  frames(1);
  Image shot = driver.read_pixels();
  EXPECT_GT(around(shot, -30, 0, 5, [](glm::vec4 c) { return c.g > 0.9f; }).matching, 50);
  bool reported = false;
  for (auto& e : tree.os().errors()) reported |= e.find("shader") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Copies of one mesh in materials equal in every field (shared or not) are
// one draw call, each copy where its node is and in its own tint; a look that
// differs, or a copy whose material changes, is a call of its own.
TEST_F(RenderScene, DarkLightsLeaveTheirPlacesToALitOne) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  env->ambient_color = glm::vec3(0.0f);
  for (Node* n : tree.get_root()->get_children())
    if (auto* sun = dynamic_cast<DirectionalLight*>(n)) sun->energy = 0.0f;
  add_mesh(Mesh::box({50, 1, 50}), Material::make({0.8f, 0.8f, 0.8f, 1.0f}), {0.0f, -1.0f, 0.0f});
  // More dark lights than a draw takes, ahead of the one that shines.
  for (int i = 0; i < 12; ++i) {
    auto dark = std::make_unique<OmniLight>();
    dark->energy = 0.0f;
    dark->position = {-20.0f + 3.0f * static_cast<float>(i), 2.0f, -20.0f};
    tree.get_root()->add_child(std::move(dark));
  }
  auto red = std::make_unique<OmniLight>();
  red->color = {1.0f, 0.1f, 0.1f};
  red->energy = 2.0f;
  red->range = 15.0f;
  red->position = {0.0f, 3.0f, 0.0f};
  tree.get_root()->add_child(std::move(red));
  frames(2);
  Image pic = driver.read_pixels();
  auto reddish = [](glm::vec4 c) { return c.r > 0.3f && c.r > 2.0f * c.g; };
  EXPECT_GT(around(pic, 0.0f, 0.0f, 20, reddish).matching, 400);
}

// Fog tints by distance, on meshes and specks alike, and leaves with the
// environment's switch: the programs are made with it or without.
TEST_F(RenderScene, FogTintsWhatLiesFarAndGoesWithItsSwitch) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  auto white = Material::make({1.0f, 1.0f, 1.0f, 1.0f});
  white->unshaded = true;
  add_mesh(Mesh::box({10, 1, 10}), white, {-15.0f, 0.0f, 0.0f});
  add_mesh(Mesh::sphere(0.3f), white, {15.0f, 0.0f, 0.0f});  // a speck: under four pixels
  env->fog_color = {0.0f, 0.0f, 1.0f};
  env->fog_density = 0.05f;  // the camera 100 units above: all but gone
  auto blue = [](glm::vec4 c) { return c.b > 0.8f && c.r < 0.2f; };
  auto whitish = [](glm::vec4 c) { return c.r > 0.8f && c.b > 0.8f; };
  for (bool fog : {true, false, true}) {
    env->fog_enabled = fog;
    frames(2);
    Image pic = driver.read_pixels();
    for (float x : {-15.0f, 15.0f})
      EXPECT_EQ(around(pic, x, 0.0f, 1, fog ? +blue : +whitish).matching, 4) << "fog " << fog << " at " << x;
  }
}

// A merged model drawn a few dozen pixels across gets coarser parts of its
// own, each still in its place; drawn large, the full model.
TEST_F(RenderScene, SmallCopiesOfAMergedModelKeepTheirShape) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  auto white = Material::make({0.9f, 0.9f, 0.9f, 1.0f});
  white->unshaded = true;
  MeshMerger merger;
  merger.add(Mesh::box({4, 4, 4}), glm::mat4(1.0f), white);
  merger.add(Mesh::sphere(3.0f), glm::translate(glm::mat4(1.0f), {25.0f, 0.0f, 0.0f}), white);
  const auto model = merger.build().front().mesh;
  add_mesh(model, white, {-40.0f, 0.0f, -15.0f});
  frames(1);
  const int built = driver.renderer()->get_stats().meshes_built;
  // A tenth of the size: about 35 pixels across.
  add_mesh(model, white, {-10.0f, 0.0f, 15.0f})->scale = glm::vec3(0.1f);
  frames(1);
  EXPECT_EQ(driver.renderer()->get_stats().meshes_built, built + 1) << "a coarse level";
  Image pic = driver.read_pixels();
  auto whitish = [](glm::vec4 c) { return c.r > 0.8f && c.g > 0.8f; };
  EXPECT_GT(around(pic, -15.0f, -15.0f, 10, whitish).matching, 300) << "the large model's ball";
  EXPECT_GT(around(pic, -7.5f, 15.0f, 3, whitish).matching, 12) << "the small model's ball";
  EXPECT_GT(around(pic, -10.0f, 15.0f, 1, whitish).matching, 0) << "the small model's box";
  EXPECT_EQ(around(pic, -8.75f, 15.0f, 1, whitish).matching, 0) << "nothing between them";
}

// A thin ring's tube is coarsened by its own width on screen, not the
// ring's: a large ring with a tube a few pixels wide keeps its outline.
TEST_F(RenderScene, ThinRingsGetCoarseTubesAndKeepTheirOutline) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  auto gold = Material::make({1.0f, 0.8f, 0.3f, 1.0f});
  gold->unshaded = true;
  // Its tube about 3 pixels across; a tube of 64 sides cut by as much
  // keeps the 16 of a full ring.
  auto fine = Mesh::torus(19.5f, 20.0f);
  fine->rings = 64;
  MeshInstance* ring = add_mesh(fine, gold, {0, 0, 0});
  frames(2);
  const Image full = driver.read_pixels();
  const long long full_vertices = driver.renderer()->get_stats().vertices;
  ring->mesh = Mesh::torus(19.5f, 20.0f);
  frames(2);
  const Image coarse = driver.read_pixels();
  EXPECT_LT(driver.renderer()->get_stats().vertices * 3, full_vertices);
  const Likeness l = likeness(full, coarse, [](const Color& c) { return c.r > 0.5f; });
  EXPECT_GT(l.covered, 2000);
  EXPECT_LT(l.uncovered, l.covered / 20) << l.uncovered << " of " << l.covered;
}

// What lies wholly out of view is not drawn; what reaches into it is, its
// middle out of view or not.
TEST_F(RenderScene, OnlyWhatReachesIntoTheViewIsDrawn) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  auto red = Material::make({1.0f, 0.1f, 0.1f, 1.0f});
  red->unshaded = true;
  // The camera sees about 53 units either side across and 30 up and down.
  add_mesh(Mesh::box({4, 4, 4}), red, {80, 0, 0});
  add_mesh(Mesh::sphere(3.0f), red, {0, 0, -40});
  add_mesh(Mesh::box({2, 2, 2}), red, {0, 130, 0});  // behind the camera
  MeshMerger merger;
  merger.add(Mesh::box({2, 2, 2}), glm::translate(glm::mat4(1.0f), {40.0f, 0.0f, 0.0f}), red);
  add_mesh(merger.build().front().mesh, red, {-100, 0, 0});  // its one part at -60: out of view
  frames(1);
  EXPECT_EQ(driver.renderer()->get_stats().draw_calls, 0);
  // A long bar whose middle lies out of view, and the merged model moved so
  // that its part comes into view.
  MeshInstance* bar = add_mesh(Mesh::box({60, 2, 2}), red, {70, 0, 0});
  frames(1);
  Image pic = driver.read_pixels();
  auto reddish = [](glm::vec4 c) { return c.r > 0.8f && c.g < 0.3f; };
  EXPECT_GT(around(pic, 48.0f, 0.0f, 2, reddish).matching, 8) << "the bar's end in view";
  EXPECT_EQ(driver.renderer()->get_stats().draw_calls, 1);
  bar->visible = false;
  for (Node* n : tree.get_root()->get_children())
    if (auto* mi = dynamic_cast<MeshInstance*>(n); mi && mi->mesh->kind == Mesh::Kind::MERGED) mi->position.x = -50.0f;
  frames(1);
  pic = driver.read_pixels();
  EXPECT_GT(around(pic, -10.0f, 0.0f, 1, reddish).matching, 3) << "the merged model's part";
}

TEST_F(RenderScene, CopiesOfOneMeshAndLookShareADrawCall) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  const auto box = Mesh::box({3, 3, 3});
  const auto shared_grey = Material::make({0.7f, 0.7f, 0.7f, 1.0f});
  std::vector<MeshInstance*> greys;
  for (int i = 0; i < 24; ++i) {
    // Half share one material, half have an equal one of their own.
    auto mat = i % 2 ? shared_grey : Material::make({0.7f, 0.7f, 0.7f, 1.0f});
    mat->unshaded = true;
    greys.push_back(add_mesh(box, mat, {-45.0f + 7.5f * static_cast<float>(i % 12), 0.0f, i < 12 ? -20.0f : -10.0f}));
  }
  auto red = Material::make({1.0f, 0.1f, 0.1f, 1.0f});
  red->unshaded = true;
  for (int i = 0; i < 6; ++i) add_mesh(box, red, {-20.0f + 8.0f * static_cast<float>(i), 0.0f, 5.0f});
  // Glowing shots: blended copies of one look, whatever their depth.
  auto shot = Material::emissive({0.2f, 0.4f, 1.0f, 0.8f}, {0.2f, 0.4f, 1.0f}, 1.0f);
  shot->transparent = true;
  shot->unshaded = true;
  const auto ball = Mesh::sphere(1.5f);
  for (int i = 0; i < 10; ++i)
    add_mesh(ball, std::make_shared<Material>(*shot), {-30.0f + 6.0f * static_cast<float>(i), static_cast<float>(i), 18.0f});
  frames(2);
  const Renderer::Stats& stats = driver.renderer()->get_stats();
  EXPECT_EQ(stats.draw_calls, 3);
  EXPECT_EQ(stats.instances, 40);
  Image pic = driver.read_pixels();
  auto grey = [](glm::vec4 c) { return std::abs(c.r - 0.7f) < 0.05f && std::abs(c.b - 0.7f) < 0.05f; };
  auto reddish = [](glm::vec4 c) { return c.r > 0.9f && c.g < 0.2f; };
  auto blue = [](glm::vec4 c) { return c.b > 0.5f && c.b > c.r + 0.3f; };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(around(pic, -45.0f + 7.5f * static_cast<float>(i), -20.0f, 4, grey).matching, 40);
    EXPECT_EQ(around(pic, -45.0f + 7.5f * static_cast<float>(i) + 3.75f, -20.0f, 2, grey).matching, 0);  // gaps stay empty
  }
  for (int i = 0; i < 6; ++i) EXPECT_GT(around(pic, -20.0f + 8.0f * static_cast<float>(i), 5.0f, 4, reddish).matching, 40);
  for (int i = 0; i < 10; ++i) EXPECT_GT(around(pic, -30.0f + 6.0f * static_cast<float>(i), 18.0f, 3, blue).matching, 10);

  // One copy fades (as a spent shot does): it leaves the batch, and is drawn fading.
  greys[3]->material = Material::make({0.7f, 0.7f, 0.7f, 1.0f});
  greys[3]->material->unshaded = true;
  greys[3]->material->albedo_color.r = 0.2f;
  frames(1);
  EXPECT_EQ(stats.draw_calls, 4);
  pic = driver.read_pixels();
  EXPECT_EQ(around(pic, -45.0f + 7.5f * 3, -20.0f, 4, grey).matching, 0);
  EXPECT_GT(around(pic, -45.0f + 7.5f * 2, -20.0f, 4, grey).matching, 40);
}

// Still far scenery is drawn once more into a layer of its own and from then
// on laid over the live sky: the picture must be the one drawing it all
// every frame gives, and follow a change to the scenery at once.
TEST_F(RenderScene, KeptBackdropLooksAsIfDrawnEveryFrameAndFollowsChanges) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  std::vector<MeshInstance*> scenery;
  // A sky whose shader reads the clock (it shimmers by a hair), drawn first.
  auto sky = std::make_shared<Material>();
  sky->render_priority = -10;
  sky->shader_code = R"(
void surface(inout SurfaceData s) {
  s.albedo = vec3(0.05, 0.1, 0.3 + 0.005 * sin(s.time) + 0.1 * step(0.0, s.world_pos.x));
  s.unshaded = true;
}
)";
  scenery.push_back(add_mesh(Mesh::box({200, 1, 200}), sky, {0, -60, 0}));
  // A lit planet whose albedo is half transparent but which is opaque: it
  // hides the sky.
  auto rock = Material::make({0.8f, 0.5f, 0.3f, 0.5f});
  rock->transparent = false;
  MeshInstance* planet = add_mesh(Mesh::sphere(12.0f), rock, {-20, -40, 0});
  scenery.push_back(planet);
  // A translucent cloud half over the planet, half over the sky, and an
  // additive halo.
  auto cloud = Material::make({1.0f, 1.0f, 1.0f, 0.5f});
  cloud->transparent = true;
  cloud->unshaded = true;
  MeshInstance* cloud_mi = add_mesh(Mesh::sphere(8.0f), cloud, {-8, -20, 0});
  scenery.push_back(cloud_mi);
  auto halo = Material::make({0.2f, 0.8f, 0.3f, 0.6f});
  halo->additive = true;
  halo->unshaded = true;
  scenery.push_back(add_mesh(Mesh::sphere(6.0f), halo, {20, -30, 10}));
  // And a ship in front, which is not scenery.
  auto hull = Material::make({0.9f, 0.9f, 0.9f, 1.0f});
  hull->unshaded = true;
  add_mesh(Mesh::box({6, 2, 6}), hull, {22, 0, 10});

  const glm::vec2 points[] = {{-20, 0}, {-26, 6}, {-8, 0}, {-2, 0}, {20, 10}, {26, 14}, {22, 10}, {40, -20}, {-40, 20}};
  auto sample = [&](const Image& img) {
    std::vector<glm::vec4> out;
    for (glm::vec2 w : points) out.push_back(glm::vec4(around(img, w.x, w.y, 1, any).mean, 1.0f));
    return out;
  };
  frames(2);
  const std::vector<glm::vec4> drawn = sample(driver.read_pixels());
  for (MeshInstance* mi : scenery) mi->backdrop = true;
  const int draws_every_frame = driver.renderer()->get_stats().draw_calls;
  frames(3);  // drawn, kept, then laid over the sky
  EXPECT_LT(driver.renderer()->get_stats().draw_calls, draws_every_frame);
  const std::vector<glm::vec4> kept = sample(driver.read_pixels());
  for (std::size_t i = 0; i < std::size(points); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(kept[i].r, drawn[i].r, 0.02f);
    EXPECT_NEAR(kept[i].g, drawn[i].g, 0.02f);
    EXPECT_NEAR(kept[i].b, drawn[i].b, 0.02f);
  }
  // The cloud turns red and the planet moves: the next frame shows both.
  cloud->albedo_color = {1.0f, 0.0f, 0.0f, 0.5f};
  planet->position.x = 20.0f;
  frames(1);
  Image pic = driver.read_pixels();
  auto reddish = [](glm::vec4 c) { return c.r > c.g + 0.2f && c.r > c.b + 0.1f; };
  EXPECT_GT(around(pic, -4, 0, 2, reddish).matching, 10);
  auto near = [](glm::vec3 a, glm::vec4 b) {
    return glm::all(glm::lessThan(glm::abs(a - glm::vec3(b)), glm::vec3(0.03f)));
  };
  EXPECT_TRUE(near(around(pic, 20, 0, 1, any).mean, drawn[0]));   // the planet's middle, moved
  EXPECT_TRUE(near(around(pic, -20, 0, 1, any).mean, drawn[8]));  // and sky where it was
}

// Flat-coloured see-through balls are drawn as the discs of their outlines:
// under a perspective camera, out to the corners of the view, the picture
// must be the one the balls themselves give.
TEST_F(RenderScene, FlatBallsDrawnAsDiscsLookLikeTheBalls) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  for (Node* n : tree.get_root()->get_children())
    if (auto* cam = dynamic_cast<Camera3D*>(n)) {
      cam->projection = Camera3D::Projection::PERSPECTIVE;
      cam->fov = 70.0f;
    }
  auto glass = Material::make({0.2f, 0.6f, 1.0f, 0.6f});
  glass->unshaded = true;
  auto glow = Material::make({1.0f, 0.5f, 0.1f, 0.7f});
  glow->additive = true;
  glow->unshaded = true;
  // The same looks through a shader of their own that changes nothing:
  // those are drawn as balls.
  auto as_ball = [](std::shared_ptr<Material> m) {
    auto b = std::make_shared<Material>(*m);
    b->shader_code = "void surface(inout SurfaceData s) {}";
    return b;
  };
  std::vector<std::pair<MeshInstance*, std::shared_ptr<Material>>> balls;
  const auto ball = Mesh::sphere(9.0f);
  for (int x = -3; x <= 3; ++x)
    for (int z = -2; z <= 2; ++z) {
      auto mat = (x + z) % 2 ? glass : glow;
      MeshInstance* mi = add_mesh(ball, as_ball(mat), {34.0f * x, 4.0f * static_cast<float>(z), 27.0f * z});
      balls.emplace_back(mi, mat);
    }
  frames(2);
  const Image drawn_as_balls = driver.read_pixels();
  const long long ball_vertices = driver.renderer()->get_stats().vertices;
  for (auto& [mi, mat] : balls) mi->material = mat;
  frames(2);
  const Image drawn_as_discs = driver.read_pixels();
  EXPECT_LT(driver.renderer()->get_stats().vertices * 4, ball_vertices);
  const Likeness l = likeness(drawn_as_balls, drawn_as_discs, lit);
  EXPECT_GT(l.covered, drawn_as_balls.width * drawn_as_balls.height / 10);
  EXPECT_LT(l.unlike, l.covered / 50) << l.unlike << " of " << l.covered;
}

// Balls a few pixels wide are drawn as specks, rounded and shaded by the
// ball's normal: they must give the ball's picture, and cost fewer
// vertices. Bigger opaque or lit balls stay balls; see-through ones with
// nothing left to see are not drawn.
TEST_F(RenderScene, SpecksLookLikeTheBallsAndBigBallsStayBalls) {
  VZ_REQUIRE_WINDOW(driver, tree);
  env->glow_enabled = false;
  frames(1);
  const float per_unit = static_cast<float>(size.y) / 60.0f;  // the camera shows 60 units high
  auto as_ball = [](const std::shared_ptr<Material>& m) {
    auto b = std::make_shared<Material>(*m);
    b->shader_code = "void surface(inout SurfaceData s) {}";  // changes nothing, keeps the ball
    return b;
  };
  auto spark = Material::make({1.0f, 0.7f, 0.2f, 1.0f});
  spark->unshaded = true;
  auto shaded = Material::make({0.3f, 0.5f, 1.0f, 1.0f});
  auto lit_glass = Material::make({0.9f, 0.3f, 0.6f, 0.7f});
  lit_glass->transparent = true;
  struct Case {
    const char* what;
    std::shared_ptr<Material> mat;
    float radius_px;
    bool disc;
  };
  const Case cases[] = {{"opaque flat speck", spark, 3.0f, true},
                        {"lit speck", shaded, 3.0f, true},
                        {"lit see-through speck", lit_glass, 3.0f, true},
                        {"opaque flat ball", spark, 12.0f, false},
                        {"lit ball", shaded, 12.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<MeshInstance*> balls;
    const auto ball = Mesh::sphere(c.radius_px / per_unit);
    if (c.disc) {
      // Fine enough that the ball's coarsest copy still shows its true
      // outline and shading.
      ball->radial_segments = 128;
      ball->rings = 64;
    }
    for (int x = -6; x <= 6; ++x)
      for (int z = -3; z <= 3; ++z) balls.push_back(add_mesh(ball, as_ball(c.mat), {7.1f * x, 0.0f, 7.3f * z}));
    frames(2);
    const Image as_balls = driver.read_pixels();
    const long long ball_vertices = driver.renderer()->get_stats().vertices;
    for (MeshInstance* mi : balls) mi->material = c.mat;
    frames(2);
    const Image as_drawn = driver.read_pixels();
    const long long vertices = driver.renderer()->get_stats().vertices;
    if (c.disc)
      EXPECT_LT(vertices * 2, ball_vertices);
    else
      EXPECT_EQ(vertices, ball_vertices);
    // The same pixels, each about as bright.
    const Likeness l = likeness(as_balls, as_drawn, lit);
    EXPECT_GT(l.covered, static_cast<int>(balls.size()) * 10);
    EXPECT_LT(l.uncovered, l.covered / 20) << l.uncovered << " of " << l.covered;
    EXPECT_LT(l.unlike, l.covered / 20) << l.unlike << " of " << l.covered;
    for (MeshInstance* mi : balls) mi->queue_free();
    frames(1);
  }
  // A see-through ball faded all the way out costs no draw.
  auto faded = Material::make({1.0f, 1.0f, 1.0f, 0.0f});
  faded->transparent = true;
  add_mesh(Mesh::sphere(5.0f), faded, {0, 0, 0});
  frames(1);
  EXPECT_EQ(driver.renderer()->get_stats().draw_calls, 0);
  faded->albedo_color.a = 0.5f;
  frames(1);
  EXPECT_EQ(driver.renderer()->get_stats().draw_calls, 1);
}

TEST_F(RenderScene, SubViewportShowsItsOwnSceneInTheInterface) {
  VZ_REQUIRE_WINDOW(driver, tree);
  auto box = std::make_unique<SubViewportContainer>();
  box->position = {20, 20};
  box->size = {200, 200};
  auto* container = tree.get_root()->add_child(std::move(box));
  auto* vp = container->add_child(std::make_unique<SubViewport>());
  auto vp_env = std::make_unique<WorldEnvironment>();
  vp_env->background_color = {0.0f, 0.3f, 0.0f, 1.0f};
  vp_env->glow_enabled = false;
  vp->add_child(std::move(vp_env));
  auto cam = std::make_unique<Camera3D>();
  cam->position = {0, 0, 10};
  cam->current = true;
  vp->add_child(std::move(cam));
  auto mat = Material::make({1, 0, 1, 1});
  mat->unshaded = true;
  vp->add_child(std::make_unique<MeshInstance>("Ship", Mesh::box({3, 3, 3}), mat));
  // Custom drawing on a control, above the preview.
  auto overlay = std::make_unique<Control>("Overlay");
  overlay->position = {300, 20};
  overlay->size = {200, 200};
  overlay->on_draw = [](Canvas& c) {
    c.draw_circle({100, 100}, 50, {1, 1, 0, 1});
    c.draw_arc({100, 100}, 80, 0.0f, 3.14159f, 32, {0, 1, 1, 1}, 3.0f);
    c.draw_polygon({{0, 0}, {60, 0}, {30, 30}, {60, 60}, {0, 60}}, {1, 0, 0, 1});
    c.draw_string({10, 180}, "RPM", 16, {1, 1, 1, 1});
  };
  tree.get_root()->add_child(std::move(overlay));
  frames(2);
  Image shot = driver.read_pixels();
  shot.save_png(gl_support::screenshot_path("virivezir_viewport.png"));
  auto bg = gl_support::region(shot, 25, 25, 20, 20, any);
  EXPECT_GT(bg.mean.g, 0.25f) << "the viewport's own background";
  auto ship = gl_support::region(shot, 110, 110, 20, 20, any);
  EXPECT_GT(ship.mean.r, 0.9f);
  EXPECT_GT(ship.mean.b, 0.9f);
  EXPECT_LT(ship.mean.g, 0.1f);
  auto disc = gl_support::region(shot, 390, 110, 20, 20, any);
  EXPECT_GT(disc.mean.r, 0.9f);
  EXPECT_GT(disc.mean.g, 0.9f);
  // The concave polygon's notch stays empty; its body is red.
  EXPECT_GT(gl_support::region(shot, 305, 25, 10, 10, any).mean.r, 0.9f);
  EXPECT_LT(gl_support::region(shot, 352, 45, 6, 10, any).mean.r, 0.2f);
  EXPECT_GT(gl_support::region(shot, 310, 195, 40, 20, [](glm::vec4 c) { return c.r > 0.8f && c.g > 0.8f; }).matching,
            10)
      << "text";
}

}  // namespace
