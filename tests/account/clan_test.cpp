/*
 * Drives ClanManager mostly by handing it finished service replies, and in one test through a real
 * request, then checks the clan state, the PlayerData fields and the signals that follow.
 * ClanFixture puts the chat, the player data and the manager under one scene root and turns each
 * signal into a short string in events, so a test can compare both what fired and in which order.
 * The pointers stay null until start() has run, so a test calls it before anything else.
 */
#include <gtest/gtest.h>

#include "scripts/services/clan_chat_sender.h"
#include "scripts/services/clan_manager.h"
#include "scripts/services/player_data.h"
#include "tests/account/account_fixture.h"

using namespace account_test;
using game::ClanManager;

namespace {

// Takes the place of the chat sender under the node name NetworkManager and keeps each line, so a
// test can tell a message that was passed on from one that was held back.
struct FakeChat : vz::Node, game::ClanChatSender {
  FakeChat() : vz::Node("NetworkManager") {}
  std::vector<std::string> lines;
  void send_clan_chat(const std::string& m) override { lines.push_back(m); }
};

struct ClanFixture : AccountFixture {
  ClanManager* cm = nullptr;
  game::PlayerData* pd = nullptr;
  FakeChat* chat = nullptr;
  std::vector<std::string> events;

  // The client starts with a stored access token. Chat and player data join the tree before the
  // manager, and the signals are connected before any reply is fed in, so events misses nothing.
  void start() {
    make_client([](vz::MemoryCredentialStore& s) { s.store("access_token", "A1"); });
    chat = tree.get_root()->add_child(std::make_unique<FakeChat>());
    pd = tree.get_root()->add_child(std::make_unique<game::PlayerData>());
    cm = tree.get_root()->add_child(std::make_unique<ClanManager>());
    cm->clan_joined.connect([this](int id) { events.push_back("joined " + std::to_string(id)); });
    cm->clan_data_updated.connect([this](vz::Variant) { events.push_back("data"); });
    cm->clan_left.connect([this] { events.push_back("left"); });
    cm->member_list_updated.connect([this](vz::Variant m) { events.push_back("members " + m.dump()); });
  }
  // Calls the reply handler directly, without a request. The outcome is given twice, as the
  // argument and as the success field of the envelope, and the two agree here.
  void reply(const std::string& endpoint, bool ok, const json& data, const std::string& message = "") {
    cm->_on_api_response(endpoint, ok, json{{"success", ok}, {"message", message}, {"data", data}});
  }
};

// Zero means that no usable id was found. 2147483647 is the largest 32-bit int and is accepted;
// one more gives 0 instead of wrapping to a negative id. The clans segment need not come first in
// the path.
TEST(ClanIds, ExtractionIsBounded) {
  std::vector<std::pair<std::string, int>> cases = {
      {"/clans/12/join", 12},  {"/clans/7", 7},         {"/clans/abc/join", 0},
      {"/clans", 0},           {"/x/clans/3/leave", 3}, {"/clans/2147483647", 2147483647},
      {"/clans/2147483648", 0}, {"/clans/99999999999999999999999/join", 0},
  };
  for (auto& [endpoint, id] : cases) EXPECT_EQ(ClanManager::_extract_clan_id(endpoint), id) << endpoint;
}

TEST_F(ClanFixture, CreationNeedsTheExactMessageAndWritesNoProfileFields) {
  start();
  reply("/clans", true, json{{"id", 5}, {"name", "Wolves"}}, "Created");
  EXPECT_FALSE(cm->is_in_clan);
  reply("/clans", false, json{{"id", 5}}, "Clan created successfully");
  EXPECT_FALSE(cm->is_in_clan);
  reply("/clans", true, json{{"id", 5}, {"name", "Wolves"}, {"tag", "WLF"}}, "Clan created successfully");
  EXPECT_TRUE(cm->is_in_clan);
  // The full list is compared, so this also proves that the two earlier replies emitted nothing.
  EXPECT_EQ(events, (std::vector<std::string>{"joined 5", "data"}));
  EXPECT_EQ(pd->clan_id, 0);
  EXPECT_EQ(cm->current_clan["tag"], "WLF");
}

TEST_F(ClanFixture, JoinStoresTheIdThenAsksForTheRecordWhichEntersTheClan) {
  start();
  service.envelope("POST", "/clans/12/join", true, "Joined");
  service.envelope("GET", "/clans/12", true, "", json{{"id", 12}, {"name", "Wolves"}, {"tag", "WLF"}, {"motto", "x"}});
  cm->join_clan(12);
  ASSERT_TRUE(pump([&] { return pd->clan_id == 12; }));
  EXPECT_FALSE(cm->is_in_clan);  // the record has not arrived yet
  ASSERT_TRUE(pump([&] { return cm->is_in_clan; }));
  EXPECT_EQ(pd->clan_name, "Wolves");
  EXPECT_EQ(pd->clan_tag, "WLF");
  EXPECT_EQ(cm->current_clan["motto"], "x");  // kept whole
  // Entering through a fetched record reports only the data; the joined signal does not fire on
  // this route.
  EXPECT_EQ(events, (std::vector<std::string>{"data"}));
  EXPECT_TRUE(service.last("GET", "/clans/12").has_value());
}

TEST_F(ClanFixture, OutsideAClanNothingIsSent) {
  start();
  cm->leave_clan();
  cm->fetch_clan_data();
  cm->fetch_members();
  cm->send_clan_message("hello");
  // The condition is never true, so pump runs to its limit and gives a wrongly sent request time
  // to reach the service.
  pump([] { return false; }, 50);
  EXPECT_EQ(service.request_count(), 0u);
  EXPECT_TRUE(chat->lines.empty());
  // A record reply alone puts the player in the clan, after which the same chat call goes through.
  reply("/clans/3", true, json{{"id", 3}});
  cm->send_clan_message("hello");
  EXPECT_EQ(chat->lines, (std::vector<std::string>{"hello"}));
}

TEST_F(ClanFixture, LeavingClearsTheClanButKeepsTheRole) {
  start();
  pd->clan_role = "officer";
  reply("/clans/3", true, json{{"id", 3}, {"name", "Wolves"}, {"tag", "WLF"}});
  reply("/clans/3/members", true, json::array({{{"id", 1}, {"role", "leader"}}}));
  // A refused leave must change nothing; only the successful reply below clears the state.
  reply("/clans/3/leave", false, json::object());
  EXPECT_TRUE(cm->is_in_clan);
  reply("/clans/3/leave", true, json::object());
  EXPECT_FALSE(cm->is_in_clan);
  EXPECT_TRUE(cm->current_clan.empty());
  EXPECT_TRUE(cm->clan_members.empty());
  EXPECT_EQ(pd->clan_id, 0);
  EXPECT_EQ(pd->clan_tag, "");
  EXPECT_EQ(pd->clan_role, "officer");
  EXPECT_EQ(events.back(), "left");
}

TEST_F(ClanFixture, MemberListMustBeAnArray) {
  start();
  reply("/clans/3/members", true, json{{"id", 1}});
  // Data of the wrong shape is reported as an empty list rather than passed on to the listeners.
  EXPECT_EQ(events, (std::vector<std::string>{"members []"}));
  cm->_on_api_response("/clans/3/members", false, json());  // transport failure: nothing
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(ClanFixture, RoleRanksDecideKickingAndPromoting) {
  start();
  pd->user_id = 1;
  struct Case {
    std::string own, other;
    bool kick;
  };
  // Equal ranks may not kick each other. An empty own role leaves the player out of the list, and
  // the last row expects that a target with an unknown role can still be kicked.
  std::vector<Case> cases = {{"officer", "officer", false}, {"leader", "co-leader", true},
                             {"co-leader", "leader", false}, {"member", "", false},
                             {"officer", "", true},
                             {"member", "member", false},    {"", "stranger", true}};
  for (auto& c : cases) {
    json members = json::array();
    if (!c.own.empty()) members.push_back({{"id", 1}, {"role", c.own}});
    if (!c.other.empty()) members.push_back({{"id", 2}, {"role", c.other}});
    else members.push_back({{"id", 2}});  // no role: a member
    cm->clan_members = members;
    EXPECT_EQ(cm->can_kick(2), c.kick) << c.own << " vs " << c.other;
  }
  // Member 99 is not in the list, so the player's own role decides these two answers: co-leader
  // may promote, officer may not.
  cm->clan_members = json::array({{{"id", 1}, {"role", "co-leader"}}});
  EXPECT_TRUE(cm->can_promote(99));
  cm->clan_members = json::array({{{"id", 1}, {"role", "officer"}}});
  EXPECT_FALSE(cm->can_promote(99));
  EXPECT_EQ(cm->get_member_role(77), "member");
}

}  // namespace
