#pragma once
// Text from outside (player names, chat, remote-console lines) made safe to
// print and log: valid UTF-8, no control characters, bounded length.
#include <cstddef>
#include <string>
#include <string_view>

namespace game {

// Longest player name and free text that reach the log or a console.
inline constexpr std::size_t MAX_LOGGED_NAME_LENGTH = 32;
inline constexpr std::size_t MAX_LOGGED_TEXT_LENGTH = 256;

// Decodes `bytes` as UTF-8; every malformed sequence becomes U+FFFD.
std::string repair_utf8(std::string_view bytes);

// repair_utf8, then drops C0/C1 control characters and DEL, and keeps at most
// `max_chars` code points.
std::string sanitize_text(std::string_view text, std::size_t max_chars = MAX_LOGGED_TEXT_LENGTH);

}  // namespace game
