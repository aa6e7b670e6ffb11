// Client frame time: a fight-sized scene (many primitive meshes, lights,
// particles, glow) and a HUD of controls, drawn into a 1280x720 window.
// Without a display it reports nothing and exits cleanly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/render/world_environment.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/vbox_container.h"
#include "frame_loop.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"
#include "scripts/ui/hud.h"

using namespace vz;

namespace {

void build_scene(SceneTree& tree) {
  Node* root = tree.get_root();
  auto env = std::make_unique<WorldEnvironment>();
  env->glow_enabled = true;
  root->add_child(std::move(env));
  auto cam = std::make_unique<Camera3D>();
  // The camera hangs 400 above the origin and is pitched a quarter turn down onto the plane y = 0,
  // where the meshes lie. Its 60 degree angle reaches 400 * tan(30°), about 231 units, to either
  // side of the centre along the axis it spans.
  cam->position = {0, 400, 0};
  cam->rotation = {-glm::half_pi<float>(), 0, 0};
  cam->fov = 60.0f;
  cam->current = true;
  root->add_child(std::move(cam));
  auto sun = std::make_unique<DirectionalLight>();
  sun->rotation = {-1.0f, 0.4f, 0.0f};
  root->add_child(std::move(sun));
  Random& rng = tree.random();
  // The 300 meshes share these six shapes, 50 to each, but each has a material of its own.
  const std::shared_ptr<Mesh> shapes[] = {Mesh::box({6, 3, 10}), Mesh::sphere(4.0f), Mesh::cylinder(2, 2, 6),
                                          Mesh::capsule(2, 8), Mesh::prism({6, 2, 8}), Mesh::torus(3, 5)};
  for (int i = 0; i < 300; ++i) {
    auto mat = Material::make({static_cast<float>(rng.randf()), static_cast<float>(rng.randf()), 0.8f, 1.0f});
    // Every tenth mesh glows, 30 in all, which gives the glow pass something to work on.
    if (i % 10 == 0) {
      mat->emission_enabled = true;
      mat->emission = {1.0f, 0.6f, 0.2f};
      mat->emission_energy = 2.0f;
    }
    // Indices 0, 17, 34 and so on up to 289 make 18 see-through meshes. Indices 0 and 170 are also
    // multiples of ten, so those two both glow and blend.
    if (i % 17 == 0) mat->transparent = true, mat->albedo_color.a = 0.5f;
    auto mi = std::make_unique<MeshInstance>("M", shapes[i % 6], mat);
    mi->position = {static_cast<float>(rng.randf_range(-350, 350)), 0.0f, static_cast<float>(rng.randf_range(-200, 200))};
    mi->rotation.y = static_cast<float>(rng.randf_range(0, 6.28));
    root->add_child(std::move(mi));
  }
  for (int i = 0; i < 8; ++i) {
    auto o = std::make_unique<OmniLight>();
    o->position = {static_cast<float>(rng.randf_range(-300, 300)), 20.0f, static_cast<float>(rng.randf_range(-180, 180))};
    o->range = 120.0f;
    o->color = {0.6f, 0.8f, 1.0f};
    root->add_child(std::move(o));
  }
  for (int i = 0; i < 10; ++i) {
    auto p = std::make_unique<Particles3D>();
    p->position = {static_cast<float>(rng.randf_range(-300, 300)), 0.0f, static_cast<float>(rng.randf_range(-180, 180))};
    // Ten emitters of 40 ask for 400 particles in total.
    p->amount = 40;
    p->spread = 180.0f;
    p->initial_velocity_min = 5.0f;
    p->initial_velocity_max = 15.0f;
    p->scale_min = p->scale_max = 4.0f;
    root->add_child(std::move(p));
  }
  // A HUD: panels, bars, labels, a custom-drawn radar.
  auto layer = std::make_unique<CanvasLayer>("HUD");
  auto box = std::make_unique<VBoxContainer>();
  box->position = {20, 20};
  box->size = {260, 300};
  for (int i = 0; i < 6; ++i) {
    box->add_child(std::make_unique<Label>("L", "Energy 1450 / 1500"));
    auto bar = std::make_unique<ProgressBar>();
    bar->set_value(60.0);
    box->add_child(std::move(bar));
  }
  layer->add_child(std::move(box));
  auto radar = std::make_unique<Control>("Radar");
  radar->position = {1060, 500};
  radar->size = {200, 200};
  // Coordinates are local to the 200x200 control, so {100, 100} is its middle. The 40 dots come
  // from sine and cosine of the index rather than from random numbers, so each redraw issues the
  // same 42 draw calls. Their centres stay within 20 to 180 across and 40 to 160 down.
  radar->on_draw = [](Canvas& c) {
    c.draw_circle({100, 100}, 98, {0, 0.1f, 0.2f, 0.7f});
    c.draw_arc({100, 100}, 98, 0, 6.283f, 64, {0.3f, 0.8f, 1, 1}, 2);
    for (int i = 0; i < 40; ++i) c.draw_circle({100 + 80 * std::cos(i * 0.7f), 100 + 60 * std::sin(i * 1.3f)}, 3, {1, 0, 0, 1});
  };
  layer->add_child(std::move(radar));
  // add_child returns the plain pointer, so the position can still be set after ownership has
  // passed to the layer.
  layer->add_child(std::make_unique<Button>("Launch", "LAUNCH"))->position = {560, 600};
  root->add_child(std::move(layer));
}

void BM_ClientFrame(benchmark::State& state, SceneTree* tree, WindowDriver* driver) {
  run_client_frames(state, *tree, *driver);
}

// The same frame with the game's own HUD and radar over it, bound to a ship
// among 40 others and 60 rocks, structures and prizes within radar range.
void BM_ClientFrameWithGameHud(benchmark::State& state, SceneTree* tree, WindowDriver* driver) {
  Node* root = tree->get_root();
  auto world = std::make_unique<Node3D>("HudWorld");
  // Taken before the move, which leaves the unique_ptr empty. The markers and ships all hang under
  // this one node, so removing it later takes them all along.
  Node3D* w = world.get();
  root->add_child(std::move(world));
  Random& rng = tree->random();
  // Team and position are set before the ship enters the tree. The returned pointer does not own
  // the ship: it stays valid only while the world node keeps it. The cast relies on the scene's
  // root being a BaseShip.
  auto ship_at = [&](glm::vec3 at, int team) {
    auto node = tree->scenes().instantiate(game::ship_scene_path(1));
    auto* ship = static_cast<game::BaseShip*>(node.get());
    ship->team = team;
    ship->position = at;
    w->add_child(std::move(node));
    return ship;
  };
  game::BaseShip* me = ship_at({0, 0, 0}, 1);
  // Physics processing is off for this ship, which sits at the origin, the middle of the 900x900
  // field the others are scattered over.
  me->set_physics_process(false);
  // The others are bare markers: the cost measured is the HUD's, not their models'.
  for (int i = 0; i < 40; ++i) {
    auto n = std::make_unique<Node3D>("Other");
    n->position = {static_cast<float>(rng.randf_range(-450, 450)), 0.0f, static_cast<float>(rng.randf_range(-450, 450))};
    n->add_to_group("ships");
    // Even indices get team 1 and odd ones team 2, so 20 markers share the pilot's team and 20
    // oppose it.
    n->set_meta("team", 1 + i % 2);
    w->add_child(std::move(n));
  }
  const char* groups[] = {"asteroids", "structures", "prizes", "planets"};
  for (int i = 0; i < 60; ++i) {
    auto n = std::make_unique<Node3D>("Thing");
    n->position = {static_cast<float>(rng.randf_range(-450, 450)), 0.0f, static_cast<float>(rng.randf_range(-450, 450))};
    // The index cycles through the four groups, putting 15 nodes in each.
    n->add_to_group(groups[i % 4]);
    w->add_child(std::move(n));
  }
  game::HUD* hud = root->add_child(game::build_hud_scene());
  hud->set_local_player(me);
  run_client_frames(state, *tree, *driver);
  // The library may call this function several times while it settles on an iteration count.
  // Without these removals each call would stack another HUD and world on the tree and raise the
  // measured cost. The HUD hangs on the root, not on the world node, so it needs a removal of its
  // own.
  auto gone_hud = root->remove_child(hud);
  auto gone_world = root->remove_child(w);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SceneTree tree;
  // These options are set before the driver opens with this tree. Vsync is off so that frames are
  // not held back to the display's refresh rate.
  tree.os().quiet = true;
  tree.os().vsync = false;
  tree.os().window_size = {1280, 720};
  WindowDriver driver;
  const char* display = std::getenv("DISPLAY");
  // The tests run left to right, so no window is tried when DISPLAY is unset or empty.
  if (!display || !*display || !driver.open(tree)) {
    std::printf("client_frame: no display, skipped\n");
    return 0;
  }
  build_scene(tree);
  // The HUD benchmark instantiates a ship by its scene path, so the scenes must be registered
  // before the benchmarks run.
  game::register_all_scenes(tree.scenes());
  benchmark::RegisterBenchmark("ClientFrame/1280x720", BM_ClientFrame, &tree, &driver)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ClientFrame/1280x720/GameHudAndRadar", BM_ClientFrameWithGameHud, &tree, &driver)
      ->Unit(benchmark::kMillisecond);
  // The registered benchmarks hold plain pointers to the tree and the driver, so they must run
  // while both locals are alive.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
