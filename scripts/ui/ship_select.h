#pragma once
// Compares the nine ship types, turns a preview of the shown one and equips
// an unlocked type. The choice is written to the profile file at once, so it
// survives a restart and is the ship flown in the next local match; a pilot
// who is logged in also equips it on the account, which is where a game
// server reads it from. The preview is the type's model only, never a live
// ship.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class ItemList;
class Node3D;
class ProgressBar;
class SubViewport;
}  // namespace vz

namespace game {

struct ShipData;
class PlayerData;

class ShipSelect : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/ship_select";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  // The catalogue's spread: speeds 58..100, thrusts 83..150.
  static constexpr float SPEED_LOW = 50.0f, SPEED_HIGH = 100.0f;
  static constexpr float THRUST_LOW = 80.0f, THRUST_HIGH = 150.0f;
  static constexpr float ENERGY_LOW = 700.0f, ENERGY_HIGH = 1600.0f;
  static constexpr float RECHARGE_LOW = 60.0f, RECHARGE_HIGH = 140.0f;
  static constexpr double PREVIEW_TURN_RATE = 0.5;  // radians a second
  static constexpr double SELECTED_NOTICE_SECONDS = 0.5;
  static constexpr const char* EQUIP_ENDPOINT = "/users/me/inventory/equip";

  ShipSelect();
  ~ShipSelect() override;

  std::vector<std::shared_ptr<ShipData>> ships;
  int selected_index = 0;
  double preview_rotation = 0.0;

  vz::ItemList* ship_list = nullptr;
  vz::Label* name_label = nullptr;
  vz::Label* role_label = nullptr;
  vz::Label* description_label = nullptr;
  vz::Label* unlock_label = nullptr;
  vz::ProgressBar* speed_bar = nullptr;
  vz::ProgressBar* thrust_bar = nullptr;
  vz::ProgressBar* energy_bar = nullptr;
  vz::ProgressBar* recharge_bar = nullptr;
  vz::Label* abilities_label = nullptr;
  vz::Button* select_button = nullptr;
  vz::Button* back_button = nullptr;
  vz::SubViewport* preview_viewport = nullptr;

  vz::Signal<int> ship_selected;

  // clamp((value - low) / (high - low) x 100, 0, 100)
  static double bar_value(double value, double low, double high);
  // "Cloak, X-Radar, Attach, Multifire, Mines x3, Repel" as the ship has them; "None".
  static std::string abilities_text(const ShipData& ship);

  void show_ship(int index);
  void select_ship();
  void back();
  // The ship model in the preview, or null.
  vz::Node3D* preview_ship() const;

  void _ready() override;
  void _process(double delta) override;
  void _input(vz::InputEvent& event) override;
  void _unhandled_input(vz::InputEvent& event) override;

 private:
  PlayerData* _profile() const;
  void _on_request_completed(const std::string& endpoint, bool ok, const vz::Variant& reply);
  void _build_preview(int ship_id);
  vz::Node3D* preview_root_ = nullptr;
  double select_notice_left_ = 0.0;
  int equipping_ = 0;  // the ship whose equip the account service has not answered
};

}  // namespace game
