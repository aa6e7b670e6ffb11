/*
 * Brings the program up as a coroutine that branches once: a server process hands the root over to
 * the server scene and frees this node, while a player's process applies the stored display
 * settings, waits for the splash and then puts the main menu into the scene container. From then
 * on this node stays as the owner of that container, swaps screens in it and saves the profile
 * when the application closes or pauses.
 */
#include "scripts/main/main.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/os/platform.h"
#include "engine/render/image.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"
#include "scripts/main/local_data.h"
#include "scripts/main/log.h"
#include "scripts/services/settings_source.h"
#include "scripts/ui/settings_menu.h"

namespace game {

Main::Main() : vz::Node("Main") {
  // Built in the constructor, so the container pointer is valid before the node enters a tree.
  auto container = std::make_unique<vz::Control>("SceneContainer");
  container->full_rect = true;
  container->mouse_filter = vz::Control::MouseFilter::PASS;
  scene_container = add_child(std::move(container));
}

bool Main::is_server_mode(const vz::SceneTree& tree) {
  // The cast is there only to reach os() through a const tree; nothing is changed by the two
  // queries that follow.
  auto& os = const_cast<vz::SceneTree&>(tree).os();
  if (os.has_feature("dedicated_server")) return true;
  const auto& args = os.get_cmdline_args();
  return std::find(args.begin(), args.end(), "--server") != args.end();
}

// The coroutine suspends at the splash, so this returns long before the menu exists.
void Main::_ready() { run(_run_start_up()); }

vz::Task<> Main::_run_start_up() {
  log_info(this, "Main: starting");
  get_tree()->random().randomize();
  if (is_server_mode(*get_tree())) {
    log_info(this, "Starting as DEDICATED SERVER");
    // Set before the hand-over, so that a close or pause notice reaching this node in the meantime
    // neither saves a profile nor quits with code 0.
    server_path_ = true;
    _start_server();
    co_return;
  }
  auto& os = get_tree()->os();
  os.set_window_title("Virivezir");
  // The profile has loaded by now (a root service): its quality and vertical
  // sync take effect before the first frame, without writing the file.
  if (auto* settings = get_tree()->get_root()->get_node_as<SettingsSource>("PlayerData"))
    apply_stored_display_settings(os, *settings);
  log_info(this, "Initializing game systems...");
  if (os.has_feature("mobile")) {
    os.keep_screen_on = true;
    os.screen_orientation = "landscape";
  }
  if (os.has_feature("web")) log_info(this, "Running on Web platform");
  log_info(this, "Starting splash screen...");
  co_await _show_splash();
  log_info(this, "Splash complete, loading main menu...");
  _load_main_menu();
}

void Main::_start_server() {
  std::printf("=== Virivezir Dedicated Server ===\n");
  std::fflush(stdout);
  auto scene = get_tree()->scenes().instantiate(SERVER_SCENE);
  if (!scene) {
    get_tree()->os().push_error("Failed to load server scene!");
    get_tree()->quit(1);
    return;
  }
  // Hand over one frame later: the server joins the root, Main goes.
  vz::SceneTree* tree = get_tree();
  // Captures the tree and not this node, which is queued for freeing on the next line. The lambda
  // owns the server scene until it moves it into the root, which is why it has to be mutable.
  tree->call_deferred([tree, server = std::move(scene)]() mutable { tree->get_root()->add_child(std::move(server)); });
  queue_free();
}

vz::Task<> Main::_show_splash() {
  log_info(this, "_show_splash: Creating splash screen");
  auto splash_owned = std::make_unique<vz::ColorRect>("Splash");
  // Plain pointers are kept for the splash and its children because ownership moves into the tree
  // below, while the animation still needs to reach them.
  vz::ColorRect* splash = splash_owned.get();
  splash->full_rect = true;
  splash->color = {0.02f, 0.02f, 0.05f, 1.0f};

  const glm::vec2 window = splash->get_viewport_size();
  auto logo_owned = std::make_unique<vz::TextureRect>("Logo");
  vz::TextureRect* logo = logo_owned.get();
  auto image = std::make_shared<vz::Image>(vz::Image::load("res://virivezir.png"));
  // A missing picture is only logged: the splash plays on with its tagline, and the menu still
  // follows.
  if (image->empty()) {
    log_error(this, "_show_splash: Failed to load virivezir.png!");
  } else {
    log_info(this, "_show_splash: Logo texture loaded successfully");
  }
  logo->texture = image;
  logo->stretch = vz::TextureRect::Stretch::KEEP_ASPECT_CENTERED;
  logo->size = {400.0f, 400.0f};
  // Centres the logo: in a window of 1280 by 720 its corner lands at 440, 160. The pivot in its
  // middle makes the later scaling grow evenly to all sides.
  logo->position = window * 0.5f - logo->size * 0.5f;
  logo->pivot_offset = logo->size * 0.5f;
  logo->scale = {0.9f, 0.9f};
  logo->modulate.a = 0.0f;

  auto tagline_owned = std::make_unique<vz::Label>("Tagline", "Battle Among the Stars");
  vz::Label* tagline = tagline_owned.get();
  tagline->font_size = 24;
  tagline->font_color = {0.6f, 0.8f, 1.0f, 1.0f};
  tagline->horizontal_alignment = vz::Label::Align::CENTER;
  tagline->size = {window.x, 32.0f};
  // The logo ends 200 units below the window's centre, so the text starts 20 units under it.
  tagline->position = {0.0f, window.y * 0.5f + 220.0f};
  tagline->modulate.a = 0.0f;

  splash->add_child(std::move(logo_owned));
  splash->add_child(std::move(tagline_owned));
  add_child(std::move(splash_owned));

  log_info(this, "_show_splash: Starting animation");
  // The steps run one after another, except that the logo's scale runs beside its fade: 0.5 s for
  // the logo, 0.5 s for the tagline, 2 s of rest and 0.5 s of fading out, 3.5 s in all.
  auto tween = create_tween();
  tween->tween_property<float>([logo] { return logo->modulate.a; }, [logo](float v) { logo->modulate.a = v; }, 1.0f,
                               0.5);
  tween->parallel()
      .tween_property<glm::vec2>([logo] { return logo->scale; }, [logo](glm::vec2 v) { logo->scale = v; },
                                 glm::vec2(1.0f), 0.5)
      .set_trans(vz::Tween::TRANS_CUBIC)
      .set_ease(vz::Tween::EASE_OUT);
  tween->tween_property<float>([tagline] { return tagline->modulate.a; },
                               [tagline](float v) { tagline->modulate.a = v; }, 1.0f, 0.5);
  tween->tween_interval(SPLASH_DURATION);
  tween->tween_property<float>([splash] { return splash->modulate.a; }, [splash](float v) { splash->modulate.a = v; },
                               0.0f, 0.5);
  // Must remain the last step, since the steps before it use plain pointers to the splash and its
  // children.
  tween->tween_callback([splash] { splash->queue_free(); });
  log_info(this, "_show_splash: Waiting for animation");
  co_await tween->finished;
  log_info(this, "_show_splash: Splash finished");
}

void Main::_load_main_menu() {
  log_info(this, std::string("_load_main_menu: Loading ") + MAIN_MENU_SCENE);
  auto menu = get_tree()->scenes().instantiate(MAIN_MENU_SCENE);
  if (!menu) {
    log_error(this, "_load_main_menu: Failed to load main menu scene!");
    get_tree()->os().push_error("Failed to load main menu scene");
    // Without a menu the program keeps running with an empty container; only the error output
    // tells of it.
    return;
  }
  log_info(this, "_load_main_menu: Scene loaded, adding to container");
  scene_container->add_child(std::move(menu));
  log_info(this, "_load_main_menu: Main menu loaded successfully!");
}

void Main::change_scene(const std::string& scene_path) {
  // The old screen leaves at once and is freed at the frame's end, so a
  // screen that asked for the change may still be running.
  while (scene_container->get_child_count() > 0)
    get_tree()->free_at_frame_end(scene_container->remove_child(scene_container->get_child(-1)));
  // The old screen has already been taken out, so a path that fails to load leaves the container
  // empty.
  auto scene = get_tree()->scenes().instantiate(scene_path);
  if (!scene) {
    get_tree()->os().push_error("Failed to load scene: " + scene_path);
    return;
  }
  scene_container->add_child(std::move(scene));
}

void Main::_save_profile() {
  // Looks the service up by its interface, and skips saving when no such node stands under the
  // root.
  if (auto* pd = get_tree()->get_root()->get_node_as<LocalDataOwner>("PlayerData")) pd->_save_local_data();
}

void Main::_notification(int what) {
  if (server_path_) return;
  if (what == NOTIFICATION_WM_CLOSE_REQUEST) {
    _save_profile();
    // Quitting comes after the save, so the profile is written while the tree still stands.
    get_tree()->quit(0);
  } else if (what == NOTIFICATION_APPLICATION_PAUSED) {
    // Mobile systems may end a paused application without a close request, so this can be the last
    // chance to save.
    _save_profile();
  }
}

void register_main_scenes(vz::SceneRegistry& registry) {
  registry.add("scenes/main", [] { return std::make_unique<Main>(); });
}

}  // namespace game
