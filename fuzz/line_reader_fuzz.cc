// The reader with its LF filter hands over the same lines whatever its buffer size and however
// the bytes fall across reads, and they are the lines a byte-at-a-time reading gives.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "line_files.h"

namespace kalvora::fuzz {
namespace {

// The reading rules one byte at a time: the filter's CR before each LF, NUL dropped, a line
// ended by CR and one LF right after it, nothing after the end mark.
std::vector<std::string> ModelLines(std::string_view bytes) {
  std::string filtered;
  for (char c : bytes) {
    if (c == kLf) filtered += kCr;
    if (c != kNul) filtered += c;
  }
  std::vector<std::string> lines(1);
  std::size_t i = 0;
  while (i < filtered.size() && filtered[i] != kEndMark) {
    const char c = filtered[i++];
    if (c != kCr) {
      lines.back() += c;
      continue;
    }
    if (i < filtered.size() && filtered[i] == kLf) ++i;
    if (i < filtered.size() && filtered[i] != kEndMark) lines.emplace_back();
  }
  return lines;
}

std::vector<std::string> ReaderLines(const std::string& path, std::size_t chunk) {
  ListLineReader reader(chunk);
  reader.Open(path, ReadFilter::kLfToCrLf);
  std::vector<std::string> lines;
  do {
    lines.emplace_back(reader.ReadLine());
  } while (!reader.AtEnd());
  return lines;
}

}  // namespace
}  // namespace kalvora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora::fuzz;
  if (size == 0) return 0;
  // The first byte picks a small buffer, so that every split of the input is reached.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string path = WriteScratch("input", bytes);
  const std::vector<std::string> model = ModelLines(bytes);
  if (ReaderLines(path, chunk) != model) Fail("small buffer differs from the model");
  if (ReaderLines(path, kalvora::kDefaultReadChunk) != model) {
    Fail("default buffer differs from the model");
  }
  return 0;
}
