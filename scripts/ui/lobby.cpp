/*
 * Builds the galaxy list screen in code and runs its joins, quick joins and creations as
 * coroutines. The constructor creates the widgets and _ready wires them, after which the galaxy
 * manager's signals bring in the list, successful joins and failures. The galaxies vector and the
 * rows of the list widget run in parallel, so an index from the widget is an index into the
 * vector. selected_galaxy is held apart from both and survives a refresh. A successful join passes
 * from the manager's signal to the game manager and then to an overlay placed at the tree root.
 */
#include "scripts/ui/lobby.h"

#include <fmt/format.h>

#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/center_container.h"
#include "engine/ui/check_box.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/confirmation_dialog.h"
#include "engine/ui/container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/item_list.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/vbox_container.h"
#include "resources/galaxy_data/galaxy_data.h"
#include "scripts/main/log.h"
#include "scripts/services/galaxy_entry.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/server_joiner.h"
#include "scripts/ui/galaxy_overlay.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {

// A modal box over the screen: a dimmed cover that takes every click, and a
// panel in the middle. Returns the cover; `body` receives the panel's box.
std::unique_ptr<vz::Control> modal(const std::string& name, const std::string& title, vz::VBoxContainer*& body) {
  auto cover = std::make_unique<vz::ColorRect>(name);
  cover->full_rect = true;
  cover->color = {0.0f, 0.0f, 0.0f, 0.55f};
  // The box is built once and stays hidden; opening and closing it only flips this flag on the
  // returned cover.
  cover->visible = false;
  // Lies below the error dialog, which uses 20, so an error raised over an open box stays on top.
  cover->z_index = 10;
  auto center = std::make_unique<vz::CenterContainer>("Center");
  center->full_rect = true;
  auto panel = std::make_unique<vz::PanelContainer>("Panel");
  panel->add_theme_stylebox_override("panel", look::panel_style());
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 10);
  box->add_child(look::label("Title", title, 20, look::ACCENT));
  // add_child hands back a plain pointer while the panel takes ownership. The pointer stays good
  // through the moves below, because they move the owning pointers and not the nodes.
  body = panel->add_child(std::move(box));
  center->add_child(std::move(panel));
  cover->add_child(std::move(center));
  return cover;
}

}  // namespace

