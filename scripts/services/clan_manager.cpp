/*
 * Sends clan requests to the account service and updates the local clan state when the replies
 * come back. The request methods return nothing: each hands its call to the API client, and the
 * answer arrives later through request_completed, which _ready connects to _on_api_response. That
 * handler picks the change by the endpoint text, updates the clan record, member list and profile
 * fields, then emits the matching signal. Requests about the pilot's own clan do nothing until
 * is_in_clan is set. The role checks read the member list last received.
 */
#include "scripts/services/clan_manager.h"

#include <climits>

#include <nlohmann/json.hpp>

#include "engine/core/scene_tree.h"
#include "engine/io/json.h"
#include "engine/os/platform.h"
#include "scripts/services/api_client.h"
#include "scripts/services/clan_chat_sender.h"
#include "scripts/services/player_data.h"

namespace game {

namespace {

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool ends_with(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Reads an integer field, with the fallback for a non-object, a missing key, a fraction or a
// number outside int.
int int_at(const Variant& obj, const char* key, int fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_integer()) return fallback;
  // Unsigned values are compared as unsigned first, because one above the signed 64-bit range
  // would turn negative when read as long long.
  if (it->is_number_unsigned())
    return it->get<unsigned long long>() > static_cast<unsigned long long>(INT_MAX) ? fallback
                                                                                   : static_cast<int>(it->get<long long>());
  long long v = it->get<long long>();
  return (v < INT_MIN || v > INT_MAX) ? fallback : static_cast<int>(v);
}

using vz::json::text_at;

}  // namespace

// The two references bind to the boxed values, so the boxes must be built first; their place ahead
// of the references in the class ensures it.
ClanManager::ClanManager()
    : vz::Node(SERVICE_NAME),
      _clan_box(std::make_unique<Variant>(Variant::object())),
      _members_box(std::make_unique<Variant>(Variant::array())),
      current_clan(*_clan_box),
      clan_members(*_members_box) {}

ClanManager::~ClanManager() = default;

APIClient* ClanManager::_api() const { return get_tree() ? get_tree()->service<APIClient>() : nullptr; }
PlayerData* ClanManager::_profile() const { return get_tree() ? get_tree()->service<PlayerData>() : nullptr; }
int ClanManager::_current_clan_id() const { return int_at(current_clan, "id", 0); }

void ClanManager::_ready() {
  if (auto* api = _api())
    api->request_completed.connect(this, [this](std::string endpoint, bool success, Variant data) {
      _on_api_response(endpoint, success, data);
    });
}

void ClanManager::create_clan(const std::string& clan_name, const std::string& tag, const std::string& description) {
  if (auto* api = _api()) api->create_clan(clan_name, tag, description);
}

void ClanManager::join_clan(int clan_id) {
  if (auto* api = _api()) api->join_clan(clan_id);
}

void ClanManager::leave_clan() {
  if (!is_in_clan) return;
  if (auto* api = _api()) api->leave_clan(_current_clan_id());
}

void ClanManager::fetch_clan_data() {
  if (!is_in_clan) return;
  if (auto* api = _api()) api->get_clan(_current_clan_id());
}

void ClanManager::fetch_members() {
  if (!is_in_clan) return;
  if (auto* api = _api()) api->get_clan_members(_current_clan_id());
}

void ClanManager::search_clans(const std::string& query) {
  if (auto* api = _api()) api->search_clans(query);
}

void ClanManager::get_rankings(int page) {
  if (auto* api = _api()) api->get_clan_rankings(page);
}

void ClanManager::send_clan_message(const std::string& message) {
  if (!is_in_clan || !get_tree()) return;
  if (auto* net = get_tree()->get_root()->get_node_as<ClanChatSender>("NetworkManager")) net->send_clan_chat(message);
}

void ClanManager::_on_clan_chat_received(int sender_id, const std::string& sender_name, const std::string& message) {
  clan_chat_received.emit(Variant{{"sender_id", sender_id},
                                  {"sender_name", sender_name},
                                  {"message", message},
                                  {"timestamp", vz::Platform::get_unix_time()}});
}

// Ranks are meant for comparison only. An unknown role gives 0, below a plain member.
int ClanManager::role_rank(const std::string& role) {
  if (role == "leader") return 4;
  if (role == "co-leader") return 3;
  if (role == "officer") return 2;
  if (role == "member") return 1;
  return 0;
}

std::string ClanManager::get_member_role(int user_id) const {
  if (!clan_members.is_array()) return "member";
  for (auto& m : clan_members) {
    if (!m.is_object()) continue;
    auto id = m.find("id");
    // Ids are compared as doubles, so a record holding 7.0 still matches user 7.
    if (id == m.end() || !id->is_number() || id->get<double>() != static_cast<double>(user_id)) continue;
    auto role = m.find("role");
    return (role != m.end() && role->is_string()) ? role->get<std::string>() : std::string("member");
  }
  return "member";
}

// The rank must be strictly higher: an officer (2) can kick a member (1) but not another officer.
// An id absent from the list counts as a member.
bool ClanManager::can_kick(int user_id) const {
  PlayerData* pd = _profile();
  std::string own = get_member_role(pd ? pd->user_id : 0);
  return role_rank(own) > role_rank(get_member_role(user_id));
}

bool ClanManager::can_promote(int /*user_id*/) const {
  PlayerData* pd = _profile();
  std::string own = get_member_role(pd ? pd->user_id : 0);
  return own == "leader" || own == "co-leader";
}

// For "/clans/42/join" the scan starts 7 characters after the match, at the 4, and stops at the
// slash, giving 42.
int ClanManager::_extract_clan_id(const std::string& endpoint) {
  auto at = endpoint.find("/clans/");
  if (at == std::string::npos) return 0;
  long long value = 0;
  bool any = false;
  for (std::size_t i = at + 7; i < endpoint.size() && endpoint[i] >= '0' && endpoint[i] <= '9'; ++i) {
    value = value * 10 + (endpoint[i] - '0');
    if (value > INT_MAX) return 0;  // bounded: an endless digit run is not an id
    any = true;
  }
  return any ? static_cast<int>(value) : 0;
}

// Failed replies and replies that are not objects change nothing here. The suffix tests come
// before the plain id case, which takes what is left.
void ClanManager::_on_api_response(const std::string& endpoint, bool success, const Variant& reply) {
  if (!reply.is_object()) return;
  Variant data = Variant::object();
  if (auto it = reply.find("data"); it != reply.end()) data = *it;
  if (!success) return;
  PlayerData* pd = _profile();
  if (endpoint == "/clans") {
    // Success alone is not enough on this endpoint; the message text marks the reply as a
    // creation.
    if (text_at(reply, "message") != "Clan created successfully") return;
    current_clan = data.is_object() ? data : Variant::object();
    is_in_clan = true;
    clan_joined.emit(int_at(current_clan, "id", 0));
    clan_data_updated.emit(current_clan);
    return;
  }
  if (!starts_with(endpoint, "/clans/")) return;
  if (ends_with(endpoint, "/join")) {
    int id = _extract_clan_id(endpoint);
    if (pd) pd->clan_id = id;
    // A join reply stores just the id. The clan record and is_in_clan follow when this second
    // request is answered and reaches the last branch below.
    if (auto* api = _api()) api->get_clan(id);
    return;
  }
  if (ends_with(endpoint, "/leave")) {
    // State is emptied before clan_left goes out, so listeners already see a pilot without a clan.
    current_clan = Variant::object();
    clan_members = Variant::array();
    is_in_clan = false;
    if (pd) {
      pd->clan_id = 0;
      pd->clan_name.clear();
      pd->clan_tag.clear();
    }
    clan_left.emit();
    return;
  }
  if (ends_with(endpoint, "/members")) {
    clan_members = data.is_array() ? data : Variant::array();
    member_list_updated.emit(clan_members);
    return;
  }
  std::string rest = endpoint.substr(7);
  // Digits alone may follow the prefix: "/clans/42" passes, while a longer path or a word in that
  // place is ignored.
  if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return;
  current_clan = data.is_object() ? data : Variant::object();
  is_in_clan = true;
  if (pd) {
    pd->clan_id = int_at(current_clan, "id", 0);
    pd->clan_name = text_at(current_clan, "name");
    pd->clan_tag = text_at(current_clan, "tag");
  }
  clan_data_updated.emit(current_clan);
}

}  // namespace game
