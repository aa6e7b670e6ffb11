// The client's URL check, shared by the desktop and web transports.
#include <charconv>

#include "engine/net/websocket_client_peer.h"

namespace vz {

bool WebSocketClientPeer::parse_url(const std::string& url, Url& out) {
  Url u;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) rest = url.substr(5);
  else if (url.rfind("wss://", 0) == 0) {
    u.tls = true;
    rest = url.substr(6);
  } else {
    return false;
  }
  for (unsigned char c : rest)
    if (c <= 0x20 || c == 0x7f) return false;
  auto slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  u.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  std::string port_text;
  if (authority[0] == '[') {
    auto close = authority.find(']');
    // A closing bracket at index 1 is the empty pair [], which names no host.
    if (close == std::string::npos || close == 1) return false;
    u.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port_text = after.substr(1);
      if (port_text.empty()) return false;
    }
  } else {
    auto colon = authority.rfind(':');
    u.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) return false;
    }
    // A colon still left in the host means an IPv6 address without brackets, as in ::1:80, where
    // address and port cannot be told apart.
    if (u.host.empty() || u.host.find(':') != std::string::npos) return false;
  }
  u.port = u.tls ? 443 : 80;
  if (!port_text.empty()) {
    int p = 0;
    auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), p);
    // from_chars stops at the first non-digit, so the ptr check turns away 80x; 0 and 65536 fail
    // the range.
    if (ec != std::errc() || ptr != port_text.data() + port_text.size() || p < 1 || p > 65535) return false;
    u.port = p;
  }
  out = u;
  return true;
}

}  // namespace vz
