/*
 * Builds the shop page in code, fills its grid with cards from a fixed item table and sends
 * purchases to the account service. The constructor makes the nodes, and _ready connects their
 * signals before it starts the first load. A press on a card's button goes through open_purchase
 * and the dialog to confirm_purchase; the answer arrives in _on_request_completed, which updates
 * the profile and owned_ids and redraws the cards. is_loading and is_purchasing both hold the
 * overlay up, so whichever ends first must leave it visible for the other. _process runs the load
 * and notice timers.
 */
#include "scripts/ui/shop.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/center_container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/vbox_container.h"
#include "engine/ui/color_rect.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

// Gold and cyan colour both the balance labels and the item prices; green serves dollar prices and
// the notice of a successful purchase.
constexpr vz::Color COIN_GOLD{1.0f, 0.85f, 0.3f, 1.0f};
constexpr vz::Color GEM_CYAN{0.3f, 0.9f, 1.0f, 1.0f};
constexpr vz::Color USD_GREEN{0.3f, 1.0f, 0.3f, 1.0f};
constexpr vz::Color FAIL_RED{1.0f, 0.35f, 0.3f, 1.0f};

ShopItem item(int id, const char* name, const char* type, const char* description, int price, const char* currency,
              bool owned = false, int gems = 0) {
  return ShopItem{id, name, type, description, price, currency, owned, gems};
}

// Built on the first call and kept until the program ends, so references into it stay valid. The
// outer order must match the Category enum, which is the index. Ids must be distinct across all
// categories, because ownership and the buy buttons are looked up by id alone. Dollar prices are
// in cents: 249 is $2.49.
const std::array<std::vector<ShopItem>, Shop::CATEGORY_COUNT>& built_in() {
  static const std::array<std::vector<ShopItem>, Shop::CATEGORY_COUNT> items{{
      {item(1, "Warbird Pro", "ship", "Enhanced Warbird with better handling", 5000, "coins"),
       item(2, "Energy Boost Pack", "upgrade", "+25% maximum energy", 100, "gems"),
       item(3, "Neon Trail", "cosmetic", "Glowing neon trail effect", 2500, "coins"),
       item(4, "Speed Demon Bundle", "bundle", "Javelin + Speed upgrades", 500, "gems")},
      {item(10, "Warbird", "ship", "Fast and agile fighter", 0, "coins", true),
       item(11, "Javelin", "ship", "Heavy bomber", 3000, "coins"),
       item(12, "Spider", "ship", "Mine layer specialist", 4000, "coins"),
       item(13, "Leviathan", "ship", "Massive carrier ship", 10000, "coins"),
       item(14, "Terrier", "ship", "Fast interceptor", 2500, "coins"),
       item(15, "Weasel", "ship", "Stealth ship", 5000, "coins"),
       item(16, "Lancaster", "ship", "Support bomber", 6000, "coins"),
       item(17, "Shark", "ship", "Balanced fighter", 3500, "coins")},
      {item(20, "Bullet Upgrade L2", "upgrade", "Increase bullet damage", 1000, "coins"),
       item(21, "Bomb Upgrade L2", "upgrade", "Increase bomb power", 1500, "coins"),
       item(22, "Engine Boost", "upgrade", "+10% speed", 2000, "coins"),
       item(23, "Shield Generator", "upgrade", "Temporary shield ability", 200, "gems"),
       item(24, "Energy Regen", "upgrade", "+15% energy regeneration", 150, "gems")},
      {item(30, "Fire Trail", "cosmetic", "Flaming trail effect", 1500, "coins"),
       item(31, "Electric Aura", "cosmetic", "Lightning effect around ship", 100, "gems"),
       item(32, "Gold Skin", "cosmetic", "Shiny gold ship skin", 250, "gems"),
       item(33, "Rainbow Trail", "cosmetic", "Multicolor trail effect", 3000, "coins")},
      {item(40, "50 Gems", "gem_pack", "Small gem pack", 99, "usd", false, 50),
       item(41, "150 Gems", "gem_pack", "Medium gem pack (+20% bonus)", 249, "usd", false, 150),
       item(42, "500 Gems", "gem_pack", "Large gem pack (+40% bonus)", 699, "usd", false, 500),
       item(43, "1200 Gems", "gem_pack", "Mega gem pack (+60% bonus)", 1499, "usd", false, 1200)},
  }};
  return items;
}

