#pragma once
// The development account service's state and routes, apart from its
// command line so that tests can drive it with their own clock. Pilots,
// tokens, galaxies and the registered game servers live in memory only.
//
// The shop sells from a small catalogue of its own and is the only place
// where a pilot's coins, gems, owned items and ships change; there are no
// real payments here, so a gem pack is credited as if paid. A pilot equips
// one of its ships (item type "ship", the ship type id), and a game server
// validating the pilot's token learns that ship and the ships it owns.
//
// Hardening for a service that anything on this machine can reach: bodies
// are capped, slow requests time out, every field is type-checked before it
// is stored, and tokens expire.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace dev_accounts {

using json = nlohmann::ordered_json;

struct Options {
  // The dedicated servers' bearer key; empty refuses their calls.
  std::string server_key;
  // The local game servers listed even before they register.
  std::vector<std::pair<int, std::string>> known_servers{{7777, "Virivezir Central"},
                                                         {7778, "Practice Zone"}};
  // What a new pilot starts with, so that the shop can be tried out.
  int starting_coins = 10000;
  int starting_gems = 250;
  double access_token_seconds = 3600.0;
  double refresh_token_seconds = 7.0 * 24 * 3600.0;
  std::size_t max_body_bytes = 64 * 1024;
  int read_timeout_seconds = 3;
  int worker_threads = 32;
  // Seconds since some start; tests step it by hand.
  std::function<double()> clock;
};

class Service {
 public:
  explicit Service(Options options);
  ~Service();
  // Routes and limits onto `server`.
  void install(httplib::Server& server);
  const Options& options() const { return options_; }

 private:
  struct User {
    int id = 0;
    std::string username, email, salt, password_hash;
    int coins = 0, gems = 0;
    std::vector<int> owned;  // shop item ids
    std::vector<int> ships;  // unlocked ship type ids
    int equipped_ship = 1;   // the type a game server gives the pilot
  };
  struct Token {
    int user_id = 0;
    double expires = 0.0;
  };
  double now() const;
  std::string random_hex(int bytes);
  json user_record(const User& u) const;
  static json ship_records(const User& u);
  json session(const User& u);
  const User* authed_user(const std::string& bearer);
  User* authed_user_mut(const std::string& bearer);
  static json wallet(const User& u);
  bool server_key_ok(const std::string& bearer) const;
  json server_list(const std::string& mode, const std::string& region) const;
  const json* first_online_server(const std::string& mode) const;
  void drop_expired();

  Options options_;
  std::mutex mu_;
  std::map<int, User> users_;
  std::map<std::string, Token> access_tokens_;
  std::map<std::string, Token> refresh_tokens_;
  std::vector<json> galaxies_;
  std::map<int, json> servers_;  // by port
  int next_user_ = 1;
  int next_galaxy_ = 1;
  std::mt19937_64 rng_{std::random_device{}()};
};

}  // namespace dev_accounts
