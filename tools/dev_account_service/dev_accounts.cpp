/*
 * Answers the game's account, server list, galaxy and shop requests over HTTP with JSON, keeping
 * its state in the Service's own members. Service::install binds each route to a lambda that
 * checks the body, takes mu_, finds the caller by token or server key and then reads or changes
 * users_, servers_ and galaxies_. The Service helpers take no lock themselves: a handler locks
 * once and calls them while holding it, since std::mutex cannot be locked twice by one thread.
 * Logging in or registering yields the tokens that the pilot routes look up, and a game server
 * becomes joinable once it has registered.
 */
#include "tools/dev_account_service/dev_accounts.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/net/sha256.h"

namespace dev_accounts {

namespace {

// Returns void, so a handler can write "return send(...)" to answer and leave in one statement.
// Without data the reply still carries an empty object, so a client can look inside "data" in
// every reply made here.
void send(httplib::Response& res, int status, bool success, const std::string& message,
          const json& data = json::object()) {
  res.status = status;
  res.set_content(json{{"success", success}, {"message", message}, {"data", data}}.dump(), "application/json");
}

// The false argument turns parse exceptions off: malformed text gives a discarded value, which is
// reported as failure here. Valid JSON that is not an object, such as [1], fails too, because the
// field checks look up keys.
bool parse_body(const httplib::Request& req, json& out) {
  out = json::parse(req.body, nullptr, false);
  return !out.is_discarded() && out.is_object();
}

// The scheme is matched exactly, including case and the one space. A missing or different header
// gives an empty string, which finds no token, as the tokens made by session() are 64 characters
// long.
std::string bearer_of(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

// Field checks: a key that is present must have the expected type.
bool text_field(const json& body, const char* key, std::string& out, std::size_t max_len = 256) {
  // An absent key counts as success and leaves out as it was, so the caller's initial value is the
  // default. A handler that requires the field has to test for that default afterwards. The length
  // limit counts bytes and is inclusive.
  auto it = body.find(key);
  if (it == body.end()) return true;
  if (!it->is_string() || it->get_ref<const std::string&>().size() > max_len) return false;
  out = it->get<std::string>();
  return true;
}

bool int_field(const json& body, const char* key, int& out, int lo, int hi) {
  auto it = body.find(key);
  if (it == body.end()) return true;
  if (!it->is_number_integer()) return false;
  // The range is tested on the wide value, before narrowing to int: a port of 70000 is refused
  // instead of being cut to 16 bits or wrapped. A number written as 5.0 is a float to the parser
  // and has already failed.
  auto v = it->get<long long>();
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

bool bool_field(const json& body, const char* key, bool& out) {
  auto it = body.find(key);
  if (it == body.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The shop's catalogue: item id, type, price, currency ("coins", "gems",
// "usd" in cents), the ship type a ship item unlocks and a gem pack's gems.
struct CatalogueItem {
  int id;
  const char* type;
  int price;
  const char* currency;
  // Zero when buying the item unlocks no ship. This numbering is separate from the item ids: item
  // 11 unlocks ship 2.
  int ship_id;
  int gems;
};
// Ids have to stay unique, since find_item returns the first match. Item 10 is the free ship that
// unlocks ship 1, the same pair that registration grants.
constexpr CatalogueItem CATALOGUE[] = {
    {1, "ship", 5000, "coins", 0, 0},       {2, "upgrade", 100, "gems", 0, 0},    {3, "cosmetic", 2500, "coins", 0, 0},
    {4, "bundle", 500, "gems", 0, 0},       {10, "ship", 0, "coins", 1, 0},       {11, "ship", 3000, "coins", 2, 0},
    {12, "ship", 4000, "coins", 3, 0},      {13, "ship", 10000, "coins", 4, 0},   {14, "ship", 2500, "coins", 5, 0},
    {15, "ship", 5000, "coins", 6, 0},      {16, "ship", 6000, "coins", 7, 0},    {17, "ship", 3500, "coins", 8, 0},
    {20, "upgrade", 1000, "coins", 0, 0},   {21, "upgrade", 1500, "coins", 0, 0}, {22, "upgrade", 2000, "coins", 0, 0},
    {23, "upgrade", 200, "gems", 0, 0},     {24, "upgrade", 150, "gems", 0, 0},   {30, "cosmetic", 1500, "coins", 0, 0},
    {31, "cosmetic", 100, "gems", 0, 0},    {32, "cosmetic", 250, "gems", 0, 0},  {33, "cosmetic", 3000, "coins", 0, 0},
    {40, "gem_pack", 99, "usd", 0, 50},     {41, "gem_pack", 249, "usd", 0, 150}, {42, "gem_pack", 699, "usd", 0, 500},
    {43, "gem_pack", 1499, "usd", 0, 1200},
};

// The pointer refers to the constant table, so it stays valid for the life of the program; null
// means the id is not sold.
const CatalogueItem* find_item(int id) {
  for (const auto& it : CATALOGUE)
    if (it.id == id) return &it;
  return nullptr;
}

// The client sends the item id as text; a number is taken too.
bool item_id_field(const json& body, int& out) {
  auto it = body.find("item_id");
  // Unlike the other field checks, a missing key is a failure here, so callers need no test for a
  // default.
  if (it == body.end()) return false;
  if (it->is_number_integer()) {
    auto v = it->get<long long>();
    if (v < 0 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (!it->is_string()) return false;
  const auto& t = it->get_ref<const std::string&>();
  // Digits only, so signs, spaces and decimals are refused, and at most seven of them, so the
  // largest text is 9999999 and std::stoi below can neither overflow nor throw.
  if (t.empty() || t.size() > 7 || t.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::stoi(t);
  return true;
}

bool has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

Service::Service(Options options) : options_(std::move(options)) {
  // Without a clock from the caller, time is counted in seconds from construction on the steady
  // clock, so changing the system time does not move token expiry. The start is captured by value
  // because the function outlives this block.
  if (!options_.clock) {
    auto start = std::chrono::steady_clock::now();
    options_.clock = [start] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
  }
  int id = 1;
  // Known servers are listed from the start but as offline, so quickplay passes over them until
  // one registers on its port. Ids count up from 1.
  for (const auto& [port, name] : options_.known_servers)
    servers_[port] = {{"id", id++},           {"name", name},          {"host", "127.0.0.1"},
                      {"port", port},          {"status", "offline"},   {"is_official", true},
                      {"game_mode", "deathmatch"}, {"region", "local"}, {"current_players", 0},
                      {"max_players", 32},     {"ping", 0}};
}

Service::~Service() = default;

double Service::now() const { return options_.clock(); }

std::string Service::random_hex(int bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte becomes two digits, high half first: 0xa7 gives "a7", and 32 bytes give a
  // 64-character token. It advances rng_, which the handlers share, so it is called with mu_ held.
  for (int i = 0; i < bytes; ++i) {
    auto b = static_cast<unsigned>(rng_() & 0xff);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

json Service::ship_records(const User& u) {
  json ships = json::array();
  for (int id : u.ships) ships.push_back({{"ship_id", id}});
  return ships;
}

// This is the form sent to clients, so the salt and the password hash stay out of it. Level,
// experience, rating and stats are fixed values here, not read from the user.
json Service::user_record(const User& u) const {
  return {{"id", u.id},           {"username", u.username}, {"email", u.email},   {"account_level", 1},
          {"total_xp", 0},        {"coins", u.coins},       {"gems", u.gems},     {"skill_rating", 1000},
          {"stats", json::object()}, {"ships", ship_records(u)}, {"equipped_ship", u.equipped_ship}};
}

// Here "owned" holds catalogue item ids while "ships" holds ship types; after buying item 11 the
// first gains 11 and the second gains 2.
json Service::wallet(const User& u) {
  return {{"coins", u.coins}, {"gems", u.gems}, {"owned", u.owned}, {"ships", u.ships}};
}

// Adds a new token pair without removing earlier ones, so a pilot can be logged in from several
// clients at once. The maps store the user id, not a pointer, and authed_user_mut resolves it on
// each request.
json Service::session(const User& u) {
  std::string access = random_hex(32), refresh = random_hex(32);
  access_tokens_[access] = {u.id, now() + options_.access_token_seconds};
  refresh_tokens_[refresh] = {u.id, now() + options_.refresh_token_seconds};
  return {{"access_token", access}, {"refresh_token", refresh}, {"user", user_record(u)}};
}

void Service::drop_expired() {
  const double t = now();
  // erase returns the next iterator, which keeps the walk valid while entries are removed. A token
  // ends at its expiry moment, not after it: one issued at 10 for 60 seconds is gone at 70.
  for (auto* tokens : {&access_tokens_, &refresh_tokens_})
    for (auto it = tokens->begin(); it != tokens->end();) it = it->second.expires <= t ? tokens->erase(it) : std::next(it);
}

// Not const although its result is, because the lookup also removes expired tokens.
const Service::User* Service::authed_user(const std::string& bearer) { return authed_user_mut(bearer); }

Service::User* Service::authed_user_mut(const std::string& bearer) {
  // Expired tokens go first, so finding the token afterwards is proof enough that it is still
  // current and no expiry test is needed here. The pointer returned leads into users_ and is meant
  // for use while mu_ is held.
  drop_expired();
  auto it = access_tokens_.find(bearer);
  if (it == access_tokens_.end()) return nullptr;
  auto u = users_.find(it->second.user_id);
  return u == users_.end() ? nullptr : &u->second;
}

bool Service::server_key_ok(const std::string& bearer) const {
  // With no key configured every server request is refused. Without the first test, a request
  // lacking the header would give an empty bearer equal to the empty key and pass.
  return !options_.server_key.empty() && bearer == options_.server_key;
}

json Service::server_list(const std::string& mode, const std::string& region) const {
  json list = json::array();
  for (const auto& [port, s] : servers_) {
    // An empty filter matches every server. Offline servers are included, with their status in the
    // record, unlike in first_online_server.
    if (!mode.empty() && s.value("game_mode", "") != mode) continue;
    if (!region.empty() && s.value("region", "") != region) continue;
    list.push_back(s);
  }
  return list;
}

// Returns the first match in the order of servers_, with no regard to load or ping. The pointer
// leads into servers_, so callers read it before releasing mu_.
const json* Service::first_online_server(const std::string& mode) const {
  for (const auto& [port, s] : servers_)
    if (s.value("status", "") == "online" && (mode.empty() || s.value("game_mode", "") == mode)) return &s;
  return nullptr;
}

// The routes capture this, so the Service has to outlive the server it is installed on. Handlers
// run on several pool threads, which is why each one that touches shared state takes mu_.
void Service::install(httplib::Server& s) {
  s.set_payload_max_length(options_.max_body_bytes);
  s.set_read_timeout(options_.read_timeout_seconds, 0);
  s.set_write_timeout(options_.read_timeout_seconds, 0);
  s.set_keep_alive_timeout(options_.read_timeout_seconds);
  const int threads = options_.worker_threads;
  // httplib takes ownership of the queue made here. The thread count is copied into the lambda, as
  // the call happens later, when the server starts listening.
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };

  s.Post("/api/auth/register", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string name, email, password;
    if (!parse_body(req, body) || !text_field(body, "username", name, 32) || !text_field(body, "email", email) ||
        !text_field(body, "password", password))
      return send(res, 400, false, "Invalid request");
    // This also catches absent fields, which text_field accepts and leaves empty. With its limit
    // of 32, a username has 3 to 32 bytes.
    if (name.size() < 3 || email.empty() || password.size() < 8)
      return send(res, 400, false, "Username (3 or more characters), e-mail and a password of 8 or more are required");
    std::lock_guard<std::mutex> lock(mu_);
    // The check and the insertion below happen under one lock, so two simultaneous requests for
    // the same name cannot both succeed.
    for (auto& [id, u] : users_)
      if (u.username == name || u.email == email) return send(res, 409, false, "Username or email already taken");
    User u;
    u.id = next_user_++;
    u.username = name;
    u.email = email;
    // The salt goes in front of the password before hashing, and login has to join them in the
    // same order to get the same hash.
    u.salt = random_hex(16);
    u.password_hash = vz::sha256_hex(u.salt + password);
    u.coins = options_.starting_coins;
    u.gems = options_.starting_gems;
    // The starter ship is recorded both ways: item 10 as bought, so the shop answers 409 for it,
    // and ship 1 as available to equip.
    u.owned = {10};
    u.ships = {1};
    users_[u.id] = u;
    std::printf("dev-accounts: registered user %d\n", u.id);
    std::fflush(stdout);
    send(res, 201, true, "Registration successful", session(u));
  });

  s.Post("/api/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string login, password;
    if (!parse_body(req, body) || !text_field(body, "login", login) || !text_field(body, "password", password))
      return send(res, 400, false, "Invalid request");
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& [id, u] : users_) {
      if (u.username != login && u.email != login) continue;
      // A wrong password leaves the loop and reaches the same 401 as an unknown login, so the
      // reply does not tell which of the two was wrong.
      if (vz::sha256_hex(u.salt + password) != u.password_hash) break;
      return send(res, 200, true, "Login successful", session(u));
    }
    send(res, 401, false, "Invalid username or password");
  });

  s.Post("/api/auth/refresh", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string refresh;
    if (!parse_body(req, body) || !text_field(body, "refresh_token", refresh))
      return send(res, 400, false, "Invalid request");
    std::lock_guard<std::mutex> lock(mu_);
    // The direct lookup below does not check expiry, so old refresh tokens have to be removed
    // first.
    drop_expired();
    auto it = refresh_tokens_.find(refresh);
    if (it == refresh_tokens_.end()) return send(res, 401, false, "Invalid refresh token");
    std::string access = random_hex(32);
    // Only the access token is new: the refresh token stays valid with its original expiry and is
    // not sent again.
    access_tokens_[access] = {it->second.user_id, now() + options_.access_token_seconds};
    send(res, 200, true, "Token refreshed", {{"access_token", access}});
  });

  s.Post("/api/auth/logout", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string refresh;
    // The body is optional. If it is missing or malformed, refresh stays empty, the erase below
    // finds nothing, and the access token is still dropped with a 200.
    if (parse_body(req, body)) text_field(body, "refresh_token", refresh);
    std::lock_guard<std::mutex> lock(mu_);
    access_tokens_.erase(bearer_of(req));
    refresh_tokens_.erase(refresh);
    send(res, 200, true, "Logged out");
  });

  s.Get("/api/auth/me", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    const User* u = authed_user(bearer_of(req));
    if (!u) return send(res, 401, false, "Not logged in");
    send(res, 200, true, "", user_record(*u));
  });

  // A dedicated server validating a joining pilot: top-level fields.
  s.Post("/api/auth/validate", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    // Two credentials meet here: the header carries the game server's key, the body the pilot's
    // access token.
    if (!server_key_ok(bearer_of(req))) return send(res, 401, false, "Invalid server key");
    json body;
    std::string token;
    if (!parse_body(req, body) || !text_field(body, "token", token, 4096))
      return send(res, 400, false, "Invalid request");
    const User* u = authed_user(token);
    if (!u) return send(res, 401, false, "Invalid token");
    // Written without send(), which would place these fields under "data".
    res.set_content(json{{"success", true},
                         {"username", u->username},
                         {"user_id", u->id},
                         {"clan_tag", ""},
                         {"ships", ship_records(*u)},
                         {"equipped_ship", u->equipped_ship}}
                        .dump(),
                    "application/json");
  });

  // The ship a pilot flies on the game servers: only one it owns.
  s.Post("/api/users/me/inventory/equip", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    User* u = authed_user_mut(bearer_of(req));
    if (!u) return send(res, 401, false, "Not logged in");
    json body;
    std::string type;
    int id = 0;
    bool equip = true;
    if (!parse_body(req, body) || !text_field(body, "item_type", type, 32) || !item_id_field(body, id) ||
        !bool_field(body, "equip", equip))
      return send(res, 400, false, "Invalid request");
    if (type != "ship") return send(res, 404, false, "Nothing of that type can be equipped");
    // The "item_id" field holds a ship type in this route, not a catalogue id. A pilot who bought
    // item 11 equips it by sending 2; sending 11 is refused as not owned.
    if (!has(u->ships, id)) return send(res, 403, false, "Ship not owned");
    // Unequipping the current ship falls back to ship 1, which every account gets at registration.
    // Unequipping another owned ship changes nothing but still answers 200.
    if (equip) u->equipped_ship = id;
    else if (u->equipped_ship == id) u->equipped_ship = 1;
    send(res, 200, true, "Equipped", {{"equipped_ship", u->equipped_ship}});
  });

  s.Get("/api/servers", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    // A query parameter that is absent reads as an empty string, which server_list takes as no
    // filter.
    send(res, 200, true, "", {{"servers", server_list(req.get_param_value("mode"), req.get_param_value("region"))}});
  });