int whole_of(const vz::Variant& obj, const char* key, int fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return fallback;
  return static_cast<int>(std::clamp<long long>(it->get<long long>(), 0, 2000000000));
}

}  // namespace

const char* Shop::category_title(Category c) {
  // In the order of the enum; CATEGORY_COUNT itself is not a valid argument.
  static constexpr std::array<const char*, CATEGORY_COUNT> titles{"FEATURED", "SHIPS", "UPGRADES", "COSMETICS", "GEMS"};
  return titles[static_cast<std::size_t>(c)];
}

const std::vector<ShopItem>& Shop::catalogue(Category c) { return built_in()[static_cast<std::size_t>(c)]; }

std::string Shop::price_text(const ShopItem& it) {
  if (it.currency == "gems") return fmt::format("{} Gems", it.price);
  // Dividing by 100.0 keeps the cents: 699 gives 6.99, where integer division would give 6.
  if (it.currency == "usd") return fmt::format("${:.2f}", it.price / 100.0);
  // Any currency other than gems and usd is shown as coins, and price_color falls back to gold in
  // the same way.
  return fmt::format("{} Coins", it.price);
}

vz::Color Shop::price_color(const ShopItem& it) {
  if (it.currency == "gems") return GEM_CYAN;
  if (it.currency == "usd") return USD_GREEN;
  return COIN_GOLD;
}

// add_child takes over each node and hands back a plain pointer, which the members keep for later
// updates. The tree owns the nodes, so nothing here deletes them. The overlay, dialog and notice
// are added after the page so that they come later among the children.
Shop::Shop() : vz::Control("Shop") {
  set_process_input(true);
  full_rect = true;
  look::add_background(*this);

  auto margin = look::page_margin();
  auto page = std::make_unique<vz::VBoxContainer>("Page");
  page->add_theme_constant_override("separation", 14);

  auto top = std::make_unique<vz::HBoxContainer>("Top");
  top->add_theme_constant_override("separation", 24);
  auto title = look::label("Title", "SHOP", 36, look::ACCENT);
  title->size_flags_horizontal = SIZE_EXPAND_FILL;
  top->add_child(std::move(title));
  coins_label = top->add_child(look::label("CoinsLabel", "0", 22, COIN_GOLD));
  gems_label = top->add_child(look::label("GemsLabel", "0", 22, GEM_CYAN));
  page->add_child(std::move(top));

  auto cats = std::make_unique<vz::HBoxContainer>("Categories");
  cats->add_theme_constant_override("separation", 8);
  for (int c = 0; c < CATEGORY_COUNT; ++c) {
    auto b = look::button(std::string(category_title(Category(c))) + "Button", category_title(Category(c)), {150, 40});
    // A toggle can stay down, which lets show_category mark the category on display.
    b->toggle_mode = true;
    category_buttons[c] = cats->add_child(std::move(b));
  }
  page->add_child(std::move(cats));

  auto grid = std::make_unique<vz::GridContainer>("ItemGrid");
  grid->columns = 4;
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  grid->size_flags_vertical = SIZE_EXPAND_FILL;
  item_grid = page->add_child(std::move(grid));

  auto buttons = std::make_unique<vz::HBoxContainer>("Buttons");
  buttons->add_theme_constant_override("separation", 16);
  back_button = buttons->add_child(look::button("BackButton", "BACK"));
  refresh_button = buttons->add_child(look::button("RefreshButton", "REFRESH"));
  page->add_child(std::move(buttons));
  margin->add_child(std::move(page));
  add_child(std::move(margin));

  auto overlay = std::make_unique<vz::ColorRect>("LoadingOverlay");
  overlay->full_rect = true;
  overlay->color = {0.0f, 0.0f, 0.0f, 0.6f};
  // While visible, the overlay takes the mouse itself, so the cards and buttons under it cannot be
  // clicked during a load or a purchase.
  overlay->mouse_filter = MouseFilter::STOP;
  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  center->add_child(look::label("LoadingLabel", "LOADING...", 28, look::ACCENT));
  overlay->add_child(std::move(center));
  overlay->visible = false;
  loading_overlay = add_child(std::move(overlay));

  auto dialog = std::make_unique<vz::ConfirmationDialog>("PurchaseDialog");
  dialog->set_ok_button_text("Buy");
  dialog->set_cancel_button_text("Cancel");
  purchase_dialog = add_child(std::move(dialog));

  // Backed, so that it reads over the cards and buttons below it.
  auto panel = std::make_unique<vz::PanelContainer>("Notice");
  panel->add_theme_stylebox_override("panel", look::panel_style({0.02f, 0.03f, 0.06f, 0.92f}));
  // The notice lets the mouse through, so it does not block the cards while it fades.
  panel->mouse_filter = MouseFilter::IGNORE;
  panel->visible = false;
  notice_label = panel->add_child(look::label("NoticeLabel", "", 24, USD_GREEN));
  notice_panel = add_child(std::move(panel));
}

