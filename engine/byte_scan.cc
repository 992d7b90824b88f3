/*
 * Scans text a byte at a time, giving either a bit mask over at most the first 64 bytes or the
 * position where printable ASCII stops.
 */
#include "byte_scan.h"

namespace kalvora::plain {
namespace {

constexpr std::size_t Window(std::string_view s) noexcept { return s.size() < 64 ? s.size() : 64; }

}  // namespace

std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < Window(s); ++i) {
    // The 1 is widened before the shift, as an int could not be shifted that far: a hit at byte 40
    // sets bit 40.
    if (s[i] == b) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

std::uint64_t LineEndMask64(std::string_view s) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < Window(s); ++i) {
    if (s[i] == '\r' || s[i] == '\n') mask |= std::uint64_t{1} << i;
  }
  return mask;
}

std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  std::size_t i = from;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 &&
         static_cast<unsigned char>(s[i]) < 0x7F) {
    ++i;
  }
  return i;
}

}  // namespace kalvora::plain
