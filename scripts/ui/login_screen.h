#pragma once
// Where a pilot without an access token logs in or registers a new pilot
// account. One busy flag covers both tabs, from a request until its answer;
// checks that fail never reach the account service. Passwords are masked
// and never logged.
#include <string>

#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class LineEdit;
class TabContainer;
}  // namespace vz

namespace game {

class APIClient;

class LoginScreen : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/login_screen";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr const char* LOGIN_IDLE = "AUTHENTICATE";
  static constexpr const char* LOGIN_BUSY = "AUTHENTICATING...";
  static constexpr const char* REGISTER_IDLE = "CREATE PILOT";
  static constexpr const char* REGISTER_BUSY = "CREATING...";

  LoginScreen();

  bool is_loading = false;

  vz::TabContainer* tabs = nullptr;
  vz::LineEdit* login_username = nullptr;
  vz::LineEdit* login_password = nullptr;
  vz::Button* login_button = nullptr;
  vz::Label* login_error = nullptr;
  vz::LineEdit* register_username = nullptr;
  vz::LineEdit* register_email = nullptr;
  vz::LineEdit* register_password = nullptr;
  vz::LineEdit* register_confirm = nullptr;
  vz::Button* register_button = nullptr;
  vz::Label* register_error = nullptr;
  vz::Button* close_button = nullptr;

  // The first failing check's message, or "" when the fields may be sent.
  static std::string validate_registration(const std::string& username, const std::string& email,
                                           const std::string& password, const std::string& confirm);
  static bool is_valid_email(const std::string& email);

  void _on_login_pressed();
  void _on_register_pressed();
  void _on_login_successful(const vz::Variant& user);
  void _on_login_failed(const std::string& error);
  void _on_registration_successful(const vz::Variant& user);
  void _on_registration_failed(const std::string& error);
  void _on_close_pressed();

  void _ready() override;

 private:
  APIClient* _api() const;
  vz::Task<> _focus_later();
};

}  // namespace game