// Looked up afresh on each use and null when the screen is outside the tree or the service is
// absent, so callers must check the result.
APIClient* Shop::_api() const {
  return get_tree() ? dynamic_cast<APIClient*>(get_tree()->get_root()->find_child(APIClient::SERVICE_NAME, false))
                    : nullptr;
}

// All signals are connected before load_catalogue sends its request, so the answer finds its
// handler. The currency is also set once by hand, because currency_changed reports only later
// changes; without a profile both balances show 0.
void Shop::_ready() {
  for (int c = 0; c < CATEGORY_COUNT; ++c)
    category_buttons[c]->pressed.connect(this, [this, c] {
      play_ui_sound(this, "ui_click");
      show_category(Category(c));
    });
  back_button->pressed.connect(this, [this] { back(); });
  refresh_button->pressed.connect(this, [this] {
    play_ui_sound(this, "ui_click");
    load_catalogue();
  });
  purchase_dialog->confirmed.connect(this, [this] { confirm_purchase(); });
  purchase_dialog->canceled.connect(this, [this] { cancel_purchase(); });
  if (APIClient* api = _api())
    api->request_completed.connect(this, [this](std::string endpoint, bool ok, vz::Variant reply) {
      _on_request_completed(endpoint, ok, reply);
    });
  auto* pd = dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false));
  if (pd) pd->currency_changed.connect(this, [this](int coins, int gems) { refresh_currency(coins, gems); });
  refresh_currency(pd ? pd->coins : 0, pd ? pd->gems : 0);
  load_catalogue();
  back_button->grab_focus();
}

void Shop::refresh_currency(int coins, int gems) {
  coins_label->text = format_compact(coins) + " Coins";
  gems_label->text = format_compact(gems) + " Gems";
}

// Starts the load timer and asks for the account's state. The timer in _process ends the load, not
// the answer, so the built-in items appear after LOAD_SECONDS even when there is no service or it
// stays silent. A second call starts the wait again.
void Shop::load_catalogue() {
  is_loading = true;
  loading_overlay->visible = true;
  _load_left = LOAD_SECONDS;
  // Its answer brings what the pilot owns and the currency; the items are the built-in ones.
  if (APIClient* api = _api()) api->get_shop();
}

// Either source is enough: item 10 is marked in the table, while item 11 counts as owned once the
// service has listed 11.
bool Shop::is_owned(const ShopItem& it) const { return it.owned || owned_ids.count(it.id) > 0; }

