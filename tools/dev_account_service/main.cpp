// A development account service on this machine: in-memory accounts (register,
// login, refresh, logout, me), a game-server list holding the local dedicated
// server, and galaxies. Enough for a developer build to log in, list servers
// and join a local server. Everything is forgotten when it stops.
//
//   virivezir-dev-accounts [--port=7600] [--game-port=7777]
//
// The dedicated server's own calls ("/auth/validate", "/servers/register",
// ...) need its key, taken from VIRIVEZIR_API_KEY; without one they are
// refused.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "engine/net/sha256.h"

namespace {

using json = nlohmann::ordered_json;

struct User {
  int id = 0;
  std::string username, email, salt, password_hash;
};

struct State {
  std::mutex mu;
  std::map<int, User> users;
  std::map<std::string, int> access_tokens;   // token -> user id
  std::map<std::string, int> refresh_tokens;  // token -> user id
  std::vector<json> galaxies;
  json server = json::object();
  std::string server_key;
  int next_user = 1;
  int next_galaxy = 1;
  std::mt19937_64 rng{std::random_device{}()};

  std::string random_hex(int bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
      auto b = static_cast<unsigned>(rng() & 0xff);
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
    return out;
  }
};

State g_state;
httplib::Server* g_server = nullptr;

void send(httplib::Response& res, int status, bool success, const std::string& message,
          const json& data = json::object()) {
  res.status = status;
  res.set_content(json{{"success", success}, {"message", message}, {"data", data}}.dump(), "application/json");
}

bool parse_body(const httplib::Request& req, json& out) {
  out = json::parse(req.body, nullptr, false);
  return !out.is_discarded() && out.is_object();
}

std::string text(const json& body, const char* key) {
  auto it = body.find(key);
  return (it != body.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string bearer(const httplib::Request& req) {
  std::string h = req.get_header_value("Authorization");
  return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

json user_record(const User& u) {
  return {{"id", u.id},
          {"username", u.username},
          {"email", u.email},
          {"account_level", 1},
          {"total_xp", 0},
          {"coins", 0},
          {"gems", 0},
          {"skill_rating", 1000},
          {"stats", json::object()},
          {"ships", json::array({{{"ship_id", 1}}})}};
}

// Issues a fresh token pair for `u`.
json session(const User& u) {
  std::string access = g_state.random_hex(32), refresh = g_state.random_hex(32);
  g_state.access_tokens[access] = u.id;
  g_state.refresh_tokens[refresh] = u.id;
  return {{"access_token", access}, {"refresh_token", refresh}, {"user", user_record(u)}};
}

const User* authed_user(const httplib::Request& req) {
  auto it = g_state.access_tokens.find(bearer(req));
  if (it == g_state.access_tokens.end()) return nullptr;
  auto u = g_state.users.find(it->second);
  return u == g_state.users.end() ? nullptr : &u->second;
}

bool server_key_ok(const httplib::Request& req) {
  return !g_state.server_key.empty() && bearer(req) == g_state.server_key;
}

void install_routes(httplib::Server& s) {
  s.Post("/api/auth/register", [](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    std::string name = text(body, "username"), email = text(body, "email"), password = text(body, "password");
    if (name.empty() || email.empty() || password.size() < 4)
      return send(res, 400, false, "Username, email and a password of at least 4 characters are required");
    std::lock_guard<std::mutex> lock(g_state.mu);
    for (auto& [id, u] : g_state.users)
      if (u.username == name || u.email == email) return send(res, 409, false, "Username or email already taken");
    User u;
    u.id = g_state.next_user++;
    u.username = name;
    u.email = email;
    u.salt = g_state.random_hex(16);
    u.password_hash = vz::sha256_hex(u.salt + password);
    g_state.users[u.id] = u;
    std::printf("dev-accounts: registered user %d\n", u.id);
    std::fflush(stdout);
    send(res, 201, true, "Registration successful", session(u));
  });

  s.Post("/api/auth/login", [](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    std::string login = text(body, "login"), password = text(body, "password");
    std::lock_guard<std::mutex> lock(g_state.mu);
    for (auto& [id, u] : g_state.users) {
      if (u.username != login && u.email != login) continue;
      if (vz::sha256_hex(u.salt + password) != u.password_hash) break;
      return send(res, 200, true, "Login successful", session(u));
    }
    send(res, 401, false, "Invalid username or password");
  });

  s.Post("/api/auth/refresh", [](const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    std::lock_guard<std::mutex> lock(g_state.mu);
    auto it = g_state.refresh_tokens.find(text(body, "refresh_token"));
    if (it == g_state.refresh_tokens.end()) return send(res, 401, false, "Invalid refresh token");
    std::string access = g_state.random_hex(32);
    g_state.access_tokens[access] = it->second;
    send(res, 200, true, "Token refreshed", {{"access_token", access}});
  });

  s.Post("/api/auth/logout", [](const httplib::Request& req, httplib::Response& res) {
    json body;
    parse_body(req, body);
    std::lock_guard<std::mutex> lock(g_state.mu);
    g_state.access_tokens.erase(bearer(req));
    if (body.is_object()) g_state.refresh_tokens.erase(text(body, "refresh_token"));
    send(res, 200, true, "Logged out");
  });

  s.Get("/api/auth/me", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    const User* u = authed_user(req);
    if (!u) return send(res, 401, false, "Not logged in");
    send(res, 200, true, "", user_record(*u));
  });

  // The dedicated server validating a joining pilot: top-level fields.
  s.Post("/api/auth/validate", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    if (!server_key_ok(req)) return send(res, 401, false, "Invalid server key");
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    auto it = g_state.access_tokens.find(text(body, "token"));
    if (it == g_state.access_tokens.end()) return send(res, 401, false, "Invalid token");
    const User& u = g_state.users[it->second];
    res.set_content(json{{"success", true}, {"username", u.username}, {"user_id", u.id}, {"clan_tag", ""}}.dump(),
                    "application/json");
  });

  s.Get("/api/servers", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    std::string mode = req.get_param_value("mode");
    json list = json::array();
    if (mode.empty() || mode == g_state.server["game_mode"].get<std::string>()) list.push_back(g_state.server);
    send(res, 200, true, "", {{"servers", list}});
  });

  s.Post("/api/servers/quickplay", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    send(res, 200, true, "", {{"host", g_state.server["host"]}, {"port", g_state.server["port"]}});
  });

