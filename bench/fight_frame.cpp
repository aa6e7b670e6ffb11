// Client frame time of a full fight, 1280x720, no vsync, against the same
// window drawing an empty scene:
//   Empty         nothing but the clear and the picture's composite
//   Arena         arena_01 seen by a pilot docked at a station
//   Ships         the same with 64 ships of every type around it, held in
//                 their places and unhurt, so the crowd stays whole in view
//   Fight         the same with 500 live shots of every kind among them
//   */no_*, bare the arena or the fight with glow, nebulae or lights (or all
//                 three) switched off, to see what the fill rate of each
//                 costs (software GL)
//   */flying      the arena or the fight under a drifting camera, as in
//                 flight: the far scenery cannot be kept from frame to frame
// Each reports its draw calls and the CPU time of all the process's threads
// per frame; the fight also the process's resident memory.
// Shots that hit or run out are replaced every frame, so the count holds.
// Without a display it reports nothing and exits cleanly. With
// VIRIVEZIR_SCREENSHOT_DIR set, each scene's last frame is saved there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/os/platform.h"
#include "engine/render/backend/renderer.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/camera3d.h"
#include "engine/render/omni_light.h"
#include "engine/render/world_environment.h"
#include "resources/ships/ship_data.h"
#include "scripts/core/combat/property_target.h"
#include "scripts/core/physics/ship_physics.h"
#include "scripts/game/arena.h"
#include "scripts/projectiles/bomb.h"
#include "scripts/projectiles/bullet.h"
#include "scripts/projectiles/burst.h"
#include "scripts/projectiles/mine.h"
#include "scripts/projectiles/projectile.h"
#include "scripts/projectiles/repel.h"
#include "scripts/projectiles/rocket.h"
#include "scripts/projectiles/thor.h"
#include "scripts/register_scenes.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ships/ship_scenes.h"

using namespace vz;

namespace {

constexpr int SHIP_COUNT = 64;
constexpr int SHOTS = 500;
// Half the view at the default zoom (camera 200 above, 70 degrees).
constexpr float VIEW_X = 230.0f, VIEW_Z = 130.0f;

Variant vec(const glm::vec3& v) { return Variant{{"x", v.x}, {"y", v.y}, {"z", v.z}}; }

struct Fight {
  SceneTree empty;
  SceneTree tree;
  WindowDriver driver;
  game::Arena* arena = nullptr;
  glm::vec3 centre{0.0f};
  std::vector<game::BaseShip*> ships;
  std::vector<glm::vec3> homes;
  bool glow = true, nebulae = true, lights = true;
  // The camera drifts, as it does in flight: the far scenery is drawn anew
  // every frame where a still view shows its kept layer.
  bool flying = false;
  int drift = 0;

  bool open() {
    for (SceneTree* t : {&empty, &tree}) {
      t->os().quiet = true;
      t->os().vsync = false;
      t->os().window_size = {1280, 720};
    }
    tree.random().seed(7);
    const char* display = std::getenv("DISPLAY");
    return display && *display && driver.open(tree);
  }

  bool build_empty() {
    auto cam = std::make_unique<Camera3D>();
    cam->position = {0, 200, 0};
    cam->rotation = {-glm::half_pi<float>(), 0, 0};
    cam->current = true;
    empty.get_root()->add_child(std::move(cam));
    return true;
  }