Lobby::Lobby() : vz::Control("Lobby") {
  set_process_input(true);
  full_rect = true;
  look::add_background(*this);

  auto margin = look::page_margin();
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 12);

  auto header = std::make_unique<vz::HBoxContainer>("Header");
  header->add_theme_constant_override("separation", 12);
  // The widget pointers stored as members do not own anything; the node tree does. They are set
  // here so that _ready can connect to them.
  back_button = header->add_child(look::button("BackButton", "BACK", {100, 40}));
  auto title = look::label("Title", "GALAXIES", 28, look::ACCENT);
  title->size_flags_horizontal = SIZE_EXPAND_FILL;
  header->add_child(std::move(title));
  refresh_button = header->add_child(look::button("RefreshButton", "REFRESH", {140, 40}));
  quick_play_button = header->add_child(look::button("QuickPlayButton", "QUICK PLAY", {160, 40}));
  create_button = header->add_child(look::button("CreateButton", "CREATE GALAXY", {190, 40}));
  box->add_child(std::move(header));

  auto main = std::make_unique<vz::HBoxContainer>("Main");
  main->size_flags_vertical = SIZE_EXPAND_FILL;
  main->add_theme_constant_override("separation", 16);
  auto list = std::make_unique<vz::ItemList>("GalaxyList");
  list->size_flags_horizontal = SIZE_EXPAND_FILL;
  list->size_flags_stretch_ratio = 1.4f;
  list->font_size = 18;
  galaxy_list = main->add_child(std::move(list));

  auto details = std::make_unique<vz::PanelContainer>("Details");
  details->size_flags_horizontal = SIZE_EXPAND_FILL;
  details->add_theme_stylebox_override("panel", look::panel_style());
  auto dbox = std::make_unique<vz::VBoxContainer>("DetailsBox");
  dbox->add_theme_constant_override("separation", 8);
  name_label = dbox->add_child(look::label("NameLabel", "", 24));
  type_label = dbox->add_child(look::label("TypeLabel", "", 16, look::ACCENT));
  owner_label = dbox->add_child(look::label("OwnerLabel", "", 16, look::TEXT_DIM));
  players_label = dbox->add_child(look::label("PlayersLabel", "", 16, look::TEXT_DIM));
  description_label = dbox->add_child(look::label("DescriptionLabel", "", 16));
  description_label->autowrap = true;
  description_label->custom_minimum_size = {300.0f, 60.0f};
  join_button = dbox->add_child(look::button("JoinButton", "JOIN", {200, 44}));
  details->add_child(std::move(dbox));
  main->add_child(std::move(details));
  box->add_child(std::move(main));
  margin->add_child(std::move(box));
  add_child(std::move(margin));

  // One variable serves both dialogs. The second modal call overwrites it, so the password box
  // must be filled completely before the create box is started.
  vz::VBoxContainer* body = nullptr;
  auto pw = modal("PasswordDialog", "This galaxy is locked", body);
  body->add_child(look::label("Prompt", "Password", 14, look::TEXT_DIM));
  password_field = body->add_child(look::field("Password", "Galaxy password", true));
  auto pw_buttons = std::make_unique<vz::HBoxContainer>("Buttons");
  password_join_button = pw_buttons->add_child(look::button("JoinButton", "Join", {150, 40}));
  password_cancel_button = pw_buttons->add_child(look::button("CancelButton", "Cancel", {150, 40}));
  body->add_child(std::move(pw_buttons));
  password_dialog = add_child(std::move(pw));

  auto cd = modal("CreateDialog", "Create a galaxy", body);
  body->add_child(look::label("NamePrompt", "Name", 14, look::TEXT_DIM));
  create_name = body->add_child(look::field("Name", "Galaxy name"));
  body->add_child(look::label("DescriptionPrompt", "Description", 14, look::TEXT_DIM));
  create_description = body->add_child(look::field("Description", "What happens here"));
  auto check = std::make_unique<vz::CheckBox>("Public", "Public");
  create_public = body->add_child(std::move(check));
  body->add_child(look::label("PasswordPrompt", "Password (optional)", 14, look::TEXT_DIM));
  create_password = body->add_child(look::field("Password", "No password", true));
  auto cd_buttons = std::make_unique<vz::HBoxContainer>("Buttons");
  create_confirm_button = cd_buttons->add_child(look::button("CreateButton", "Create", {150, 40}));
  create_cancel_button = cd_buttons->add_child(look::button("CancelButton", "Cancel", {150, 40}));
  body->add_child(std::move(cd_buttons));
  create_dialog = add_child(std::move(cd));
}

// Looks the manager up on each call and gives null when the lobby is outside the tree, or when no
// node of that name and type is found. Each caller has to test for null.
GalaxyManager* Lobby::_galaxies() const {
  return get_tree()
             ? dynamic_cast<GalaxyManager*>(get_tree()->get_root()->find_child(GalaxyManager::SERVICE_NAME, false))
             : nullptr;
}

void Lobby::_ready() {
  log_info(this, "Lobby: scene loaded");
  join_button->pressed.connect(this, [this] { attempt_join(); });
  quick_play_button->pressed.connect(this, [this] { quick_play(); });
  create_button->pressed.connect(this, [this] { open_create_dialog(); });
  refresh_button->pressed.connect(this, [this] { refresh(); });
  back_button->pressed.connect(this, [this] { _on_back_pressed(); });
  galaxy_list->item_selected.connect(this, [this](int i) { select(i); });
  galaxy_list->item_activated.connect(this, [this](int i) { activate(i); });
  password_join_button->pressed.connect(this, [this] {
    // The text is copied before the dialog closes, since closing clears the field.
    std::string pw = password_field->get_text();
    close_password_dialog();
    if (selected_galaxy) run(_join(selected_galaxy, pw));
  });
  // Enter presses the Join button, so both ways in share the handler above.
  password_field->text_submitted.connect(this, [this](const std::string&) { password_join_button->press(); });
  password_cancel_button->pressed.connect(this, [this] { close_password_dialog(); });
  create_confirm_button->pressed.connect(this, [this] { confirm_create(); });
  create_cancel_button->pressed.connect(this, [this] { close_create_dialog(); });
  create_name->text_submitted.connect(this, [this](const std::string&) { create_description->grab_focus(); });
  create_description->text_submitted.connect(this, [this](const std::string&) { create_password->grab_focus(); });
  create_password->text_submitted.connect(this, [this](const std::string&) { confirm_create(); });
  if (GalaxyManager* gm = _galaxies()) {
    // These connections come before the refresh below, so a list or failure reported during that
    // first request reaches the lobby.
    gm->galaxy_list_updated.connect(this, [this](std::vector<GalaxyPtr> list) { _on_galaxy_list_updated(list); });
    gm->galaxy_joined.connect(this, [this](GalaxyPtr g) { _on_galaxy_joined(g); });
    gm->connection_failed.connect(this, [this](std::string reason) { _on_connection_failed(reason); });
  }
  refresh();
  update_details();
  galaxy_list->grab_focus();
}

