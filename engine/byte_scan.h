#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The scans that look at every byte of a list. Each has a plain version beside the fast one:
// the fast one must always give what the plain one gives, and a test compares the two.
namespace kalvora {

// Bit i is set where byte i of s is b, for the first 64 bytes of s; nothing beyond s is read.
std::uint64_t ByteMask64(std::string_view s, char b) noexcept;

// Bit i is set where byte i of s is a CR or an LF, for the first 64 bytes of s.
std::uint64_t LineEndMask64(std::string_view s) noexcept;

// The first position from `from` on whose byte is outside the printable ASCII bytes 0x20 to
// 0x7E, or the size of s.
std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept;

// The same scans a byte at a time: what a platform without the vector instructions runs.
namespace plain {

// As kalvora::ByteMask64.
std::uint64_t ByteMask64(std::string_view s, char b) noexcept;
// As kalvora::LineEndMask64.
std::uint64_t LineEndMask64(std::string_view s) noexcept;
// As kalvora::PlainAsciiEnd.
std::size_t PlainAsciiEnd(std::string_view s, std::size_t from) noexcept;

}  // namespace plain

}  // namespace kalvora
