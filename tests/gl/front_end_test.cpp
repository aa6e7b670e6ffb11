// The road a player takes, in a real window: the splash, registration, the
// main menu, the server browser, the lobby and into the arena, by synthetic
// clicks, keys and typing, against the real development account service and
// a real dedicated server on free ports. A second (headless) client joins the
// same galaxy and sees the first pilot's ship move.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "apps/launcher.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/render/image.h"
#include "engine/ui/button.h"
#include "engine/ui/item_list.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/tab_container.h"
#include "scripts/services/game_manager.h"
#include "scripts/services/remote_logger.h"
#include "scripts/ships/base_ship.h"
#include "scripts/ui/galaxy_overlay.h"
#include "scripts/ui/lobby.h"
#include "scripts/ui/login_screen.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/server_browser.h"
#include "tests/gl/gl_support.h"
#include "tests/support/process.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

#if defined(VIRIVEZIR_DEV_ACCOUNTS_EXE)

using namespace std::chrono_literals;

namespace {

// Both the account service and the game server get this value through their environment, so the
// two processes hold the same key.
const char* const KEY = "front-end-test-key";

// One client: the real composition root on a tree of its own, in a window
// or headless.
struct Client {
  // The tree is declared before the driver, so the driver, destroyed in reverse order, goes while
  // the tree still exists.
  vz::SceneTree tree;
  std::unique_ptr<vz::WindowDriver> driver;
  explicit Client(const std::vector<std::string>& args) {
    tree.os().quiet = true;
    std::vector<std::string> all{"virivezir"};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of `all`, so it is filled only once that vector has stopped
    // growing. The pointers are good until the constructor returns.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    app::prepare_tree(tree, static_cast<int>(argv.size()), argv.data(), false);
    tree.service<game::RemoteLogger>()->print_lines = false;
  }
  // Kept apart from the constructor so that a window driver can be attached before the main scene
  // enters the tree.
  void start() { tree.get_root()->add_child(tree.scenes().instantiate("scenes/main")); }
  // Drawing is the slow part under a software renderer: while a second
  // client runs, the window may be drawn only every few frames.
  int draw_every = 1;
  // Counts only the frames of a client with a window. With draw_every at 15, frames 15, 30, 45 and
  // so on are drawn.
  int frames = 0;
  // Input and game time advance by 1/60 s on each call, drawn or not; only the drawing is skipped.
  void frame() {
    if (driver) driver->begin_frame(tree);
    tree.step(1.0 / 60.0);
    if (driver && ++frames % draw_every == 0) driver->draw(tree);
  }
  // Searches the whole tree by name. A node of another type, or one already queued for deletion,
  // counts as missing, so a wait for a screen can't end on one that is about to go.
  template <class T>
  T* find(const std::string& name) {
    vz::Node* n = tree.get_root()->find_child(name, true);
    return n && !n->is_queued_for_deletion() ? dynamic_cast<T*>(n) : nullptr;
  }
  // Draws once more before reading the pixels, since the last frame may have been skipped by
  // draw_every. Does nothing on a headless client. A failed save marks the test as failed but
  // returns only from here, so the caller goes on.
  void shot(const std::string& name) {
    if (!driver) return;
    driver->draw(tree);
    vz::Image img = driver->read_pixels();
    ASSERT_TRUE(img.save_png(gl_support::screenshot_path(name)));
  }
  void push(vz::InputEvent e) { tree.input().push_event(e); }
  // Press and release are both queued before the one frame runs, so a single step handles the
  // whole keystroke.
  void key(int code) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::KEY;
    e.keycode = code;
    e.pressed = true;
    push(e);
    e.pressed = false;
    push(e);
    frame();
  }
  // Sends one character event per byte, which suits ASCII text only: a multi-byte UTF-8 character
  // would arrive in pieces. The cast keeps bytes above 127 from turning negative.
  void type(const std::string& text) {
    for (char c : text) {
      vz::InputEvent e;
      e.type = vz::InputEvent::Type::CHAR;
      e.codepoint = static_cast<unsigned char>(c);
      push(e);
    }
    frame();
  }
  // Only the first click moves the pointer; repeats land on the same spot, each followed by a
  // frame of its own.
  void click_at(glm::vec2 at, int times = 1) {
    for (int i = 0; i < times; ++i) {
      if (i == 0) gl_support::move_and_click(tree.input(), at);
      else gl_support::left_click(tree.input(), at);
      frame();
    }
  }
  // Aims at the middle of the control's rectangle, read at the time of the call, so the layout
  // must have settled. A null control fails the test and sends no click.
  void click(vz::Control* c, int times = 1) {
    ASSERT_NE(c, nullptr);
    click_at(c->get_global_position() + c->get_rect_size() * 0.5f, times);
  }
};