// Rebuilds the whole grid, also for the category already shown, which is how changed ownership
// reaches the cards.
void Shop::show_category(Category c) {
  current_category = c;
  for (int i = 0; i < CATEGORY_COUNT; ++i) category_buttons[i]->set_pressed(i == c, false);
  for (vz::Node* card : item_grid->get_children()) {
    // queue_free only queues the removal, so the old cards are hidden at once to keep them from
    // showing beside the new ones.
    if (auto* shown = dynamic_cast<vz::Control*>(card)) shown->visible = false;
    card->queue_free();
  }
  // Emptied together with the cards, so buy_button_of cannot return the button of a card on its
  // way out.
  _buy_buttons.clear();
  for (const ShopItem& it : catalogue(c)) {
    auto card = std::make_unique<vz::PanelContainer>(fmt::format("Card{}", it.id));
    card->add_theme_stylebox_override("panel", look::panel_style());
    card->custom_minimum_size = {260, 150};
    auto box = std::make_unique<vz::VBoxContainer>("Box");
    box->add_theme_constant_override("separation", 6);
    box->add_child(look::label("NameLabel", it.name, 20));
    box->add_child(look::label("DescriptionLabel", it.description, 14, look::TEXT_DIM));
    box->add_child(look::label("PriceLabel", price_text(it), 18, price_color(it)));
    auto* buy = box->add_child(look::button("BuyButton", "BUY", {200, 36}));
    _buy_buttons.emplace_back(it.id, buy->ref<vz::Button>());
    if (is_owned(it)) {
      buy->text = "OWNED";
      buy->disabled = true;
    } else {
      // The handler keeps its own copy of the item. Owned items get no handler at all, besides
      // being disabled.
      buy->pressed.connect(this, [this, it] {
        play_ui_sound(this, "ui_click");
        open_purchase(it);
      });
    }
    card->add_child(std::move(box));
    item_grid->add_child(std::move(card));
  }
}

// Finds cards of the shown category only: with SHIPS on display, id 20 gives null although the
// item exists.
vz::Button* Shop::buy_button_of(int id) const {
  for (const auto& [item_id, button] : _buy_buttons)
    if (item_id == id) return button.get();
  return nullptr;
}

void Shop::open_purchase(const ShopItem& it) {
  // Ownership is tested again here because an answer may have added the id after the card was
  // built. The purchase flag allows one purchase at a time.
  if (is_purchasing || is_owned(it)) return;
  selected_item = it;
  purchase_dialog->title = it.name;
  purchase_dialog->dialog_text = "Purchase this item for:\n" + price_text(it);
  purchase_dialog->get_label()->font_color = price_color(it);
  purchase_dialog->popup_centered();
}

void Shop::cancel_purchase() {
  purchase_dialog->hide();
  selected_item.reset();
}

// Takes the chosen item and clears it before anything is sent, so a second confirmation finds
// nothing selected and returns.
void Shop::confirm_purchase() {
  if (!selected_item || is_purchasing) return;
  // A copy, not a reference: selected_item is reset two lines below, while type and id are still
  // needed for the request.
  const ShopItem it = *selected_item;
  purchase_dialog->hide();
  selected_item.reset();
  APIClient* api = _api();
  if (!api) {
    _finish_purchase(false, "the shop cannot be reached");
    return;
  }
  // Set before the request goes out, since _on_request_completed drops a purchase answer that
  // arrives while the flag is false.
  is_purchasing = true;
  loading_overlay->visible = true;
  api->purchase_item(it.type, std::to_string(it.id));
}

// Hears the answer to every request of the service and picks its own by endpoint; others fall
// through untouched. The reply's shape is checked before use, so a missing or wrongly typed field
// leaves data null or message empty.
void Shop::_on_request_completed(const std::string& endpoint, bool ok, const vz::Variant& reply) {
  bool success = ok;
  const vz::Variant* data = nullptr;
  std::string message;
  if (reply.is_object()) {
    // Points into reply and is valid only during this call.
    if (auto d = reply.find("data"); d != reply.end() && d->is_object()) data = &*d;
    if (auto m = reply.find("message"); m != reply.end() && m->is_string()) message = plain_text(m->get<std::string>(), 80);
  }
  if (endpoint == SHOP_ENDPOINT) {
    if (success && data) {
      _apply_account_answer(*data);
      // During a load the cards are left to _process, which draws them when the timer ends. A
      // later answer redraws them here so that newly owned items change to OWNED.
      if (!is_loading) show_category(current_category);
    }
  } else if (endpoint == PURCHASE_ENDPOINT && is_purchasing) {
    is_purchasing = false;
    if (success && !data) {
      // Nothing to show the pilot what was bought: not a success here.
      success = false;
      message = "unexpected answer from the shop";
    }
    // Applied before _finish_purchase, whose redraw then already sees the bought item in
    // owned_ids. data cannot be null here, because success without data was turned into a failure
    // above.
    if (success) _apply_account_answer(*data);
    if (!success && message.empty()) message = "no answer from the shop";
    _finish_purchase(success, message);
  }
}

