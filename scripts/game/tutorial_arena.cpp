/*
 * Builds a walled training space in code, puts a ship in it, runs the tutorial there and lets a
 * camera trail the ship. build_tutorial_arena_scene supplies the empty named nodes and the camera,
 * and _ready fills them in order, with the pilot placed before the tutorial starts because the
 * tutorial takes the ship as input. From then on the mode's signals drive the overlay, and the
 * per-frame update moves the camera. The signal handlers and the camera update fetch the overlay,
 * mode, ship and camera through members each time and test them for null.
 */
#include "scripts/game/tutorial_arena.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/static_body.h"
#include "engine/render/mesh_merger.h"
#include "engine/render/camera3d.h"
#include "engine/render/directional_light.h"
#include "engine/render/mesh_instance.h"
#include "engine/render/omni_light.h"
#include "engine/render/particles3d.h"
#include "engine/render/world_environment.h"
#include "scripts/core/combat/energy_system.h"
#include "scripts/game/tutorial_overlay.h"
#include "scripts/game_modes/tutorial_mode.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

// Soft at the rim, so the spheres read as gas.
const char* NEBULA_GLSL = R"(
void surface(inout SurfaceData s) {
  float f = abs(dot(normalize(s.normal), normalize(s.view_dir)));
  s.alpha *= f * f * 1.5;
}
)";

std::shared_ptr<vz::Material> unshaded(glm::vec4 color) {
  auto m = vz::Material::make(color);
  m->unshaded = true;
  return m;
}

std::unique_ptr<vz::MeshInstance> mesh(const char* name, std::shared_ptr<vz::Mesh> m, std::shared_ptr<vz::Material> mat,
                                       glm::vec3 at = glm::vec3(0.0f)) {
  auto mi = std::make_unique<vz::MeshInstance>(name, std::move(m), std::move(mat));
  mi->position = at;
  return mi;
}

}  // namespace

TutorialArena::TutorialArena(std::string name) : vz::Node3D(std::move(name)) {}
TutorialArena::~TutorialArena() = default;

// The node names are looked up again by get_node later, so renaming one here drops what hangs on
// it: without "Boundary", for instance, no walls are built.
std::unique_ptr<TutorialArena> build_tutorial_arena_scene() {
  auto arena = std::make_unique<TutorialArena>();
  for (const char* n : {"Environment", "PlayerSpawn", "TrainingArea", "Boundary"})
    arena->add_child(std::make_unique<vz::Node3D>(n));
  auto cam = std::make_unique<vz::Camera3D>("Camera");
  cam->position = TutorialArena::CAMERA_OFFSET;
  cam->fov = 70.0f;
  cam->far_plane = 6000.0f;
  cam->current = true;
  arena->add_child(std::move(cam))->look_at(glm::vec3(0.0f));
  return arena;
}

void TutorialArena::_ready() {
  for (vz::Node* c : get_children())
    if (auto* cam = dynamic_cast<vz::Camera3D*>(c)) camera_ = cam;
  if (vz::Camera3D* cam = camera_.get()) cam->current = true;
  _build_surroundings();
  if (vz::Node* boundary = get_node("Boundary")) _build_walls(boundary);
  _build_grid();
  _place_pilot();
  _start_tutorial();
  // No input record goes out here: a fire press lasts the tick it came in.
  get_tree()->physics_frame_post.connect(this, [this](double) {
    // Ships are looked up on each signal, so those added later are covered too, provided they sit
    // directly under TrainingArea.
    if (vz::Node* area = get_node("TrainingArea"))
      for (vz::Node* c : area->get_children())
        if (auto* ship = dynamic_cast<BaseShip*>(c)) ship->consume_fire_flags();
  });
}

// --- surroundings ------------------------------------------------------------------

