/*
 * Checks the login and registration screen, the main menu and the helpers that format numbers and
 * names for display. Form rules and helpers are called directly with tables of cases, while the
 * screens run in a stepped tree against a scripted service. The token given to start() decides
 * where the menu leads, so it is set before a screen opens. A successful login ends in the menu,
 * and a menu without a token ends in the login.
 */
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/ui/confirmation_dialog.h"
#include "scripts/ui/login_screen.h"
#include "scripts/ui/main_menu.h"
#include "scripts/ui/screen_kit.h"
#include "tests/screens/screens_fixture.h"

using namespace screens_test;
using game::LoginScreen;
using game::MainMenu;

namespace {

TEST(LoginValidation, RegistrationChecksInOrder) {
  struct Case {
    std::string name, email, password, confirm, message;
  };
  // The first rule that fails decides the message: empty fields, name length, email, password
  // length, then the match. An empty confirmation counts as a mismatch and not as an empty field.
  // Three characters for the name and eight for the password are enough, and spaces in a password
  // count, so " pass 1 " passes with eight.
  const std::vector<Case> cases{
      {"", "a@b.co", "password1", "password1", "Please fill in all fields"},
      {"nova", "", "password1", "password1", "Please fill in all fields"},
      {"nova", "a@b.co", "", "", "Please fill in all fields"},
      {"no", "a@b.co", "password1", "password1", "Username must be at least 3 characters"},
      {"nova", "nova@example", "password1", "password1", "Please enter a valid email"},
      {"nova", "nova@ex ample.org", "password1", "password1", "Please enter a valid email"},
      {"nova", "n.o-va_1@mail-box.example.org", "passwor", "passwor", "Password must be at least 8 characters"},
      {"nova", "nova@example.org", "password1", "", "Passwords do not match"},
      {"nova", "nova@example.org", "password1", "password2", "Passwords do not match"},
      {"nov", "nova@example.org", "12345678", "12345678", ""},
      {"nova", "nova@example.org", " pass 1 ", " pass 1 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.email + " / " + c.password);
    EXPECT_EQ(LoginScreen::validate_registration(c.name, c.email, c.password, c.confirm), c.message);
  }
}

struct LoginFlow : ScreensFixture {
  LoginScreen* login = nullptr;
  // The empty token keeps the pilot signed out, so the tests start on a login screen with empty
  // fields.
  void SetUp() override {
    start("");
    login = open<LoginScreen>(LoginScreen::SCENE);
  }
};

TEST_F(LoginFlow, RefusedFieldsNeverReachTheService) {
  login->_on_login_pressed();
  EXPECT_EQ(login->login_error->text, "Please fill in all fields");
  // The name is trimmed before the length check; the fields stay as typed.
  type_into(login->register_username, "  ab  ");
  type_into(login->register_email, "ab@example.org");
  type_into(login->register_password, "password1");
  type_into(login->register_confirm, "password1");
  login->_on_register_pressed();
  // As typed the name has six characters and would pass; trimmed it has two.
  EXPECT_EQ(login->register_error->text, "Username must be at least 3 characters");
  EXPECT_EQ(login->register_username->get_text(), "  ab  ");
  EXPECT_FALSE(login->is_loading);
  // Lets a request that was wrongly queued go out before the count is read.
  tree.step(0.2);
  EXPECT_EQ(service.request_count(), 0u);
  // Passwords are masked on screen.
  EXPECT_TRUE(login->login_password->secret);
  EXPECT_TRUE(login->register_password->secret);
  EXPECT_TRUE(login->register_confirm->secret);
  // One asterisk for each of the nine characters.
  EXPECT_EQ(login->register_password->get_display_text(), "*********");
}

TEST_F(LoginFlow, EnterMovesThroughTheFieldsAndALoginReachesTheMenu) {
  service.envelope("POST", "/auth/login", true, "Login successful",
                   service.auth_data("ACCESS", "REFRESH", {{"id", 7}, {"username", "nova"}, {"coins", 1500}}));
  // The profile route describes the same pilot as the login answer, so fetching it cannot change
  // the labels checked at the end.
  service.envelope("GET", "/auth/me", true, "", {{"id", 7}, {"username", "nova"}, {"coins", 1500}});
  // The characters below go to the field that has focus, so the name field must have taken it
  // first.
  tree.step(0.15);
  EXPECT_TRUE(login->login_username->has_focus());
  for (char ch : std::string(" nova ")) {
    vz::InputEvent e;
    e.type = vz::InputEvent::Type::CHAR;
    // Going through unsigned char keeps a byte above 127 from turning into a negative code point
    // where char is signed.
    e.codepoint = static_cast<unsigned char>(ch);
    tree.input().push_event(e);
  }
  vz::InputEvent enter;
  enter.type = vz::InputEvent::Type::KEY;
  enter.keycode = vz::keys::ENTER;
  enter.pressed = true;
  tree.input().push_event(enter);
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(login->login_password->has_focus());
  type_into(login->login_password, "hunter22 ");
  // Capturing starts before the form is submitted, so log lines written during the whole request
  // are searched for the password.
  testing::internal::CaptureStdout();
  logger->print_lines = true;
  tree.input().push_event(enter);
  tree.step(1.0 / 60.0);
  EXPECT_TRUE(login->is_loading);
  EXPECT_TRUE(login->login_button->disabled);
  EXPECT_EQ(login->login_button->text, "AUTHENTICATING...");
  // A second press while busy, on either tab, sends nothing more.
  login->_on_login_pressed();
  // is_loading is shared by both tabs, so a login in progress also holds back a registration.
  login->_on_register_pressed();
  ASSERT_TRUE(settle([&] { return screen<MainMenu>("MainMenu") != nullptr; }));
  logger->print_lines = false;
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.find("hunter22"), std::string::npos) << "the password is never logged";
  auto sent = service.last("POST", "/auth/login");
  ASSERT_TRUE(sent);
  // The name is trimmed, but the password keeps its trailing space, since a space may be part of
  // it.
  EXPECT_EQ(json::parse(sent->body), (json{{"login", "nova"}, {"password", "hunter22 "}}));
  std::size_t logins = 0;
  for (const auto& r : service.requests()) logins += r.path == "/api/auth/login";
  EXPECT_EQ(logins, 1u);
  EXPECT_EQ(screen<LoginScreen>("LoginScreen"), nullptr);
  auto* menu = screen<MainMenu>("MainMenu");
  EXPECT_EQ(menu->name_label->text, "nova");
  EXPECT_EQ(menu->coins_label->text, "1.5K coins");
}

TEST_F(LoginFlow, FailuresReEnableTheButtonWithTheServiceText) {
  struct Case {
    const char* what;
    testing_support::Reply reply;
    std::string shown;
  };
  // The service's message is shown if there is one, and a fixed text stands in when it is absent.
  // A body that is not JSON is a failure even with status 200.
  std::vector<Case> cases{
      {"refused", {401, R"({"success":false,"message":"Invalid username or password","data":{}})"},
       "Invalid username or password"},
      {"no message", {500, R"({"success":false})"}, "Login failed"},
      {"not JSON", {200, "<html>oops</html>", "text/html"}, "Failed to parse JSON response"},
  };
  // Typed once for the whole table: a failed login leaves the fields as they were, so the next
  // case can submit again.
  type_into(login->login_username, "nova");
  type_into(login->login_password, "password1");
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    service.reply("POST", "/auth/login", c.reply);
    login->_on_login_pressed();
    ASSERT_TRUE(settle([&] { return !login->is_loading; }));
    EXPECT_FALSE(login->login_button->disabled);
    EXPECT_EQ(login->login_button->text, "AUTHENTICATE");
    EXPECT_NE(login->login_error->text.find(c.shown), std::string::npos) << login->login_error->text;
    EXPECT_EQ(login->login_password->get_text(), "password1");
  }
  // A service that is down answers with the transport's text.
  service.stop();
  login->_on_login_pressed();
  ASSERT_TRUE(settle([&] { return !login->is_loading; }));
  // The wording depends on the transport, so the test asks just for some text.
  EXPECT_FALSE(login->login_error->text.empty());
  EXPECT_FALSE(login->login_button->disabled);
}

