/*
 * Lists game servers and takes the player from a chosen one to the lobby. Filters and buttons lead
 * to refresh_servers or quick play, whose replies return through one shared signal to
 * _on_request_completed, which either rebuilds the rows or goes on to connect. A row and quick
 * play both end in _connect_to, and an attempt then ends by success, failure, time-out or the back
 * button. is_loading and _is_connecting are separate flags, so a list request and a connection
 * attempt do not block each other. Values in the records come from outside, so they are read
 * through the typed getters with fallbacks.
 */
#include "scripts/ui/server_browser.h"

#include <cctype>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/input/input.h"
#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/container.h"
#include "engine/ui/hbox_container.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/option_button.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/vbox_container.h"
#include "scripts/main/log.h"
#include "scripts/services/api_client.h"
#include "scripts/services/galaxy_manager.h"
#include "scripts/services/server_joiner.h"
#include "scripts/ui/screen_kit.h"

namespace game {

namespace {
const vz::Color LIGHT_BLUE{0.3f, 0.7f, 1.0f, 1.0f};

// An address from the service goes into a connection URL: the same checks
// as the galaxies' addresses (no "/", "@", blanks or control characters, a
// port from 1 to 65535).
bool usable_address(const std::string& host, int port) {
  // Port 0 is also what int_of yields for a missing port, so a record without one is refused here.
  if (host.empty() || port < 1 || port > 65535) return false;
  // A colon inside the host marks an IPv6 address, which needs brackets to keep its own colons
  // apart from the port's: "::1" with 7777 becomes "[::1]:7777", while "example.org" becomes
  // "example.org:7777".
  const bool v6 = host.find(':') != std::string::npos;
  const std::string joined = (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
  return GalaxyManager::parse_server_address(joined).ok;
}
}  // namespace

// ---------------------------------------------------------------- rows

ServerRow::ServerRow(const vz::Variant& rec)
    : vz::Control("ServerRow"), record_box_(std::make_unique<vz::Variant>(rec)), record(*record_box_) {
  // The width of 0 leaves the horizontal size to the list; the height of 64 is what the fixed
  // offsets below and in _process are laid out for.
  custom_minimum_size = {0.0f, 64.0f};
  size_flags_horizontal = SIZE_EXPAND_FILL;
  const int current = ServerBrowser::int_of(rec, "current_players", 0);
  // The fallbacks 0 and 32 must match those in _join_server, or a row could offer JOIN for a
  // server that the join then refuses as full.
  const int maximum = ServerBrowser::int_of(rec, "max_players", 32);
  const int latency = ServerBrowser::int_of(rec, "ping", 0);
  const bool official = ServerBrowser::bool_of(rec, "is_official", false);

  // The strip ignores the mouse, so a press on it still counts as a press on the row.
  auto s = std::make_unique<vz::ColorRect>("Strip");
  s->color = ServerBrowser::status_color(ServerBrowser::text_of(rec, "status", "offline"));
  s->size = {6.0f, 56.0f};
  s->position = {4.0f, 4.0f};
  s->mouse_filter = MouseFilter::IGNORE;
  strip = add_child(std::move(s));

  // plain_text both cleans the name and caps it at its default of 64 characters; the [Official]
  // mark is added afterwards, so a long name cannot cut it off.
  std::string name = plain_text(ServerBrowser::text_of(rec, "name", "Unknown Server"));
  title = add_child(look::label("Title", name + (official ? " [Official]" : ""), 18,
                                official ? LIGHT_BLUE : vz::Color(1.0f)));
  title->position = {20.0f, 8.0f};
  // The mode is cleaned and cut to 32 characters before mode_name sees it, so an unknown mode word
  // can be shown without further checks.
  details = add_child(look::label(
      "Details",
      fmt::format("{} \u2022 {}", ServerBrowser::mode_name(plain_text(ServerBrowser::text_of(rec, "game_mode", ""), 32)),
                  plain_text(ServerBrowser::text_of(rec, "region", ""), 32)),
      14, look::TEXT_DIM));
  details->position = {20.0f, 36.0f};
  players = add_child(look::label("Players", fmt::format("{}/{}", current, maximum), 16,
                                  ServerBrowser::fill_color(current, maximum)));
  ping = add_child(look::label("Ping", fmt::format("{}ms", latency), 16, ServerBrowser::ping_color(latency)));
  // With 32 of 32 players the button reads FULL and is disabled. A double click does not pass
  // through the button, which is why _join_server tests for a full server again.
  const bool full = current >= maximum;
  join_button = add_child(look::button("JoinButton", full ? "FULL" : "JOIN", {100, 40}));
  join_button->disabled = full;
}

ServerRow::~ServerRow() = default;

// Tells a single click from a double one by the time of the previous press. Presses at 10.0 s and
// 10.3 s give clicked and then activated, since 0.3 is within DOUBLE_CLICK_SECONDS; at 10.0 s and
// 10.5 s both give clicked.
void ServerRow::_gui_input(vz::InputEvent& e) {
  // Releases are dropped as well as other buttons; counting them would turn one click into two.
  if (e.type != vz::InputEvent::Type::MOUSE_BUTTON || e.button != vz::MouseButton::LEFT || !e.pressed) return;
  accept_event();
  const double now = get_tree()->get_time();
  if (last_click_ >= 0.0 && now - last_click_ <= DOUBLE_CLICK_SECONDS) {
    // Back to "no earlier click", so a third quick press starts a new pair instead of activating
    // the row again.
    last_click_ = -1.0;
    activated.emit();
  } else {
    last_click_ = now;
    clicked.emit();
  }
}

void ServerRow::_process(double) {
  // The right-hand read-outs follow the row's current width.
  const glm::vec2 box = get_rect_size();
  // Offsets count from the right edge. In a row 1000 wide the players start at 700, the latency at
  // 800 and the button at 890, which leaves 10 pixels free after its width of 100.
  players->position = {box.x - 300.0f, 20.0f};
  ping->position = {box.x - 200.0f, 20.0f};
  join_button->position = {box.x - 110.0f, 12.0f};
  join_button->size = {100.0f, 40.0f};
}

void ServerRow::_draw_self(vz::Canvas& canvas) {
  const glm::vec2 box = get_rect_size();
  // Selection wins over hovering, so the chosen row keeps its colour under the mouse.
  vz::Color bg = selected ? vz::Color(0.12f, 0.2f, 0.32f, 0.95f)
                          : is_hovered() ? vz::Color(0.1f, 0.13f, 0.2f, 0.95f) : vz::Color(0.07f, 0.09f, 0.14f, 0.95f);
  canvas.draw_rect({0.0f, 0.0f}, box, bg);
}

// ---------------------------------------------------------------- browser

const std::vector<ServerBrowser::Choice>& ServerBrowser::mode_choices() {
  // The position in this table is also the item index in the filter, because _ready adds the
  // labels in this order. Entry 0 must stay the one with the empty word: refresh_servers and quick
  // play read index 0 as "no filter".
  static const std::vector<Choice> c{
      {"All Modes", ""}, {"Capture The Flag", "ctf"}, {"Turf Wars", "turf"}, {"Deathmatch", "deathmatch"},
      {"Running", "running"}};
  return c;
}

const std::vector<ServerBrowser::Choice>& ServerBrowser::region_choices() {
  // Same rule as for the modes: entry 0 stands for no filter, and the order here is the order of
  // the items.
  static const std::vector<Choice> c{{"All Regions", ""}, {"North America", "US"}, {"Europe", "EU"},
                                     {"Asia", "ASIA"},    {"South America", "SA"}, {"Australia", "AU"}};
  return c;
}

// Reads a number as an int, dropping any fraction (2.9 gives 2). A number held as text, such as
// "32", counts as absent and gives the fallback.
int ServerBrowser::int_of(const vz::Variant& rec, const char* key, int fallback) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  if (it == rec.end() || !it->is_number()) return fallback;
  double v = it->get<double>();
  // Bounds the value before the cast, as converting a double outside int's range is undefined.
  // Written as a negation so that NaN, for which both comparisons are false, takes the fallback
  // too.
  if (!(v > -1e9 && v < 1e9)) return fallback;
  return static_cast<int>(v);
}

// An empty string that is present comes back as it is; the fallback covers an absent key or
// another type. The text is returned raw, so callers clean it before showing it.
std::string ServerBrowser::text_of(const vz::Variant& rec, const char* key, const std::string& fallback) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  return it != rec.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Accepts real booleans and nothing else: a 1 or "true" in the record gives the fallback.
bool ServerBrowser::bool_of(const vz::Variant& rec, const char* key, bool fallback) {
  if (!rec.is_object()) return fallback;
  auto it = rec.find(key);
  return it != rec.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Gives known modes their fixed names and builds one for the rest: underscores become blanks, the
// first letter of each word goes up and the others down, so "team_DUEL" reads "Team Duel". An
// empty word stays empty.
std::string ServerBrowser::mode_name(const std::string& word) {
  if (word == "ctf") return "Capture The Flag";
  if (word == "turf") return "Turf Wars";
  if (word == "deathmatch") return "Deathmatch";
  if (word == "running") return "Running";
  std::string out;
  bool start = true;
  for (char ch : word) {
    if (ch == '_') ch = ' ';
    // toupper and tolower need a value in unsigned char's range; a negative char from a UTF-8 byte
    // would be undefined behaviour.
    auto c = static_cast<unsigned char>(ch);
    out.push_back(static_cast<char>(start ? std::toupper(c) : std::tolower(c)));
    start = ch == ' ';
  }
  return out;
}

vz::Color ServerBrowser::status_color(const std::string& status) {
  if (status == "online") return look::GREEN;
  if (status == "busy") return look::AMBER;
  if (status == "full") return look::ERROR_RED;
  if (status == "empty") return {0.5f, 0.5f, 0.5f, 1.0f};
  if (status == "offline") return {0.3f, 0.3f, 0.3f, 1.0f};
  return {0.5f, 0.5f, 0.5f, 1.0f};
}

vz::Color ServerBrowser::fill_color(int current, int maximum) {
  // A maximum of 0 counts as an empty server and avoids the division. With 32 places, 25 players
  // (0.78) show green, 26 (0.81) amber and 32 red.
  double ratio = maximum == 0 ? 0.0 : static_cast<double>(current) / maximum;
  if (ratio >= 1.0) return look::ERROR_RED;
  if (ratio > 0.8) return look::AMBER;
  return look::GREEN;
}

// The limits belong to the slower band: 49 is green, 50 amber, 99 amber and 100 red. A record
// without a ping arrives here as 0 and shows green.
vz::Color ServerBrowser::ping_color(int ping_ms) {
  if (ping_ms < 50) return look::GREEN;
  if (ping_ms < 100) return look::AMBER;
  return look::ERROR_RED;
}

// The two boxes are declared before the references, so they already exist, still null, when the
// reference initialisers fill and dereference them. With the declarations swapped, the assignments
// would reach unique_ptrs not yet constructed. Below, add_child takes over the widgets, and the
// pointer fields merely borrow them.
ServerBrowser::ServerBrowser()
    : vz::Control("ServerBrowser"),
      servers(*(servers_box_ = std::make_unique<vz::Variant>(vz::Variant::array()))),
      selected_server(*(selected_box_ = std::make_unique<vz::Variant>())) {
  full_rect = true;
  set_process_input(true);
  look::add_background(*this);

  auto margin = look::page_margin();
  auto box = std::make_unique<vz::VBoxContainer>("Box");
  box->add_theme_constant_override("separation", 10);

  auto header = std::make_unique<vz::HBoxContainer>("Header");
  header->add_theme_constant_override("separation", 12);
  back_button = header->add_child(look::button("BackButton", "BACK", {100, 40}));
  auto title = look::label("Title", "GAME SERVERS", 28, look::ACCENT);
  title->size_flags_horizontal = SIZE_EXPAND_FILL;
  header->add_child(std::move(title));
  players_label = header->add_child(look::label("PlayersLabel", "", 16, look::TEXT_DIM));
  box->add_child(std::move(header));

  auto filters = std::make_unique<vz::HBoxContainer>("Filters");
  filters->add_theme_constant_override("separation", 12);
  auto m = std::make_unique<vz::OptionButton>("ModeFilter");
  m->custom_minimum_size = {220, 40};
  mode_filter = filters->add_child(std::move(m));
  auto r = std::make_unique<vz::OptionButton>("RegionFilter");
  r->custom_minimum_size = {220, 40};
  region_filter = filters->add_child(std::move(r));
  refresh_button = filters->add_child(look::button("RefreshButton", "REFRESH", {140, 40}));
  quick_play_button = filters->add_child(look::button("QuickPlayButton", "QUICK PLAY", {160, 40}));
  loading_indicator = filters->add_child(look::label("Loading", "Loading...", 16, look::ACCENT));
  loading_indicator->visible = false;
  box->add_child(std::move(filters));

  status_label = box->add_child(look::label("StatusLabel", "", 16, vz::Color(1.0f)));

  auto scroll = std::make_unique<vz::ScrollContainer>("Scroll");
  // Takes the height the other parts of the page leave over, so a long list scrolls instead of
  // pushing the page larger.
  scroll->size_flags_vertical = SIZE_EXPAND_FILL;
  auto list = std::make_unique<vz::VBoxContainer>("Rows");
  list->size_flags_horizontal = SIZE_EXPAND_FILL;
  list->add_theme_constant_override("separation", 6);
  rows_box = scroll->add_child(std::move(list));
  box->add_child(std::move(scroll));
  margin->add_child(std::move(box));
  add_child(std::move(margin));
}

ServerBrowser::~ServerBrowser() = default;

// Looked up anew at each call, so no pointer to the service is kept here. Null outside a tree,
// without such a node, or when the node is of another type; callers handle that as a failed
// request.
APIClient* ServerBrowser::_api() const {
  return get_tree() ? dynamic_cast<APIClient*>(get_tree()->get_root()->find_child(APIClient::SERVICE_NAME, false))
                    : nullptr;
}

// Found by node name and then by type, again without keeping the pointer. Null is a normal answer
// that callers must test.
ServerJoiner* ServerBrowser::_joiner() const {
  return get_tree() ? dynamic_cast<ServerJoiner*>(get_tree()->get_root()->find_child("NetworkManager", false))
                    : nullptr;
}

void ServerBrowser::_ready() {
  // The filters are filled and set to entry 0 before their signals are connected, so the set-up
  // itself starts no request.
  for (const auto& c : mode_choices()) mode_filter->add_item(c.label);
  for (const auto& c : region_choices()) region_filter->add_item(c.label);
  mode_filter->select(0);
  region_filter->select(0);
  mode_filter->item_selected.connect(this, [this](int) { refresh_servers(); });
  region_filter->item_selected.connect(this, [this](int) { refresh_servers(); });
  refresh_button->pressed.connect(this, [this] {
    refresh_requested.emit();
    refresh_servers();
  });
  quick_play_button->pressed.connect(this, [this] { _on_quick_play_pressed(); });
  back_button->pressed.connect(this, [this] { _on_back_pressed(); });
  // The link to the service has to stand before the first refresh_servers below, or a quick reply
  // could go unheard.
  if (APIClient* api = _api())
    api->request_completed.connect(this, [this](std::string endpoint, bool ok, vz::Variant reply) {
      _on_request_completed(endpoint, ok, reply);
    });
  refresh_servers();
  refresh_button->grab_focus();
}

void ServerBrowser::_set_status(const std::string& text, bool error) {
  if (error) status_red_ = true;
  status_label->text = text;
  status_label->font_color = status_red_ ? look::ERROR_RED : vz::Color(1.0f);
}

// Starts a list request with the words of both filters. A call during a running request returns at
// once; _on_request_completed clears is_loading and so opens the way for the next one.
void ServerBrowser::refresh_servers() {
  if (is_loading) return;
  is_loading = true;
  loading_indicator->visible = true;
  _set_status("Loading servers...");
  // rows holds plain pointers into rows_box, so the two are emptied together; a pointer left
  // behind would outlive its row.
  rows_box->free_children();
  rows.clear();
  // Turns a filter index into its word. Index 0 and anything outside the table give an empty word,
  // meaning no filter; index 1 of the modes gives "ctf".
  auto word = [](const std::vector<Choice>& table, int index) {
    return index > 0 && index < static_cast<int>(table.size()) ? std::string(table[index].word) : std::string();
  };
  std::string mode = word(mode_choices(), mode_filter->get_selected());
  std::string region = word(region_choices(), region_filter->get_selected());
  // Without the service, the failure goes through the same handler as a real reply, which hides
  // the loading mark and clears is_loading.
  if (APIClient* api = _api()) api->get_servers(mode, region);
  else _on_request_completed("/servers", false, vz::Variant());
}

// Moves the filter to the entry with this word; the empty word picks "All Modes", and an unknown
// one leaves the selection alone.
void ServerBrowser::select_mode(const std::string& mode_word) {
  const auto& t = mode_choices();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (mode_word == t[i].word) mode_filter->select(static_cast<int>(i));
}

void ServerBrowser::select_region(const std::string& region_code) {
  const auto& t = region_choices();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (region_code == t[i].word) region_filter->select(static_cast<int>(i));
}

int ServerBrowser::get_server_count() const { return servers.is_array() ? static_cast<int>(servers.size()) : 0; }

int ServerBrowser::get_total_players() const {
  int total = 0;
  // A negative count adds nothing instead of lowering the sum: 12, -3 and 20 give 32.
  if (servers.is_array())
    for (const auto& s : servers) total += std::max(0, int_of(s, "current_players", 0));
  return total;
}

// Receives the service's replies for any endpoint and sorts out the two kinds this screen asked
// for. Both reset the loading state first, so the early returns further down cannot leave it set.
void ServerBrowser::_on_request_completed(const std::string& endpoint, bool success, const vz::Variant& reply) {
  // rfind with position 0 is a prefix test: "/servers?mode=ctf" is a list reply, while
  // "/servers/quickplay" is not, thanks to the question mark.
  const bool list = endpoint == "/servers" || endpoint.rfind("/servers?", 0) == 0;
  const bool quick = endpoint == "/servers/quickplay";
  if (!list && !quick) return;
  is_loading = false;
  loading_indicator->visible = false;
  _set_status("");
  // Points into reply, and stays null when "data" is absent or no object; the code below treats
  // null like an empty answer.
  const vz::Variant* data = nullptr;
  if (reply.is_object()) {
    auto it = reply.find("data");
    if (it != reply.end() && it->is_object()) data = &*it;
  }
  if (quick) {
    // The best server's address, when the service found one.
    std::string host = data ? text_of(*data, "host", "") : std::string();
    int port = data ? int_of(*data, "port", 0) : 0;
    if (!success || host.empty() || port <= 0) {
      _set_status("No servers available", true);
      return;
    }
    if (!usable_address(host, port)) {
      _set_status("Invalid server address", true);
      return;
    }
    _connect_to(host, port, data ? text_of(*data, "name", "server") : std::string("server"));
    return;
  }
  // Three outcomes: an array of servers, even an empty one, builds the rows; a successful reply
  // with data but no such array says that none were found; the rest counts as a failed load, which
  // leaves the earlier servers value in place.
  if (success && data && data->contains("servers") && (*data)["servers"].is_array()) {
    servers = (*data)["servers"];
    log_info(this, fmt::format("ServerBrowser: {} servers", servers.size()));
    // At most the first three names are logged, cleaned, to keep a long list out of the log.
    for (std::size_t i = 0; i < servers.size() && i < 3; ++i)
      log_info(this, "  " + plain_text(text_of(servers[i], "name", "Unknown Server")));
    _build_rows();
  } else if (success && data) {
    _set_status("No servers found", true);
  } else {
    _set_status("Failed to load servers", true);
  }
}

void ServerBrowser::_build_rows() {
  rows_box->free_children();
  rows.clear();
  if (servers.empty()) {
    rows_box->add_child(look::label("Empty", "No servers found. Try different filters or check back later.", 16,
                                    look::TEXT_DIM));
  } else {
    for (const auto& rec : servers) {
      // Entries that are no objects get no row, as they have no values to show.
      if (!rec.is_object()) continue;
      auto row = std::make_unique<ServerRow>(rec);
      ServerRow* r = row.get();
      // The row owns the signals that hold these functions, so r stays valid for as long as they
      // can run. Comparing against r marks exactly one row as selected.
      r->clicked.connect(this, [this, r] {
        for (ServerRow* other : rows) other->selected = other == r;
        selected_server = r->record;
        server_selected.emit(r->record);
      });
      // Hands over a copy of the record, so the join does not depend on the row still existing if
      // a listener of join_requested rebuilds the list.
      r->activated.connect(this, [this, r] { _join_server(vz::Variant(r->record)); });
      r->join_button->pressed.connect(this, [this, r] { _join_server(vz::Variant(r->record)); });
      rows.push_back(rows_box->add_child(std::move(row)));
    }
    _set_status(fmt::format("{} servers found", servers.size()));
  }
  players_label->text = fmt::format("{} players online", get_total_players());
}

// Joins the server of a record. The full test comes first, so 32 of 32 players plays the error
// sound and emits nothing; join_requested goes out before the address is checked.
void ServerBrowser::_join_server(const vz::Variant& record) {
  if (int_of(record, "current_players", 0) >= int_of(record, "max_players", 32)) {
    play_sfx_2d(this, "error");
    return;
  }
  join_requested.emit(int_of(record, "id", 0));
  const std::string host = text_of(record, "host", "");
  const int port = int_of(record, "port", 0);
  log_info(this, fmt::format("Attempting to connect to: {}:{}", plain_text(host), port));
  if (!usable_address(host, port)) {
    _set_status("Invalid server address", true);
    log_error(this, "Invalid server address");
    return;
  }
  _connect_to(host, port, plain_text(text_of(record, "name", "server")));
}

// Starts one attempt at a time; a call during a running one is ignored. The flag and the listeners
// are set before join_server, because the handlers return when the flag is clear and a result
// signalled during that call would otherwise be lost.
void ServerBrowser::_connect_to(const std::string& host, int port, const std::string& name) {
  if (_is_connecting) return;
  ServerJoiner* joiner = _joiner();
  _is_connecting = true;
  _set_status(fmt::format("Connecting to {}...", name.empty() ? std::string("server") : name));
  if (joiner) {
    connected_link_ = joiner->connected_to_server.connect(this, [this] { _on_connected(); });
    failed_link_ = joiner->connection_failed.connect(this, [this] { _on_connection_failed(); });
  }
  // 0 means the attempt has begun. A missing joiner is given -1 and so takes the same failure
  // path, which clears the flag and lets the player try again.
  int result = joiner ? joiner->join_server(host, port) : -1;
  if (result != 0) {
    _is_connecting = false;
    _set_status(fmt::format("Failed to connect: {}", result), true);
    _drop_listeners();
    return;
  }
  // The timer is not cancelled when an attempt ends, so it carries the attempt's number. If
  // attempt 1 fails, attempt_ goes to 2 and the next try makes it 3; the first timer then brings 1
  // and is ignored.
  const int attempt = ++attempt_;
  auto timer = get_tree()->create_timer(CONNECT_TIMEOUT);
  timer->timeout.connect(this, [this, attempt] { _on_timeout(attempt); });
}

// Run at the end of an attempt, so the next _connect_to does not add a second pair of listeners
// and handle one result twice.
void ServerBrowser::_drop_listeners() {
  connected_link_.disconnect();
  failed_link_.disconnect();
}

void ServerBrowser::_on_connected() {
  if (!_is_connecting) return;
  _is_connecting = false;
  ++attempt_;  // the time-out of this attempt no longer counts
  _drop_listeners();
  log_info(this, "Connected to server successfully! Changing to lobby scene...");
  change_screen(this, LOBBY_SCENE);
}

void ServerBrowser::_on_connection_failed() {
  if (!_is_connecting) return;
  _is_connecting = false;
  ++attempt_;
  _drop_listeners();
  _set_status("Connection failed - server may be offline", true);
  play_sfx_2d(this, "error");
}

void ServerBrowser::_on_timeout(int attempt) {
  // Ignores a timer whose attempt is over or has been followed by another.
  if (!_is_connecting || attempt != attempt_) return;
  _is_connecting = false;
  // The listeners go before the disconnect, so a signal raised by closing the link is not taken
  // for a second failure.
  _drop_listeners();
  if (ServerJoiner* joiner = _joiner()) joiner->disconnect_from_server();
  log_error(this, "Connection timed out after 10 seconds");
  _set_status("Connection timed out - server may be offline", true);
  play_sfx_2d(this, "error");
}

// Asks the service for one server, by mode alone; the region filter plays no part. The rows are
// left standing, unlike in refresh_servers, and is_loading holds back list requests until the
// reply.
void ServerBrowser::_on_quick_play_pressed() {
  quick_play_requested.emit();
  is_loading = true;
  loading_indicator->visible = true;
  _set_status("Finding best server...");
  int index = mode_filter->get_selected();
  const auto& t = mode_choices();
  std::string mode = index > 0 && index < static_cast<int>(t.size()) ? t[index].word : "";
  if (APIClient* api = _api()) api->quick_play(mode);
  else _on_request_completed("/servers/quickplay", false, vz::Variant());
}

void ServerBrowser::_on_back_pressed() {
  play_ui_sound(this, "ui_back");
  back_pressed.emit();
  // Leaving during an attempt ends it first: flag and listeners are cleared before the link is
  // closed, so neither a late signal nor the timer acts on a screen being replaced.
  if (_is_connecting) {
    _is_connecting = false;
    _drop_listeners();
    if (ServerJoiner* joiner = _joiner()) joiner->disconnect_from_server();
  }
  change_screen(this, MAIN_MENU_SCENE);
}

void ServerBrowser::_unhandled_input(vz::InputEvent& event) {
  // While a filter's list is open, cancel is left to that list and does not leave the screen.
  if (mode_filter->is_popup_open() || region_filter->is_popup_open()) return;
  if (get_tree()->input().is_action_event(event, "ui_cancel")) {
    event.handled = true;
    _on_back_pressed();
  }
}

}  // namespace game