void TutorialArena::_build_surroundings() {
  auto world = std::make_unique<vz::WorldEnvironment>();
  world->background_color = {0.02f, 0.02f, 0.05f, 1.0f};
  world->ambient_color = {0.1f, 0.1f, 0.2f};
  world->ambient_energy = 0.3f;
  world->glow_enabled = true;
  world->glow_intensity = 0.5f;
  world->glow_bloom = 0.3f;
  add_child(std::move(world));

  auto sun = std::make_unique<vz::DirectionalLight>("Sun");
  sun->color = {0.8f, 0.85f, 1.0f};
  sun->energy = 0.8f;
  sun->shadow = true;
  sun->rotation = {glm::radians(-45.0f), glm::radians(30.0f), 0.0f};
  add_child(std::move(sun));

  // Stars evenly on a shell around the box, drawn as one merged mesh.
  vz::Random& rng = get_tree()->random();
  // Draws come from the tree's shared generator, so adding or reordering one changes the later
  // values taken from it.
  auto rand = [&rng](float a, float b) { return static_cast<float>(rng.randf_range(a, b)); };
  auto unit = vz::Mesh::sphere(1.0f);
  unit->radial_segments = 8;
  unit->rings = 4;
  auto star_mat = unshaded(glm::vec4(1.0f));
  vz::MeshMerger merger;
  for (int i = 0; i < STAR_COUNT; ++i) {
    const float radius = rand(0.5f, 2.0f);
    const float b = rand(0.5f, 1.0f);
    const float r = rand(1500.0f, 3000.0f);
    const float t = rand(0.0f, glm::two_pi<float>());
    // Drawing the cosine evenly, not the angle, avoids crowding at the poles: 0 lands on the
    // equator and 0.5 at 60 degrees from the pole.
    const float p = std::acos(rand(-1.0f, 1.0f));
    const glm::vec3 at = glm::vec3(std::sin(p) * std::cos(t), std::sin(p) * std::sin(t), std::cos(p)) * r;
    // Scale applies before the move; the other way round, the radius would multiply the star's
    // position as well.
    const glm::mat4 xf = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(radius));
    // Blue runs a tenth brighter: 0.5 gives 0.55, while anything above about 0.91 is capped at 1.
    // The tint goes in per star, so one white material serves the whole field.
    merger.add(unit, xf, star_mat, glm::vec4(b, b, std::min(1.0f, 1.1f * b), 1.0f));
  }
  auto field = std::make_unique<vz::Node3D>("Starfield");
  for (const vz::MeshMerger::Surface& s : merger.build()) {
    auto stars = mesh("Stars", s.mesh, s.material);
    stars->cast_shadow = false;
    field->add_child(std::move(stars));
  }
  add_child(std::move(field));

  const glm::vec4 NEBULA_COLORS[] = {{0.2f, 0.1f, 0.4f, 0.15f}, {0.1f, 0.2f, 0.4f, 0.12f}, {0.3f, 0.1f, 0.2f, 0.1f}};
  vz::Node* env = get_node("Environment");
  if (!env) return;
  for (int i = 0; i < 3; ++i) {
    auto mat = unshaded(NEBULA_COLORS[i]);
    mat->transparent = true;
    // The shader scales the alpha by the view angle: where the surface faces the viewer 0.15
    // becomes 0.225, and at the rim it falls to 0.
    mat->shader_code = NEBULA_GLSL;
    // Braces fix the draw order, x before y. The clouds stand in depth at z -1500, -1300 and
    // -1100.
    const glm::vec3 at{rand(-500.0f, 500.0f), rand(-200.0f, 200.0f), -1500.0f + 200.0f * static_cast<float>(i)};
    auto cloud = mesh("Nebula", vz::Mesh::sphere(rand(400.0f, 600.0f)), mat, at);
    cloud->set_name("Nebula" + std::to_string(i));
    cloud->cast_shadow = false;
    env->add_child(std::move(cloud));
  }
}

