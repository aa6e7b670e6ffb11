/*
 * Builds a panel with a login tab and a registration tab, checks the input locally and passes it
 * to the API client. The press handlers put the form into a busy state and start the request, and
 * the client's signals end that state through the success or failure handlers. One is_loading flag
 * covers both tabs, so only one request is started at a time. Success and the close button both
 * lead to the main menu, while failure returns the form to its idle state with a message.
 */
#include "scripts/ui/login_screen.h"

#include <regex>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/tab_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/main/log.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {
std::string trimmed(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  auto a = s.find_first_not_of(ws);
  // Text that is only whitespace gives an empty string, which the callers then treat as a field
  // left blank.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

std::size_t char_count(const std::string& s) {
  std::size_t n = 0;
  // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "Zoë" takes
  // four bytes, 5A 6F C3 AB; only AB is skipped, so the count is 3 and the name meets the minimum
  // length.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
}  // namespace

LoginScreen::LoginScreen() : vz::Control("LoginScreen") {
  full_rect = true;
  look::add_background(*this);

  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  auto panel = std::make_unique<vz::PanelContainer>("Panel");
  panel->add_theme_stylebox_override("panel", look::panel_style());
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 10);

  auto header = std::make_unique<vz::HBoxContainer>("Header");
  auto title = look::label("Title", "PILOT ACCESS", 26, look::ACCENT);
  title->size_flags_horizontal = SIZE_EXPAND_FILL;
  header->add_child(std::move(title));
  // The tree owns the widgets; the members only point to them so that the handlers can reach them
  // later.
  close_button = header->add_child(look::button("CloseButton", "X", {40, 36}));
  box->add_child(std::move(header));

  auto tab_owned = std::make_unique<vz::TabContainer>("Tabs");
  tab_owned->font_size = 18;
  tab_owned->custom_minimum_size = {380.0f, 0.0f};

  auto login_tab = std::make_unique<vz::VBoxContainer>("Login");
  login_tab->add_theme_constant_override("separation", 8);
  login_tab->add_child(look::label("UsernameLabel", "Pilot name or e-mail", 14, look::TEXT_DIM));
  login_username = login_tab->add_child(look::field("Username", "Pilot name"));
  login_tab->add_child(look::label("PasswordLabel", "Password", 14, look::TEXT_DIM));
  login_password = login_tab->add_child(look::field("Password", "Password", true));
  login_button = login_tab->add_child(look::button("LoginButton", LOGIN_IDLE, {320, 44}));
  login_error = login_tab->add_child(look::label("Error", "", 15, look::ERROR_RED));
  login_error->autowrap = true;

  auto register_tab = std::make_unique<vz::VBoxContainer>("Register");
  register_tab->add_theme_constant_override("separation", 6);
  register_tab->add_child(look::label("UsernameLabel", "Pilot name", 14, look::TEXT_DIM));
  register_username = register_tab->add_child(look::field("Username", "At least 3 characters"));
  register_tab->add_child(look::label("EmailLabel", "E-mail", 14, look::TEXT_DIM));
  register_email = register_tab->add_child(look::field("Email", "pilot@example.org"));
  register_tab->add_child(look::label("PasswordLabel", "Password", 14, look::TEXT_DIM));
  register_password = register_tab->add_child(look::field("Password", "At least 8 characters", true));
  register_tab->add_child(look::label("ConfirmLabel", "Confirm password", 14, look::TEXT_DIM));
  register_confirm = register_tab->add_child(look::field("Confirm", "Password again", true));
  register_button = register_tab->add_child(look::button("RegisterButton", REGISTER_IDLE, {320, 44}));
  register_error = register_tab->add_child(look::label("Error", "", 15, look::ERROR_RED));
  register_error->autowrap = true;

  // The order of these two calls fixes the tab indexes: login is 0 and registration is 1, which
  // the tab_changed handler relies on.
  tab_owned->add_child(std::move(login_tab));
  tab_owned->add_child(std::move(register_tab));
  tabs = box->add_child(std::move(tab_owned));
  panel->add_child(std::move(box));
  center->add_child(std::move(panel));
  add_child(std::move(center));
}

APIClient* LoginScreen::_api() const {
  // Gives null outside the tree or when no such service is found. The press handlers turn that
  // into a connection error instead of calling through it.
  return get_tree() ? dynamic_cast<APIClient*>(get_tree()->get_root()->find_child(APIClient::SERVICE_NAME, false))
                    : nullptr;
}

void LoginScreen::_ready() {
  login_button->pressed.connect(this, [this] { _on_login_pressed(); });
  register_button->pressed.connect(this, [this] { _on_register_pressed(); });
  close_button->pressed.connect(this, [this] { _on_close_pressed(); });
  // Enter moves on through the fields; the last one submits.
  login_username->text_submitted.connect(this, [this](const std::string&) { login_password->grab_focus(); });
  login_password->text_submitted.connect(this, [this](const std::string&) { _on_login_pressed(); });
  register_username->text_submitted.connect(this, [this](const std::string&) { register_email->grab_focus(); });
  register_email->text_submitted.connect(this, [this](const std::string&) { register_password->grab_focus(); });
  register_password->text_submitted.connect(this, [this](const std::string&) { register_confirm->grab_focus(); });
  register_confirm->text_submitted.connect(this, [this](const std::string&) { _on_register_pressed(); });
  // Switching tabs moves the keyboard to the first field of the tab now shown.
  tabs->tab_changed.connect(this, [this](int tab) {
    (tab == 0 ? login_username : register_username)->grab_focus();
  });
  // The screen still works without the client: a press then reports the failure by calling the
  // failure handler directly.
  if (APIClient* api = _api()) {
    api->login_successful.connect(this, [this](vz::Variant user) { _on_login_successful(user); });
    api->login_failed.connect(this, [this](std::string e) { _on_login_failed(e); });
    api->registration_successful.connect(this, [this](vz::Variant user) { _on_registration_successful(user); });
    api->registration_failed.connect(this, [this](std::string e) { _on_registration_failed(e); });
  }
  login_error->text.clear();
  register_error->text.clear();
  run(_focus_later());
}

