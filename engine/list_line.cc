#include "list_line.h"

namespace kalvora {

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

bool IsCommentLine(std::string_view line) noexcept { return !line.empty() && line[0] == ';'; }

std::size_t CoordinateHeadLength(std::string_view line) noexcept {
  const Split first = SplitFirst(line, ',');
  const Split second = SplitFirst(first.after, ',');
  return first.head.size() + second.head.size();
}

}  // namespace kalvora
