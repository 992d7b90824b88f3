// The GPI and the GPX of any bytes: the GPI is whole record by record, as the tests' own walk
// reads it, and holds exactly the point of each data line with valid coordinates; the GPX is
// exactly its header, the waypoint of each line and its end.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "gpi_walker.h"
#include "gpx_file.h"
#include "input_kind.h"
#include "io_error.h"
#include "list_line.h"
#include "pitch_list.h"
#include "reading_model.h"
#include "target_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kalvora;
  using namespace kalvora::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Bytes that are XML, a zip, a picture or a web page are no Original list, and the target
  // runs say so before they read a line.
  try {
    RefuseWhatIsNoOriginalList("list_Original.txt", bytes.substr(0, kInputKindHead));
  } catch (const IoError&) {
    return 0;
  }
  const std::string original = WriteScratch("list_Original.txt", bytes);
  constexpr auto kBytes = LineChunkReader::Decoding::kBytes;
  const std::vector<std::string> lines = model::Lines(bytes);

  PitchLines expected;
  std::string gpx;
  StringSink gpxSink(gpx);
  AppendGpxHeader("list", gpxSink);
  for (const std::string& line : lines) {
    ListReading ignored;
    AppendGpxWaypoint(line, gpxSink, ignored);
    if (!IsCommentLine(line)) AddNuviPitch(line, expected);
  }
  AppendGpxFooter(gpxSink);
  // A list without one pitch is refused, as by every run.
  try {
    const std::string gpxPath =
        RunTarget(TargetKind::Gpx, original, Replace::kAllowed, platform::SystemFiles(), kBytes);
    if (expected.pitches.empty()) Fail("GPX run took a list without a pitch");
    if (ReadAll(gpxPath) != gpx) Fail("GPX run wrote other waypoints");
  } catch (const IoError& e) {
    if (e.Kind() != kNoPitches || !expected.pitches.empty()) Fail(e.what());
  }

  TargetOptions options;
  options.unixTime = 1700000000;
  try {
    const std::string gpi = RunTarget(TargetKind::Gpi, original, Replace::kAllowed,
                                      platform::SystemFiles(), kBytes, nullptr, options);
    const testing::WalkedGpi walked = testing::WalkGpi(ReadAll(gpi));
    if (!walked.problems.empty()) Fail("GPI is not whole: " + walked.problems.front());
    using Point = std::tuple<std::int32_t, std::int32_t, std::string, std::string>;
    std::vector<Point> found, wanted;
    for (const auto& poi : walked.pois) {
      found.emplace_back(poi.latitude, poi.longitude, poi.name, poi.comment);
    }
    for (const Pitch& pitch : expected.pitches) {
      wanted.emplace_back(pitch.latitude, pitch.longitude, expected.NameOf(pitch),
                          expected.CommentOf(pitch));
    }
    std::sort(found.begin(), found.end());
    std::sort(wanted.begin(), wanted.end());
    if (found != wanted) Fail("GPI holds other points than the list's lines");
  } catch (const IoError& e) {
    if (e.Kind() != kNoPitches || !expected.pitches.empty()) Fail(e.what());
  }
  return 0;
}
