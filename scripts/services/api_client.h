#pragma once
// The client of the account service: JSON over HTTP, answered with the
// envelope {"success", "message", "data"}. Fire-and-forget calls report
// through `request_completed`; the galaxy calls are awaitable and return the
// envelope. The login tokens live in the platform's credential store, or in
// memory only where there is none.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"

namespace vz {
class HTTPRequest;
class CredentialStore;
}  // namespace vz

namespace game {

using vz::Variant;

class APIClient : public vz::Node {
 public:
  static constexpr const char* SERVICE_NAME = "APIClient";
  static constexpr const char* API_BASE_URL_DEVELOPMENT = "http://127.0.0.1:7600/api";
  static constexpr const char* API_BASE_URL_PRODUCTION = "https://" VIRIVEZIR_PRODUCTION_HOST "/api";
  static constexpr int MAX_CONCURRENT_REQUESTS = 5;
  static constexpr int REQUEST_TIMEOUT_MS = 10000;
  // Legacy clear-text token file: read once, then deleted; never written.
  static constexpr const char* LEGACY_TOKEN_FILE = "user://auth.cfg";

  enum Method { GET, POST, PUT, DELETE };

  APIClient();
  ~APIClient() override;

  // Set before the client enters the tree (tests): the service's base URL in
  // place of the build's, the time-out of every request, and the token store
  // (without one the platform's is opened, else memory only).
  std::string base_url_override;
  int request_timeout_ms = REQUEST_TIMEOUT_MS;
  std::unique_ptr<vz::CredentialStore> credential_store;

  std::string access_token;
  std::string refresh_token;
  Variant& user_data;  // the last user record received

  // Developer and debug builds use the local development service.
  bool use_local_api() const;
  // Worked out at first use, then kept.
  const std::string& get_api_base_url();

  vz::Signal<std::string, bool, Variant> request_completed;
  vz::Signal<Variant> login_successful;
  vz::Signal<std::string> login_failed;
  vz::Signal<Variant> registration_successful;
  vz::Signal<std::string> registration_failed;

  // Authentication.
  void register_account(const std::string& username, const std::string& email, const std::string& password);
  void login(const std::string& login_str, const std::string& password);
  void refresh_access_token();
  void logout();
  void get_me();
  bool is_logged_in() const { return !access_token.empty(); }
  bool is_authenticated() const { return is_logged_in(); }

  // Galaxies (awaitable).
  vz::Task<Variant> get_galaxies();
  vz::Task<Variant> get_galaxy(const std::string& galaxy_id);
  vz::Task<Variant> get_galaxy_server_address(const std::string& galaxy_id);
  vz::Task<Variant> create_galaxy(const Variant& galaxy_data);

  // Users.
  void get_user(int user_id);
  void get_user_stats(int user_id);
  void update_profile(const Variant& data);

  // Clans.
  void create_clan(const std::string& name, const std::string& tag, const std::string& description = "");
  void get_clan(int clan_id);
  void search_clans(const std::string& query);
  void get_clan_rankings(int page = 1);
  void join_clan(int clan_id);
  void leave_clan(int clan_id);
  void get_clan_members(int clan_id);

  // Game servers.
  void get_servers(const std::string& game_mode = "", const std::string& region = "");
  void get_server(int server_id);
  void register_server(const Variant& server_data);
  void server_heartbeat(int server_id, int player_count);
  void unregister_server(int server_id);
  void get_recommended_server(const std::string& game_mode = "", const std::string& region = "");
  void quick_play(const std::string& game_mode = "");
  void get_server_regions();

  // Leaderboards.
  void get_leaderboard(const std::string& type = "skill", int page = 1, int limit = 50);
  void get_my_rank(const std::string& type = "skill");
  void get_nearby_ranks(const std::string& type = "skill");
  void get_clan_leaderboard(int page = 1);
  void get_ship_leaderboard(int ship_id, int page = 1);
  void get_seasonal_leaderboard(const std::string& period = "weekly");

  // Statistics and matches.
  void get_my_stats();
  void update_stats(const Variant& stats_data);
  void get_match_history(int page = 1);
  void get_match_details(int match_id);
  void record_match(const Variant& match_data);
  void get_global_stats();

  // Ship progress and inventory.
  void get_ship_progress();
  void unlock_ship(int ship_id);
  void upgrade_ship(int ship_id, const std::string& upgrade_type);
  void get_inventory();
  void equip_item(const std::string& item_type, const std::string& item_id, bool equip = true);

  // Shop.
  void get_shop();
  void purchase_item(const std::string& item_type, const std::string& item_id);
  void purchase_bundle(const std::string& bundle_id);
  void add_gems(const std::string& pack_id, const std::string& receipt);
  void get_featured_items();
  void get_purchase_history(int page = 1);

  // Friends and achievements.
  void get_friends();
  void add_friend(int friend_id);
  void remove_friend(int friend_id);
  void respond_to_friend_request(int requester_id, bool accept);
  void get_achievements();

  // Transport.
  void _make_request(const std::string& endpoint, Method method, const std::string& body = "");
  vz::Task<Variant> _make_request_async(std::string endpoint, Method method, std::string body = "");
  // The request headers, in the order they are sent.
  std::vector<std::string> _build_headers() const;
  static std::string _get_result_error_message(int result, bool awaitable);

  // Pool inspection (tests).
  int get_pool_size() const { return static_cast<int>(_pool.size()); }
  int get_busy_pool_count() const;
  int get_temporary_request_count() const;

  void _ready() override;

  // Plain http only to this machine: a refused URL never leaves the process.
  // The dedicated server applies the same rule to its account-service calls.
  static bool _is_url_allowed(const std::string& url);

 private:
  struct PooledRequest;
  PooledRequest* _get_available_http();
  void _on_request_completed_pooled(PooledRequest* entry, const std::string& endpoint, int result, int status,
                                    const std::string& body);
  void _release(PooledRequest* entry);
  void _handle_response(const std::string& endpoint, bool success, const Variant& reply);
  void _handle_auth_success(const Variant& data);
  void _handle_request_error(const std::string& endpoint, const std::string& error);
  void _save_tokens();
  void _load_tokens();
  std::unique_ptr<Variant> _user_data_box;
  std::vector<std::unique_ptr<PooledRequest>> _pool;
  std::vector<std::unique_ptr<PooledRequest>> _temporary;
  std::string _api_base_url;
  bool _base_url_resolved = false;
  int _next_temp_id = 0;
};

}  // namespace game
