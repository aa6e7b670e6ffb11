// The three pilot screens in a real window, reached from the main menu by
// clicks: the ships with their preview, the shop buying an item from the
// real development account service, and the settings changing a volume and
// the quality.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "apps/launcher.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/os/platform.h"
#include "engine/render/backend/window_driver.h"
#include "engine/ui/button.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/option_button.h"
#include "engine/ui/slider.h"
#include "engine/ui/tab_container.h"
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/services/remote_logger.h"
#include "scripts/ui/login_screen.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/settings_menu.h"
#include "scripts/ui/ship_select.h"
#include "scripts/ui/shop.h"
#include "tests/gl/gl_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#if defined(VIRIVEZIR_DEV_ACCOUNTS_EXE)

using namespace std::chrono_literals;

namespace {

// Runs the whole client inside the test process and steps it by hand, while the account service
// runs as a child process. Control alternates between injected input, a frame that lets the tree
// react, and a wait on a condition wherever an answer must come over HTTP. The single test is one
// long session: registration supplies the token and coins, the purchase needs those coins, and the
// second visit to the ships needs the purchase, so its stages cannot be reordered. Screens are
// looked up again after each change, since pointers into an old one go stale.
struct Window {
  vz::SceneTree tree;
  std::unique_ptr<vz::WindowDriver> driver = std::make_unique<vz::WindowDriver>();
  explicit Window(const std::string& api_url) {
    tree.os().quiet = true;
    std::vector<std::string> all{"virivezir", "--api-url=" + api_url};
    std::vector<char*> argv;
    // The pointers lead into the strings' own storage, so the list must be complete before the
    // first is taken; growing it later would leave them dangling.
    for (auto& a : all) argv.push_back(a.data());
    app::prepare_tree(tree, static_cast<int>(argv.size()), argv.data(), false);
    tree.service<game::RemoteLogger>()->print_lines = false;
  }
  void frame() {
    driver->begin_frame(tree);
    tree.step(1.0 / 60.0);
    driver->draw(tree);
  }
  // The condition is tested before the first frame, so one that already holds returns true with no
  // frame run. The limit is real time, while each frame advances the tree by a fixed 1/60 s
  // however long it took.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
      // Real time must pass for the service to answer; the frames alone would only advance the
      // tree's clock.
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  template <class T>
  T* find(const std::string& name) {
    vz::Node* n = tree.get_root()->find_child(name, true);
    // A screen on its way out can still be in the tree under its name. Treating it as absent keeps
    // a wait from returning a node about to be freed; a node of another type gives null too.
    return n && !n->is_queued_for_deletion() ? dynamic_cast<T*>(n) : nullptr;
  }
  void shot(const std::string& name) {
    // Draws again without stepping, so the picture shows the current state and no tree time
    // passes.
    driver->draw(tree);
    vz::Image img = driver->read_pixels();
    ASSERT_TRUE(img.save_png(gl_support::screenshot_path(name)));
  }
  void click(vz::Control* c) {
    // A fatal assertion leaves only this helper: the test is marked failed, but its caller carries
    // on with the next line.
    ASSERT_NE(c, nullptr);
    // Aims at the middle: a 200 by 40 button at (100, 50) is clicked at (200, 70). The control
    // must therefore be laid out already.
    gl_support::move_and_click(tree.input(), c->get_global_position() + c->get_rect_size() * 0.5f);
    frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
};

TEST(PilotScreensWindow, ShipsShopAndSettingsFromTheMainMenu) {
  testing_support::TempUserDir user_dir;
  // Port 0 lets the system pick a free port, which is then read from the service's output.
  testing_support::ChildProcess accounts({VIRIVEZIR_DEV_ACCOUNTS_EXE, "--port=0"});
  ASSERT_TRUE(accounts.wait_for_output("/api\n"));
  const std::string out = accounts.output();
  const int api_port = std::stoi(out.substr(out.find("http://127.0.0.1:") + 17));
  Window w("http://127.0.0.1:" + std::to_string(api_port) + "/api");
  VZ_REQUIRE_WINDOW(*w.driver, w.tree);
  w.tree.get_root()->add_child(w.tree.scenes().instantiate("scenes/main"));

  // A new pilot registers and reaches the menu.
  ASSERT_TRUE(w.run_until([&] { return w.find<game::LoginScreen>("LoginScreen") != nullptr; }));
  auto* login = w.find<game::LoginScreen>("LoginScreen");
  login->tabs->set_current_tab(1);
  login->register_username->set_text("nova");
  login->register_email->set_text("nova@example.org");
  login->register_password->set_text("password1");
  login->register_confirm->set_text("password1");
  // The tab has just changed, and the click depends on where the button now lies.
  w.frames(3);
  w.click(login->register_button);
  ASSERT_TRUE(w.run_until([&] { return w.find<game::MainMenu>("MainMenu") != nullptr; }));
  auto* pd = w.tree.service<game::PlayerData>();
  ASSERT_TRUE(w.run_until([&] { return pd->coins > 0; })) << "the service's starting coins";
  // Kept as a baseline, so the later check measures the price paid and not a fixed starting
  // balance.
  const int coins = pd->coins;

  // Ships: the Warbird shown and turning.
  w.click(w.find<game::MainMenu>("MainMenu")->ships_button);
  ASSERT_TRUE(w.run_until([&] { return w.find<game::ShipSelect>("ShipSelect") != nullptr; }));
  auto* ships = w.find<game::ShipSelect>("ShipSelect");
  w.frames(40);
  EXPECT_EQ(ships->name_label->text, "Warbird");
  EXPECT_NE(ships->preview_ship(), nullptr);
  w.shot("pilot_screens_1_ships.png");
  w.click(ships->back_button);

  // Shop: the Javelin bought through the service.
  ASSERT_TRUE(w.run_until([&] { return w.find<game::MainMenu>("MainMenu") != nullptr; }));
  w.click(w.find<game::MainMenu>("MainMenu")->shop_button);
  ASSERT_TRUE(w.run_until([&] { return w.find<game::Shop>("Shop") != nullptr; }));
  auto* shop = w.find<game::Shop>("Shop");
  ASSERT_TRUE(w.run_until([&] { return !shop->is_loading; }));
  w.click(shop->category_buttons[game::Shop::SHIPS]);
  w.frames(2);
  // 11 is the shop's number for the item; player data knows the same ship as 2.
  w.click(shop->buy_button_of(11));
  ASSERT_TRUE(shop->purchase_dialog->visible);
  w.frames(2);
  w.shot("pilot_screens_2_shop_dialog.png");
  w.click(shop->purchase_dialog->get_ok_button());
  // This wait ends at once if no purchase is under way, so it relies on the frame inside click
  // having started one.
  ASSERT_TRUE(w.run_until([&] { return !shop->is_purchasing; }));
  EXPECT_EQ(shop->notice_label->text, "Purchase successful!");
  EXPECT_EQ(pd->coins, coins - 3000);
  EXPECT_TRUE(pd->is_ship_unlocked(2));
  w.frames(3);
  w.shot("pilot_screens_3_shop_bought.png");
  w.click(shop->back_button);

  // Ships again: the Javelin bought is equipped, on the account too.
  ASSERT_TRUE(w.run_until([&] { return w.find<game::MainMenu>("MainMenu") != nullptr; }));
  w.click(w.find<game::MainMenu>("MainMenu")->ships_button);
  ASSERT_TRUE(w.run_until([&] { return w.find<game::ShipSelect>("ShipSelect") != nullptr; }));
  // The earlier pointer belonged to the screen left through its back button.
  ships = w.find<game::ShipSelect>("ShipSelect");
  vz::InputEvent down;
  down.type = vz::InputEvent::Type::KEY;
  down.keycode = vz::keys::DOWN;
  down.pressed = true;
  w.tree.input().push_event(down);
  down.pressed = false;
  w.tree.input().push_event(down);
  w.frames(2);
  ASSERT_EQ(ships->name_label->text, "Javelin");
  w.click(ships->select_button);
  EXPECT_EQ(pd->equipped_ship, 2);
  httplib::Client account("127.0.0.1", api_port);
  const httplib::Headers bearer{{"Authorization", "Bearer " + w.tree.service<game::APIClient>()->access_token}};
  // Asks the service directly, past the client's own copy of the data. A failed request counts as
  // 0, so the wait simply polls again.
  auto equipped = [&] {
    auto r = account.Get("/api/auth/me", bearer);
    return r ? nlohmann::json::parse(r->body, nullptr, false)["data"].value("equipped_ship", 0) : 0;
  };
  ASSERT_TRUE(w.run_until([&] { return equipped() == 2; }));
  w.frames(50);
  w.shot("pilot_screens_6_ships_javelin.png");
  w.click(ships->back_button);

  // Settings: the music volume and the quality.
  ASSERT_TRUE(w.run_until([&] { return w.find<game::MainMenu>("MainMenu") != nullptr; }));
  w.click(w.find<game::MainMenu>("MainMenu")->settings_button);
  ASSERT_TRUE(w.run_until([&] { return w.find<game::SettingsMenu>("SettingsMenu") != nullptr; }));
  auto* settings = w.find<game::SettingsMenu>("SettingsMenu");
  w.frames(2);
  {
    // A click at a quarter of the music slider.
    vz::HSlider* s = settings->music_slider;
    // The shared click helper only hits the middle, so this press is built by hand: a slider 200
    // wide at x 300 is pressed at x 350.
    const glm::vec2 at = s->get_global_position() + glm::vec2(s->get_rect_size().x * 0.25f, s->get_rect_size().y * 0.5f);
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::MOUSE_BUTTON;
    e.button = vz::MouseButton::LEFT;
    e.position = at;
    e.pressed = true;
    w.tree.input().push_event(e);
    e.pressed = false;
    w.tree.input().push_event(e);
    w.frame();
  }
  // The tolerance is a twentieth of the range either way, so the exact pixel hit does not matter.
  EXPECT_NEAR(pd->get_setting("music_volume").get<double>(), 0.25, 0.05);
  w.shot("pilot_screens_4_settings_audio.png");
  settings->tabs->set_current_tab(1);
  w.frames(2);
  w.click(settings->quality_option);
  w.frames(2);
  ASSERT_TRUE(settings->quality_option->is_popup_open());
  // The choice is made through the signal and not by clicking a row, so this covers the handlers'
  // effect, not the popup's hit testing.
  settings->quality_option->item_selected.emit(0);
  settings->quality_option->select(0);
  settings->quality_option->hide_popup();
  w.frames(3);
  EXPECT_FLOAT_EQ(w.tree.os().render_scale, 0.5f);
  EXPECT_EQ(pd->get_setting("quality"), 0);
  w.shot("pilot_screens_5_settings_low_quality.png");
}

}  // namespace

#endif
