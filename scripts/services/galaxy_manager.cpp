/*
 * Keeps the list of galaxies and carries a join from a galaxy id to a confirmed server connection.
 * A join looks the galaxy up, checks room and password, resolves an address through the cache, the
 * fixed table or the account service, then starts the connection and polls until it is up. The
 * longer operations are coroutines, so the node may be gone when one resumes; each holds a
 * reference to itself and tests it after waiting. Most join failures are reported through
 * connection_failed as well as the false result. Player counts on the current galaxy are adjusted
 * locally as pilots come and go.
 */
#include "scripts/services/galaxy_manager.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/core/timer.h"
#include "engine/net/sha256.h"
#include "engine/os/platform.h"
#include "scripts/main/log.h"
#include "scripts/services/api_client.h"
#include "scripts/services/galaxy_entry.h"
#include "scripts/services/player_data.h"
#include "scripts/services/server_joiner.h"

namespace game {

namespace {

// The five-digit limit keeps stoi within range. On failure the port is left untouched, so the
// caller's default is not overwritten.
bool is_port_text(const std::string& s, int& port) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  int p = std::stoi(s);
  if (p < 1 || p > 65535) return false;
  port = p;
  return true;
}

// Only a real boolean true counts; a reply with 1 or "true" in the field is treated as failed.
bool succeeded(const Variant& reply) {
  if (!reply.is_object()) return false;
  auto it = reply.find("success");
  return it != reply.end() && it->is_boolean() && it->get<bool>();
}

// Taking an unsigned char matters: bytes above 0x7f would be negative as signed chars and would
// fall under the 0x20 test.
bool is_bad_host_char(unsigned char c) { return c == '/' || c == '@' || c <= 0x20 || c == 0x7f; }

}  // namespace

GalaxyManager::ServerAddresses GalaxyManager::official_servers(const std::string& galaxy_id) {
  const std::string production_host = VIRIVEZIR_PRODUCTION_HOST;
  if (galaxy_id == "virivezir_central") return {production_host + ":7777", "127.0.0.1:7777"};
  if (galaxy_id == "practice_zone") return {production_host + ":7778", "127.0.0.1:7778"};
  return {};
}

// Accepts "host", "host:port", "[v6]" and "[v6]:port", and a bare IPv6 address without a port. The
// result stays not ok on each early return, so callers must test ok before they use the host.
GalaxyManager::HostPort GalaxyManager::parse_server_address(const std::string& address) {
  HostPort out;
  std::string host, port_text;
  bool has_port = false;
  if (!address.empty() && address[0] == '[') {
    auto close = address.find(']');
    if (close == std::string::npos) return out;
    // For "[::1]:7778" the closing bracket is at index 4, so this takes three characters, "::1",
    // and leaves ":7778" as the rest.
    host = address.substr(1, close - 1);
    std::string rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return out;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    auto colon = address.rfind(':');
    // The first and last colon are the same one only when the text has exactly one. With "::1"
    // they differ, so the whole text is taken as the host.
    if (colon != std::string::npos && address.find(':') == colon) {
      host = address.substr(0, colon);
      port_text = address.substr(colon + 1);
      has_port = true;
    } else {
      host = address;  // no port, or a bare IPv6 address
    }
  }
  if (host.empty()) return out;
  for (unsigned char c : host)
    if (is_bad_host_char(c)) return out;
  if (host.find_first_of("[]") != std::string::npos) return out;
  int port = DEFAULT_GAME_PORT;
  // A missing port keeps 7777, but a colon with nothing after it is refused, since empty text is
  // not a port.
  if (has_port && !is_port_text(port_text, port)) return out;
  out.ok = true;
  out.host = host;
  out.port = port;
  return out;
}

// The official galaxies are built once and the same objects go back into the list on each refresh,
// so their player counts survive it. The list itself is still empty at this point.
GalaxyManager::GalaxyManager() : vz::Node(SERVICE_NAME) {
  _central = GalaxyData::create_central();
  _practice = GalaxyData::create_practice();
}

APIClient* GalaxyManager::_api() const { return get_tree() ? get_tree()->service<APIClient>() : nullptr; }

ServerJoiner* GalaxyManager::_joiner() const {
  return get_tree() ? get_tree()->get_root()->get_node_as<ServerJoiner>("NetworkManager") : nullptr;
}

bool GalaxyManager::_is_debug() const { return get_tree() && get_tree()->os().is_debug_build(); }

GalaxyManager::GalaxyPtr GalaxyManager::get_galaxy_by_id(const std::string& galaxy_id) const {
  for (auto& g : available_galaxies)
    if (g->galaxy_id == galaxy_id) return g;
  return nullptr;
}

