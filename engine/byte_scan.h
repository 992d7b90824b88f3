#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#define KALVORA_SSE2 1
#include <emmintrin.h>
#endif

// The scans that look at every byte of a list, and the one place with vector instructions.
// Each has a plain version beside the fast one: the fast one must always give what the plain
// one gives, and a test compares the two. The fast ones are inline, since they run on every
// 64 bytes of a list and a call would cost about what they do.
namespace kalvora {

// The same scans a byte at a time: what a platform without the vector instructions runs.
namespace plain {

// Bit i is set where byte i of s is b, for the first 64 bytes of s; nothing beyond s is read.
std::uint64_t ByteMask64(std::string_view s, char b) noexcept;
// Bit i is set where byte i of s is a CR or an LF, for the first 64 bytes of s.
std::uint64_t LineEndMask64(std::string_view s) noexcept;
// The first position from `from` on whose byte is outside the printable ASCII bytes 0x20 to
// 0x7E, or the size of s.
std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept;

}  // namespace plain

#ifdef KALVORA_SSE2

namespace sse2 {

inline constexpr std::size_t kBlock = 16;

inline __m128i Load(const char* bytes) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline std::uint64_t Bits(__m128i hits) noexcept {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(hits))};
}

// The mask over the first 64 bytes of s of what hits finds in a block of 16. The last block
// ends where s ends and overlaps the one before, whose bytes give the same bits again: nothing
// is read beyond s, and nothing is copied but the last few bytes of a short s.
template <typename Hits>
std::uint64_t Mask64(std::string_view s, Hits hits) noexcept {
  const std::size_t size = s.size() < 64 ? s.size() : 64;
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

}  // namespace sse2

// As plain::ByteMask64.
inline std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  const __m128i needle = _mm_set1_epi8(b);
  return sse2::Mask64(s, [needle](__m128i block) { return _mm_cmpeq_epi8(block, needle); });
}

// As plain::LineEndMask64.
inline std::uint64_t LineEndMask64(std::string_view s) noexcept {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  return sse2::Mask64(s, [cr, lf](__m128i block) {
    return _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
  });
}

// As plain::PlainAsciiEnd.
inline std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  // As signed bytes, everything from 0x80 on sorts below 0x20 as well.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i del = _mm_set1_epi8(0x7F);
  std::size_t i = from;
  for (; i + sse2::kBlock <= s.size(); i += sse2::kBlock) {
    const __m128i block = sse2::Load(s.data() + i);
    const auto look = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del))));
    if (look != 0) return i + static_cast<std::size_t>(std::countr_zero(look));
  }
  return plain::PlainAsciiEnd(s, i);
}

#else

// As plain::ByteMask64.
inline std::uint64_t ByteMask64(std::string_view s, char b) noexcept {
  return plain::ByteMask64(s, b);
}

// As plain::LineEndMask64.
inline std::uint64_t LineEndMask64(std::string_view s) noexcept { return plain::LineEndMask64(s); }

// As plain::PlainAsciiEnd.
inline std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept {
  return plain::PlainAsciiEnd(s, from);
}

#endif

}  // namespace kalvora
