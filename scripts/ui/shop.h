#pragma once
// The shop: the built-in catalogue in five categories, the pilot's coins and
// gems, and purchases. Every purchase, gem packs included, is the account
// service's to make: the screen sends it, waits for the answer and shows
// success only when the service says so, taking the new currency and owned
// items from that answer. A refusal, no answer or a time-out shows the
// failure and changes nothing here. The client grants nothing itself.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/variant.h"
#include "engine/ui/control.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"

namespace vz {
class Button;
class ConfirmationDialog;
class GridContainer;
}  // namespace vz

namespace game {

class APIClient;

struct ShopItem {
  int id = 0;
  std::string name = "Unknown";
  std::string type;         // "ship", "upgrade", "cosmetic", "bundle", "gem_pack"
  std::string description;
  int price = 0;            // whole coins or gems, or US cents
  std::string currency = "coins";  // "coins", "gems", "usd"
  bool owned = false;
  int gems = 0;             // the gems a pack holds
};

class Shop : public vz::Control {
 public:
  static constexpr const char* SCENE = "scenes/ui/shop";
  static constexpr const char* MAIN_MENU_SCENE = "scenes/ui/main_menu";
  static constexpr const char* PURCHASE_ENDPOINT = "/shop/purchase";
  static constexpr const char* SHOP_ENDPOINT = "/shop";
  static constexpr double LOAD_SECONDS = 0.5;
  static constexpr double NOTICE_SECONDS = 2.0;
  static constexpr double NOTICE_FADE_SECONDS = 0.5;

  enum Category { FEATURED, SHIPS, UPGRADES, COSMETICS, GEMS, CATEGORY_COUNT };
  static const char* category_title(Category c);
  // The built-in catalogue of a category, in display order.
  static const std::vector<ShopItem>& catalogue(Category c);
  // "5000 Coins", "100 Gems", "$0.99".
  static std::string price_text(const ShopItem& item);
  static vz::Color price_color(const ShopItem& item);

  Shop();

  Category current_category = FEATURED;
  std::optional<ShopItem> selected_item;
  // Items the service says the pilot owns, with those the catalogue marks.
  std::set<int> owned_ids;
  bool is_loading = false;
  bool is_purchasing = false;

  vz::Label* coins_label = nullptr;
  vz::Label* gems_label = nullptr;
  vz::Button* category_buttons[CATEGORY_COUNT] = {};
  vz::GridContainer* item_grid = nullptr;
  vz::Button* back_button = nullptr;
  vz::Button* refresh_button = nullptr;
  vz::Control* loading_overlay = nullptr;
  vz::ConfirmationDialog* purchase_dialog = nullptr;
  vz::Control* notice_panel = nullptr;
  vz::Label* notice_label = nullptr;

  void load_catalogue();
  void show_category(Category c);
  void open_purchase(const ShopItem& item);
  void cancel_purchase();
  void confirm_purchase();
  void back();
  void refresh_currency(int coins, int gems);
  void show_notice(const std::string& text, vz::Color color);
  bool is_owned(const ShopItem& item) const;
  // The buy button of the card of item `id` in the grid, or null.
  vz::Button* buy_button_of(int id) const;

  void _ready() override;
  void _process(double delta) override;
  void _unhandled_input(vz::InputEvent& event) override;

 private:
  APIClient* _api() const;
  void _on_request_completed(const std::string& endpoint, bool success, const vz::Variant& reply);
  void _apply_account_answer(const vz::Variant& data);
  void _finish_purchase(bool success, const std::string& message);
  std::vector<std::pair<int, vz::NodeRef<vz::Button>>> _buy_buttons;  // the cards shown
  double _load_left = 0.0;
  double _notice_left = 0.0;
};

}  // namespace game