// Each wall is centred on the arena's edge, so its 10-unit thickness reaches 5 units inwards and
// the free space is ARENA_SIZE - 10 across. Pane and collision box share one size, so what is seen
// is also what blocks.
void TutorialArena::_build_walls(vz::Node* boundary) {
  const float h = ARENA_SIZE / 2.0f;
  struct Wall {
    const char* name;
    glm::vec3 at, size;
  };
  const Wall walls[] = {{"WallNorth", {0, 0, -h}, {ARENA_SIZE, WALL_HEIGHT, 10}},
                        {"WallSouth", {0, 0, h}, {ARENA_SIZE, WALL_HEIGHT, 10}},
                        {"WallWest", {-h, 0, 0}, {10, WALL_HEIGHT, ARENA_SIZE}},
                        {"WallEast", {h, 0, 0}, {10, WALL_HEIGHT, ARENA_SIZE}}};
  auto glass = vz::Material::emissive({0.0f, 0.3f, 0.6f, 0.3f}, {0.0f, 0.5f, 1.0f}, 0.5f);
  glass->transparent = true;
  auto bar_mat = vz::Material::emissive({0.0f, 0.8f, 1.0f, 1.0f}, {0.0f, 0.8f, 1.0f}, 2.0f);
  bar_mat->unshaded = true;
  for (const Wall& w : walls) {
    auto wall = std::make_unique<vz::Node3D>(w.name);
    wall->position = w.at;
    auto body = std::make_unique<vz::StaticBody>("Body");
    body->collision_layer = WALL_LAYER;
    body->collision_mask = 0;
    body->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box(w.size)));
    wall->add_child(std::move(body));
    auto pane = mesh("Pane", vz::Mesh::box(w.size), glass);
    pane->cast_shadow = false;
    wall->add_child(std::move(pane));
    // Glowing bars along the top and bottom edges.
    const glm::vec3 bar_size = w.size.x > w.size.z ? glm::vec3(w.size.x, 2, 2) : glm::vec3(2, 2, w.size.z);
    // y is relative to the wall. The bars are centred on the pane's edges, so half of their 2-unit
    // height stands out beyond it.
    for (float y : {w.size.y / 2.0f, -w.size.y / 2.0f}) {
      auto bar = mesh(y > 0 ? "TopBar" : "BottomBar", vz::Mesh::box(bar_size), bar_mat, {0.0f, y, 0.0f});
      bar->cast_shadow = false;
      wall->add_child(std::move(bar));
    }
    boundary->add_child(std::move(wall));
  }
}

void TutorialArena::_build_grid() {
  auto grid = std::make_unique<vz::Node3D>("GridFloor");
  auto mat = unshaded({0.0f, 0.4f, 0.8f, 0.5f});
  mat->transparent = true;
  const float h = ARENA_SIZE / 2.0f;
  // Level with the lower edge of the walls, which are centred on height 0. The grid is drawn only
  // and gets no collision shape.
  const float y = -WALL_HEIGHT / 2.0f;
  // One more line than cells closes the far side: ten cells need eleven lines. The cast drops a
  // partial cell, so the last line meets the wall only if GRID_SIZE divides ARENA_SIZE.
  const int lines = static_cast<int>(ARENA_SIZE / GRID_SIZE) + 1;
  for (int i = 0; i < lines; ++i) {
    const float at = -h + GRID_SIZE * static_cast<float>(i);
    auto along_x = mesh("LineX", vz::Mesh::line_strip({{-h, y, at}, {h, y, at}}), mat);
    along_x->set_name("LineX" + std::to_string(i));
    grid->add_child(std::move(along_x));
    auto along_z = mesh("LineZ", vz::Mesh::line_strip({{at, y, -h}, {at, y, h}}), mat);
    along_z->set_name("LineZ" + std::to_string(i));
    grid->add_child(std::move(along_z));
  }
  add_child(std::move(grid));
}

// --- the pilot ------------------------------------------------------------------------