// Rebuilds the list, official galaxies first. Without a signed-in service, or when its reply
// fails, the official pair is still announced. Galaxies from the service are new objects each
// time; current_galaxy keeps its own shared pointer, so the joined one outlives its removal from
// the list.
vz::Task<> GalaxyManager::refresh_galaxy_list() {
  auto self = ref<GalaxyManager>();
  available_galaxies.clear();
  available_galaxies.push_back(_central);
  available_galaxies.push_back(_practice);
  APIClient* api = _api();
  if (api && api->is_authenticated()) {
    Variant reply = co_await api->get_galaxies();
    if (!self) co_return;
    if (succeeded(reply)) {
      auto data = reply.find("data");
      if (data != reply.end() && data->is_object()) {
        auto list = data->find("galaxies");
        if (list != data->end() && list->is_array())
          for (auto& g : *list) available_galaxies.push_back(GalaxyData::from_dict(g));
      }
    }
  }
  galaxy_list_updated.emit(available_galaxies);
}

// Builds a record locally, sends it to the account service and lists it only once the service has
// accepted it. The result holds either a galaxy and an empty error, or a null galaxy and an error
// text.
vz::Task<GalaxyManager::CreateResult> GalaxyManager::create_galaxy_with_error(std::string name,
                                                                             std::string description,
                                                                             bool is_public, int galaxy_type,
                                                                             std::string password) {
  auto self = ref<GalaxyManager>();
  auto g = std::make_shared<GalaxyData>();
  long long now = static_cast<long long>(vz::Platform::get_unix_time());
  uint32_t nonce = get_tree() ? get_tree()->random().randi() : 0;
  // A provisional id from the time and a random number; the service's own id replaces it below
  // when the reply carries one.
  g->galaxy_id = fmt::format("gxy_{}_{}", now, nonce);
  g->galaxy_name = name;
  g->description = description;
  g->is_public = is_public;
  g->galaxy_type = galaxy_type;
  g->created_at = now;
  g->last_active = now;
  PlayerData* pd = get_tree() ? get_tree()->service<PlayerData>() : nullptr;
  // The owner is the signed-in pilot only when both id and name are present; otherwise both fields
  // take their anonymous values together.
  if (pd && pd->user_id != 0 && !pd->username.empty()) {
    g->owner_id = std::to_string(pd->user_id);
    g->owner_name = pd->username;
  } else {
    g->owner_id = "anonymous";
    g->owner_name = "Anonymous";
  }
  // The hash guards this client's own record only; it is never sent.
  if (!password.empty()) g->password_hash = vz::sha256_hex(password);
  APIClient* api = _api();
  // Starting from a failed reply lets a missing API client take the same error path as a refusal.
  Variant reply = Variant{{"success", false}, {"message", "Account service unavailable"}};
  if (api) reply = co_await api->create_galaxy(g->to_dict());
  if (!self) co_return CreateResult{nullptr, "Galaxy service stopped"};
  if (!succeeded(reply)) {
    std::string error = "Unknown error";
    if (auto m = reply.find("message"); m != reply.end() && m->is_string() && !m->get<std::string>().empty())
      error = m->get<std::string>();
    get_tree()->os().push_error("Failed to create galaxy: " + error);
    co_return CreateResult{nullptr, error};
  }
  if (auto data = reply.find("data"); data != reply.end() && data->is_object()) {
    if (auto id = data->find("galaxy_id"); id != data->end()) {
      // The id may come as text or as a whole number; both are stored as text, because lookups
      // compare strings.
      if (id->is_string()) g->galaxy_id = id->get<std::string>();
      else if (id->is_number_integer()) g->galaxy_id = std::to_string(id->get<long long>());
    }
  }
  available_galaxies.push_back(g);
  galaxy_created.emit(g);
  co_return CreateResult{g, ""};
}

// For callers that need no reason: the error text is dropped and failure is a null pointer.
vz::Task<GalaxyManager::GalaxyPtr> GalaxyManager::create_galaxy(std::string name,
                                                                std::string description, bool is_public,
                                                                int galaxy_type, std::string password) {
  CreateResult r = co_await create_galaxy_with_error(name, description, is_public, galaxy_type, password);
  co_return r.galaxy;
}

