/*
 * Talks to the game's web API in JSON over HTTP and keeps the player's session. Endpoint methods
 * build a path and body, then take one of two routes: _make_request() borrows a pooled request and
 * reports through signals, while _make_request_async() uses a node of its own and returns the
 * reply from a coroutine. Both share the base URL, the URL check and the headers. On the signal
 * route _handle_response() updates tokens and user_data before request_completed is emitted; the
 * async route leaves the session alone. _ready() fills the pool and loads the saved tokens, so
 * earlier calls go out without the saved login.
 */
#include "scripts/services/api_client.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/io/config_file.h"
#include "engine/io/files.h"
#include "engine/io/json.h"
#include "engine/net/http_request.h"
#include "engine/net/uri.h"
#include "engine/os/credential_store.h"
#include "engine/os/memory_credential_store.h"
#include "engine/os/platform.h"
#include "scripts/main/log.h"

namespace game {

namespace {

// Used for log lines; http_method() gives the value the request itself needs. The return after the
// switch covers a value outside the enum.
const char* method_name(APIClient::Method m) {
  switch (m) {
    case APIClient::GET: return "GET";
    case APIClient::POST: return "POST";
    case APIClient::PUT: return "PUT";
    case APIClient::DELETE: return "DELETE";
  }
  return "GET";
}

vz::HTTPRequest::Method http_method(APIClient::Method m) {
  switch (m) {
    case APIClient::GET: return vz::HTTPRequest::METHOD_GET;
    case APIClient::POST: return vz::HTTPRequest::METHOD_POST;
    case APIClient::PUT: return vz::HTTPRequest::METHOD_PUT;
    case APIClient::DELETE: return vz::HTTPRequest::METHOD_DELETE;
  }
  return vz::HTTPRequest::METHOD_GET;
}

// The envelope's "message" when it is a non-empty text.
std::string envelope_message(const Variant& reply) {
  if (!reply.is_object()) return {};
  auto it = reply.find("message");
  if (it == reply.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// Returns a copy, or an empty object when the parent is no object, the key is missing or its value
// has another type. Lookups can thus be chained on a malformed reply without further tests.
Variant object_at(const Variant& v, const char* key) {
  if (!v.is_object()) return Variant::object();
  auto it = v.find(key);
  if (it == v.end() || !it->is_object()) return Variant::object();
  return *it;
}

using vz::json::text_at;

// Has the shape of a server reply that reports failure, so an awaiting caller tests "success" and
// reads "message" in the same way for transport and server errors.
Variant failure(const std::string& message) { return Variant{{"success", false}, {"message", message}}; }

// Bodies of these calls carry passwords and tokens.
bool is_auth_endpoint(const std::string& endpoint) { return endpoint.rfind("/auth/", 0) == 0; }

// The "?" appears only when a filter is set: mode "ctf" with region "eu" gives
// "?mode=ctf&region=eu", the region alone gives "?region=eu", and no filter gives an empty string.
std::string server_query(const std::string& game_mode, const std::string& region) {
  std::string q;
  if (!game_mode.empty()) q += "mode=" + vz::uri_encode(game_mode);
  if (!region.empty()) q += (q.empty() ? "" : "&") + std::string("region=") + vz::uri_encode(region);
  return q.empty() ? q : "?" + q;
}

std::string body_of(const Variant& v) { return vz::json::stringify(v); }

}  // namespace

// Bookkeeping for one HTTP node, which is owned by the client as its child; `http` merely points
// to it. Entries are held through pointers, so the address captured by a completion handler stays
// valid when the vectors grow.
struct APIClient::PooledRequest {
  vz::HTTPRequest* http = nullptr;
  bool busy = false;
  // Made because the pool was full; such an entry serves one request and is then released.
  bool temporary = false;
  std::string endpoint;
  // Lasts for one request. If it stayed connected, the next request on this node would also call
  // the previous handler.
  vz::Connection conn;
};

// The reference and the box are given the same heap object. Members are initialised in declaration
// order, so `user_data` has to stay declared before the box that takes its address.
APIClient::APIClient()
    : vz::Node(SERVICE_NAME),
      user_data(*std::make_unique<Variant>(Variant::object()).release()),
      _user_data_box(&user_data) {}

APIClient::~APIClient() = default;

bool APIClient::use_local_api() const { return get_tree() && get_tree()->os().is_debug_build(); }

// Resolved on the first call and cached. An override has to be set before the first request, which
// _ready() may already send; later changes to it have no effect.
const std::string& APIClient::get_api_base_url() {
  if (_base_url_resolved) return _api_base_url;
  _base_url_resolved = true;
  if (!base_url_override.empty()) {
    _api_base_url = base_url_override;
    return _api_base_url;
  }
  vz::Platform* os = get_tree() ? &get_tree()->os() : nullptr;
  if (os && os->has_feature("web")) {
    if (!os->web_protocol.empty() && !os->web_host.empty()) {
      _api_base_url = os->web_protocol + "//" + os->web_host + "/api";
      log_info(this, "Web API URL: " + _api_base_url);
    } else {
      _api_base_url = API_BASE_URL_PRODUCTION;
    }
    return _api_base_url;
  }
  // The loop below does not stop at a match, so the last of several "--api-url=" arguments wins;
  // substr(10) drops that ten-character prefix.
  _api_base_url = use_local_api() ? API_BASE_URL_DEVELOPMENT : API_BASE_URL_PRODUCTION;
  // Developer builds may point at a development service on another port
  // ("--api-url=..."); the plain-http rule still applies to it.
  if (use_local_api() && os)
    for (const auto& arg : os->get_cmdline_args())
      if (arg.rfind("--api-url=", 0) == 0) _api_base_url = arg.substr(10);
  return _api_base_url;
}

bool APIClient::_is_url_allowed(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  if (url.rfind("http://", 0) != 0) return false;
  std::string authority = url.substr(7, url.find_first_of("/?#", 7) - 7);
  if (authority.find('@') != std::string::npos) return false;
  std::string host;
  if (!authority.empty() && authority[0] == '[') {
    // An IPv6 host contains colons itself, so it ends at the bracket: "[::1]:8080" gives "::1".
    auto close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t i = 0;
  // With `<=` a trailing dot leads to one more, empty part, which is refused, so "127.0.0.1."
  // fails in the loop. "127.1" passes the loop but fails the final count.
  while (i <= host.size()) {
    std::size_t dot = host.find('.', i);
    std::string part = host.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    // Letting through one to three digits means std::stoi() can neither throw nor overflow.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    if (std::stoi(part) > 255) return false;
    ++parts;
    if (dot == std::string::npos) break;
    i = dot + 1;
  }
  return parts == 4;
}

// Built anew for each request, so a refreshed token is used from the next request on. Without a
// token the Authorization header is left out.
std::vector<std::string> APIClient::_build_headers() const {
  std::vector<std::string> h = {"Content-Type: application/json", "Accept: application/json"};
  if (!access_token.empty()) h.push_back("Authorization: Bearer " + access_token);
  return h;
}

// `awaitable` changes only the wording for codes that are not listed.
std::string APIClient::_get_result_error_message(int result, bool awaitable) {
  switch (result) {
    case vz::HTTPRequest::RESULT_CANT_CONNECT: return "Cannot connect to server";
    case vz::HTTPRequest::RESULT_CANT_RESOLVE: return "Cannot resolve server address";
    case vz::HTTPRequest::RESULT_CONNECTION_ERROR: return "Connection error";
    case vz::HTTPRequest::RESULT_TLS_HANDSHAKE_ERROR: return "SSL/TLS error";
    case vz::HTTPRequest::RESULT_NO_RESPONSE: return "No response from server";
    case vz::HTTPRequest::RESULT_TIMEOUT: return "Request timed out";
    case vz::HTTPRequest::RESULT_BODY_SIZE_LIMIT_EXCEEDED: return "Response too large";
    case vz::HTTPRequest::RESULT_REQUEST_FAILED: return "Request failed";
    default:
      return awaitable ? fmt::format("Unknown error (code: {})", result)
                       : fmt::format("Connection failed (code: {})", result);
  }
}

// The order matters: _load_tokens() reads from the store, and the refresh at the end takes a
// request from the pool. A store that was set beforehand is kept.
void APIClient::_ready() {
  if (!credential_store) {
    credential_store = vz::CredentialStore::open_platform("virivezir");
    if (!credential_store) {
      credential_store = std::make_unique<vz::MemoryCredentialStore>();
      log_warn(this, "APIClient: no protected credential storage is available; the login is kept in memory only "
                     "and ends with the program");
    }
  }
  for (int i = 0; i < MAX_CONCURRENT_REQUESTS; ++i) {
    auto http = std::make_unique<vz::HTTPRequest>("HTTPRequest" + std::to_string(i + 1));
    // The timeout is copied here, so a later change of request_timeout_ms reaches temporary and
    // async requests but not the pool.
    http->timeout_ms = request_timeout_ms;
    auto entry = std::make_unique<PooledRequest>();
    entry->http = add_child(std::move(http));
    _pool.push_back(std::move(entry));
  }
  _load_tokens();
  // Trades the saved refresh token for a new access token. The answer arrives later, so until then
  // requests carry the saved access token, if there is one.
  if (!refresh_token.empty()) refresh_access_token();
}

int APIClient::get_busy_pool_count() const {
  int n = 0;
  for (auto& e : _pool) n += e->busy ? 1 : 0;
  return n;
}

int APIClient::get_temporary_request_count() const { return static_cast<int>(_temporary.size()); }

// With the whole pool busy it makes a temporary entry instead of waiting, so the result is not
// null. The caller has to mark the entry busy.
APIClient::PooledRequest* APIClient::_get_available_http() {
  for (auto& e : _pool)
    if (!e->busy) return e.get();
  auto http = std::make_unique<vz::HTTPRequest>("TemporaryRequest" + std::to_string(++_next_temp_id));
  http->timeout_ms = request_timeout_ms;
  auto entry = std::make_unique<PooledRequest>();
  entry->temporary = true;
  entry->http = add_child(std::move(http));
  _temporary.push_back(std::move(entry));
  return _temporary.back().get();
}

// Searches the temporary entries only, so a pooled one is left untouched. The erase destroys the
// entry, which is why its node is queued for deletion first.
void APIClient::_release(PooledRequest* entry) {
  for (auto it = _temporary.begin(); it != _temporary.end(); ++it) {
    if (it->get() != entry) continue;
    entry->http->queue_free();  // deferred: we may be inside its own signal
    _temporary.erase(it);
    return;
  }
}

// A request that cannot start is reported before this method returns, through the same signals as
// a later failure, so listeners have to be connected before the call.
void APIClient::_make_request(const std::string& endpoint, Method method, const std::string& body) {
  const std::string url = get_api_base_url() + endpoint;
  log_info(this, fmt::format("API request: {} {}", method_name(method), url));
  const auto headers = _build_headers();
  PooledRequest* entry = _get_available_http();
  // Marked before the request starts, so that no other call is handed the same entry.
  entry->busy = true;
  entry->endpoint = endpoint;
  // Connected ahead of request() so that no completion is missed. `endpoint` is captured by value
  // because the caller's string may be gone when the reply comes.
  entry->conn = entry->http->request_completed.connect(
      this, [this, entry, endpoint](int result, int status, std::vector<std::string>, std::string reply) {
        _on_request_completed_pooled(entry, endpoint, result, status, reply);
      });
  // Starting from an error sends a refused URL down the same failure path as a request that did
  // not start.
  int err = vz::HTTPRequest::ERR_INVALID_PARAMETER;
  if (_is_url_allowed(url)) err = entry->http->request(url, headers, http_method(method), body);
  else log_error(this, "APIClient: refusing plain http to a host other than this machine");
  if (err == vz::HTTPRequest::OK) return;
  // Takes back the setup above before any signal is emitted, so a handler that retries at once can
  // find this entry free.
  entry->busy = false;
  entry->endpoint.clear();
  entry->conn.disconnect();
  if (entry->temporary) _release(entry);
  log_error(this, fmt::format("HTTP request init failed: {}", err));
  if (get_tree()) get_tree()->os().push_error(fmt::format("HTTP request failed: {}", err));
  _handle_request_error(endpoint, fmt::format("HTTP request failed: {}", err));
  request_completed.emit(endpoint, false, Variant());
}

// Gives the entry back first, so that handlers can start new requests. The reply must then pass in
// turn as a finished transfer, as JSON and as an object before its "success" flag is read. The
// HTTP status is logged but does not decide the outcome.
void APIClient::_on_request_completed_pooled(PooledRequest* entry, const std::string& endpoint, int result,
                                             int status, const std::string& body) {
  entry->conn.disconnect();
  entry->busy = false;
  entry->endpoint.clear();
  if (entry->temporary) _release(entry);  // `entry` is gone from here on
  log_info(this, fmt::format("API response for {}: result={}, http_code={}", endpoint, result, status));
  if (result != vz::HTTPRequest::RESULT_SUCCESS) {
    std::string text = _get_result_error_message(result, false);
    log_error(this, "API request failed: " + text);
    if (get_tree()) get_tree()->os().push_error("Request failed: " + text);
    _handle_request_error(endpoint, text);
    request_completed.emit(endpoint, false, Variant());
    return;
  }
  Variant parsed;
  if (!vz::json::parse(body, parsed)) {
    if (get_tree()) get_tree()->os().push_error("Failed to parse JSON response");
    _handle_request_error(endpoint, "Failed to parse JSON response");
    request_completed.emit(endpoint, false, Variant());
    return;
  }
  // Valid JSON of another kind, such as a list, is handed on with `false`; transport and parse
  // failures hand on an empty Variant.
  if (!parsed.is_object()) {
    _handle_request_error(endpoint, "Unexpected response format");
    request_completed.emit(endpoint, false, parsed);
    return;
  }
  auto it = parsed.find("success");
  // Strict on purpose of type: a missing flag or a number 1 counts as failure, and get<bool>() is
  // reached for a real boolean only.
  bool success = it != parsed.end() && it->is_boolean() && it->get<bool>();
  // Runs before the general signal, so a request_completed listener already sees the new tokens
  // and user data.
  _handle_response(endpoint, success, parsed);
  request_completed.emit(endpoint, success, parsed);
}

// Compares whole paths, so the four endpoints named here have effects of their own; a reply from
// any other one goes no further than request_completed.
void APIClient::_handle_response(const std::string& endpoint, bool success, const Variant& reply) {
  Variant data = object_at(reply, "data");
  std::string message = envelope_message(reply);
  if (endpoint == "/auth/register") {
    if (success) {
      // The tokens are in place before the signal, so a listener can send authorised requests at
      // once.
      _handle_auth_success(data);
      registration_successful.emit(object_at(data, "user"));
    } else {
      registration_failed.emit(message.empty() ? std::string("Registration failed") : message);
    }
  } else if (endpoint == "/auth/login") {
    if (success) {
      _handle_auth_success(data);
      login_successful.emit(object_at(data, "user"));
    } else {
      login_failed.emit(message.empty() ? std::string("Login failed") : message);
    }
  } else if (endpoint == "/auth/refresh") {
    // Success replaces the access token and keeps the refresh token. A refusal clears both and
    // ends the session, while a transport or parse failure does not reach this branch and leaves
    // them as they were.
    if (success) {
      access_token = text_at(data, "access_token");
    } else {
      access_token.clear();
      refresh_token.clear();
    }
    _save_tokens();
  } else if (endpoint == "/auth/me") {
    if (success) user_data = data;
  }
}

void APIClient::_handle_auth_success(const Variant& data) {
  access_token = text_at(data, "access_token");
  refresh_token = text_at(data, "refresh_token");
  user_data = object_at(data, "user");
  _save_tokens();
}

// Register and login have failure signals of their own; for other endpoints the caller learns of
// the error through request_completed.
void APIClient::_handle_request_error(const std::string& endpoint, const std::string& error) {
  if (endpoint == "/auth/register") registration_failed.emit(error);
  else if (endpoint == "/auth/login") login_failed.emit(error);
}

// Empty tokens are written too; that is how a logout or a refused refresh replaces the saved
// login.
void APIClient::_save_tokens() {
  if (!credential_store) return;
  // A failed write keeps the tokens in memory; it is not reported.
  credential_store->store("access_token", access_token);
  credential_store->store("refresh_token", refresh_token);
}

// Reads the store first, then takes over tokens from the legacy file if the store held none.
void APIClient::_load_tokens() {
  if (!credential_store) return;
  access_token = credential_store->load("access_token").value_or("");
  refresh_token = credential_store->load("refresh_token").value_or("");
  if (!vz::files::exists(LEGACY_TOKEN_FILE)) return;
  vz::ConfigFile cfg;
  // Tokens already in the store win; an old clear-text copy is only removed.
  bool store_empty = access_token.empty() && refresh_token.empty();
  // One token in the store is enough to ignore the file, which is then not even read.
  if (store_empty && cfg.load(vz::files::globalize(LEGACY_TOKEN_FILE))) {
    Variant a = cfg.get_value("auth", "access_token", "");
    Variant r = cfg.get_value("auth", "refresh_token", "");
    // A value that is not text counts as no token, since get<std::string>() would fail on it.
    access_token = a.is_string() ? a.get<std::string>() : "";
    refresh_token = r.is_string() ? r.get<std::string>() : "";
    _save_tokens();
  }
  // The clear-text copy goes whatever happened above: it must not outlive
  // this start.
  vz::files::remove(LEGACY_TOKEN_FILE);
  log_info(this, "APIClient: removed the old clear-text token file");
}

// The parameters are taken by value so that the coroutine owns them: callers pass temporary
// strings that are gone once it suspends. Failures come back as a failure() record, and
// request_completed of the client is not emitted.
vz::Task<Variant> APIClient::_make_request_async(std::string endpoint, Method method, std::string body) {
  const std::string url = get_api_base_url() + endpoint;
  log_info(this, fmt::format("API async request: {} {}", method_name(method), url));
  if (!body.empty() && !is_auth_endpoint(endpoint)) log_info(this, "Request body: " + body);
  const auto headers = _build_headers();
  // Each async call gets its own child node, so it takes no pool entry and is not part of the busy
  // or temporary counts.
  auto* http = add_child(std::make_unique<vz::HTTPRequest>("AsyncRequest"));
  http->timeout_ms = request_timeout_ms;
  int err = vz::HTTPRequest::ERR_INVALID_PARAMETER;
  if (_is_url_allowed(url)) err = http->request(url, headers, http_method(method), body);
  else log_error(this, "APIClient: refusing plain http to a host other than this machine");
  if (err != vz::HTTPRequest::OK) {
    // No completion will come for a request that did not start, so the node has to be released
    // here.
    http->queue_free();
    std::string text = fmt::format("Request failed to start: {}", err);
    log_error(this, text);
    co_return failure(text);
  }
  // The object goes when its request ends, even if our caller is gone by then.
  http->request_completed.connect(http, [http](int, int, std::vector<std::string>, std::string) {
    http->queue_free();
  });
  // The coroutine sleeps here until the request ends. The handler above only queues the node for
  // deletion.
  auto [result, status, reply_headers, reply] = co_await http->request_completed;
  (void)reply_headers;
  log_info(this, fmt::format("API async response: result_code={}, http_code={}", result, status));
  if (result != vz::HTTPRequest::RESULT_SUCCESS) {
    std::string text = _get_result_error_message(result, true);
    log_error(this, "Request failed: " + text);
    co_return failure(text);
  }
  Variant parsed;
  bool is_json = vz::json::parse(reply, parsed);
  // Unlike the signal route, this one acts on the status, and does so before the JSON test: a 502
  // with an HTML page gives "HTTP error 502", and a 409 with the message "Full" gives "HTTP 409:
  // Full".
  if (status >= 400) {
    std::string text = fmt::format("HTTP error {}", status);
    // The reply itself stays out of the log: it may reach the remote collector.
    log_error(this, fmt::format("{}: reply of {} bytes", text, reply.size()));
    std::string message = is_json ? envelope_message(parsed) : std::string();
    if (is_json && parsed.is_object() && parsed.contains("message"))
      text = fmt::format("HTTP {}: {}", status, message);
    co_return failure(text);
  }
  if (!is_json) {
    log_error(this, fmt::format("Failed to parse JSON: reply of {} bytes", reply.size()));
    co_return failure("Failed to parse JSON response");
  }
  if (!parsed.is_object()) co_return failure("Unexpected response format");
  // Returned as received, so "success" can still be false and the caller has to test it.
  co_return parsed;
}

// Authentication.

void APIClient::register_account(const std::string& username, const std::string& email, const std::string& password) {
  _make_request("/auth/register", POST, body_of({{"username", username}, {"email", email}, {"password", password}}));
}

void APIClient::login(const std::string& login_str, const std::string& password) {
  _make_request("/auth/login", POST, body_of({{"login", login_str}, {"password", password}}));
}

// With no refresh token nothing is sent and no signal follows, so a caller must not wait for one.
void APIClient::refresh_access_token() {
  if (refresh_token.empty()) return;
  _make_request("/auth/refresh", POST, body_of({{"refresh_token", refresh_token}}));
}

void APIClient::logout() {
  // The request takes the current tokens; the session ends here, whatever
  // the reply.
  _make_request("/auth/logout", POST, body_of({{"refresh_token", refresh_token}}));
  access_token.clear();
  refresh_token.clear();
  user_data = Variant::object();
  // Without this the old tokens would be loaded again at the next start.
  _save_tokens();
}

// On success the reply's "data" replaces user_data as a whole.
void APIClient::get_me() { _make_request("/auth/me", GET); }

// Galaxies.

vz::Task<Variant> APIClient::get_galaxies() { return _make_request_async("/galaxies", GET); }

vz::Task<Variant> APIClient::get_galaxy(const std::string& galaxy_id) {
  // The id is free text, and an unencoded "/" or "?" in it would change the path.
  return _make_request_async("/galaxies/" + vz::uri_encode(galaxy_id), GET);
}

vz::Task<Variant> APIClient::get_galaxy_server_address(const std::string& galaxy_id) {
  return _make_request_async("/galaxies/" + vz::uri_encode(galaxy_id) + "/server", GET);
}

vz::Task<Variant> APIClient::create_galaxy(const Variant& galaxy_data) {
  return _make_request_async("/galaxies", POST, body_of(galaxy_data));
}

// Users.

void APIClient::get_user(int user_id) { _make_request(fmt::format("/users/{}", user_id), GET); }
void APIClient::get_user_stats(int user_id) { _make_request(fmt::format("/users/{}/stats", user_id), GET); }
// Paths under "/users/me" carry no id, so the server can tell the player only by the Authorization
// header.
void APIClient::update_profile(const Variant& data) { _make_request("/users/me", PUT, body_of(data)); }

// Clans.

void APIClient::create_clan(const std::string& name, const std::string& tag, const std::string& description) {
  _make_request("/clans", POST, body_of({{"name", name}, {"tag", tag}, {"description", description}}));
}
void APIClient::get_clan(int clan_id) { _make_request(fmt::format("/clans/{}", clan_id), GET); }
void APIClient::search_clans(const std::string& query) {
  // Encoding keeps a query such as "a&b" one single value.
  _make_request("/clans/search?q=" + vz::uri_encode(query), GET);
}
void APIClient::get_clan_rankings(int page) { _make_request(fmt::format("/clans/rankings?page={}", page), GET); }
void APIClient::join_clan(int clan_id) { _make_request(fmt::format("/clans/{}/join", clan_id), POST); }
void APIClient::leave_clan(int clan_id) { _make_request(fmt::format("/clans/{}/leave", clan_id), POST); }
void APIClient::get_clan_members(int clan_id) { _make_request(fmt::format("/clans/{}/members", clan_id), GET); }

// Game servers.

void APIClient::get_servers(const std::string& game_mode, const std::string& region) {
  // server_query() brings its own "?", so nothing may be added between path and query.
  _make_request("/servers" + server_query(game_mode, region), GET);
}
void APIClient::get_server(int server_id) { _make_request(fmt::format("/servers/{}", server_id), GET); }
void APIClient::register_server(const Variant& server_data) { _make_request("/servers", POST, body_of(server_data)); }
void APIClient::server_heartbeat(int server_id, int player_count) {
  _make_request(fmt::format("/servers/{}/heartbeat", server_id), POST, body_of({{"current_players", player_count}}));
}
void APIClient::unregister_server(int server_id) { _make_request(fmt::format("/servers/{}", server_id), DELETE); }
void APIClient::get_recommended_server(const std::string& game_mode, const std::string& region) {
  _make_request("/servers/recommended" + server_query(game_mode, region), GET);
}
void APIClient::quick_play(const std::string& game_mode) {
  // Begins as an empty object so that a call without a mode sends "{}"; a default Variant would be
  // sent as "null".
  Variant body = Variant::object();
  if (!game_mode.empty()) body["game_mode"] = game_mode;
  _make_request("/servers/quickplay", POST, body_of(body));
}
void APIClient::get_server_regions() { _make_request("/servers/regions", GET); }

// Leaderboards.

void APIClient::get_leaderboard(const std::string& type, int page, int limit) {
  // Only `type` is text and needs encoding. Type "kills", page 2 and limit 50 give
  // "/leaderboards?type=kills&page=2&limit=50".
  _make_request(fmt::format("/leaderboards?type={}&page={}&limit={}", vz::uri_encode(type), page, limit), GET);
}
void APIClient::get_my_rank(const std::string& type) {
  _make_request("/leaderboards/me?type=" + vz::uri_encode(type), GET);
}
void APIClient::get_nearby_ranks(const std::string& type) {
  _make_request("/leaderboards/nearby?type=" + vz::uri_encode(type), GET);
}
void APIClient::get_clan_leaderboard(int page) {
  _make_request(fmt::format("/leaderboards/clans?page={}", page), GET);
}
void APIClient::get_ship_leaderboard(int ship_id, int page) {
  _make_request(fmt::format("/leaderboards/ships/{}?page={}", ship_id, page), GET);
}
void APIClient::get_seasonal_leaderboard(const std::string& period) {
  _make_request("/leaderboards/seasonal?period=" + vz::uri_encode(period), GET);
}

// Statistics and matches.

void APIClient::get_my_stats() { _make_request("/users/me/stats", GET); }
// Shares its path with get_my_stats(), so a request_completed listener cannot tell the two apart
// by the endpoint.
void APIClient::update_stats(const Variant& stats_data) { _make_request("/users/me/stats", POST, body_of(stats_data)); }
void APIClient::get_match_history(int page) { _make_request(fmt::format("/users/me/matches?page={}", page), GET); }
void APIClient::get_match_details(int match_id) { _make_request(fmt::format("/matches/{}", match_id), GET); }
void APIClient::record_match(const Variant& match_data) { _make_request("/matches", POST, body_of(match_data)); }
void APIClient::get_global_stats() { _make_request("/stats/global", GET); }

// Ship progress and inventory.

void APIClient::get_ship_progress() { _make_request("/users/me/ships", GET); }
void APIClient::unlock_ship(int ship_id) { _make_request(fmt::format("/users/me/ships/{}/unlock", ship_id), POST); }
void APIClient::upgrade_ship(int ship_id, const std::string& upgrade_type) {
  _make_request(fmt::format("/users/me/ships/{}/upgrade", ship_id), POST, body_of({{"upgrade_type", upgrade_type}}));
}
void APIClient::get_inventory() { _make_request("/users/me/inventory", GET); }
void APIClient::equip_item(const std::string& item_type, const std::string& item_id, bool equip) {
  // One path serves both directions; the boolean in the body tells them apart.
  _make_request("/users/me/inventory/equip", POST,
                body_of({{"item_type", item_type}, {"item_id", item_id}, {"equip", equip}}));
}

// Shop.

void APIClient::get_shop() { _make_request("/shop", GET); }
void APIClient::purchase_item(const std::string& item_type, const std::string& item_id) {
  // Changes nothing locally: the outcome arrives through request_completed under "/shop/purchase".
  _make_request("/shop/purchase", POST, body_of({{"item_type", item_type}, {"item_id", item_id}}));
}
void APIClient::purchase_bundle(const std::string& bundle_id) {
  _make_request("/shop/bundle", POST, body_of({{"bundle_id", bundle_id}}));
}
void APIClient::add_gems(const std::string& pack_id, const std::string& receipt) {
  // The receipt travels in the body, and _make_request() logs just the method and the URL.
  _make_request("/shop/gems", POST, body_of({{"pack_id", pack_id}, {"receipt", receipt}}));
}
void APIClient::get_featured_items() { _make_request("/shop/featured", GET); }
void APIClient::get_purchase_history(int page) { _make_request(fmt::format("/shop/history?page={}", page), GET); }

// Friends and achievements.

void APIClient::get_friends() { _make_request("/users/me/friends", GET); }
void APIClient::add_friend(int friend_id) {
  _make_request("/users/me/friends", POST, body_of({{"friend_id", friend_id}}));
}
void APIClient::remove_friend(int friend_id) {
  // Here the id is part of the path, whereas add_friend() sends it in the body.
  _make_request(fmt::format("/users/me/friends/{}", friend_id), DELETE);
}
void APIClient::respond_to_friend_request(int requester_id, bool accept) {
  // The endpoint reported later includes the id, so a listener waiting for requester 7 has to
  // compare with "/users/me/friends/7/respond".
  _make_request(fmt::format("/users/me/friends/{}/respond", requester_id), POST, body_of({{"accept", accept}}));
}
void APIClient::get_achievements() { _make_request("/users/me/achievements", GET); }

}  // namespace game