// Merges an answer into this screen and the profile. Each field is optional, and ids are only
// added: an item missing from the list stays owned. The owned ids are kept even when there is no
// profile to update.
void Shop::_apply_account_answer(const vz::Variant& data) {
  if (auto o = data.find("owned"); o != data.end() && o->is_array())
    for (const auto& id : *o)
      if (id.is_number_integer()) owned_ids.insert(id.get<int>());
  auto* pd = dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false));
  if (!pd) return;
  bool changed = false;
  if (auto s = data.find("ships"); s != data.end() && s->is_array())
    for (const auto& id : *s)
      if (id.is_number_integer() && id.get<int>() >= 1 && id.get<int>() <= 8 && !pd->is_ship_unlocked(id.get<int>())) {
        pd->unlocked_ships.push_back(id.get<int>());
        changed = true;
      }
  // The service's totals replace ours; the profile announces and saves them.
  const int coins = whole_of(data, "coins", pd->coins);
  const int gems = whole_of(data, "gems", pd->gems);
  // add_currency takes differences: with 1200 coins here and 700 in the answer it gets -500. When
  // only ships were added there is no currency change to trigger the save, so the profile is saved
  // directly.
  if (coins != pd->coins || gems != pd->gems) pd->add_currency(coins - pd->coins, gems - pd->gems);
  else if (changed) pd->_save_local_data();
}

void Shop::_finish_purchase(bool success, const std::string& message) {
  // Stays up if a load is still running; _process makes the matching check on is_purchasing when a
  // load ends.
  loading_overlay->visible = is_loading;
  if (success) show_notice("Purchase successful!", USD_GREEN);
  else show_notice(fmt::format("Purchase failed: {}", message), FAIL_RED);
  show_category(current_category);
}

void Shop::show_notice(const std::string& text, vz::Color color) {
  notice_label->text = text;
  notice_label->font_color = color;
  // An earlier notice may have faded partly or fully, so the opacity is restored before the panel
  // is shown again.
  notice_panel->modulate.a = 1.0f;
  notice_panel->visible = true;
  const glm::vec2 view = get_viewport_size();
  notice_panel->position = {view.x / 2.0f - 100.0f, 100.0f};
  _notice_left = NOTICE_SECONDS + NOTICE_FADE_SECONDS;
}

void Shop::back() {
  play_ui_sound(this, "ui_click");
  change_screen(this, MAIN_MENU_SCENE);
}

void Shop::_process(double delta) {
  if (is_loading) {
    _load_left -= delta;
    if (_load_left <= 0.0) {
      is_loading = false;
      loading_overlay->visible = is_purchasing;
      // Each load ends on FEATURED, a refresh from another category included.
      show_category(FEATURED);
    }
  }
  if (_notice_left > 0.0) {
    _notice_left -= delta;
    // The ratio stays above 1 and is clamped until the last NOTICE_FADE_SECONDS: with 1.0 s left
    // the notice is opaque, with 0.25 s left its alpha is 0.5.
    notice_panel->modulate.a = static_cast<float>(std::clamp(_notice_left / NOTICE_FADE_SECONDS, 0.0, 1.0));
    if (_notice_left <= 0.0) notice_panel->visible = false;
  }
}

void Shop::_unhandled_input(vz::InputEvent& event) {
  if (!get_tree()->input().is_action_event(event, "ui_cancel")) return;
  event.handled = true;
  // Cancel closes an open dialog first; only the next press leaves the shop.
  if (purchase_dialog->visible) cancel_purchase();
  else back();
}

}  // namespace game