vz::Task<> LoginScreen::_focus_later() {
  // The coroutine suspends here, so _ready returns at once and the first field takes the focus
  // only when the timer fires.
  co_await get_tree()->create_timer(0.1)->timeout;
  login_username->grab_focus();
}

bool LoginScreen::is_valid_email(const std::string& email) {
  static const std::regex pattern(R"(^[A-Za-z0-9_.\-]+@[A-Za-z0-9_.\-]+\.[A-Za-z0-9_]+$)");
  return std::regex_match(email, pattern);
}

std::string LoginScreen::validate_registration(const std::string& username, const std::string& email,
                                               const std::string& password, const std::string& confirm) {
  // Returns the first problem found, or an empty string when the input is acceptable. An empty
  // confirmation is not tested here, because it fails the comparison at the end: by then the
  // password has at least 8 characters.
  if (username.empty() || email.empty() || password.empty()) return "Please fill in all fields";
  if (char_count(username) < 3) return "Username must be at least 3 characters";
  if (!is_valid_email(email)) return "Please enter a valid email";
  // Lengths are counted in characters and not bytes, so eight accented letters are enough.
  if (char_count(password) < 8) return "Password must be at least 8 characters";
  if (password != confirm) return "Passwords do not match";
  return {};
}

void LoginScreen::_on_login_pressed() {
  // Enter in the password field arrives here without going through the button, so disabling the
  // button alone would not stop a second request.
  if (is_loading) return;
  const std::string name = trimmed(login_username->get_text());
  // The password is not trimmed, unlike the name: spaces at either end are part of it.
  const std::string& password = login_password->get_text();
  if (name.empty() || password.empty()) {
    login_error->text = "Please fill in all fields";
    return;
  }
  // The busy state is set before the request starts. A failure handler that runs during the call,
  // as it does when there is no client, then has the last word and leaves the form usable.
  is_loading = true;
  login_button->disabled = true;
  login_button->text = LOGIN_BUSY;
  login_error->text.clear();
  log_info(this, "Attempting login for: " + name);
  if (APIClient* api = _api()) api->login(name, password);
  else _on_login_failed("Cannot connect to server");
}

void LoginScreen::_on_register_pressed() {
  // The flag is shared with the login tab, so a registration cannot start while a login is under
  // way.
  if (is_loading) return;
  const std::string name = trimmed(register_username->get_text());
  const std::string email = trimmed(register_email->get_text());
  const std::string& password = register_password->get_text();
  // The name and e-mail are checked in their trimmed form, which is also what is sent. The
  // passwords are compared exactly as typed.
  std::string problem = validate_registration(name, email, password, register_confirm->get_text());
  if (!problem.empty()) {
    register_error->text = problem;
    return;
  }
  // Set only after the checks pass, so a rejected form stays editable and its button enabled.
  is_loading = true;
  register_button->disabled = true;
  register_button->text = REGISTER_BUSY;
  register_error->text.clear();
  log_info(this, "Attempting registration for: " + name);
  if (APIClient* api = _api()) api->register_account(name, email, password);
  else _on_registration_failed("Cannot connect to server");
}

void LoginScreen::_on_login_successful(const vz::Variant&) {
  // The button is left in its busy look, as the next line moves on to another screen.
  is_loading = false;
  change_screen(this, MAIN_MENU_SCENE);
}

void LoginScreen::_on_registration_successful(const vz::Variant& user) {
  is_loading = false;
  // The new pilot's record fills the profile, as a login does, so the menu
  // greets the pilot by name.
  if (auto* pd = dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false));
      pd && user.is_object())
    pd->apply_user_record(user);
  change_screen(this, MAIN_MENU_SCENE);
}

void LoginScreen::_on_login_failed(const std::string& error) {
  // Undoes what _on_login_pressed set, so another try is possible. The typed name and password
  // stay in their fields.
  is_loading = false;
  login_button->disabled = false;
  login_button->text = LOGIN_IDLE;
  log_error(this, "Login failed: " + error);
  login_error->text = plain_text(error, 200);
}

void LoginScreen::_on_registration_failed(const std::string& error) {
  // Mirrors the login failure for the other tab and writes to that tab's own error label.
  is_loading = false;
  register_button->disabled = false;
  register_button->text = REGISTER_IDLE;
  log_error(this, "Registration failed: " + error);
  register_error->text = plain_text(error, 200);
}

void LoginScreen::_on_close_pressed() {
  log_info(this, "Close pressed, returning to main menu");
  change_screen(this, MAIN_MENU_SCENE);
}

}  // namespace game
