/*
 * Splits a list into lines by two separate routes, so that one can be held against the other. One
 * walks the bytes in memory; the other drives LineChunkReader over a file, chunk by chunk or
 * through parts loaded out of order. The numbered results share one shape, so they compare whole.
 */
#include "reading_model.h"

#include <algorithm>
#include <deque>

#include "line_chunk_reader.h"

namespace kalvora::model {

std::vector<std::pair<std::string, std::uint64_t>> NumberedLines(std::string_view bytes) {
  std::string read;
  // NULs go before the split, so a CR and an LF with a NUL between them still make one line end.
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
  lines.emplace_back("", number - 1);
  return lines;
}

std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (auto& [line, number] : NumberedLines(bytes)) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> ReaderLines(const std::string& path, std::size_t chunkBytes) {
  LineChunkReader reader(chunkBytes);
  reader.Open(path, LineChunkReader::Decoding::kBytes);
  std::vector<std::string> lines;
  LineChunk chunk;
  while (reader.Next(chunk)) {
    chunk.ForEachLine([&lines](std::string_view line) { lines.emplace_back(line); });
  }
  return lines;
}

std::vector<std::pair<std::string, std::uint64_t>> NumberedReaderLines(const std::string& path,
                                                                       std::size_t chunkBytes) {
  LineChunkReader reader(chunkBytes);
  reader.Open(path, LineChunkReader::Decoding::kBytes);
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  LineChunk chunk;
  std::uint64_t before = 0;
  while (reader.Next(chunk)) {
    before += chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
      lines.emplace_back(line, before + in + 1);
    });
  }
  // The last line's number can exceed the running count: with before at 1 and a last line at 2,
  // the closing pair gets 2.
  lines.emplace_back("", std::max(before, lines.empty() ? 0 : lines.back().second));
  return lines;
}

std::vector<std::pair<std::string, std::uint64_t>> NumberedPartLines(
    const std::string& path, std::size_t chunkBytes, LineChunkReader::Decoding decoding) {
  LineChunkReader reader(chunkBytes);
  reader.Open(path, decoding);
  // A deque keeps earlier parts in place as it grows. It starts with one so that back() is valid,
  // and the part that NextPart did not fill is popped.
  std::deque<LineChunk> parts(1);
  while (reader.NextPart(parts.back())) parts.emplace_back();
  parts.pop_back();
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) reader.Load(*part);
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  std::uint64_t before = 0;
  for (LineChunk& part : parts) {
    if (!reader.IsBeforeEndMark(part)) continue;
    before += part.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
      lines.emplace_back(line, before + in + 1);
    });
  }
  lines.emplace_back("", std::max(before, lines.empty() ? 0 : lines.back().second));
  return lines;
}

}  // namespace kalvora::model
