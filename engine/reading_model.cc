/*
 * Filters the bytes first, then cuts them into numbered lines, from which the plain lines are
 * taken.
 */
#include "reading_model.h"

namespace kalvora::model {

std::vector<std::pair<std::string, std::uint64_t>> NumberedLines(std::string_view bytes) {
  // NULs go before line ends are sought, so CR NUL LF still counts as one end.
  std::string read;
  for (char c : bytes.substr(0, bytes.find('\x1A'))) {
    if (c != '\0') read += c;
  }
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  std::uint64_t number = 1;
  std::string line;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] != '\r' && read[i] != '\n') {
      line += read[i];
      continue;
    }
    if (!line.empty()) lines.emplace_back(line, number);
    line.clear();
    if (read[i] == '\r' && i + 1 < read.size() && read[i + 1] == '\n') ++i;
    ++number;
  }
  if (!line.empty()) lines.emplace_back(line, number++);
  // "a LF b" gives 2 with or without a final LF; empty input gives 0.
  lines.emplace_back("", number - 1);
  return lines;
}

std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (auto& [line, number] : NumberedLines(bytes)) {
    // The closing count pair is empty, so it is dropped here.
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kalvora::model
