/*
 * Cuts lines into views by positions that count from 1. The 0 of a missing separator passes from
 * FindFirst through Head, Before and After, so SplitFirst and TakeWord need no case of their own
 * for it. TakeWords and CoordinateHeadLength read a bit mask of the first 64 bytes and go back to
 * single searches only where a longer line leaves the mask short.
 */
#include "list_line.h"

#include <bit>
#include <cstring>

#include "byte_scan.h"

namespace kalvora {
namespace {

constexpr std::size_t kWindow = 64;

}  // namespace

std::size_t FindFirst(std::string_view s, char b) noexcept {
  const std::size_t index = s.find(b);
  return index == std::string_view::npos ? 0 : index + 1;
}

std::string_view Head(std::string_view s, std::size_t p) noexcept { return s.substr(0, p); }

std::string_view Before(std::string_view s, std::size_t p) noexcept {
  // Without the test, p - 1 would wrap round for 0 and give the whole of s.
  return p == 0 ? s.substr(0, 0) : s.substr(0, p - 1);
}

std::string_view After(std::string_view s, std::size_t p) noexcept { return s.substr(p); }

Split SplitFirst(std::string_view s, char b) noexcept {
  const std::size_t p = FindFirst(s, b);
  return {p, Head(s, p), Before(s, p), After(s, p)};
}

std::string_view TakeWord(std::string_view& s) noexcept {
  const std::size_t p = FindFirst(s, ' ');
  const std::string_view word = Before(s, p);
  s = After(s, p);
  return word;
}

void TakeWords(std::string_view& s, std::string_view* words, std::size_t count) noexcept {
  std::uint64_t spaces = ByteMask64(s, ' ');
  const bool seenWhole = s.size() <= kWindow;
  std::size_t start = 0;
  std::size_t taken = 0;
  for (; taken < count && spaces != 0; ++taken) {
    const auto space = static_cast<std::size_t>(std::countr_zero(spaces));
    // Clears the lowest bit, so that the next round finds the following space.
    spaces &= spaces - 1;
    words[taken] = s.substr(start, space - start);
    start = space + 1;
  }
  // start is just past the last space taken: "A B C" with count 2 leaves "C".
  s.remove_prefix(start);
  for (; taken < count; ++taken) {
    // Past the window the spaces are looked for one by one; where s has none left, every
    // further word is empty and s stays.
    words[taken] = seenWhole ? s.substr(0, 0) : TakeWord(s);
  }
}

std::string_view TrimLeadingBlanks(std::string_view s) noexcept {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) noexcept {
  s = TrimLeadingBlanks(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsCommentLine(std::string_view line) noexcept { return !line.empty() && line[0] == ';'; }

std::size_t CoordinateHeadLength(std::string_view line) noexcept {
  // Both commas are nearly always in the line's first bytes.
  std::uint64_t commas = ByteMask64(line, ',');
  if (commas != 0) {
    const auto first = static_cast<std::size_t>(std::countr_zero(commas));
    commas &= commas - 1;
    // The bit's index counts from 0: in "1,2,x" the second comma is bit 3, so the length is 4.
    if (commas != 0) return static_cast<std::size_t>(std::countr_zero(commas)) + 1;
    if (line.size() <= kWindow) return first + 1;
  } else if (line.size() <= kWindow) {
    return 0;
  }
  const Split first = SplitFirst(line, ',');
  const Split second = SplitFirst(first.after, ',');
  // A missing comma adds an empty head, so one comma gives the first head alone and none gives 0.
  return first.head.size() + second.head.size();
}

}  // namespace kalvora