std::unique_ptr<BaseShip> TutorialArena::build_fallback_ship() {
  auto ship = std::make_unique<BaseShip>("TrainingShip");
  auto hull = vz::Material::emissive({0.2f, 0.6f, 1.0f, 1.0f}, {0.1f, 0.3f, 0.5f}, 1.0f);
  hull->metallic = 0.8f;
  hull->roughness = 0.3f;
  auto body = mesh("ShipMesh", vz::Mesh::prism({4.0f, 2.0f, 8.0f}), hull);
  body->rotation.x = glm::radians(-90.0f);
  ship->add_child(std::move(body));

  auto trail = std::make_unique<vz::Particles3D>("EngineTrail");
  trail->position = {0.0f, 0.0f, 4.0f};
  trail->amount = 50;
  trail->lifetime = 0.5;
  trail->direction = {0.0f, 0.0f, 1.0f};
  trail->spread = 10.0f;
  trail->initial_velocity_min = 20.0f;
  trail->initial_velocity_max = 40.0f;
  trail->gravity = glm::vec3(0.0f);
  trail->scale_min = 0.5f;
  trail->scale_max = 1.5f;
  const glm::vec4 blue{0.3f, 0.6f, 1.0f, 1.0f};
  trail->color_ramp = {{0.0f, blue}, {1.0f, blue}};
  trail->mesh = vz::Mesh::sphere(0.3f);
  trail->material = vz::Material::make(blue);
  ship->add_child(std::move(trail));

  auto shield_mat = vz::Material::emissive({0.3f, 0.6f, 1.0f, 0.3f}, {0.3f, 0.6f, 1.0f}, 1.0f);
  shield_mat->transparent = true;
  auto shield = mesh("ShieldEffect", vz::Mesh::sphere(6.0f), shield_mat);
  // Hidden at first. Its radius of 6 encloses the collision box, whose corners lie about 4.6 from
  // the centre.
  shield->visible = false;
  ship->add_child(std::move(shield));

  ship->add_child(std::make_unique<vz::CollisionShape>("CollisionShape", vz::Shape::box({4.0f, 2.0f, 8.0f})));
  auto light = std::make_unique<vz::OmniLight>("ShipLight");
  light->color = {0.3f, 0.6f, 1.0f};
  light->energy = 0.5f;
  light->range = 15.0f;
  ship->add_child(std::move(light));
  return ship;
}

void TutorialArena::_place_pilot() {
  std::unique_ptr<BaseShip> ship;
  // The type is tested before release gives up ownership, so a scene of another type is freed by
  // node and the fallback takes over.
  if (auto node = get_tree()->scenes().instantiate(SHIP_SCENE); dynamic_cast<BaseShip*>(node.get()))
    ship.reset(static_cast<BaseShip*>(node.release()));
  if (!ship) ship = build_fallback_ship();
  // Identity, group and position are set before add_child, so the ship already has them on
  // entering the tree.
  ship->player_id = 1;
  ship->team = 1;
  ship->is_local_player = true;
  auto* spawn = dynamic_cast<vz::Node3D*>(get_node("PlayerSpawn"));
  const glm::vec3 at = spawn ? spawn->get_global_position() : glm::vec3(0.0f);
  ship->add_to_group("ships");
  vz::Node* area = get_node("TrainingArea");
  auto* area3 = dynamic_cast<vz::Node3D*>(area);
  // Turns the world position into one relative to the area: spawn (10, 0, 0) and area (4, 0, 0)
  // give (6, 0, 0). This holds while the area is neither rotated nor scaled.
  ship->position = area3 ? at - area3->get_global_position() : at;
  BaseShip* placed = area ? area->add_child(std::move(ship)) : add_child(std::move(ship));
  // Set after add_child, so these values replace any the ship gave itself on entry.
  placed->is_docked = false;
  placed->is_initialized = true;
  local_player_ = placed;
  // Fires during _ready, so a listener must connect before then to hear it.
  player_ready.emit(placed);
}

// --- the tutorial ----------------------------------------------------------------------

