/*
 * Lets the player browse the ships, see their figures and a turning model, and equip one that is
 * unlocked. `_ready` fills the list and shows the equipped ship; after that each move through the
 * list goes to `show_ship`, which sets `selected_index` and redraws the details. `select_ship`
 * acts on that index: it stores the choice in the local profile first and then, when logged in,
 * asks the account service. The answer comes later to `_on_request_completed`, matched through
 * `equipping_`. `_process` turns the model and ends the short "SELECTED!" notice.
 */
#include "scripts/ui/ship_select.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/render/sub_viewport.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/item_list.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/sub_viewport_container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/vbox_container.h"
#include "engine/ui/label.h"
#include "engine/render/world_environment.h"
#include "engine/render/directional_light.h"
#include "engine/render/camera3d.h"
#include "resources/ships/ship_data.h"
#include "scripts/services/api_client.h"
#include "scripts/services/player_data.h"
#include "scripts/ui/screen_kit.h"
#include "scripts/ui/ship_preview.h"

namespace game {

namespace {

constexpr vz::Color LOCKED_GREY{0.5f, 0.5f, 0.5f, 1.0f};
constexpr vz::Color UNLOCKED_GREEN{0.0f, 1.0f, 0.0f, 1.0f};
constexpr vz::Color LOCKED_RED{1.0f, 0.0f, 0.0f, 1.0f};

// The range 0 to 100 matches what `bar_value` returns, so the two must change together.
std::unique_ptr<vz::ProgressBar> stat_bar(const std::string& name) {
  auto b = std::make_unique<vz::ProgressBar>(name);
  b->min_value = 0;
  b->max_value = 100;
  b->step = 0;
  b->show_percentage = false;
  b->custom_minimum_size = {260, 18};
  b->size_flags_horizontal = vz::Control::SIZE_EXPAND_FILL;
  return b;
}

}  // namespace

// Builds the page from the inside out: each node is finished, then moved into its parent, which
// owns it from then on. The members keep plain pointers to nodes in this tree, and a local pointer
// is empty once it has been moved.
ShipSelect::ShipSelect() : vz::Control("ShipSelect") {
  set_process_input(true);
  full_rect = true;
  look::add_background(*this);

  auto margin = look::page_margin();
  auto page = std::make_unique<vz::VBoxContainer>("Page");
  page->add_theme_constant_override("separation", 16);
  page->add_child(look::label("Title", "SHIPS", 36, look::ACCENT));

  auto columns = std::make_unique<vz::HBoxContainer>("Columns");
  columns->add_theme_constant_override("separation", 24);
  columns->size_flags_vertical = SIZE_EXPAND_FILL;
  auto list = std::make_unique<vz::ItemList>("ShipList");
  list->custom_minimum_size = {240, 0};
  list->font_size = 18;
  ship_list = columns->add_child(std::move(list));

  auto details = std::make_unique<vz::VBoxContainer>("Details");
  details->add_theme_constant_override("separation", 8);
  details->size_flags_horizontal = SIZE_EXPAND_FILL;
  name_label = details->add_child(look::label("NameLabel", "", 28));
  role_label = details->add_child(look::label("RoleLabel", "", 18, look::ACCENT));
  description_label = details->add_child(look::label("DescriptionLabel", "", 16, look::TEXT_DIM));
  unlock_label = details->add_child(look::label("UnlockLabel", "", 16));
  // Works on `details` by reference, so every call has to come before `details` is moved into the
  // columns.
  auto add_bar = [&](const char* name, const char* title) {
    auto row = std::make_unique<vz::HBoxContainer>(std::string(name) + "Row");
    auto l = look::label(std::string(name) + "Label", title, 16);
    l->custom_minimum_size = {110, 0};
    row->add_child(std::move(l));
    auto* bar = row->add_child(stat_bar(std::string(name) + "Bar"));
    details->add_child(std::move(row));
    return bar;
  };
  speed_bar = add_bar("Speed", "Speed");
  thrust_bar = add_bar("Thrust", "Thrust");
  energy_bar = add_bar("Energy", "Energy");
  recharge_bar = add_bar("Recharge", "Recharge");
  abilities_label = details->add_child(look::label("AbilitiesLabel", "", 16));

  auto view = std::make_unique<vz::SubViewportContainer>("PreviewView");
  view->custom_minimum_size = {360, 240};
  view->stretch = true;
  auto vp = std::make_unique<vz::SubViewport>("PreviewViewport");
  vp->size = {360, 240};
  auto env = std::make_unique<vz::WorldEnvironment>("Environment");
  env->background_color = {0.02f, 0.03f, 0.07f, 1.0f};
  env->ambient_color = glm::vec3(0.35f);
  env->glow_enabled = false;
  vp->add_child(std::move(env));
  auto cam = std::make_unique<vz::Camera3D>("Camera");
  // Looks down at the origin, the model's centre, from behind; the preview
  // scales every model to the same span.
  cam->position = {0.0f, 2.8f, 5.1f};
  // The tilt belongs to the position: atan(2.8 / 5.1) is about 0.50 radians, which points the view
  // at the origin. Moving the camera means changing this angle as well.
  cam->rotation = {-0.5f, 0.0f, 0.0f};
  cam->fov = 45.0f;
  cam->current = true;
  vp->add_child(std::move(cam));
  auto sun = std::make_unique<vz::DirectionalLight>("Light");
  sun->rotation = {-0.9f, 0.6f, 0.0f};
  sun->energy = 1.2f;
  vp->add_child(std::move(sun));
  // The model gets a parent of its own, so `_build_preview` can clear all its children without
  // touching the camera or the lights.
  preview_root_ = vp->add_child(std::make_unique<vz::Node3D>("PreviewRoot"));
  preview_viewport = view->add_child(std::move(vp));
  details->add_child(std::move(view));
  columns->add_child(std::move(details));
  page->add_child(std::move(columns));

  auto buttons = std::make_unique<vz::HBoxContainer>("Buttons");
  buttons->add_theme_constant_override("separation", 16);
  back_button = buttons->add_child(look::button("BackButton", "BACK"));
  select_button = buttons->add_child(look::button("SelectButton", "SELECT"));
  page->add_child(std::move(buttons));
  margin->add_child(std::move(page));
  add_child(std::move(margin));
}

ShipSelect::~ShipSelect() = default;

// Looked up at each use and never kept. It is null outside the tree or when no such service
// exists, and callers then treat every ship as locked.
PlayerData* ShipSelect::_profile() const {
  return get_tree() ? dynamic_cast<PlayerData*>(get_tree()->get_root()->find_child(PlayerData::SERVICE_NAME, false))
                    : nullptr;
}

// Maps a figure linearly onto the bar and cuts off what lies outside: between 200 and 400, 250
// gives 25 and 450 gives 100 instead of 125. `high` must differ from `low`, or the division has no
// meaning.
double ShipSelect::bar_value(double value, double low, double high) {
  return std::clamp((value - low) / (high - low) * 100.0, 0.0, 100.0);
}

// The words keep the order of the tests: a ship that can cloak and starts with two mines reads
// "Cloak, Mines x2". With no ability the text is "None".
std::string ShipSelect::abilities_text(const ShipData& ship) {
  std::vector<std::string> words;
  if (ship.can_cloak) words.emplace_back("Cloak");
  if (ship.has_x_radar) words.emplace_back("X-Radar");
  if (ship.can_attach) words.emplace_back("Attach");
  if (ship.has_multifire) words.emplace_back("Multifire");
  if (ship.starts_with_mines > 0) words.push_back(fmt::format("Mines x{}", ship.starts_with_mines));
  if (ship.starts_with_repel) words.emplace_back("Repel");
  return words.empty() ? std::string("None") : fmt::format("{}", fmt::join(words, ", "));
}

void ShipSelect::_ready() {
  ships = ShipData::get_all();
  const PlayerData* pd = _profile();
  // One row is added per ship, in order, so a row number is also the index into `ships`.
  // `show_ship` and `_input` rely on this; sorting or filtering the list alone would show the
  // wrong ship.
  for (const auto& s : ships) {
    const bool unlocked = pd && pd->is_ship_unlocked(s->ship_id);
    const int row = ship_list->add_item(unlocked ? s->ship_name : s->ship_name + " [LOCKED]");
    if (!unlocked) ship_list->set_item_custom_fg_color(row, LOCKED_GREY);
  }
  ship_list->item_selected.connect(this, [this](int i) { show_ship(i); });
  // The service is optional; without it the screen works from the local profile alone.
  if (auto* api = get_tree()->service<APIClient>())
    api->request_completed.connect(this, [this](std::string endpoint, bool ok, vz::Variant reply) {
      _on_request_completed(endpoint, ok, reply);
    });
  select_button->pressed.connect(this, [this] { select_ship(); });
  back_button->pressed.connect(this, [this] { back(); });
  // Without a profile the screen opens on ship id 1. The loop compares ids, not rows, and if no
  // ship has the id, nothing is shown at first.
  const int equipped = pd ? pd->equipped_ship : 1;
  for (int i = 0; i < static_cast<int>(ships.size()); ++i) {
    if (ships[static_cast<std::size_t>(i)]->ship_id != equipped) continue;
    ship_list->select(i);
    show_ship(i);
    break;
  }
  ship_list->grab_focus();
}

void ShipSelect::show_ship(int index) {
  // An index outside the list is ignored and the ship shown before stays.
  if (index < 0 || index >= static_cast<int>(ships.size())) return;
  selected_index = index;
  const ShipData& s = *ships[static_cast<std::size_t>(index)];
  name_label->text = s.ship_name;
  role_label->text = s.role;
  description_label->text = s.description;
  const PlayerData* pd = _profile();
  const bool unlocked = pd && pd->is_ship_unlocked(s.ship_id);
  // Ends a "SELECTED!" notice left from the ship shown before, since the button gets its text anew
  // below.
  select_notice_left_ = 0.0;
  if (unlocked) {
    unlock_label->text = "UNLOCKED";
    unlock_label->font_color = UNLOCKED_GREEN;
    select_button->disabled = false;
    select_button->text = "SELECT";
  } else {
    unlock_label->text = fmt::format("Unlocks at Level {}", s.unlock_level);
    unlock_label->font_color = LOCKED_RED;
    select_button->disabled = true;
    select_button->text = "LOCKED";
  }
  speed_bar->set_value(bar_value(s.max_speed, SPEED_LOW, SPEED_HIGH));
  thrust_bar->set_value(bar_value(s.thrust_power, THRUST_LOW, THRUST_HIGH));
  energy_bar->set_value(bar_value(s.max_energy, ENERGY_LOW, ENERGY_HIGH));
  recharge_bar->set_value(bar_value(s.recharge_rate, RECHARGE_LOW, RECHARGE_HIGH));
  abilities_label->text = "Abilities: " + abilities_text(s);
  _build_preview(s.ship_id);
  play_ui_sound(this, "ui_click");
}

void ShipSelect::_build_preview(int ship_id) {
  // Freeing is deferred, so the old model can still be a child beside the new one for a while;
  // `preview_ship` skips it for that reason.
  for (vz::Node* c : preview_root_->get_children()) c->queue_free();
  // Each newly shown ship starts its turn from the same angle.
  preview_rotation = 0.0;
  // An id without a model yields null and leaves the preview empty.
  if (auto model = build_ship_preview(ship_id)) {
    model->set_name("Ship");
    preview_root_->add_child(std::move(model));
  }
}

// Returns the first child not waiting to be freed, or null when there is none, as after an id
// without a model.
vz::Node3D* ShipSelect::preview_ship() const {
  for (vz::Node* c : preview_root_->get_children())
    if (!c->is_queued_for_deletion()) return dynamic_cast<vz::Node3D*>(c);
  return nullptr;
}

void ShipSelect::select_ship() {
  if (selected_index < 0 || selected_index >= static_cast<int>(ships.size())) return;
  const int id = ships[static_cast<std::size_t>(selected_index)]->ship_id;
  PlayerData* pd = _profile();
  // The lock is tested here again and not left to the disabled button, because this method can be
  // called without it.
  if (!pd || !pd->is_ship_unlocked(id)) return;
  pd->equipped_ship = id;
  // Written now: a crash or a closed window must not lose the choice.
  pd->_save_local_data();
  if (auto* api = get_tree()->service<APIClient>(); api && api->is_logged_in()) {
    // Set before the request goes out, so the reply finds the id it belongs to. Zero means that no
    // answer is awaited.
    equipping_ = id;
    api->equip_item("ship", std::to_string(id), true);
  }
  ship_selected.emit(id);
  play_ui_sound(this, "ui_click");
  select_button->text = "SELECTED!";
  // `_process` counts this down and then restores the button text.
  select_notice_left_ = SELECTED_NOTICE_SECONDS;
}

void ShipSelect::_on_request_completed(const std::string& endpoint, bool ok, const vz::Variant& reply) {
  // The signal reports every request of the service, so replies to other endpoints, and any that
  // arrive while no equip is pending, are dropped.
  if (endpoint != EQUIP_ENDPOINT || equipping_ == 0) return;
  const int id = equipping_;
  equipping_ = 0;
  if (ok) return;
  // Kept here, but a game server would still give the account's old ship.
  std::string why = "no answer from the account service";
  // The service's own message replaces the general reason only if the reply is an object holding a
  // non-empty string; any other reply keeps the text above.
  if (reply.is_object())
    if (auto m = reply.find("message"); m != reply.end() && m->is_string() && !m->get<std::string>().empty())
      why = plain_text(m->get<std::string>(), 60);
  // The player may have moved on to another ship before the answer came. The failure would then
  // stand under the wrong name, so it is not shown.
  if (selected_index < 0 || selected_index >= static_cast<int>(ships.size()) ||
      ships[static_cast<std::size_t>(selected_index)]->ship_id != id)
    return;
  unlock_label->text = "Not saved to your account: " + why;
  unlock_label->font_color = LOCKED_RED;
}

void ShipSelect::back() {
  // The sound is requested while this screen is still the current one, before the change begins.
  play_ui_sound(this, "ui_back");
  change_screen(this, MAIN_MENU_SCENE);
}

void ShipSelect::_process(double delta) {
  preview_rotation += PREVIEW_TURN_RATE * delta;
  // The angle is kept in the panel and written to whichever model is live, so a replaced model
  // needs no state of its own.
  if (vz::Node3D* ship = preview_ship()) ship->rotation.y = static_cast<float>(preview_rotation);
  if (select_notice_left_ > 0.0) {
    select_notice_left_ -= delta;
    // A disabled button reads "LOCKED" and must keep that word, so only an enabled one goes back
    // to "SELECT".
    if (select_notice_left_ <= 0.0 && !select_button->disabled) select_button->text = "SELECT";
  }
}

// Before the list sees them: the list would swallow a step past either end,
// and that step still clicks.
void ShipSelect::_input(vz::InputEvent& event) {
  auto& in = get_tree()->input();
  const bool up = in.is_action_event(event, "ui_up");
  if (!up && !in.is_action_event(event, "ui_down")) return;
  // Marked as handled even at either end, so the list does not act on the same key a second time.
  event.handled = true;
  const int last = static_cast<int>(ships.size()) - 1;
  // Held at the ends without wrapping: with 3 ships, down from index 2 gives min(2, 3) = 2. That
  // ship is then shown again, which also restarts its preview.
  const int i = up ? std::max(0, selected_index - 1) : std::min(last, selected_index + 1);
  ship_list->select(i);
  show_ship(i);
}

void ShipSelect::_unhandled_input(vz::InputEvent& event) {
  if (get_tree()->input().is_action_event(event, "ui_cancel")) {
    // Marked before leaving, so the same press is already used up when the screen changes.
    event.handled = true;
    back();
  }
}

}  // namespace game
