#pragma once
// What the clan service needs of the multiplayer service: a line on the clan
// chat channel.
#include <string>

namespace game {

class ClanChatSender {
 public:
  virtual ~ClanChatSender() = default;
  virtual void send_clan_chat(const std::string& message) = 0;
};

}  // namespace game
