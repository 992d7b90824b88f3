#include "byte_scan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#define KALVORA_SSE2 1
#include <emmintrin.h>
#endif

namespace kalvora {
namespace {

constexpr std::size_t kWindow = 64;

constexpr std::size_t Window(std::string_view s) noexcept {
  return s.size() < kWindow ? s.size() : kWindow;
}

constexpr bool IsLineEnd(char c) noexcept { return c == '\r' || c == '\n'; }

constexpr bool IsPlainAscii(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x20 && b < 0x7F;
}

#ifdef KALVORA_SSE2
constexpr std::size_t kBlock = 16;

__m128i Load(const char* bytes) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

std::uint64_t Bits(__m128i hits) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))};
}

// The mask over the first 64 bytes of s of what hits finds in a block of 16. The last block
// ends where s ends and overlaps the one before, whose bytes give the same bits again: nothing
// is read beyond s, and nothing is copied but a list's last few bytes.
template <typename Hits>
std::uint64_t Mask64(std::string_view s, Hits hits) noexcept {
  const std::size_t size = Window(s);
  if (size < kBlock) {
    if (size == 0) return 0;
    char copy[kBlock] = {};
    std::memcpy(copy, s.data(), size);
    return Bits(hits(Load(copy))) & ((std::uint64_t{1} << size) - 1);
  }
  std::uint64_t mask = 0;
  std::size_t i = 0;
  for (; i + kBlock <= size; i += kBlock) mask |= Bits(hits(Load(s.data() + i))) << i;
  if (i < size) mask |= Bits(hits(Load(s.data() + size - kBlock))) << (size - kBlock);
  return mask;
}
#endif

}  // namespace

namespace plain {

std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < Window(s); ++i) {
    if (s[i] == b) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

std::uint64_t LineEndMask64(std::string_view s) noexcept {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < Window(s); ++i) {
    if (IsLineEnd(s[i])) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  std::size_t i = from;
  while (i < s.size() && IsPlainAscii(s[i])) ++i;
  return i;
}

}  // namespace plain

#ifdef KALVORA_SSE2

std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  const __m128i needle = _mm_set1_epi8(b);
  return Mask64(s, [needle](__m128i block) { return _mm_cmpeq_epi8(block, needle); });
}

std::uint64_t LineEndMask64(std::string_view s) noexcept {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  return Mask64(s, [cr, lf](__m128i block) {
    return _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
  });
}

std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  // As signed bytes, everything from 0x80 on sorts below 0x20 as well.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  std::size_t i = from;
  for (; i + kBlock <= s.size(); i += kBlock) {
    const __m128i block = Load(s.data() + i);
    const auto look = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del))));
    if (look != 0) return i + static_cast<std::size_t>(std::countr_zero(look));
  }
  return plain::PlainAsciiEnd(s, i);
}

#else

std::uint64_t ByteMask64(std::string_view s, char b) noexcept { return plain::ByteMask64(s, b); }

std::uint64_t LineEndMask64(std::string_view s) noexcept { return plain::LineEndMask64(s); }

std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  return plain::PlainAsciiEnd(s, from);
}

#endif

}  // namespace kalvora