  bool build_arena() {
    game::register_all_scenes(tree.scenes());
    auto node = tree.scenes().instantiate("scenes/game/arenas/arena_01");
    arena = tree.get_root()->add_child(std::unique_ptr<game::Arena>(static_cast<game::Arena*>(node.release())));
    auto ship = std::unique_ptr<game::BaseShip>(
        static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(1)).release()));
    ship->player_id = 1;
    ship->team = 1;
    game::BaseShip* raw = ship.get();
    if (!arena->spawn_ship_docked(ship, 1)) return false;
    arena->set_local_player(raw);
    arena->_camera_zoom_offset = 0.0f;
    centre = raw->get_global_position();
    centre.y = 0.0f;
    return true;
  }

  // Ships of every type in rows across the view, turning slowly.
  void add_ships() {
    const auto types = game::ShipData::get_all();
    Random& rng = tree.random();
    for (int i = 0; i < SHIP_COUNT; ++i) {
      const int type = types[static_cast<std::size_t>(i) % types.size()]->ship_id;
      auto s = std::unique_ptr<game::BaseShip>(
          static_cast<game::BaseShip*>(tree.scenes().instantiate(game::ship_scene_path(type)).release()));
      s->player_id = 100 + i;
      s->team = i % 2 + 1;
      game::BaseShip* raw = arena->add_player(std::move(s));
      raw->is_docked = false;
      raw->is_initialized = true;
      // Shots and crowding must not thin the crowd: the fight is 64 ships.
      raw->_undock_grace_timer = 1e9f;
      const float x = (static_cast<float>(i % 8) - 3.5f) / 4.0f * VIEW_X * 0.95f;
      const float z = (static_cast<float>(i / 8) - 3.5f) / 4.0f * VIEW_Z * 0.95f;
      raw->set_global_position(centre + glm::vec3(x, 0.0f, z));
      const float heading = static_cast<float>(rng.randf_range(0.0, 6.283));
      raw->physics->rotation_angle = heading;
      raw->rotation.y = -heading;
      ships.push_back(raw);
      homes.push_back(raw->get_global_position());
    }
  }

  // Shots push and crowding shoves: each frame puts the ships back in view.
  void pin_ships() {
    for (std::size_t i = 0; i < ships.size(); ++i) {
      ships[i]->set_global_position(homes[i]);
      ships[i]->velocity = glm::vec3(0.0f);
      ships[i]->physics->velocity = glm::vec3(0.0f);
    }
  }

  // One shot of the kind its number picks, somewhere in view, fired by a
  // random ship in a random direction.
  void fire(int n) {
    struct Kind {
      const char* scene;
      int share;
      float speed;
    };
    static const Kind kinds[] = {{game::Bullet::SCENE, 60, 800.0f}, {game::Bomb::SCENE, 10, 400.0f},
                                 {game::Mine::SCENE, 6, 0.0f},      {game::Burst::SCENE, 8, 600.0f},
                                 {game::Rocket::SCENE, 8, 500.0f},  {game::Thor::SCENE, 4, 1200.0f},
                                 {game::Repel::SCENE, 4, 0.0f}};
    int pick = n % 100;
    const Kind* k = &kinds[0];
    for (const Kind& c : kinds) {
      if (pick < c.share) {
        k = &c;
        break;
      }
      pick -= c.share;
    }
    Random& rng = tree.random();
    const game::BaseShip& from = *ships[static_cast<std::size_t>(rng.randi_range(0, SHIP_COUNT - 1))];
    auto node = tree.scenes().instantiate(k->scene);
    auto* p = dynamic_cast<game::PropertyTarget*>(node.get());
    if (!p) return;
    const float a = static_cast<float>(rng.randf_range(0.0, 6.283));
    const glm::vec3 at = centre + glm::vec3(static_cast<float>(rng.randf_range(-VIEW_X, VIEW_X)), 0.0f,
                                            static_cast<float>(rng.randf_range(-VIEW_Z, VIEW_Z)));
    p->set_property("position", vec(at));
    p->set_property("direction", vec({std::cos(a), 0.0f, std::sin(a)}));
    p->set_property("owner_id", from.player_id);
    p->set_property("owner_team", from.team);
    p->set_property("level", n % 4 + 1);
    arena->add_projectile(std::move(node));
  }

  int live_shots() {
    Node* box = arena->get_node("Projectiles");
    int live = 0;
    for (Node* c : box->get_children())
      if (dynamic_cast<game::Projectile*>(c) && !c->is_queued_for_deletion()) ++live;
    return live;
  }

  int live_ships() const {
    int live = 0;
    for (const game::BaseShip* s : ships) live += s->is_alive ? 1 : 0;
    return live;
  }

  int fired = 0;
  void top_up() {
    for (int live = live_shots(); live < SHOTS; ++live) fire(fired++);
  }

  // Glow, nebulae and lights as the switches say.
  void apply_switches() {
    std::vector<Node*> stack{tree.get_root()};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      if (auto* env = dynamic_cast<WorldEnvironment*>(n)) env->glow_enabled = glow;
      if (auto* light = dynamic_cast<OmniLight*>(n)) light->visible = lights;
      const std::string& name = n->get_name();
      if (auto* n3 = dynamic_cast<Node3D*>(n); n3 && (name == "Nebula" || name == "FarNebula")) n3->visible = nebulae;
      for (Node* c : n->get_children()) stack.push_back(c);
    }
  }
};

double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

enum class Scene { EMPTY, ARENA, SHIPS, FIGHT };

// Grows the arena scene up to `scene`: ships, then shots, are added once.
bool reach(Fight& f, Scene scene) {
  static Scene built = Scene::ARENA;
  if (scene >= Scene::SHIPS && built < Scene::SHIPS) f.add_ships(), built = Scene::SHIPS;
  if (scene >= Scene::FIGHT && built < Scene::FIGHT) built = Scene::FIGHT;
  return scene == Scene::EMPTY || built == scene || (scene == Scene::FIGHT && built == Scene::FIGHT);
}

