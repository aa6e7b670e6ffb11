/*
 * Runs the server browser, the lobby and the galaxy overlay against a scripted HTTP service and
 * recorders for network joins, sounds and entered games. A reply has to be scripted before the
 * call that requests it, and settle() then waits until the screen shows that the answer was
 * handled. Timeouts and animations are driven by hand through tree.step(), so their limits are
 * reached by adding up deltas. A step of 0.0 lets a requested screen change take place, after
 * which tests look screens up by name and stop using the old pointer.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/net/sha256.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/container.h"
#include "engine/ui/item_list.h"
#include "engine/ui/option_button.h"
#include "scripts/ui/galaxy_overlay.h"
#include "scripts/ui/lobby.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/server_browser.h"
#include "tests/screens/screens_fixture.h"

using namespace screens_test;
using game::GalaxyData;
using game::GalaxyOverlay;
using game::Lobby;
using game::ServerBrowser;

namespace {

// Several fields follow from the id: ping is 30 * id, so ids 1 to 4 give 30, 60, 90 and 120 ms,
// and id 1 alone is official. Changing an id in a test therefore also changes the latency colour
// and the title it expects.
json server(int id, const std::string& name, int current, int max, const std::string& host = "127.0.0.1",
            int port = 7777) {
  return {{"id", id},           {"name", name},       {"host", host},         {"port", port},
          {"status", "online"}, {"is_official", id == 1}, {"game_mode", "ctf"}, {"region", "EU"},
          {"current_players", current}, {"max_players", max}, {"ping", 30 * id}};
}

struct Browser : ScreensFixture {
  ServerBrowser* browser = nullptr;
  // Opening the screen sends the first list request by itself, so the reply is scripted before
  // open(). The helper returns void because the ASSERT macros need that, and a failed one leaves
  // this helper, not the calling test.
  void open_with(const json& servers) {
    start();
    service.envelope("GET", "/servers", true, "", {{"servers", servers}});
    browser = open<ServerBrowser>(ServerBrowser::SCENE);
    ASSERT_TRUE(settle([&] { return !browser->is_loading; }));
  }
  // Counts by path whatever the method. Recorded paths carry the /api prefix, while replies are
  // scripted without it.
  int server_requests() const {
    int n = 0;
    for (const auto& r : service.requests()) n += r.path == "/api/servers";
    return n;
  }
};

TEST_F(Browser, RowsShowFillLatencyAndFullServers) {
  // The four rows cover the fill cases: 10 of 32 is about 31 percent, 32 of 32 is full, 0 of 0 has
  // no room at all, and 27 of 32 is about 84 percent.
  open_with(json::array({server(1, "Hub\x07 One", 10, 32), server(2, "Packed", 32, 32), server(3, "Nowhere", 0, 0),
                         server(4, "Odd", 27, 32)}));
  ASSERT_EQ(browser->rows.size(), 4u);
  EXPECT_EQ(browser->get_server_count(), 4);
  // 10 + 32 + 0 + 27 = 69, so full servers count towards the total too.
  EXPECT_EQ(browser->get_total_players(), 69);
  EXPECT_EQ(browser->status_label->text, "4 servers found");
  EXPECT_EQ(browser->players_label->text, "69 players online");
  auto* hub = browser->rows[0];
  // The escape ends at the space, so dropping the control byte leaves one space between the words.
  // The suffix comes from is_official, which server() sets for id 1.
  EXPECT_EQ(hub->title->text, "Hub One [Official]") << "control characters from the network are dropped";
  EXPECT_EQ(hub->details->text, "Capture The Flag \u2022 EU");
  EXPECT_EQ(hub->players->font_color, game::look::GREEN);
  EXPECT_EQ(hub->ping->text, "30ms");
  auto* packed = browser->rows[1];
  EXPECT_EQ(packed->players->text, "32/32");
  EXPECT_EQ(packed->players->font_color, game::look::ERROR_RED);
  EXPECT_EQ(packed->join_button->text, "FULL");
  EXPECT_TRUE(packed->join_button->disabled);
  // Id 2 has a ping of 60 ms and is amber, id 4 further down has 120 ms and is red. The exact
  // limits between the colours are not pinned here.
  EXPECT_EQ(packed->ping->font_color, game::look::AMBER);
  EXPECT_TRUE(browser->rows[2]->join_button->disabled) << "a maximum of 0 is full";
  EXPECT_EQ(browser->rows[3]->players->font_color, game::look::AMBER);
  EXPECT_EQ(browser->rows[3]->ping->font_color, game::look::ERROR_RED);
  // A mode without a fixed title is built from its key: underscores become spaces, and each word
  // gets a capital first letter and lower case after it, so KING becomes King and of becomes Of.
  EXPECT_EQ(ServerBrowser::mode_name("team_battle"), "Team Battle");
  EXPECT_EQ(ServerBrowser::mode_name("KING_of_HILL"), "King Of Hill");

  // Joining a full server plays the error and connects nothing.
  browser->_join_server(packed->record);
  // The call above goes around the disabled button, so this shows that the join path checks for a
  // full server itself and does not rely on the button state.
  EXPECT_TRUE(net->joins.empty());
  EXPECT_EQ(sounds->played.back(), "sfx:error");
}

TEST_F(Browser, FiltersBuildTheQueryAndWaitForTheListInFlight) {
  open_with(json::array());
  EXPECT_EQ(browser->status_label->text, "");
  // With zero servers the box still holds one child, and the status line stays blank instead of
  // reporting a count.
  ASSERT_EQ(browser->rows_box->get_child_count(), 1);
  EXPECT_EQ(browser->players_label->text, "0 players online");
  // Takes the place of the empty list that open_with() scripted for the same route, so the next
  // refresh brings one row.
  service.envelope("GET", "/servers", true, "", {{"servers", json::array({server(1, "A", 1, 8)})}}, 200, 300);
  // Choosing a filter sends nothing by itself; the choices are gathered and go out together with
  // the refresh below.
  browser->select_mode("ctf");
  browser->select_region("EU");
  browser->select_mode("team_battle");  // not a choice: nothing changes
  browser->refresh_servers();
  EXPECT_TRUE(browser->is_loading);
  EXPECT_EQ(browser->status_label->text, "Loading servers...");
  // A filter change while the list is on its way sends nothing.
  browser->region_filter->select(3);
  browser->refresh_servers();
  ASSERT_TRUE(settle([&] { return !browser->is_loading; }));
  // One request came from opening the screen and one from the first refresh. The second refresh
  // found is_loading set and returned without sending.
  EXPECT_EQ(server_requests(), 2);
  auto last = service.last("GET", "/servers");
  ASSERT_TRUE(last);
  // The query was fixed when the request went out, so the region picked afterwards is not in it.
  // The unlisted team_battle left the mode at ctf.
  EXPECT_EQ(last->query, "mode=ctf&region=EU");
  EXPECT_EQ(browser->rows.size(), 1u);

  struct Case {
    const char* what;
    testing_support::Reply reply;
    const char* status;
  };
  // A successful answer without a usable list reads as no servers, while a failed or unparsable
  // one reads as a failed load. The service's own text, here boom, is not shown in this place.
  std::vector<Case> cases{
      {"no servers key", {200, R"({"success":true,"data":{}})"}, "No servers found"},
      {"failure", {500, R"({"success":false,"message":"boom","data":{}})"}, "Failed to load servers"},
      {"garbage", {200, "not json"}, "Failed to load servers"},
      {"servers not a list", {200, R"({"success":true,"data":{"servers":{"a":1}}})"}, "No servers found"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.reply("GET", "/servers", c.reply);
    browser->refresh_servers();
    ASSERT_TRUE(settle([&] { return !browser->is_loading; }));
    EXPECT_EQ(browser->status_label->text, c.status);
    EXPECT_EQ(browser->status_label->font_color, game::look::ERROR_RED);
    // The first case starts with the row of the load above, so this also proves that a refresh
    // without a result does not leave old rows on screen.
    EXPECT_TRUE(browser->rows.empty());
  }
}

TEST_F(Browser, JoinTimesOutClosesTheLinkAndIgnoresALateConfirmation) {
  // Servers 2 to 7 break one address rule each: an empty host, port 0, a slash, an at sign, a
  // space, and port 70000, which is above the highest port 65535. Server 1 is valid and is used
  // for the real attempts.
  open_with(json::array({server(1, "Hub", 1, 32), server(2, "No host", 1, 32, "", 7777),
                         server(3, "No port", 1, 32, "127.0.0.1", 0), server(4, "Path", 1, 32, "evil/x", 7777),
                         server(5, "User", 1, 32, "a@b", 7777), server(6, "Blank", 1, 32, "a b", 7777),
                         server(7, "Huge port", 1, 32, "127.0.0.1", 70000)}));
  // Starts at 1 to pass over the valid server in row 0.
  for (std::size_t i = 1; i < browser->rows.size(); ++i) {
    SCOPED_TRACE(browser->rows[i]->title->text);
    // The expected text is the same for these rows, so without clearing it the message of the
    // previous row would satisfy the check.
    browser->status_label->text.clear();
    browser->_join_server(browser->rows[i]->record);
    EXPECT_EQ(browser->status_label->text, "Invalid server address");
  }
  EXPECT_TRUE(net->joins.empty());

  // With -1 the link is not confirmed by itself, which leaves the attempt open until the timeout,
  // a signal or confirm() ends it.
  net->confirm_after_frames = -1;
  browser->rows[0]->join_button->press();
  EXPECT_TRUE(browser->_is_connecting);
  EXPECT_EQ(browser->status_label->text, "Connecting to Hub...");
  browser->rows[0]->join_button->press();  // a second join while one runs
  EXPECT_EQ(net->joins.size(), 1u);
  // 99 steps of 0.1 make 9.9 s and the step of 0.2 after them makes 10.1 s. Staying 0.1 s away
  // from the limit on both sides keeps rounding in the summed deltas from deciding the result.
  for (int i = 0; i < 99; ++i) tree.step(0.1);
  EXPECT_TRUE(browser->_is_connecting) << "still within ten seconds";
  tree.step(0.2);
  EXPECT_FALSE(browser->_is_connecting);
  EXPECT_EQ(browser->status_label->text, "Connection timed out - server may be offline");
  EXPECT_EQ(net->disconnects, 1);
  EXPECT_EQ(sounds->played.back(), "sfx:error");
  net->confirm();  // too late
  // Gives a screen change the frame it would need, so the check below would notice if the late
  // confirmation had started one.
  tree.step(0.0);
  EXPECT_NE(screen<ServerBrowser>("ServerBrowser"), nullptr);

  // A failed link, then a working one: on to the lobby.
  browser->rows[0]->join_button->press();
  // Confirmation is still off, so this signal is what ends the attempt. That the press before it
  // worked shows the timeout left the row ready for another join.
  net->connection_failed.emit();
  EXPECT_EQ(browser->status_label->text, "Connection failed - server may be offline");
  // A result other than 0 means the join call itself was refused. The status changes within the
  // press, with no frame stepped and no timeout to wait for.
  net->join_result = 7;
  browser->rows[0]->join_button->press();
  EXPECT_EQ(browser->status_label->text, "Failed to connect: 7");
  EXPECT_FALSE(browser->_is_connecting);
  net->join_result = 0;
  // The first step brings the confirmation and the second, of zero length, carries out the change
  // to the lobby.
  net->confirm_after_frames = 1;
  browser->rows[0]->join_button->press();
  tree.step(0.1);
  tree.step(0.0);
  EXPECT_EQ(screen<ServerBrowser>("ServerBrowser"), nullptr);
  EXPECT_NE(screen<Lobby>("Lobby"), nullptr);
  EXPECT_EQ(net->joins.back(), (std::pair<std::string, int>{"127.0.0.1", 7777}));
}

TEST_F(Browser, QuickPlayJoinsTheAnsweredServerAndBackLeadsToTheMenu) {
  open_with(json::array({server(1, "Hub", 1, 32)}));
  // The service's message appears in the status line as it stands, in contrast to the list
  // request, which shows a fixed text on failure.
  service.envelope("POST", "/servers/quickplay", false, "No servers available", json::object(), 404);
  browser->mode_filter->select(1);
  browser->_on_quick_play_pressed();
  EXPECT_EQ(browser->status_label->text, "Finding best server...");
  EXPECT_EQ(browser->rows.size(), 1u) << "quick play keeps the rows";
  ASSERT_TRUE(settle([&] { return !browser->is_loading; }));
  EXPECT_EQ(browser->status_label->text, "No servers available");
  // Quick play sends the mode filter in the body: entry 1 of the option button is ctf.
  EXPECT_EQ(json::parse(service.last("POST", "/servers/quickplay")->body), (json{{"game_mode", "ctf"}}));

  net->confirm_after_frames = -1;
  // Port 7778 differs from the 7777 of the listed server, so the join below proves that the
  // answered address was used and not that of the row.
  service.envelope("POST", "/servers/quickplay", true, "", {{"host", "127.0.0.1"}, {"port", 7778}, {"name", "PZ"}});
  browser->_on_quick_play_pressed();
  ASSERT_TRUE(settle([&] { return !net->joins.empty(); }));
  EXPECT_EQ(net->joins.back(), (std::pair<std::string, int>{"127.0.0.1", 7778}));

  // Back abandons the attempt and returns to the menu.
  browser->_on_back_pressed();
  // The attempt was still unconfirmed, so leaving the screen has to close the link; otherwise a
  // later confirmation could arrive with no browser to handle it.
  EXPECT_EQ(net->disconnects, 1);
  EXPECT_EQ(sounds->played.back(), "ui:ui_back");
  tree.step(0.0);
  EXPECT_EQ(screen<ServerBrowser>("ServerBrowser"), nullptr);
  EXPECT_NE(screen<game::MainMenu>("MainMenu"), nullptr);
}

// ---------------------------------------------------------------- lobby

struct LobbyFlow : ScreensFixture {
  Lobby* lobby = nullptr;
  // Two official galaxies are in the list whatever the service answers, so the wait is for at
  // least two, and the entries in listed come on top of them.
  void open_lobby(const json& listed = json::array()) {
    start();
    service.envelope("GET", "/galaxies", true, "", {{"galaxies", listed}});
    lobby = open<Lobby>(Lobby::SCENE);
    ASSERT_TRUE(settle([&] { return lobby->galaxies.size() >= 2; }));
  }
  // The index fits both lobby->galaxies and the items of galaxy_list, which keep the same order.
  // It is -1 for an unknown id, so check it before using it as a row.
  int index_of(const std::string& id) const {
    for (std::size_t i = 0; i < lobby->galaxies.size(); ++i)
      if (lobby->galaxies[i]->galaxy_id == id) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(LobbyFlow, OfficialGalaxiesComeFirstEvenWithoutTheService) {
  // The service is stopped before the lobby opens, so both entries must come from the program
  // itself.
  start("");
  service.stop();
  lobby = open<Lobby>(Lobby::SCENE);
  ASSERT_TRUE(settle([&] { return lobby->galaxies.size() == 2; }));
  // rfind with position 0 can match at the start alone, which makes it a prefix test.
  EXPECT_EQ(lobby->galaxy_list->get_item_text(0).rfind("[OFFICIAL] ", 0), 0u);
  EXPECT_EQ(lobby->galaxy_list->get_item_text(1).rfind("[OFFICIAL] ", 0), 0u);
  // Without a selection the details invite a choice; with one they show it.
  EXPECT_EQ(lobby->name_label->text, "Select a Galaxy");
  EXPECT_EQ(lobby->description_label->text, "Choose a galaxy from the list to see details.");
  EXPECT_TRUE(lobby->join_button->disabled);
  lobby->select(1);
  EXPECT_EQ(lobby->name_label->text, "Practice Zone");
  EXPECT_EQ(lobby->type_label->text, "Practice");
  EXPECT_EQ(lobby->players_label->text.rfind("Players: 0/", 0), 0u);
  EXPECT_FALSE(lobby->join_button->disabled);
  lobby->select(7);  // outside the list: ignored
  // An index past the end keeps the earlier selection instead of clearing it.
  EXPECT_EQ(lobby->selected_galaxy->galaxy_id, "practice_zone");
}

TEST_F(LobbyFlow, JoiningHandsOverToTheGameWithTheOverlay) {
  open_lobby(json::array({{{"galaxy_id", "g9"}, {"galaxy_name", "Full\x01 House"}, {"current_players", 4},
                           {"max_players", 4}, {"description", "busy"}}}));
  const int full = index_of("g9");
  ASSERT_GE(full, 0);
  // The control byte in the name is dropped as in the browser, and the counts are appended from
  // current_players and max_players.
  EXPECT_EQ(lobby->galaxy_list->get_item_text(full), "Full House (4/4)");
  lobby->select(full);
  EXPECT_EQ(lobby->join_button->text, "FULL");
  EXPECT_TRUE(lobby->join_button->disabled);
  // Activating a full galaxy still tries, and the service's answer is shown.
  lobby->activate(full);
  ASSERT_TRUE(settle([&] { return lobby->error_dialog != nullptr; }));
  EXPECT_EQ(lobby->error_dialog->title, "Connection Failed");
  EXPECT_EQ(lobby->error_dialog->dialog_text, "Galaxy is full");
  lobby->error_dialog->get_ok_button()->press();
  // Closing resets the pointer to null, so a later wait for error_dialog to be set sees a new
  // dialog and not this one.
  EXPECT_EQ(lobby->error_dialog, nullptr);

  lobby->activate(index_of("virivezir_central"));
  EXPECT_EQ(lobby->join_button->text, "CONNECTING...");
  ASSERT_TRUE(settle([&] { return !games->entered.empty(); }));
  EXPECT_EQ(games->entered, (std::vector<std::string>{"virivezir_central"}));
  EXPECT_EQ(net->joins.back(), (std::pair<std::string, int>{"127.0.0.1", 7777}));
  // The overlay is searched for from the root and not through the lobby, because joining hands the
  // screen over to the game.
  auto* layer = tree.get_root()->find_child_as<vz::CanvasLayer>("GalaxyOverlayLayer", false);
  ASSERT_NE(layer, nullptr);
  auto* overlay = layer->find_child_as<GalaxyOverlay>("GalaxyOverlay");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->visible);
  EXPECT_EQ(overlay->name_label->text, "Virivezir Central");
}

TEST_F(LobbyFlow, LockedGalaxyAsksForItsPasswordAndForgetsIt) {
  open_lobby();
  auto locked = std::make_shared<GalaxyData>();
  locked->galaxy_id = "dev_1";
  locked->galaxy_name = "Vault";
  // The galaxy holds the SHA-256 hex of the password instead of the text, and having a hash is
  // what marks the row as locked.
  locked->password_hash = vz::sha256_hex("opensesame");
  galaxies->available_galaxies.push_back(locked);
  // The handler is called directly so that the lobby rebuilds its rows with the galaxy just added.
  // Its counts were not set, so the row shows the defaults 0 and 32.
  lobby->_on_galaxy_list_updated(galaxies->available_galaxies);
  const int at = index_of("dev_1");
  ASSERT_GE(at, 0);
  EXPECT_EQ(lobby->galaxy_list->get_item_text(at), "[LOCKED] Vault (0/32)");
  lobby->activate(at);
  ASSERT_TRUE(lobby->password_dialog->visible);
  EXPECT_TRUE(lobby->password_field->secret);
  lobby->password_field->set_text("typed");
  lobby->password_cancel_button->press();
  EXPECT_FALSE(lobby->password_dialog->visible);
  EXPECT_EQ(lobby->password_field->get_text(), "") << "the password is not kept";
  EXPECT_EQ(lobby->join_button->text, "JOIN");
  EXPECT_TRUE(net->joins.empty());

  // The selection made by activate() survives the cancel, so this asks for the password of the
  // same galaxy again.
  lobby->attempt_join();
  lobby->password_field->set_text("wrong");
  lobby->password_join_button->press();
  ASSERT_TRUE(settle([&] { return lobby->error_dialog != nullptr; }));
  EXPECT_EQ(lobby->error_dialog->dialog_text, "Incorrect password");
  // A refused password ends the attempt fully: the button gets its text back and can be pressed,
  // so the player can try again.
  EXPECT_EQ(lobby->join_button->text, "JOIN");
  EXPECT_FALSE(lobby->join_button->disabled);
}

TEST_F(LobbyFlow, CreatingAGalaxyJoinsItAtOnce) {
  open_lobby();
  lobby->open_create_dialog();
  EXPECT_TRUE(lobby->create_public->button_pressed);
  // Three spaces are trimmed to an empty name, which is refused before anything is sent.
  lobby->create_name->set_text("   ");
  lobby->confirm_create();
  EXPECT_TRUE(lobby->create_dialog->visible) << "an empty name keeps the dialog open";
  EXPECT_TRUE(lobby->create_name->has_focus());
  // The refused field is tinted by lowering its green channel. After 0.6 s the tint has faded back
  // to exactly 1.
  EXPECT_LT(lobby->create_name->modulate.g, 0.5f);
  tree.step(0.6);
  EXPECT_FLOAT_EQ(lobby->create_name->modulate.g, 1.0f);
  EXPECT_FALSE(service.last("POST", "/galaxies"));

  // A failed creation shows the service's message.
  service.envelope("POST", "/galaxies", false, "Name taken", json::object(), 409);
  lobby->create_name->set_text("Nebula");
  lobby->confirm_create();
  EXPECT_EQ(lobby->create_button->text, "CREATING...");
  ASSERT_TRUE(settle([&] { return lobby->error_dialog != nullptr; }));
  // Searches for the message instead of comparing the whole text, so the dialog may put words
  // around it.
  EXPECT_NE(lobby->error_dialog->dialog_text.find("Name taken"), std::string::npos) << lobby->error_dialog->dialog_text;
  EXPECT_EQ(lobby->create_button->text, "CREATE GALAXY");
  EXPECT_FALSE(lobby->create_button->disabled);
  lobby->error_dialog->get_ok_button()->press();

  // The answer holds just the id, so the name and the lock in the row checked at the end come from
  // what was typed. The server address is fetched separately through the next route.
  service.envelope("POST", "/galaxies", true, "Galaxy created", {{"galaxy_id", "dev_5"}}, 201);
  service.envelope("GET", "/galaxies/dev_5/server", true, "", {{"host", "127.0.0.1"}, {"port", 7790}});
  lobby->open_create_dialog();
  lobby->create_name->set_text("  Nebula  ");
  lobby->create_description->set_text(" quiet ");
  lobby->create_password->set_text("pw pw");
  lobby->confirm_create();
  EXPECT_FALSE(lobby->create_dialog->visible);
  // The field is emptied on confirming, before the answer arrives, so the password does not stay
  // in the dialog.
  EXPECT_EQ(lobby->create_password->get_text(), "");
  ASSERT_TRUE(settle([&] { return !games->entered.empty(); }));
  EXPECT_EQ(games->entered.back(), "dev_5");
  EXPECT_EQ(net->joins.back(), (std::pair<std::string, int>{"127.0.0.1", 7790}));
  auto sent = json::parse(service.last("POST", "/galaxies")->body);
  // Name and description are trimmed at both ends before sending.
  EXPECT_EQ(sent["galaxy_name"], "Nebula");
  EXPECT_EQ(sent["description"], "quiet");
  EXPECT_EQ(sent["galaxy_type"], GalaxyData::CUSTOM);
  // The password as typed must not appear anywhere in the request body.
  EXPECT_EQ(service.last("POST", "/galaxies")->body.find("pw pw"), std::string::npos);
  const int at = index_of("dev_5");
  ASSERT_GE(at, 0);
  EXPECT_EQ(lobby->galaxy_list->get_item_text(at), "[LOCKED] Nebula (0/32)");
}

TEST_F(LobbyFlow, BackClosesTheLinkAndReturnsToTheBrowser) {
  open_lobby();
  vz::InputEvent esc;
  esc.type = vz::InputEvent::Type::KEY;
  esc.keycode = vz::keys::ESCAPE;
  esc.pressed = true;
  tree.input().push_event(esc);
  // This step delivers the key press and the one of zero length carries out the screen change.
  tree.step(1.0 / 60.0);
  tree.step(0.0);
  // No join was made in this test, so Back disconnects whether or not an attempt is running.
  EXPECT_EQ(net->disconnects, 1);
  ASSERT_FALSE(sounds->played.empty());
  EXPECT_EQ(sounds->played.back(), "ui:ui_back");
  EXPECT_EQ(screen<Lobby>("Lobby"), nullptr);
  EXPECT_NE(screen<ServerBrowser>("ServerBrowser"), nullptr);
}

// ---------------------------------------------------------------- overlay

struct Overlay : ScreensFixture {
  GalaxyOverlay* overlay = nullptr;
  std::shared_ptr<GalaxyData> hub = GalaxyData::create_central();
  // A counter and not a flag, so a signal sent twice for one dismissal would fail the checks for
  // 1.
  int dismissed = 0;
  void SetUp() override {
    start();
    overlay = open<GalaxyOverlay>(GalaxyOverlay::SCENE);
    // Connected before a test shows a galaxy, so no dismissal can be missed.
    overlay->overlay_dismissed.connect([this] { ++dismissed; });
    hub->current_players = 12;
  }
};

TEST_F(Overlay, BurstRefillAndAutomaticDismissal) {
  EXPECT_FALSE(overlay->visible);
  overlay->show_galaxy(hub);
  EXPECT_EQ(overlay->get_warp_line_count(), 50);
  EXPECT_EQ(overlay->pilots_label->text, "Pilots Online: 12/64");
  EXPECT_EQ(overlay->type_label->text, "STANDARD");
  EXPECT_EQ(overlay->type_label->font_color, GalaxyOverlay::type_color(GalaxyData::STANDARD));
  EXPECT_EQ(overlay->operator_label->text.rfind("Operated by: ", 0), 0u);
  tree.step(0.1);
  EXPECT_EQ(overlay->get_warp_line_count(), 50) << "no refill while 30 or more remain";
  // Every line is gone after 1.5 s; refilling keeps a few coming.
  for (int i = 0; i < 30; ++i) tree.step(0.1);
  // By now 3.1 s have passed and the 50 lines of the opening burst are gone. What remains comes
  // from refilling, which holds the count above 0 but below 30.
  EXPECT_LT(overlay->get_warp_line_count(), 30);
  EXPECT_GT(overlay->get_warp_line_count(), 0);
  EXPECT_EQ(dismissed, 0);
  // 0.1 + 3.0 + 0.9 s reach the 4 s at which the overlay dismisses itself. The signal and the
  // hiding are checked after another 0.5 s, when the exit has run out.
  for (int i = 0; i < 9; ++i) tree.step(0.1);  // 4 s
  for (int i = 0; i < 5; ++i) tree.step(0.1);  // the exit animation
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(overlay->visible);
  EXPECT_EQ(overlay->get_warp_line_count(), 0);
}

TEST_F(Overlay, WithoutAutoDismissOnlyInputEndsIt) {
  overlay->show_galaxy(GalaxyData::create_practice(), false);
  EXPECT_EQ(overlay->type_label->text, "PRACTICE");
  // 60 steps make 6 s, well past the 4 s after which the overlay would otherwise close.
  for (int i = 0; i < 60; ++i) tree.step(0.1);
  EXPECT_TRUE(overlay->visible);
  vz::InputEvent click;
  click.type = vz::InputEvent::Type::MOUSE_BUTTON;
  click.button = vz::MouseButton::LEFT;
  click.pressed = true;
  tree.input().push_event(click);
  for (int i = 0; i < 5; ++i) tree.step(0.1);
  EXPECT_EQ(dismissed, 1);
  EXPECT_FALSE(overlay->visible);
}

}  // namespace