std::string Lobby::row_text(const GalaxyData& g) {
  // Official wins over locked, so an official galaxy with a password shows only the first tag. A
  // locked galaxy named Nova with 3 of 16 players reads "[LOCKED] Nova (3/16)".
  std::string prefix = g.is_official ? "[OFFICIAL] " : g.has_password() ? "[LOCKED] " : "";
  return fmt::format("{}{} ({}/{})", prefix, plain_text(g.galaxy_name), g.current_players, g.max_players);
}

void Lobby::refresh() {
  // Both lists are emptied together and stay empty until galaxy_list_updated arrives.
  // selected_galaxy is left alone, which lets _rebuild find its row again.
  galaxies.clear();
  galaxy_list->clear();
  if (GalaxyManager* gm = _galaxies()) gm->run(gm->refresh_galaxy_list());
}

void Lobby::_rebuild(const std::vector<GalaxyPtr>& list) {
  galaxies.clear();
  galaxy_list->clear();
  for (const auto& g : list) {
    // Null entries are skipped for the vector and the widget alike, which keeps their indexes
    // equal: {A, null, B} becomes row 0 for A and row 1 for B. Adding to only one of them would
    // make select pick the wrong galaxy.
    if (!g) continue;
    galaxies.push_back(g);
    galaxy_list->add_item(row_text(*g));
  }
  // Keep the row of the galaxy still selected highlighted.
  for (std::size_t i = 0; i < galaxies.size(); ++i)
    if (selected_galaxy && galaxies[i]->galaxy_id == selected_galaxy->galaxy_id)
      galaxy_list->select(static_cast<int>(i));
}

void Lobby::_on_galaxy_list_updated(const std::vector<GalaxyPtr>& list) { _rebuild(list); }

void Lobby::select(int index) {
  // An index outside the current list is ignored and the earlier selection stays, which covers a
  // row number that arrives after the list was emptied.
  if (index < 0 || index >= static_cast<int>(galaxies.size())) return;
  selected_galaxy = galaxies[static_cast<std::size_t>(index)];
  galaxy_list->select(index);
  update_details();
}

void Lobby::activate(int index) {
  // The range is checked here as well because select returns silently on a bad index; without this
  // test attempt_join would go on to join whichever galaxy was selected before.
  if (index < 0 || index >= static_cast<int>(galaxies.size())) return;
  select(index);
  attempt_join();
}

void Lobby::update_details() {
  // Without a selection the labels get placeholder text and joining is blocked. The early return
  // also keeps the dereference below from meeting a null pointer.
  if (!selected_galaxy) {
    name_label->text = "Select a Galaxy";
    type_label->text.clear();
    owner_label->text.clear();
    players_label->text.clear();
    description_label->text = "Choose a galaxy from the list to see details.";
    join_button->text = "JOIN";
    join_button->disabled = true;
    return;
  }
  const GalaxyData& g = *selected_galaxy;
  name_label->text = plain_text(g.galaxy_name);
  type_label->text = g.get_type_name();
  owner_label->text = "Owner: " + plain_text(g.owner_name, 32);
  players_label->text = fmt::format("Players: {}/{}", g.current_players, g.max_players);
  description_label->text = plain_text(g.description, 256);
  // Text and disabled state are both derived afresh from the galaxy, so calling this method also
  // takes the button out of its "CONNECTING..." state. At 16 of 16 players, if is_full reports
  // true, it reads FULL and cannot be pressed.
  join_button->text = g.is_full() ? "FULL" : "JOIN";
  join_button->disabled = g.is_full();
}

void Lobby::attempt_join() {
  if (!selected_galaxy) return;
  // A locked galaxy only opens the dialog here; the join itself starts from the dialog's Join
  // button with the password typed there.
  if (selected_galaxy->has_password()) {
    password_dialog->visible = true;
    password_field->grab_focus();
    return;
  }
  run(_join(selected_galaxy, ""));
}

void Lobby::close_password_dialog() {
  // The password is not kept once the dialog closes.
  password_field->clear();
  password_dialog->visible = false;
}