void frame(Fight& f, SceneTree& tree, Scene scene) {
  if (f.flying) f.arena->free_look_offset.x = 40.0f * std::sin(static_cast<float>(++f.drift) * 0.05f);
  if (scene >= Scene::SHIPS) f.pin_ships();
  if (scene == Scene::FIGHT) {
    f.top_up();
    // New shots bring their own lights and glows: switched off, they go.
    if (!f.glow || !f.nebulae || !f.lights) f.apply_switches();
  }
  f.driver.begin_frame(tree);
  tree.step(1.0 / 60.0);
  f.driver.draw(tree);
  f.driver.finish();
}

void BM_Frame(benchmark::State& state, Fight* f, const char* name, Scene scene, bool glow, bool nebulae, bool lights,
              bool flying) {
  if (!reach(*f, scene)) {
    state.SkipWithError("the scene has grown past this one (run it with a filter of its own)");
    return;
  }
  f->glow = glow, f->nebulae = nebulae, f->lights = lights, f->flying = flying;
  f->arena->free_look_offset = glm::vec3(0.0f);
  SceneTree& tree = scene == Scene::EMPTY ? f->empty : f->tree;
  if (scene != Scene::EMPTY) f->apply_switches();
  // Shaders, meshes and the shots' first trails are made outside the timing.
  // The first fight also runs until its shots have trailed, hit and burst
  // (a second and a half): the software rasteriser compiles a shader for
  // each new kind of draw on first use, at tens of milliseconds each.
  static bool fight_warm = false;
  int warm_frames = 10;
  if (scene == Scene::FIGHT && !fight_warm) warm_frames = 90, fight_warm = true;
  for (int i = 0; i < warm_frames; ++i) frame(*f, tree, scene);
  const double cpu_before = process_cpu_ms();
  for (auto _ : state) frame(*f, tree, scene);
  // Software GL rasterises on threads of its own: their work shows here,
  // where the benchmark's CPU time counts this thread alone.
  state.counters["all_threads_ms"] = (process_cpu_ms() - cpu_before) / static_cast<double>(state.iterations());
  // The last frame, to look at: named after the benchmark, '/' as '_'.
  if (const char* dir = std::getenv("VIRIVEZIR_SCREENSHOT_DIR"); dir && *dir) {
    std::string file = name;
    for (char& c : file) c = c == '/' ? '_' : c;
    f->driver.read_pixels().save_png(std::string(dir) + "/" + file + ".png");
  }
  state.counters["draw_calls"] = f->driver.renderer()->get_stats().draw_calls;
  state.counters["vertices"] = static_cast<double>(f->driver.renderer()->get_stats().vertices);
  state.counters["instances"] = f->driver.renderer()->get_stats().instances;
  if (scene >= Scene::SHIPS) state.counters["ships"] = f->live_ships();
  if (scene == Scene::FIGHT) {
    state.counters["shots"] = f->live_shots();
    state.counters["rss_MiB"] = static_cast<double>(Platform::get_memory_usage()) / (1024.0 * 1024.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fight f;
  if (!f.open()) {
    std::printf("fight_frame: no display, skipped\n");
    return 0;
  }
  if (!f.build_empty() || !f.build_arena()) {
    std::printf("fight_frame: no station to dock at\n");
    return 1;
  }
  auto reg = [&](const char* name, Scene scene, bool glow = true, bool nebulae = true, bool lights = true,
                 bool flying = false) {
    benchmark::RegisterBenchmark(name, BM_Frame, &f, name, scene, glow, nebulae, lights, flying)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
  };
  // Run in this order: each scene grows the one before.
  reg("Frame/empty", Scene::EMPTY);
  reg("Frame/arena", Scene::ARENA);
  reg("Frame/arena/no_glow", Scene::ARENA, false, true, true);
  reg("Frame/arena/no_nebulae", Scene::ARENA, true, false, true);
  reg("Frame/arena/no_lights", Scene::ARENA, true, true, false);
  reg("Frame/arena/bare", Scene::ARENA, false, false, false);
  reg("Frame/arena/flying", Scene::ARENA, true, true, true, true);
  reg("Frame/ships", Scene::SHIPS);
  reg("Frame/fight", Scene::FIGHT);
  reg("Frame/fight/flying", Scene::FIGHT, true, true, true, true);
  reg("Frame/fight/no_glow", Scene::FIGHT, false, true, true);
  reg("Frame/fight/no_nebulae", Scene::FIGHT, true, false, true);
  reg("Frame/fight/no_lights", Scene::FIGHT, true, true, false);
  reg("Frame/fight/bare", Scene::FIGHT, false, false, false);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
