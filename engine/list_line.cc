#include "list_line.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  const std::size_t size = s.size() < kWindow ? s.size() : kWindow;
  std::uint64_t mask = 0;
#if defined(__SSE2__) || defined(_M_X64)
  constexpr std::size_t kBlock = 16;
  const __m128i needle = _mm_set1_epi8(b);
  const auto hits = [&needle](const char* bytes) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return std::uint64_t{
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, needle)))};
  };
  if (size >= kBlock) {
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) mask |= hits(s.data() + i) << i;
    // The last block ends where s ends and overlaps the one before, whose bytes give the same
    // bits again: nothing is read beyond s, and nothing is copied.
    if (i < size) mask |= hits(s.data() + size - kBlock) << (size - kBlock);
  } else if (size > 0) {
    char copy[kBlock] = {};
    std::memcpy(copy, s.data(), size);
    mask = hits(copy) & ((std::uint64_t{1} << size) - 1);
  }
#else
  for (std::size_t i = 0; i < size; ++i) {
    if (s[i] == b) mask |= std::uint64_t{1} << i;
  }
#endif
  return mask;
}

void TakeWords(std::string_view& s, std::string_view* words, std::size_t count) noexcept {
  std::uint64_t spaces = ByteMask64(s, ' ');
  const bool seenWhole = s.size() <= kWindow;
  std::size_t start = 0;
  std::size_t taken = 0;
  for (; taken < count && spaces != 0; ++taken) {
    const auto space = static_cast<std::size_t>(std::countr_zero(spaces));
    spaces &= spaces - 1;
    words[taken] = s.substr(start, space - start);
    start = space + 1;
  }
  s.remove_prefix(start);
  for (; taken < count; ++taken) {
    // Past the window the spaces are looked for one by one; where s has none left, every
    // further word is empty and s stays.
    words[taken] = seenWhole ? s.substr(0, 0) : TakeWord(s);
  }
}

bool IsCommentLine(std::string_view line) noexcept { return !line.empty() && line[0] == ';'; }

std::size_t CoordinateHeadLength(std::string_view line) noexcept {
  // Both commas are nearly always in the line's first bytes.
  std::uint64_t commas = ByteMask64(line, ',');
  if (commas != 0) {
    const auto first = static_cast<std::size_t>(std::countr_zero(commas));
    commas &= commas - 1;
    if (commas != 0) return static_cast<std::size_t>(std::countr_zero(commas)) + 1;
    if (line.size() <= kWindow) return first + 1;
  } else if (line.size() <= kWindow) {
    return 0;
  }
  const Split first = SplitFirst(line, ',');
  const Split second = SplitFirst(first.after, ',');
  return first.head.size() + second.head.size();
}

}  // namespace kalvora