  s.Post("/api/servers/quickplay", [this](const httplib::Request& req, httplib::Response& res) {
    json body;
    std::string mode;
    // An empty body is allowed and leaves mode empty, so any online server will do; a body that is
    // present has to be valid.
    if (!req.body.empty() && (!parse_body(req, body) || !text_field(body, "game_mode", mode, 32)))
      return send(res, 400, false, "Invalid request");
    std::lock_guard<std::mutex> lock(mu_);
    const json* best = first_online_server(mode);
    if (!best) return send(res, 404, false, "No servers available");
    send(res, 200, true, "", {{"id", (*best)["id"]}, {"name", (*best)["name"]}, {"host", (*best)["host"]},
                              {"port", (*best)["port"]}});
  });

  s.Post("/api/servers/register", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!server_key_ok(bearer_of(req))) return send(res, 401, false, "Invalid server key");
    json body;
    std::string name = "Local Dedicated Server", mode = "deathmatch", region = "local";
    int port = 0, max_players = 32;
    // int_field refuses a port of 0 that was sent, so port is 0 at the end only when the key was
    // absent. Name, mode, region and player limit may be left out and keep the defaults above.
    if (!parse_body(req, body) || !text_field(body, "name", name, 64) || !text_field(body, "game_mode", mode, 32) ||
        !text_field(body, "region", region, 32) || !int_field(body, "port", port, 1, 65535) ||
        !int_field(body, "max_players", max_players, 0, 10000) || port == 0)
      return send(res, 400, false, "Invalid request");
    // Looked up before operator[] adds a record, because afterwards the port would be found either
    // way and a new server could not be told from a known one.
    auto known = servers_.find(port);
    json& rec = servers_[port];
    // The new record is already counted in size(): after two known servers with ids 1 and 2, the
    // next gets 3. A known server keeps its id, official flag and counts, while the fields below
    // are overwritten, with defaults where the request left them out.
    if (known == servers_.end())
      rec = {{"id", static_cast<int>(servers_.size())}, {"is_official", false}, {"current_players", 0}, {"ping", 0}};
    rec["name"] = name;
    // Registered servers run on this machine: its loopback address.
    rec["host"] = "127.0.0.1";
    rec["port"] = port;
    rec["game_mode"] = mode;
    rec["region"] = region;
    rec["max_players"] = max_players;
    rec["status"] = "online";
    std::printf("dev-accounts: game server on port %d registered\n", port);
    std::fflush(stdout);
    send(res, 200, true, "Registered");
  });

  s.Post("/api/servers/unregister", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!server_key_ok(bearer_of(req))) return send(res, 401, false, "Invalid server key");
    json body;
    int port = 0;
    if (!parse_body(req, body) || !int_field(body, "port", port, 1, 65535) || port == 0)
      return send(res, 400, false, "Invalid request");
    auto it = servers_.find(port);
    // The record is kept and only marked offline. Erasing it would shrink servers_.size(), from
    // which registration takes new ids, and an id could repeat. An unknown port is answered with
    // 200 as well.
    if (it != servers_.end()) it->second["status"] = "offline";
    std::printf("dev-accounts: game server on port %d unregistered\n", port);
    std::fflush(stdout);
    send(res, 200, true, "Unregistered");
  });

  s.Post("/api/matches/report", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!server_key_ok(bearer_of(req))) return send(res, 401, false, "Invalid server key");
    send(res, 200, true, "Reported");
  });

  s.Get("/api/galaxies", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    send(res, 200, true, "", {{"galaxies", galaxies_}});
  });

  s.Post("/api/galaxies", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    const User* u = authed_user(bearer_of(req));
    if (!u) return send(res, 401, false, "Not logged in");
    json body;
    std::string name, description;
    int type = 3, max_players = 32;
    bool is_public = true;
    if (!parse_body(req, body) || !text_field(body, "galaxy_name", name, 64) ||
        !text_field(body, "description", description, 512) || !int_field(body, "galaxy_type", type, 0, 3) ||
        !int_field(body, "max_players", max_players, 1, 1000) || !bool_field(body, "is_public", is_public))
      return send(res, 400, false, "Invalid request");
    if (name.empty()) return send(res, 400, false, "A galaxy needs a name");
    // The counter moves only after all checks have passed, so refused requests use up no ids. The
    // first part of the id keeps it a string, which the galaxy routes compare with the path text.
    std::string id = "dev_" + std::to_string(next_galaxy_++);
    galaxies_.push_back({{"galaxy_id", id},
                         {"galaxy_name", name},
                         {"owner_id", std::to_string(u->id)},
                         {"owner_name", u->username},
                         {"description", description},
                         {"galaxy_type", type},
                         {"max_players", max_players},
                         {"current_players", 0},
                         {"is_public", is_public},
                         {"is_official", false}});
    send(res, 201, true, "Galaxy created", {{"galaxy_id", id}});
  });

  // The id part cannot contain a slash, so this pattern and the shorter one below do not compete
  // for the same path. The reply separates an unknown galaxy (404) from a known one with no server
  // to host it (503).
  s.Get(R"(/api/galaxies/([^/]+)/server)", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string id = req.matches[1];
    for (auto& g : galaxies_) {
      if (g["galaxy_id"] != id) continue;
      // Player galaxies are served by the first game server online.
      const json* server = first_online_server("");
      if (!server) return send(res, 503, false, "No game server online");
      return send(res, 200, true, "", {{"host", (*server)["host"]}, {"port", (*server)["port"]}});
    }
    send(res, 404, false, "Galaxy not found");
  });

  s.Get(R"(/api/galaxies/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    std::string id = req.matches[1];
    for (auto& g : galaxies_)
      if (g["galaxy_id"] == id) return send(res, 200, true, "", g);
    send(res, 404, false, "Galaxy not found");
  });

  // The catalogue for anyone; with a pilot's token also what it holds.
  s.Get("/api/shop", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    json items = json::array();
    for (const auto& it : CATALOGUE)
      items.push_back({{"id", it.id}, {"type", it.type}, {"price", it.price}, {"currency", it.currency}});
    json data = {{"items", items}};
    // A missing or expired token is no error here: the reply then holds the items alone. update()
    // adds the wallet's keys beside "items".
    if (const User* u = authed_user(bearer_of(req))) data.update(wallet(*u));
    send(res, 200, true, "", data);
  });

  s.Post("/api/shop/purchase", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    User* u = authed_user_mut(bearer_of(req));
    if (!u) return send(res, 401, false, "Not logged in");
    json body;
    std::string type;
    int id = 0;
    if (!parse_body(req, body) || !text_field(body, "item_type", type, 32) || !item_id_field(body, id))
      return send(res, 400, false, "Invalid request");
    // Every refusal comes before the first change, so a failed purchase leaves the wallet as it
    // was. For item 11 with 5000 coins: the price of 3000 is covered, 2000 remain, 11 joins owned
    // and ship 2 joins ships.
    const CatalogueItem* item = find_item(id);
    if (!item || type != item->type) return send(res, 404, false, "Unknown item");
    // The view makes == compare the text; two plain char pointers would be compared by address.
    // Packs skip the ownership test and are not added to owned, so item 40 can be bought again and
    // adds 50 gems each time.
    const bool pack = std::string_view(item->type) == "gem_pack";
    if (!pack && has(u->owned, id)) return send(res, 409, false, "Item already owned");
    const std::string_view currency = item->currency;
    if (currency == "coins" && u->coins < item->price) return send(res, 402, false, "Not enough coins");
    if (currency == "gems" && u->gems < item->price) return send(res, 402, false, "Not enough gems");
    if (currency == "coins") u->coins -= item->price;
    if (currency == "gems") u->gems -= item->price;
    if (pack) u->gems += item->gems;
    else u->owned.push_back(id);
    // Both tests matter: items with ship_id 0 unlock nothing, and a ship already held is not
    // listed twice.
    if (item->ship_id > 0 && !has(u->ships, item->ship_id)) u->ships.push_back(item->ship_id);
    std::printf("dev-accounts: user %d bought item %d\n", u->id, id);
    std::fflush(stdout);
    send(res, 200, true, "Purchase successful", wallet(*u));
  });

  // httplib calls this for error statuses, including those the routes set themselves. A body
  // already written is left alone, so their own messages survive; an unmatched path or an
  // oversized body gets the same JSON form here.
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    send(res, res.status, false, res.status == 413 ? "Request too large" : "Not found");
  });
  // An exception thrown in a route ends as a plain 500, with its text kept out of the reply. The
  // lock_guard has released mu_ by then, so later requests are not blocked.
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send(res, 500, false, "Internal error");
  });
}

}  // namespace dev_accounts
