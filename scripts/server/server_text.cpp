/*
 * Makes outside text valid by decoding it to code points and encoding them again.
 * next_code_point() yields a character or U+FFFD, append_utf8() writes it in its shortest form,
 * and sanitize_text() filters and counts between the two steps.
 */
#include "scripts/server/server_text.h"

#include <cstdint>

namespace game {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Does no range check; the decoder delivers valid code points only. U+00E9 takes the second
// branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads one code point at `i` (advancing it); malformed input yields U+FFFD
// and skips one byte, so decoding always makes progress.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // Leads 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 would pass U+10FFFF.
  // `min` is the smallest value that needs this length.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return REPLACEMENT;
  }
  // Keeps the loop below inside the view. E2 82 at the end of the text gives two U+FFFD, one for
  // each byte.
  if (i + len > s.size()) {
    ++i;
    return REPLACEMENT;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return REPLACEMENT;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 80 decodes to 0, below its `min` of 0x800, and is refused as overlong; surrogates have
  // no valid UTF-8 form.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return REPLACEMENT;
  }
  i += len;
  return c;
}

}  // namespace

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  // A first guess only: one malformed byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) append_utf8(out, next_code_point(bytes, i));
  return out;
}

std::string sanitize_text(std::string_view text, std::size_t max_chars) {
  std::string out;
  out.reserve(text.size() < max_chars ? text.size() : max_chars);
  std::size_t kept = 0;
  // Dropped control characters do not count towards the limit, but replacements do.
  for (std::size_t i = 0; i < text.size() && kept < max_chars;) {
    char32_t c = next_code_point(text, i);
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) continue;
    append_utf8(out, c);
    ++kept;
  }
  return out;
}

}  // namespace game
