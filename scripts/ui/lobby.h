#pragma once
// The galaxy directory: the two official galaxies and the account service's,
// the selected one's details, joining (with the password dialog for a
// locked galaxy), quick play into the hub and creating a galaxy. When the
// galaxy service reports a galaxy joined, the game manager takes over and
// the galaxy overlay announces it. Each action button is disabled only
// while its own operation runs.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/check_box.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class CheckBox;
class ConfirmationDialog;
class ItemList;
class LineEdit;
}  // namespace vz

namespace game {

class GalaxyData;
class GalaxyManager;

class Lobby : public vz::Control {
 public:
  using GalaxyPtr = std::shared_ptr<GalaxyData>;
  static constexpr const char* SCENE = "scenes/ui/lobby";
  static constexpr const char* SERVER_BROWSER_SCENE = "scenes/ui/server_browser";
  static constexpr const char* OVERLAY_SCENE = "scenes/ui/galaxy_overlay";

  Lobby();

  std::vector<GalaxyPtr> galaxies;
  GalaxyPtr selected_galaxy;

  vz::ItemList* galaxy_list = nullptr;
  vz::Label* name_label = nullptr;
  vz::Label* type_label = nullptr;
  vz::Label* owner_label = nullptr;
  vz::Label* players_label = nullptr;
  vz::Label* description_label = nullptr;
  vz::Button* join_button = nullptr;
  vz::Button* quick_play_button = nullptr;
  vz::Button* create_button = nullptr;
  vz::Button* refresh_button = nullptr;
  vz::Button* back_button = nullptr;

  // Password dialog.
  vz::Control* password_dialog = nullptr;
  vz::LineEdit* password_field = nullptr;
  vz::Button* password_join_button = nullptr;
  vz::Button* password_cancel_button = nullptr;
  // Create-galaxy dialog.
  vz::Control* create_dialog = nullptr;
  vz::LineEdit* create_name = nullptr;
  vz::LineEdit* create_description = nullptr;
  vz::CheckBox* create_public = nullptr;
  vz::LineEdit* create_password = nullptr;
  vz::Button* create_confirm_button = nullptr;
  vz::Button* create_cancel_button = nullptr;
  // The "Connection Failed" or creation error dialog shown last, if any.
  vz::ConfirmationDialog* error_dialog = nullptr;

  vz::Signal<GalaxyPtr> galaxy_selected;
  vz::Signal<> back_pressed;

  static std::string row_text(const GalaxyData& g);

  void refresh();
  void select(int index);
  void activate(int index);
  void attempt_join();
  void open_create_dialog();
  void confirm_create();
  void close_password_dialog();
  void close_create_dialog();
  void quick_play();
  void show_error(const std::string& title, const std::string& text);
  void update_details();
  void _on_galaxy_list_updated(const std::vector<GalaxyPtr>& list);
  void _on_galaxy_joined(GalaxyPtr galaxy);
  void _on_connection_failed(const std::string& reason);
  void _on_back_pressed();

  void _ready() override;
  void _unhandled_input(vz::InputEvent& event) override;

 private:
  GalaxyManager* _galaxies() const;
  vz::Task<> _join(GalaxyPtr galaxy, std::string password);
  vz::Task<> _quick_join();
  vz::Task<> _create(std::string name, std::string description, bool is_public, std::string password);
  void _rebuild(const std::vector<GalaxyPtr>& list);
  void _show_overlay(GalaxyPtr galaxy);
};

}  // namespace game
