// The town split only inserts its ";": an ASC data line whose description holds at least two
// spaces, none twice in a row, no ";" and no TAB, and no space right after the second comma,
// comes back from the ASC rewriter as it was, with LF.
#include <string>

#include "collected.h"
#include "fuzz_support.h"
#include "list_line.h"
#include "target_rewriters.h"
#include "town_split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  // Shape the bytes into such a line: no line end, ";" or TAB anywhere, two commas, no space
  // after the second one, no two spaces in a row, at least two spaces.
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n' || c == ';' || c == '\t' || c == '\0' || c == '\x1A') continue;
    if (c == ' ' && !line.empty() && line.back() == ' ') continue;
    line += c;
  }
  while (FindFirst(After(line, FindFirst(line, ',')), ',') == 0) line.insert(0, "1,");
  const std::size_t head = CoordinateHeadLength(line);
  while (line.size() > head && line[head] == ' ') line.erase(head, 1);
  std::size_t spaces = 0;
  for (std::size_t i = head; i < line.size(); ++i) spaces += line[i] == ' ';
  if (line.size() == head) line += 'A';
  for (; spaces < 2; ++spaces) line += line.back() == ' ' ? "A " : " A";

  const std::string asc = Collected(OriginalToAscLine, Collected(AscToOriginalLine, line));
  if (asc != line + "\n") fuzz::Fail("round trip changed the line: " + line + " -> " + asc);
  return 0;
}