vz::Task<> Lobby::_join(GalaxyPtr galaxy, std::string password) {
  // The galaxy must not be null, and callers check this before starting the task. Both parameters
  // are taken by value, so the coroutine keeps its own copies while suspended, even if the list is
  // rebuilt or the selection changes in the meantime.
  log_info(this, "Lobby: _join_galaxy called for galaxy: " + galaxy->galaxy_id);
  join_button->disabled = true;
  join_button->text = "CONNECTING...";
  GalaxyManager* gm = _galaxies();
  // A missing manager counts as a failed join, so the button is restored in that case too.
  bool ok = gm ? co_await gm->join_galaxy(galaxy->galaxy_id, password) : false;
  // Only failure restores the button here. After a success it keeps its busy text, and
  // _on_galaxy_joined carries on from the manager's signal.
  if (!ok) {
    join_button->disabled = false;
    join_button->text = "JOIN";
  }
}

void Lobby::quick_play() { run(_quick_join()); }

vz::Task<> Lobby::_quick_join() {
  quick_play_button->disabled = true;
  quick_play_button->text = "CONNECTING...";
  GalaxyManager* gm = _galaxies();
  // Follows the same pattern as _join: no manager means failure, and a success leaves the button
  // busy.
  bool ok = gm ? co_await gm->quick_join() : false;
  if (!ok) {
    quick_play_button->disabled = false;
    quick_play_button->text = "QUICK PLAY";
  }
}

void Lobby::open_create_dialog() {
  // The dialog is reused, so what the last attempt left behind is reset first, including the red
  // tint that confirm_create puts on an empty name.
  create_name->clear();
  create_description->clear();
  create_public->set_pressed(true, false);
  create_password->clear();
  create_confirm_button->disabled = false;
  create_confirm_button->text = "Create";
  create_name->modulate = vz::Color(1.0f);
  create_dialog->visible = true;
  create_name->grab_focus();
}

void Lobby::close_create_dialog() {
  // Only the password is wiped on closing; the other fields wait until the dialog is opened again.
  create_password->clear();
  create_dialog->visible = false;
}

void Lobby::confirm_create() {
  std::string name = plain_text(create_name->get_text());
  auto trim = [](std::string s) {
    const char* ws = " \t\r\n\v\f";
    auto a = s.find_first_not_of(ws);
    // The length is last minus first plus one. For "  Nova " the first kept index is 2 and the
    // last is 5, giving 4 characters. A string of nothing but whitespace has no first index and
    // becomes empty.
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(ws) - a + 1);
  };
  name = trim(name);
  // The test follows the clean-up, so a name made only of spaces is refused too. The dialog stays
  // open with its other fields intact, while the name field turns red and fades back to white.
  if (name.empty()) {
    create_name->grab_focus();
    create_name->modulate = {1.0f, 0.3f, 0.3f, 1.0f};
    vz::LineEdit* field = create_name;
    auto tween = create_tween();
    tween->tween_property<vz::Color>([field] { return field->modulate; }, [field](vz::Color c) { field->modulate = c; },
                                     vz::Color(1.0f), 0.5);
    return;
  }
  std::string description = trim(plain_text(create_description->get_text(), 256));
  bool is_public = create_public->button_pressed;
  // All the inputs are read before the dialog closes, because closing clears the password field.
  std::string password = create_password->get_text();
  close_create_dialog();
  run(_create(name, description, is_public, password));
}

vz::Task<> Lobby::_create(std::string name, std::string description, bool is_public, std::string password) {
  create_button->disabled = true;
  create_button->text = "CREATING...";
  GalaxyManager* gm = _galaxies();
  // This early exit has to restore the button itself, since co_return skips the lines at the end.
  if (!gm) {
    show_error("Error", "Failed to create galaxy. Please try again.");
    create_button->disabled = false;
    create_button->text = "CREATE GALAXY";
    co_return;
  }
  GalaxyManager::CreateResult result =
      co_await gm->create_galaxy_with_error(name, description, is_public, GalaxyData::CUSTOM, password);
  if (result.galaxy) {
    _rebuild(gm->get_galaxy_list());
    selected_galaxy = result.galaxy;
    update_details();
    create_button->text = "JOINING...";
    // The password just set is passed straight on, so the creator is not asked for it. Awaiting
    // the join keeps the create button disabled until that attempt has ended as well.
    co_await _join(result.galaxy, password);
  } else {
    // An empty error text from the manager is replaced by a general message, so the dialog is not
    // left blank.
    show_error("Error", result.error.empty() ? "Failed to create galaxy. Please try again." : plain_text(result.error, 200));
  }
  create_button->disabled = false;
  create_button->text = "CREATE GALAXY";
}