TEST(MenuNumbers, CompactCurrency) {
  struct Case {
    long long value;
    const char* shown;
  };
  // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000 and
  // 999.999 is shown as 1000.0K.
  for (auto c : std::vector<Case>{{0, "0"}, {999, "999"}, {1500, "1.5K"}, {999999, "1000.0K"}, {1000000, "1.0M"},
                                  {2500000, "2.5M"}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(game::format_compact(c.value), c.shown);
  }
}

TEST(MenuNumbers, NetworkTextIsShownPlain) {
  // The escape byte goes but the printable characters after it stay, so a colour code is left as
  // harmless text and cannot act as one.
  EXPECT_EQ(game::plain_text("Bad\x01\x1b[31mName\x7f"), "Bad[31mName");
  // The two bytes of the accented letter are valid UTF-8 and stay. The bytes FF and FE cannot
  // occur in UTF-8 and are dropped, which leaves the spaces on both sides of them.
  EXPECT_EQ(game::plain_text("caf\xc3\xa9 \xff\xfe ok"), "caf\xc3\xa9  ok");
  EXPECT_EQ(game::plain_text("x\xc2\x85y"), "xy") << "C1 controls go too";
  EXPECT_EQ(game::plain_text(std::string(100, 'a'), 64).size(), 64u);
}

// Has no SetUp because the tests need different tokens, and start() must run before the menu
// opens.
struct MenuFlow : ScreensFixture {};

TEST_F(MenuFlow, PilotWithoutTokenGoesStraightToLogin) {
  start("");
  // The result is not kept because the menu is replaced by the login within the next step.
  open<MainMenu>(MainMenu::SCENE);
  tree.step(0.0);
  EXPECT_NE(screen<LoginScreen>("LoginScreen"), nullptr);
  EXPECT_EQ(screen<MainMenu>("MainMenu"), nullptr);
}

TEST_F(MenuFlow, LabelsButtonsAndQuitDialog) {
  start("A1");
  // The pilot's data is filled in before opening, since the labels take their first values from
  // it.
  pd->username = "nova";
  pd->clan_tag = "ACE";
  pd->account_level = 4;
  pd->coins = 999999;
  pd->gems = 1000000;
  auto* menu = open<MainMenu>(MainMenu::SCENE);
  EXPECT_EQ(menu->name_label->text, "[ACE] nova");
  EXPECT_EQ(menu->level_label->text, "Level 4");
  EXPECT_EQ(menu->coins_label->text, "1000.0K coins");
  EXPECT_EQ(menu->gems_label->text, "1.0M gems");
  EXPECT_NE(std::find(sounds->played.begin(), sounds->played.end(), "music:menu"), sounds->played.end());
  pd->currency_changed.emit(5, 7);
  // The label follows the value carried by the signal; pd->coins itself still holds 999999.
  EXPECT_EQ(menu->coins_label->text, "5 coins");

  // A screen this build lacks is announced and the menu stays.
  EXPECT_EQ(menu->open_screen(MainMenu::CLAN_SCENE, false), "");
  // open_screen() returns the scene it leads to, so the empty string above means no change, and
  // the notice tells the player.
  EXPECT_FALSE(menu->notice_label->text.empty());
  // Escape asks before quitting; Cancel keeps the menu.
  vz::InputEvent esc;
  esc.type = vz::InputEvent::Type::KEY;
  esc.keycode = vz::keys::ESCAPE;
  esc.pressed = true;
  tree.input().push_event(esc);
  tree.step(1.0 / 60.0);
  ASSERT_TRUE(menu->quit_dialog->visible);
  EXPECT_EQ(menu->quit_dialog->dialog_text, "Are you sure you want to quit?");
  menu->quit_dialog->get_cancel_button()->press();
  EXPECT_FALSE(menu->quit_dialog->visible);
  EXPECT_FALSE(tree.is_quit_requested());

  // Play with a token leads to the browser; after losing it, to the login.
  EXPECT_EQ(menu->open_screen(MainMenu::SERVER_BROWSER_SCENE, true), MainMenu::SERVER_BROWSER_SCENE);
  // The token is looked up at each call, so the same button leads elsewhere once it is gone. No
  // frame is stepped between the two calls, so the menu is still there for the second.
  api->access_token.clear();
  EXPECT_EQ(menu->open_screen(MainMenu::SERVER_BROWSER_SCENE, true), MainMenu::LOGIN_SCENE);
}

}  // namespace