// Looks up, checks and connects, and changes the galaxy state last. Only galaxies in the current
// list can be joined, so a refresh or a creation has to come first.
vz::Task<bool> GalaxyManager::join_galaxy(std::string galaxy_id, std::string password) {
  auto self = ref<GalaxyManager>();
  log_info(this, "GalaxyManager: join_galaxy called with galaxy_id=" + galaxy_id);
  GalaxyPtr galaxy = get_galaxy_by_id(galaxy_id);
  if (!galaxy) {
    log_error(this, "GalaxyManager: Galaxy not found: " + galaxy_id);
    connection_failed.emit(std::string("Galaxy not found"));
    co_return false;
  }
  if (galaxy->is_full()) {
    log_error(this, "GalaxyManager: Galaxy is full");
    connection_failed.emit(std::string("Galaxy is full"));
    co_return false;
  }
  // The entered text is hashed as at creation, so the two hex strings can be compared directly.
  if (galaxy->has_password() && vz::sha256_hex(password) != galaxy->password_hash) {
    log_error(this, "GalaxyManager: Incorrect password");
    connection_failed.emit(std::string("Incorrect password"));
    co_return false;
  }
  // Leaving waits until the checks have passed, so a full galaxy or a wrong password does not cost
  // the pilot the current one. A connection that fails after this point leaves the pilot in no
  // galaxy.
  if (current_galaxy) {
    log_info(this, "GalaxyManager: Leaving current galaxy first");
    leave_galaxy();
  }
  log_info(this, "GalaxyManager: Connecting to galaxy server...");
  bool connected = co_await _connect_to_galaxy(galaxy);
  if (!self) co_return false;
  if (!connected) {
    log_error(this, "GalaxyManager: Failed to connect to galaxy");
    co_return false;
  }
  // These fields are set before galaxy_joined is emitted, because a listener may call
  // enter_joined_galaxy, which needs current_galaxy.
  current_galaxy = galaxy;
  galaxy->current_players += 1;
  is_connected = true;
  log_info(this, "GalaxyManager: Successfully joined galaxy, emitting galaxy_joined signal");
  galaxy_joined.emit(galaxy);
  co_return true;
}

// Tries the cache, then the fixed official address, then the account service. An empty result
// means no address was found.
vz::Task<std::string> GalaxyManager::_get_server_address(std::string galaxy_id) {
  auto self = ref<GalaxyManager>();
  if (auto it = _address_cache.find(galaxy_id); it != _address_cache.end()) co_return it->second;
  ServerAddresses official = official_servers(galaxy_id);
  std::string fixed = _is_debug() ? official.development : official.production;
  // Developer builds may run the official galaxies' servers elsewhere
  // ("--hub-address=host:port", "--practice-address=host:port").
  if (_is_debug() && !fixed.empty()) {
    const std::string option = galaxy_id == "practice_zone" ? "--practice-address=" : "--hub-address=";
    // The loop does not stop at a match, so the last such argument wins.
    for (const auto& arg : get_tree()->os().get_cmdline_args())
      if (arg.rfind(option, 0) == 0) fixed = arg.substr(option.size());
  }
  if (!fixed.empty()) {
    _address_cache[galaxy_id] = fixed;
    co_return fixed;
  }
  APIClient* api = _api();
  if (api && api->is_authenticated()) {
    Variant reply = co_await api->get_galaxy_server_address(galaxy_id);
    if (!self) co_return std::string();
    if (succeeded(reply)) {
      auto data = reply.find("data");
      if (data != reply.end() && data->is_object()) {
        auto host = data->find("host");
        if (host != data->end() && host->is_string() && !host->get<std::string>().empty()) {
          std::string h = host->get<std::string>();
          std::string port = std::to_string(DEFAULT_GAME_PORT);
          if (auto p = data->find("port"); p != data->end()) {
            // Anything but a whole number stays in the text and fails the
            // connect.
            if (p->is_number_integer()) port = std::to_string(p->get<long long>());
            else port = p->is_string() ? p->get<std::string>() : std::string("invalid");
          }
          // An IPv6 host needs brackets before the port is added: "::1" becomes "[::1]:7777".
          // Without them the parser would read the whole text as a host with no port.
          if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
          std::string address = h + ":" + port;
          _address_cache[galaxy_id] = address;
          co_return address;
        }
      }
    }
  }
  // This local fallback is not cached, so the next call asks the service again.
  if (_is_debug()) co_return std::string("127.0.0.1:") + std::to_string(DEFAULT_GAME_PORT);
  co_return std::string();
}