void Lobby::show_error(const std::string& title, const std::string& text) {
  // At most one error dialog is tracked: a new one retires the one before it.
  if (error_dialog) error_dialog->queue_free();
  auto d = std::make_unique<vz::ConfirmationDialog>("ErrorDialog");
  d->title = title;
  d->dialog_text = text;
  d->z_index = 20;
  d->get_cancel_button()->visible = false;
  vz::ConfirmationDialog* dialog = d.get();
  d->confirmed.connect(this, [this, dialog] {
    // The pointer is cleared only if it still names this dialog. When a newer error has taken its
    // place, closing the old one must not make the lobby lose track of the new one.
    if (error_dialog == dialog) error_dialog = nullptr;
    dialog->queue_free();
    galaxy_list->grab_focus();
  });
  d->canceled.connect(this, [this, dialog] {
    if (error_dialog == dialog) error_dialog = nullptr;
    dialog->queue_free();
  });
  error_dialog = add_child(std::move(d));
  error_dialog->popup_centered();
}

void Lobby::_on_connection_failed(const std::string& reason) {
  show_error("Connection Failed", plain_text(reason, 200));
  // Restores the join button from the current selection. Quick play is reset too, because the
  // signal carries only a reason and does not tell which attempt failed.
  update_details();
  quick_play_button->disabled = false;
  quick_play_button->text = "QUICK PLAY";
}

void Lobby::_on_galaxy_joined(GalaxyPtr galaxy) {
  if (!galaxy) return;
  log_info(this, "Lobby: _on_galaxy_joined received! Galaxy: " + plain_text(galaxy->galaxy_name));
  // Listeners hear of the galaxy first, then the game manager enters it, and the overlay comes
  // last. If no GalaxyEntry is found, entering is skipped but the overlay is still shown.
  galaxy_selected.emit(galaxy);
  log_info(this, "Lobby: Calling GameManager.enter_galaxy()");
  vz::SceneTree* tree = get_tree();
  if (auto* entry = dynamic_cast<GalaxyEntry*>(tree->get_root()->find_child("GameManager", false)))
    entry->enter_galaxy(galaxy);
  _show_overlay(galaxy);
}

void Lobby::_show_overlay(GalaxyPtr galaxy) {
  vz::SceneTree* tree = get_tree();
  auto scene = tree->scenes().instantiate(OVERLAY_SCENE);
  auto* overlay = dynamic_cast<GalaxyOverlay*>(scene.get());
  // If the scene is of another type, the unique_ptr still owns it and destroys it on return.
  if (!overlay) return;
  // The overlay outlives the lobby: it sits on a layer of its own at the root.
  auto layer = std::make_unique<vz::CanvasLayer>("GalaxyOverlayLayer");
  layer->layer = 20;
  // Plain pointers to the layer and the overlay are taken before ownership moves to the tree, as
  // both are needed afterwards.
  vz::CanvasLayer* l = layer.get();
  l->add_child(std::move(scene));
  tree->get_root()->add_child(std::move(layer));
  // The connection is tied to the layer and captures nothing of the lobby, so dismissing the
  // overlay does not depend on the lobby still existing.
  overlay->overlay_dismissed.connect(l, [l] { l->queue_free(); });
  overlay->show_galaxy(galaxy, true);
}

void Lobby::_on_back_pressed() {
  play_ui_sound(this, "ui_back");
  back_pressed.emit();
  // The link the browser opened goes with the lobby.
  if (auto* joiner = dynamic_cast<ServerJoiner*>(get_tree()->get_root()->find_child("NetworkManager", false)))
    joiner->disconnect_from_server();
  // Comes last, after the lookup above has used this node's tree to reach the network service.
  change_screen(this, SERVER_BROWSER_SCENE);
}

void Lobby::_unhandled_input(vz::InputEvent& event) {
  if (!get_tree()->input().is_action_event(event, "ui_cancel")) return;
  event.handled = true;
  // One press undoes one step: the password box, then the create box, then an error, and only with
  // none of them open does it leave the screen. The error goes through its OK button, so its usual
  // clean-up runs.
  if (password_dialog->visible) close_password_dialog();
  else if (create_dialog->visible) close_create_dialog();
  else if (error_dialog) error_dialog->get_ok_button()->press();
  else _on_back_pressed();
}

}  // namespace game