TutorialOverlay* TutorialArena::_overlay() const { return dynamic_cast<TutorialOverlay*>(tutorial_ui_.get()); }

void TutorialArena::_start_tutorial() {
  auto mode_owned = std::make_unique<TutorialMode>();
  TutorialMode* mode = add_child(std::move(mode_owned));
  tutorial_mode_ = mode;
  TutorialOverlay* overlay = nullptr;
  // The overlay is optional. A scene of another type is still added and handed to setup, but no
  // signals are wired to it.
  if (auto ui = get_tree()->scenes().instantiate(OVERLAY_SCENE)) {
    vz::Node* added = add_child(std::move(ui));
    tutorial_ui_ = added;
    overlay = _overlay();
  }
  if (overlay) {
    mode->lesson_started.connect(this, [this](TutorialMode::Lesson) {
      TutorialOverlay* o = _overlay();
      TutorialMode* m = tutorial_mode_.get();
      if (!o || !m) return;
      const TutorialMode::LessonRecord& info = m->get_current_lesson_info();
      o->show_lesson(info.title, info.description);
      // Fetched again in case showing the lesson removed the overlay.
      if (TutorialOverlay* again = _overlay()) again->update_progress(m->get_progress_percent());
    });
    mode->lesson_completed.connect(this, [this](TutorialMode::Lesson) {
      if (TutorialOverlay* o = _overlay()) o->flash_screen({0.0f, 1.0f, 0.5f, 0.3f});
    });
    mode->objective_updated.connect(this, [this](const std::string& text) {
      if (TutorialOverlay* o = _overlay()) o->update_objective(text);
    });
    mode->hint_shown.connect(this, [this](const std::string& text) {
      if (TutorialOverlay* o = _overlay()) o->show_hint(text);
    });
    mode->tutorial_completed.connect(this, [this] {
      if (TutorialOverlay* o = _overlay()) o->show_completion();
    });
    if (vz::Signal<>* skip = overlay->skip_signal()) skip->connect(this, [this] { skip_tutorial(); });
    if (BaseShip* pilot = local_player_.get()) {
      pilot->energy_changed.connect(this, [this](float current, float maximum) {
        if (TutorialOverlay* o = _overlay()) o->update_energy(current, maximum);
      });
      // The signal only reports from now on, so the starting value is shown by hand.
      if (pilot->energy) overlay->update_energy(pilot->energy->current_energy, pilot->energy->get_effective_max());
    }
  }
  // Comes last, so that signals raised during setup already reach the overlay.
  mode->setup(dynamic_cast<vz::Node3D*>(get_node("TrainingArea")), local_player_.get(), tutorial_ui_.get());
}

// leaving_ blocks a second request while the screen change is under way. If the change is refused
// the flag is cleared, so the player can try again; tutorial_exit_requested then fires once more.
void TutorialArena::skip_tutorial() {
  if (leaving_) return;
  leaving_ = true;
  tutorial_exit_requested.emit();
  if (!change_screen(this, MAIN_MENU_SCENE)) leaving_ = false;
}

// --- camera ---------------------------------------------------------------------------------

void TutorialArena::_process(double delta) { _update_camera(delta); }

void TutorialArena::_update_camera(double delta) {
  BaseShip* ship = local_player_.get();
  vz::Camera3D* cam = camera_.get();
  if (!ship || !cam) return;
  const glm::vec3 target = ship->get_global_position();
  // Capped, so that a long frame lands on the wanted place, never past it.
  const float weight = std::min(1.0f, CAMERA_FOLLOW * static_cast<float>(delta));
  const glm::vec3 from = cam->get_global_position();
  // Closes a share of the remaining gap: with weight 0.25 a gap of 100 shrinks to 75, then 56.25.
  // World positions are used because ship and camera can have different parents.
  cam->set_global_position(from + (target + CAMERA_OFFSET - from) * weight);
  cam->look_at(target);
}

}  // namespace game