// Starts the connection and waits for it to be confirmed. Each failure with the node still alive
// emits connection_failed with its reason, so join_galaxy only logs.
vz::Task<bool> GalaxyManager::_connect_to_galaxy(GalaxyPtr galaxy) {
  auto self = ref<GalaxyManager>();
  log_info(this, "GalaxyManager: _connect_to_galaxy called for " + galaxy->galaxy_name);
  std::string address = co_await _get_server_address(galaxy->galaxy_id);
  if (!self) co_return false;
  log_info(this, "GalaxyManager: Got server address: " + address);
  if (address.empty()) {
    log_error(this, "GalaxyManager: Server address is empty!");
    connection_failed.emit(std::string("Server address not found"));
    co_return false;
  }
  HostPort hp = parse_server_address(address);
  if (!hp.ok) {
    log_error(this, "GalaxyManager: Invalid server address: " + address);
    connection_failed.emit(std::string("Failed to connect to server"));
    co_return false;
  }
  ServerJoiner* joiner = _joiner();
  log_info(this, fmt::format("GalaxyManager: Calling NetworkManager.join_server({}, {})", hp.host, hp.port));
  // Zero means the attempt has started, not that the link is up. A missing joiner gives -1 and
  // fails like a refused start.
  int result = joiner ? joiner->join_server(hp.host, hp.port) : -1;
  log_info(this, fmt::format("GalaxyManager: join_server result: {}", result));
  if (result != 0) {
    connection_failed.emit(std::string("Failed to connect to server"));
    co_return false;
  }
  log_info(this, "GalaxyManager: Waiting for connection confirmation...");
  // Whole ticks, so the wait does not drift.
  int ticks = 0;
  // The joiner is looked up afresh at each check, so no pointer is held across a wait.
  auto established = [this] {
    ServerJoiner* j = _joiner();
    return j && j->is_connected();
  };
  // The test comes before the wait, so a link that is already up costs no delay. At most 100 waits
  // of 0.1 s pass, about 10 seconds.
  while (!established() && ticks < CONNECT_WAIT_TICKS) {
    co_await get_tree()->create_timer(CONNECT_TICK_SECONDS)->timeout;
    if (!self) co_return false;
    ++ticks;
  }
  if (!established()) {
    log_error(this, fmt::format("GalaxyManager: Connection timed out after {:.1f} seconds", ticks / 10.0));
    connection_failed.emit(std::string("Connection timed out"));
    co_return false;
  }
  log_info(this, "GalaxyManager: Connection confirmed!");
  co_return true;
}

// Does nothing outside a galaxy, so a second call emits no second signal. The count goes down
// while the pointer is still held, and the fields are cleared before galaxy_left, so listeners see
// the pilot as out.
void GalaxyManager::leave_galaxy() {
  if (!current_galaxy) return;
  if (ServerJoiner* j = _joiner()) j->disconnect_from_server();
  if (current_galaxy->current_players > 0) current_galaxy->current_players -= 1;
  current_galaxy = nullptr;
  is_connected = false;
  galaxy_left.emit();
}

// Uses the ordinary join with an empty password, so the same list lookup and capacity check apply.
vz::Task<bool> GalaxyManager::quick_join() { return join_galaxy("virivezir_central"); }

vz::Task<bool> GalaxyManager::join_practice() { return join_galaxy("practice_zone"); }

bool GalaxyManager::enter_joined_galaxy() {
  if (!current_galaxy || !get_tree()) return false;
  auto* entry = get_tree()->get_root()->get_node_as<GalaxyEntry>("GameManager");
  if (!entry) return false;
  entry->enter_galaxy(current_galaxy);
  return true;
}

// An empty id clears the whole cache; any other id drops one entry, and the next join resolves
// that address again.
void GalaxyManager::clear_server_address_cache(const std::string& galaxy_id) {
  if (galaxy_id.empty()) _address_cache.clear();
  else _address_cache.erase(galaxy_id);
}

Variant GalaxyManager::get_status_summary() const {
  return Variant{{"is_connected", is_connected},
                 {"current_galaxy", current_galaxy ? current_galaxy->galaxy_name : std::string("None")},
                 {"current_galaxy_id", current_galaxy ? current_galaxy->galaxy_id : std::string()},
                 {"available_count", available_galaxies.size()}};
}

void GalaxyManager::_on_remote_player_joined(const std::string& player_id, const std::string& player_name) {
  if (current_galaxy) current_galaxy->current_players += 1;
  player_joined.emit(player_id, player_name);
}

// The count stops at zero, since leave messages may outnumber the joins this client has counted.
void GalaxyManager::_on_remote_player_left(const std::string& player_id, const std::string& player_name) {
  if (current_galaxy && current_galaxy->current_players > 0) current_galaxy->current_players -= 1;
  player_left.emit(player_id, player_name);
}

}  // namespace game
