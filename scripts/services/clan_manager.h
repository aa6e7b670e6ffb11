#pragma once
// The pilot's clan on the client: forwards clan requests to the account
// service and follows its replies to keep the clan record, the member list
// and the profile's clan fields.
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"

namespace game {

using vz::Variant;

class APIClient;
class PlayerData;

class ClanManager : public vz::Node {
 public:
  static constexpr const char* SERVICE_NAME = "ClanManager";

  ClanManager();
  ~ClanManager() override;

 private:
  std::unique_ptr<Variant> _clan_box, _members_box;

 public:
  Variant& current_clan;  // empty object outside a clan
  Variant& clan_members;  // array of member records
  bool is_in_clan = false;

  vz::Signal<Variant> clan_data_updated;
  vz::Signal<int> clan_joined;
  vz::Signal<> clan_left;
  vz::Signal<Variant> member_list_updated;
  vz::Signal<Variant> clan_chat_received;

  void create_clan(const std::string& clan_name, const std::string& tag, const std::string& description = "");
  void join_clan(int clan_id);
  void leave_clan();
  void fetch_clan_data();
  void fetch_members();
  void search_clans(const std::string& query);
  void get_rankings(int page = 1);
  void send_clan_message(const std::string& message);
  void _on_clan_chat_received(int sender_id, const std::string& sender_name, const std::string& message);

  std::string get_member_role(int user_id) const;
  bool can_kick(int user_id) const;
  bool can_promote(int user_id) const;
  static int role_rank(const std::string& role);
  // The digits after the first "/clans/", or 0 (none, or too many).
  static int _extract_clan_id(const std::string& endpoint);

  void _on_api_response(const std::string& endpoint, bool success, const Variant& data);
  void _ready() override;

 private:
  APIClient* _api() const;
  PlayerData* _profile() const;
  int _current_clan_id() const;
};

}  // namespace game
