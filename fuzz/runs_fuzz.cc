// Whole runs on any bytes end, and write exactly one line for each non-empty input line that
// they keep, in order: every line for the Original and ASC runs, every data line for the CSV
// runs.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "list_line.h"
#include "original_run.h"
#include "reading_model.h"
#include "target_rewriters.h"
#include "target_run.h"
#include "town_split.h"

namespace kalvora::fuzz {
namespace {

void Expect(const std::string& output, const std::string& expected, std::string_view run) {
  if (ReadAll(output) != expected) Fail(std::string(run) + " run wrote other lines");
}

}  // namespace
}  // namespace kalvora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  using namespace kalvora::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string asc = WriteScratch("list.asc", bytes);
  // The model reads bytes; the decoding of UTF-8 and UTF-16 lists has a target of its own.
  constexpr auto kBytes = LineChunkReader::Decoding::kBytes;
  const std::vector<std::string> lines = model::Lines(bytes);

  std::string expected;
  StringSink expectedSink(expected);
  for (const std::string& line : lines) {
    if (IsCommentLine(line)) {
      expected += line;
    } else {
      AscToOriginalLine(line, expectedSink);
    }
    expected += "\r\n";
  }
  Expect(RunOriginal(asc, platform::SystemFiles(), kBytes), expected, "Original");

  const std::string original = WriteScratch("list_Original.txt", bytes);
  std::string nuvi, csv, ascOut;
  for (const std::string& line : lines) {
    ascOut += Collected(OriginalToAscLine, line);
    if (IsCommentLine(line)) continue;
    nuvi += Collected(OriginalToNuviLine, line) + "\r\n";
    csv += Collected(OriginalToCsvLine, line) + "\r\n";
  }
  Expect(RunTarget(TargetKind::Nuvi, original, Replace::kAllowed, platform::SystemFiles(), kBytes),
         nuvi, "Nuevi");
  Expect(RunTarget(TargetKind::Csv, original, Replace::kAllowed, platform::SystemFiles(), kBytes),
         csv, "CSV");
  Expect(RunTarget(TargetKind::Asc, original, Replace::kAllowed, platform::SystemFiles(), kBytes),
         ascOut, "ASC");
  return 0;
}
