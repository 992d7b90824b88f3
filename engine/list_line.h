#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kalvora {

// The bytes that end lines and lists.
inline constexpr char kCr = '\x0D';
inline constexpr char kLf = '\x0A';
inline constexpr char kNul = '\x00';
inline constexpr char kEndMark = '\x1A';
inline constexpr std::string_view kCrLf = "\r\n";

// Positions count from 1; 0 means "not found". Every piece is a view into the string it was
// taken from, so taking a line apart copies nothing.

// Position of the first byte equal to b in s, or 0 when there is none.
std::size_t FindFirst(std::string_view s, char b) noexcept;

// Bytes 1 to p of s (the separator included); empty when p is 0.
std::string_view Head(std::string_view s, std::size_t p) noexcept;

// Bytes 1 to p - 1 of s; empty when p is 0.
std::string_view Before(std::string_view s, std::size_t p) noexcept;

// Bytes p + 1 to the end of s; the whole of s when p is 0.
std::string_view After(std::string_view s, std::size_t p) noexcept;

// s split at its first byte b: the position and the three pieces the callers choose from.
struct Split {
  std::size_t pos;
  std::string_view head;
  std::string_view before;
  std::string_view after;
};

// Splits s at the first b; a missing b leaves the left pieces empty and the right one whole.
Split SplitFirst(std::string_view s, char b) noexcept;

// The bytes of s before its first space, removing them and that space from s; with no space
// in s the word is empty and s stays as it is.
std::string_view TakeWord(std::string_view& s) noexcept;

// The first count words of s exactly as count calls of TakeWord take them, and s as they leave
// it; the spaces are found for many words at once.
void TakeWords(std::string_view& s, std::string_view* words, std::size_t count) noexcept;

// True for a blank of a list's line, as may stand around its fields: a space or a TAB.
constexpr bool IsBlank(char c) noexcept { return c == ' ' || c == '\t'; }

// s without the blanks at its start.
std::string_view TrimLeadingBlanks(std::string_view s) noexcept;

// s without the blanks at its ends.
std::string_view TrimBlanks(std::string_view s) noexcept;

// True for a comment line: one whose first byte is ";".
bool IsCommentLine(std::string_view line) noexcept;

// Length of the coordinate head of a data line: its bytes up to and including the second
// comma, each comma found with SplitFirst.
std::size_t CoordinateHeadLength(std::string_view line) noexcept;

}  // namespace kalvora
