// Whole runs on any bytes end, and write exactly one line for each non-empty input line that
// they keep, in order: every line for the Original and ASC runs, every data line for the CSV
// runs.
#include <string>
#include <vector>

#include "collected.h"
#include "coordinates.h"
#include "fuzz_support.h"
#include "input_kind.h"
#include "io_error.h"
#include "list_line.h"
#include "original_run.h"
#include "reading_model.h"
#include "target_rewriters.h"
#include "target_run.h"
#include "town_split.h"

namespace kalvora::fuzz {
namespace {

// Runs run, which writes the lines expected, or refuses the list where no line is a pitch.
template <typename Run>
void Expect(Run run, bool anyPitch, const std::string& expected, std::string_view name) {
  try {
    const std::string output = run();
    if (!anyPitch) Fail(std::string(name) + " run took a list without a pitch");
    if (ReadAll(output) != expected) Fail(std::string(name) + " run wrote other lines");
  } catch (const IoError& e) {
    if (e.Kind() != kNoPitches || anyPitch) Fail(std::string(name) + " run: " + e.what());
  }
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
  bool anyPitch = false;
  for (const std::string& line : lines) {
    if (IsCommentLine(line)) {
      expected += line;
    } else {
      AscToOriginalLine(line, expectedSink);
      anyPitch = anyPitch || ValidCoordinates(FieldsOf(line));
    }
    expected += "\r\n";
  }
  // Bytes that are XML or a zip are no ASC list; their readers have a target of their own.
  bool ascList = false;
  try {
    ascList = InputKindOf("list.asc", bytes.substr(0, kInputKindHead)) == InputKind::kAsc;
  } catch (const IoError&) {
  }
  if (ascList) {
    Expect([&] { return RunOriginal(asc, platform::SystemFiles(), kBytes); }, anyPitch, expected,
           "Original");
  }

  // Bytes that are XML, a zip, a picture or a web page are no Original list, and the target
  // runs say so before they read a line.
  try {
    RefuseWhatIsNoOriginalList("list_Original.txt", bytes.substr(0, kInputKindHead));
  } catch (const IoError&) {
    return 0;
  }
  const std::string original = WriteScratch("list_Original.txt", bytes);
  std::string nuvi, csv, ascOut;
  for (const std::string& line : lines) {
    ascOut += Collected(OriginalToAscLine, line);
    if (IsCommentLine(line)) continue;
    nuvi += Collected(OriginalToNuviLine, line) + "\r\n";
    csv += Collected(OriginalToCsvLine, line) + "\r\n";
  }
  const auto target = [&original](TargetKind kind) {
    return [&original, kind] {
      return RunTarget(kind, original, Replace::kAllowed, platform::SystemFiles(), kBytes);
    };
  };
  Expect(target(TargetKind::Nuvi), anyPitch, nuvi, "Nuevi");
  Expect(target(TargetKind::Csv), anyPitch, csv, "CSV");
  Expect(target(TargetKind::Asc), anyPitch, ascOut, "ASC");
  return 0;
}