  s.Post("/api/servers/register", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    if (!server_key_ok(req)) return send(res, 401, false, "Invalid server key");
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    for (const char* key : {"name", "port", "max_players", "game_mode", "region"})
      if (body.contains(key)) g_state.server[key] = body[key];
    g_state.server["status"] = "online";
    send(res, 200, true, "Registered");
  });

  s.Post("/api/servers/unregister", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    if (!server_key_ok(req)) return send(res, 401, false, "Invalid server key");
    g_state.server["status"] = "offline";
    send(res, 200, true, "Unregistered");
  });

  s.Post("/api/matches/report", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    if (!server_key_ok(req)) return send(res, 401, false, "Invalid server key");
    send(res, 200, true, "Reported");
  });

  s.Get("/api/galaxies", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    send(res, 200, true, "", {{"galaxies", g_state.galaxies}});
  });

  s.Post("/api/galaxies", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    if (!authed_user(req)) return send(res, 401, false, "Not logged in");
    json body;
    if (!parse_body(req, body)) return send(res, 400, false, "Invalid request");
    json g = json::object();
    for (const char* key : {"galaxy_name", "owner_id", "owner_name", "description", "galaxy_type", "max_players",
                            "is_public", "created_at", "last_active"})
      if (body.contains(key)) g[key] = body[key];
    std::string id = "dev_" + std::to_string(g_state.next_galaxy++);
    g["galaxy_id"] = id;
    g["current_players"] = 0;
    g["is_official"] = false;
    g_state.galaxies.push_back(g);
    send(res, 201, true, "Galaxy created", {{"galaxy_id", id}});
  });

  s.Get(R"(/api/galaxies/([^/]+)/server)", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    std::string id = req.matches[1];
    for (auto& g : g_state.galaxies)
      if (g["galaxy_id"] == id)
        return send(res, 200, true, "", {{"host", g_state.server["host"]}, {"port", g_state.server["port"]}});
    send(res, 404, false, "Galaxy not found");
  });

  s.Get(R"(/api/galaxies/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(g_state.mu);
    std::string id = req.matches[1];
    for (auto& g : g_state.galaxies)
      if (g["galaxy_id"] == id) return send(res, 200, true, "", g);
    send(res, 404, false, "Galaxy not found");
  });

  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) send(res, res.status, false, "Not found");
  });
}

bool int_option(const std::string& arg, const std::string& name, int& out) {
  std::string prefix = "--" + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  std::string v = arg.substr(prefix.size());
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 65535) {
    std::fprintf(stderr, "Invalid value for --%s: '%s'\n", name.c_str(), v.c_str());
    std::exit(2);
  }
  out = std::stoi(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 7600, game_port = 7777;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (int_option(a, "port", port) || int_option(a, "game-port", game_port)) continue;
    std::fprintf(stderr, "usage: virivezir-dev-accounts [--port=7600] [--game-port=7777]\n");
    return 2;
  }
  if (const char* key = std::getenv("VIRIVEZIR_API_KEY")) g_state.server_key = key;
  g_state.server = {{"id", 1},           {"name", "Local Dedicated Server"},
                    {"host", "127.0.0.1"}, {"port", game_port},
                    {"status", "online"},  {"is_official", true},
                    {"game_mode", "deathmatch"}, {"region", "local"},
                    {"current_players", 0}, {"max_players", 32},
                    {"ping", 0}};

  httplib::Server server;
  g_server = &server;
  install_routes(server);
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "dev-accounts: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, [](int) { g_server->stop(); });
  std::signal(SIGTERM, [](int) { g_server->stop(); });
  std::printf("dev-accounts: listening on http://127.0.0.1:%d/api (game server 127.0.0.1:%d)\n", bound, game_port);
  if (g_state.server_key.empty())
    std::printf("dev-accounts: no VIRIVEZIR_API_KEY set; the dedicated server's calls are refused\n");
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
