/*
 * Turns Windows-1252 bytes into UTF-8 text or hexadecimal digits for messages.
 */
#include "cp1252_text.h"

#include <cstddef>

#include "list_encoding.h"

namespace kalvora {
namespace {

constexpr std::size_t kLongestQuote = 64;

}  // namespace

std::string Shown(std::string_view bytes) {
  std::string out;
  const bool cut = bytes.size() > kLongestQuote;
  // The limit counts input bytes, so the UTF-8 result can be longer than 64 bytes.
  for (unsigned char b : bytes.substr(0, kLongestQuote)) {
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b >= 0x80 && b < 0xA0) {
      const char16_t c = kCp1252High[b - 0x80];
      if (c == 0) {
        out += '?';
      } else {
        AppendUtf8(c, out);
      }
    } else {
      // Outside 0x80 to 0x9F a byte equals its Unicode number: 0xE4 is U+00E4.
      AppendUtf8(b, out);
    }
  }
  if (cut) out += "\xE2\x80\xA6";
  return out;
}

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  out += Shown(bytes);
  out += '"';
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that 0xE4 gives the indexes 14 and 4; a negative char would index before kDigits.
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace kalvora