// Frames on every client, with a little real time for the sockets, until
// `done` (at most `limit`).
bool run_until(std::vector<Client*> clients, const std::function<bool()>& done,
               std::chrono::milliseconds limit = 15s) {
  // The limit is real time, while each pass advances every client by 1/60 s of game time, so the
  // two clocks can drift apart. The condition is tested first: one that already holds returns true
  // without running a frame.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (Client* c : clients) c->frame();
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// With `local` true this is the client's own ship, otherwise the first other player's ship in the
// map, which is unambiguous with two pilots. Null until the ship exists, so it also serves as a
// wait condition.
game::BaseShip* ship_of(Client& c, bool local) {
  auto* gm = c.tree.service<game::GameManager>();
  if (!gm) return nullptr;
  for (auto& [id, ref] : gm->players)
    if (ref && (id == gm->local_player_id) == local) return ref.get();
  return nullptr;
}

TEST(FrontEndWindow, FromTheSplashIntoTheArenaAndSeenByASecondPilot) {
  // The server's folder first: the client's, made last, is the one in force.
  testing_support::TempUserDir server_dir;
  testing_support::TempUserDir user_dir;
  testing_support::ChildProcess accounts({VIRIVEZIR_DEV_ACCOUNTS_EXE, "--port=0"}, {{"VIRIVEZIR_API_KEY", KEY}});
  ASSERT_TRUE(accounts.wait_for_output("/api\n"));
  const std::string out = accounts.output();
  const int api_port = std::stoi(out.substr(out.find("http://127.0.0.1:") + 17));
  const std::string api_url = "http://127.0.0.1:" + std::to_string(api_port) + "/api";

  // Chosen here rather than by the server, because the clients' hub address and the search for the
  // server's row both need it.
  const int game_port = testing_support::free_port();
  std::ofstream(server_dir.path() + "/server.cfg")
      << R"({"server": {"name": "Test Hub"}, "api": {"enabled": true, "base_url": ")" << api_url
      << R"("}, "rcon": {"enabled": false}})";
  // The shell takes the folder as $0 and the program with its arguments as "$@". The cd makes the
  // relative config name resolve there, and exec replaces the shell, so the later SIGTERM reaches
  // the server itself.
  testing_support::ChildProcess server(
      {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", server_dir.path(), VIRIVEZIR_SERVER_EXE, "--config=server.cfg",
       "--port=" + std::to_string(game_port)},
      {{"VIRIVEZIR_USER_DIR", server_dir.path()}, {"VIRIVEZIR_API_KEY", KEY}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  // The browser can list the server only after it has registered, so no client starts before this
  // line.
  ASSERT_TRUE(server.wait_for_output("Registered with master server", 30s)) << server.output();

  const std::vector<std::string> args{"--api-url=" + api_url,
                                      "--hub-address=127.0.0.1:" + std::to_string(game_port)};
  Client a(args);
  a.driver = std::make_unique<vz::WindowDriver>();
  VZ_REQUIRE_WINDOW(*a.driver, a.tree);
  a.start();

  // Splash, then the menu sends a pilot without a token to the login screen.
  ASSERT_TRUE(run_until({&a}, [&] { return a.find<game::LoginScreen>("LoginScreen") != nullptr; }));
  auto* login = a.find<game::LoginScreen>("LoginScreen");
  for (int i = 0; i < 10; ++i) a.frame();
  EXPECT_TRUE(login->login_username->has_focus());
  a.shot("front_end_1_login.png");

  // The Register tab by mouse, then the fields by Tab and Enter.
  const float tab_x = login->tabs->get_global_position().x;
  // 110 pixels in from the left edge falls on the second tab, at half the height of the tab bar;
  // the index check below confirms the hit.
  a.click_at({tab_x + 110.0f, login->tabs->get_global_position().y + login->tabs->get_tab_bar_height() * 0.5f});
  ASSERT_EQ(login->tabs->get_current_tab(), 1);
  a.frame();
  EXPECT_TRUE(login->register_username->has_focus());
  a.type("ace");
  a.key(vz::keys::TAB);
  EXPECT_TRUE(login->register_email->has_focus());
  a.type("ace@example.org");
  a.key(vz::keys::ENTER);
  EXPECT_TRUE(login->register_password->has_focus());
  a.type("password1");
  a.key(vz::keys::TAB);
  a.type("password1");
  a.shot("front_end_2_register.png");
  // Enter moved on from the email field, but on the last field it sends the form; no button is
  // clicked.
  a.key(vz::keys::ENTER);

  ASSERT_TRUE(run_until({&a}, [&] { return a.find<game::MainMenu>("MainMenu") != nullptr; }));
  auto* menu = a.find<game::MainMenu>("MainMenu");
  for (int i = 0; i < 5; ++i) a.frame();
  EXPECT_EQ(menu->name_label->text, "ace");
  EXPECT_EQ(menu->level_label->text, "Level 1");
  a.shot("front_end_3_menu.png");

  a.click(menu->play_button);
  ASSERT_TRUE(run_until({&a}, [&] {
    auto* b = a.find<game::ServerBrowser>("ServerBrowser");
    return b && !b->is_loading;
  }));
  auto* browser = a.find<game::ServerBrowser>("ServerBrowser");
  // The row is matched by port, which is unique to this run, rather than by title. A record
  // without a port reads as 0 and can't match.
  game::ServerRow* ours = nullptr;
  for (auto* row : browser->rows)
    if (game::ServerBrowser::int_of(row->record, "port", 0) == game_port) ours = row;
  ASSERT_NE(ours, nullptr) << browser->status_label->text;
  EXPECT_EQ(ours->title->text, "Test Hub");
  for (int i = 0; i < 5; ++i) a.frame();
  a.shot("front_end_4_servers.png");
  a.click(ours->join_button);

  // The lobby node can exist before its list has arrived, so the wait covers the galaxies as well.
  ASSERT_TRUE(run_until({&a}, [&] {
    auto* l = a.find<game::Lobby>("Lobby");
    return l && l->galaxies.size() >= 2;
  }));
  auto* lobby = a.find<game::Lobby>("Lobby");
  for (int i = 0; i < 5; ++i) a.frame();
  // rfind with position 0 tests for a prefix: it gives 0 only if the text begins with it.
  EXPECT_EQ(lobby->galaxy_list->get_item_text(0).rfind("[OFFICIAL] Virivezir Central", 0), 0u);
  a.shot("front_end_5_lobby.png");
  // The hub is row 0: select it with a click, join with Enter.
  a.click_at(lobby->galaxy_list->get_global_position() + glm::vec2(60.0f, lobby->galaxy_list->get_row_height() * 0.5f));
  a.key(vz::keys::ENTER);

  ASSERT_TRUE(run_until({&a}, [&] { return ship_of(a, true) != nullptr; }, 20s)) << server.output();
  auto* overlay = a.find<game::GalaxyOverlay>("GalaxyOverlay");
  ASSERT_NE(overlay, nullptr);
  // The overlay removes itself later in the test. This reference then reads as empty, where the
  // plain pointer would dangle.
  vz::NodeRef<game::GalaxyOverlay> overlay_ref(overlay);
  for (int i = 0; i < 30; ++i) a.frame();
  EXPECT_TRUE(overlay->visible);
  a.shot("front_end_6_overlay.png");
  EXPECT_TRUE(server.wait_for_output("Player authenticated: ace", 10s)) << server.output();

  // A second pilot through the same screens, headless.
  a.draw_every = 15;
  Client b(args);
  b.start();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.find<game::LoginScreen>("LoginScreen") != nullptr; }))
      << "time " << b.tree.get_time() << " main " << (b.tree.get_root()->find_child("Main", false) != nullptr)
      << " menu " << (b.find<game::MainMenu>("MainMenu") != nullptr);
  auto* login_b = b.find<game::LoginScreen>("LoginScreen");
  // The screens were already worked by mouse and keys above, so this pilot fills the fields and
  // calls the handlers directly.
  login_b->register_username->set_text("bee");
  login_b->register_email->set_text("bee@example.org");
  login_b->register_password->set_text("password2");
  login_b->register_confirm->set_text("password2");
  login_b->_on_register_pressed();
  ASSERT_TRUE(run_until({&a, &b}, [&] { return b.find<game::MainMenu>("MainMenu") != nullptr; }));
  b.find<game::MainMenu>("MainMenu")->play_button->press();
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    auto* br = b.find<game::ServerBrowser>("ServerBrowser");
    return br && !br->rows.empty() && !br->is_loading;
  }));
  auto* browser_b = b.find<game::ServerBrowser>("ServerBrowser");
  // If no row matches, nothing is pressed and the wait for the lobby below runs out.
  for (auto* row : browser_b->rows)
    if (game::ServerBrowser::int_of(row->record, "port", 0) == game_port) row->join_button->press();
  ASSERT_TRUE(run_until({&a, &b}, [&] {
    auto* l = b.find<game::Lobby>("Lobby");
    return l && l->galaxies.size() >= 2;
  }));
  b.find<game::Lobby>("Lobby")->activate(0);
  // Needs both ships on the second client: its own, and the first pilot's as received from the
  // server.
  ASSERT_TRUE(run_until({&a, &b}, [&] { return ship_of(b, true) && ship_of(b, false); }, 20s)) << server.output();
  EXPECT_TRUE(server.wait_for_output("Player authenticated: bee", 10s));

  // The first pilot flies; the second sees that ship move.
  EXPECT_TRUE(run_until({&a, &b}, [&] { return !overlay_ref; }, 20s)) << "the overlay goes by itself";
  // Off the dock with the launch key, then a burn.
  vz::InputEvent launch;
  launch.type = vz::InputEvent::Type::KEY;
  launch.keycode = vz::keys::SPACE;
  launch.pressed = true;
  a.tree.input().push_event(launch);
  launch.pressed = false;
  a.tree.input().push_event(launch);
  ASSERT_TRUE(run_until({&a, &b}, [&] { return !ship_of(a, true)->is_docked; }, 10s));
  // Both starting points are read after undocking and before the thrust, so the distances below
  // measure the burn.
  const glm::vec3 seen_before = ship_of(b, false)->get_global_position();
  const glm::vec3 own_before = ship_of(a, true)->get_global_position();
  a.tree.input().action_press("thrust");
  // Three seconds of game time on both clients.
  const double until = a.tree.get_time() + 3.0;
  // Three seconds are about 180 frames; the 60 s limit leaves room for slow drawing. The result is
  // not checked, as too short a run shows up in the distances.
  run_until({&a, &b}, [&] { return a.tree.get_time() >= until; }, 60s);
  a.tree.input().action_release("thrust");
  const glm::vec3 own_after = ship_of(a, true)->get_global_position();
  const glm::vec3 seen_after = ship_of(b, false)->get_global_position();
  EXPECT_GT(glm::length(own_after - own_before), 20.0f) << "the local ship flies";
  EXPECT_GT(glm::length(seen_after - seen_before), 20.0f) << "the other client sees it move";
  a.frame();
  a.shot("front_end_7_arena.png");

  // The game server is stopped first, while the account service it registered with is still
  // running.
  server.signal(SIGTERM);
  server.wait(20s);
  accounts.signal(SIGTERM);
  accounts.wait();
}

}  // namespace

#endif
