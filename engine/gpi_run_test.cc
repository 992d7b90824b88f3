#include "gpi_run.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bmp_icon.h"
#include "faulty_file_system.h"
#include "file_system_calls.h"
#include "gpi_walker.h"
#include "io_error.h"
#include "pitch_list.h"
#include "target_run.h"
#include "test_support.h"
#include "workers.h"

namespace kalvora {
namespace {

using ::kalvora::testing::CsvFields;
using ::kalvora::testing::FsCall;
using ::kalvora::testing::GpxSeeRead;
using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WalkedGpi;
using ::kalvora::testing::WalkGpi;
using ::kalvora::testing::WriteBytes;

constexpr std::int64_t kFixedTime = 1700000000;

class GpiRunTest : public ::testing::Test {
 protected:
  // Writes the Original list ch_Original.txt and makes its GPI at the fixed time.
  WalkedGpi Convert(std::string_view original, ListReading* reading = nullptr) {
    WriteBytes(Input(), original);
    TargetOptions options;
    options.unixTime = kFixedTime;
    const std::string output =
        RunTarget(TargetKind::Gpi, Input(), Replace::kAllowed, platform::SystemFiles(),
                  LineChunkReader::Decoding::kDetect, reading, options);
    EXPECT_EQ(output, dir_.File("ch.gpi"));
    const WalkedGpi walked = WalkGpi(ReadBytes(output));
    EXPECT_EQ(walked.problems, std::vector<std::string>{});
    // GPXSee, stricter than GPSBabel, takes the file whole with every point.
    if (const auto read = GpxSeeRead(KALVORA_GPI_READER, output)) {
      EXPECT_NE(read->find("#status\tOK"), std::string::npos) << *read;
      EXPECT_NE(read->find("#waypoints\t" + std::to_string(walked.pois.size()) + "\n"),
                std::string::npos)
          << *read;
    }
    return walked;
  }
  // What GPSBabel reads of ch.gpi, as its unicsv; nothing where it is not installed.
  std::optional<std::string> GpsBabelRead() {
    if (!::kalvora::testing::OnPath("gpsbabel")) return std::nullopt;
    const std::string csv = dir_.File("babel.csv");
    const auto babel = ::kalvora::testing::RunCommand(
        {"gpsbabel", "-i", "garmin_gpi", "-f", dir_.File("ch.gpi"), "-o", "unicsv", "-F", csv},
        dir_);
    EXPECT_EQ(babel.status, 0) << babel.err;
    return ReadBytes(csv);
  }
  // Makes the GPI of the list written last through files, at the fixed time; its bytes.
  std::string ConvertThrough(FileSystem& files) {
    TargetOptions options;
    options.unixTime = kFixedTime;
    RunTarget(TargetKind::Gpi, Input(), Replace::kAllowed, files,
              LineChunkReader::Decoding::kDetect, nullptr, options);
    return ReadBytes(dir_.File("ch.gpi"));
  }
  std::string Input() const { return dir_.File("ch_Original.txt"); }

  TempDir dir_;
};

// Pitches of one place keep the list's order in the GPI, wherever the index puts their area.
TEST_F(GpiRunTest, PitchesOfOnePlaceKeepTheListsOrder) {
  std::string original;
  for (int i = 0; i < 300; ++i) original += "8." + std::to_string(i) + ",47.1,\"1 A;x\"\r\n";
  for (const char* name : {"1 C", "1 A", "1 B"})
    original += "9.5,46.5,\"" + std::string(name) + ";\"\r\n";
  std::vector<std::string> names;
  for (const ::kalvora::testing::WalkedPoi& poi : Convert(original).pois) {
    if (poi.longitude == Semicircles(9.5)) names.push_back(poi.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"1 C", "1 A", "1 B"}));
}

// Each point's name and comment are those of the Nuevi CSV's two text fields, without their
// quotes, in Windows-1252; lines without valid coordinates and comments are left out.
TEST_F(GpiRunTest, EveryPitchIsThePointOfItsNuviLine) {
  ListReading reading;
  const WalkedGpi gpi = Convert(
      "; Kopf\r\n"
      "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"\r\n"
      "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n"
      "\r\n"
      "8.2, 47.3,\"80331 M\xDCNCHEN;Stra\xDF"
      "e \"Mitte\"\tam\tSee\"\r\n"
      "-8.3,\t-47.4 ,\"9000 OHNE SEMIKOLON\"\r\n"
      "180,-90,\"1 X;y\"\r\n",
      &reading);
  EXPECT_EQ(gpi.fileName, "ch.gpi");
  EXPECT_EQ(gpi.time, kFixedTime - 631065600);
  EXPECT_EQ(gpi.codePage, 1252);
  EXPECT_EQ(gpi.groupName, "ch");
  EXPECT_EQ(gpi.categoryNames, std::vector<std::string>{"ch"});
  ASSERT_EQ(gpi.icons.size(), 1u);
  EXPECT_EQ(reading.leftOut.count, 0u);
  using Point = std::tuple<std::int32_t, std::int32_t, std::string, std::string>;
  std::set<Point> points;
  for (const auto& poi : gpi.pois) {
    EXPECT_EQ(poi.categories, std::vector<std::uint16_t>{0});
    EXPECT_EQ(poi.bitmaps, std::vector<std::uint16_t>{0});
    points.insert({poi.latitude, poi.longitude, poi.name, poi.comment});
  }
  const std::set<Point> expected = {
      {Semicircles(47.42330), Semicircles(9.37510), "9000 ST. GALLEN",
       "Parkplatz Kreuzbleiche [WC]"},
      {Semicircles(47.2), Semicircles(8.1), "12345 GARMISCH-PARTE_", "NKIRCHEN Parkplatz [WC]"},
      {Semicircles(47.3), Semicircles(8.2), "80331 M\xDCNCHEN",
       "Stra\xDF"
       "e \"Mitte\" am See"},
      {Semicircles(-47.4), Semicircles(-8.3), "", "9000 OHNE SEMIKOLON"},
      {Semicircles(-90), INT32_MIN, "1 X", "y"}};
  EXPECT_EQ(points, expected);
}

// A blank before the description's opening quote, and blanks at the ends of the name and the
// comment, are no part of them: the GPI holds them as the GPX does.
TEST_F(GpiRunTest, NamesAndCommentsHoldNoStrayQuotesOrBlanks) {
  struct Case {
    std::string line;
    std::string name;
    std::string comment;
  };
  const std::vector<Case> cases = {
      {"8.1, 47.1, \"12345 MUENCHEN;Platz\"", "12345 MUENCHEN", "Platz"},
      {"8.1, 47.1,\t\"12345 MUENCHEN;Platz\"", "12345 MUENCHEN", "Platz"},
      {"8.1,47.1,\"12345 MUENCHEN  ;  RAX Park 'n' Camp \"", "12345 MUENCHEN", "RAX Park 'n' Camp"},
      {"8.1,47.1,  \"9000 OHNE SEMIKOLON\" ", "", "9000 OHNE SEMIKOLON"},
      {"8.1,47.1,\"12345 ABCDEFGHIJKLMN  RAX;Park\"", "12345 ABCDEFGHIJKLMN _", "RAX Park"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const WalkedGpi gpi = Convert(c.line + "\r\n");
    ASSERT_EQ(gpi.pois.size(), 1u);
    EXPECT_EQ(gpi.pois[0].name, c.name);
    EXPECT_EQ(gpi.pois[0].comment, c.comment);
    const std::string gpx = ReadBytes(RunTarget(TargetKind::Gpx, Input()));
    if (!c.name.empty() && c.name.find('_') == std::string::npos) {
      EXPECT_NE(gpx.find("<name>" + c.name + "</name>"), std::string::npos) << gpx;
    }
  }
}

TEST(SemicirclesTest, RoundToTheNearestAndWrapAt180) {
  EXPECT_EQ(Semicircles(0), 0);
  EXPECT_EQ(Semicircles(90), 1 << 30);
  EXPECT_EQ(Semicircles(-90), -(1 << 30));
  EXPECT_EQ(Semicircles(180), INT32_MIN);
  EXPECT_EQ(Semicircles(-180), INT32_MIN);
  // 1e-6 degrees is 11.93 semicircles.
  EXPECT_EQ(Semicircles(1e-6), 12);
  EXPECT_EQ(Semicircles(-1e-6), -12);
  // Halves round away from zero; a semicircle is 180 / 2^31 degrees.
  constexpr double kSemicircle = 180.0 / 2147483648.0;
  EXPECT_EQ(Semicircles(0.5 * kSemicircle), 1);
  EXPECT_EQ(Semicircles(-0.5 * kSemicircle), -1);
  EXPECT_EQ(Semicircles(2.5 * kSemicircle), 3);
  EXPECT_EQ(Semicircles(-2.5 * kSemicircle), -3);
  EXPECT_EQ(Semicircles(std::nextafter(2.5 * kSemicircle, 0.0)), 2);
  EXPECT_EQ(Semicircles(std::nextafter(-2.5 * kSemicircle, 0.0)), -2);
}

// GPSBabel, a reader apart from this one, finds the same names, comments and coordinates.
TEST_F(GpiRunTest, GpsBabelReadsThePoints) {
  if (!::kalvora::testing::OnPath("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  Convert(
      "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"\r\n"
      "11.0855,47.4921,\"82467 GARMISCH-PARTENKIRCHEN;Am Hausberg [Strom, WC]\"\r\n"
      "10.8932,47.5667,\"87629 F\xDCSSEN;Wohnmobilplatz \"am\tSee\" [V/E]\"\r\n"
      "-0.5274,45.9441,\"17400 ST. JEAN D'ANGELY A\"\r\n");
  const std::string csv = dir_.File("read.csv");
  const auto babel = ::kalvora::testing::RunCommand(
      {"gpsbabel", "-i", "garmin_gpi", "-f", dir_.File("ch.gpi"), "-o", "unicsv", "-F", csv}, dir_);
  ASSERT_EQ(babel.status, 0) << babel.err;
  struct Read {
    double latitude, longitude;
    std::string name, comment;
  };
  const std::vector<Read> expected = {
      {47.42330, 9.37510, "9000 ST. GALLEN", "Parkplatz Kreuzbleiche [WC]"},
      {47.4921, 11.0855, "82467 GARMISCH-PARTE_", "NKIRCHEN Am Hausberg [Strom, WC]"},
      {47.5667, 10.8932, "87629 F\xC3\x9CSSEN", "Wohnmobilplatz \"am See\" [V/E]"},
      {45.9441, -0.5274, "", "17400 ST. JEAN D'ANGELY A"}};
  std::vector<std::vector<std::string>> rows;
  const std::string read = ReadBytes(csv);
  std::string_view text = read;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    rows.push_back(CsvFields(text.substr(0, end)));
  }
  ASSERT_EQ(rows.size(), expected.size() + 1) << read;
  ASSERT_GE(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][3], "Name");
  EXPECT_EQ(rows[0][4], "Description");
  std::size_t found = 0;
  for (const Read& e : expected) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::vector<std::string>& row = rows[i];
      ASSERT_GE(row.size(), 5u) << read;
      if (row[4] != e.comment) continue;
      ++found;
      EXPECT_EQ(row[3], e.name);
      EXPECT_NEAR(std::stod(row[1]), e.latitude, 1e-6);
      EXPECT_NEAR(std::stod(row[2]), e.longitude, 1e-6);
    }
  }
  EXPECT_EQ(found, expected.size()) << read;
}

// A line that is no point is left out and named; the lines are numbered as an editor numbers
// them, empty lines and comments counted.
TEST_F(GpiRunTest, LinesWithoutValidCoordinatesAreLeftOutAndNamed) {
  ListReading reading;
  const WalkedGpi gpi = Convert(
      "8.1,47.1,\"1 A;gut\"\r\n"
      "; Kommentar\r\n"
      "\r\n"
      "8.x,47.1,\"2 B;Längengrad\"\r\n"
      "8.1,47..1,\"3 C;Breitengrad\"\r\n"
      "8.1 47.1 \"4 D;kein Komma\"\r\n"
      "180.5,47.1,\"5 E;zu weit östlich\"\r\n"
      "8.1,-90.01,\"6 F;zu weit südlich\"\r\n"
      "+8.1,  47.1\t,\"7 G;gut\"\n"
      ",,\"8 H;leer\"\r\n",
      &reading);
  ASSERT_EQ(gpi.pois.size(), 2u);
  EXPECT_EQ(reading.leftOut.count, 6u);
  EXPECT_EQ(reading.leftOut.first, (std::vector<std::uint64_t>{4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(LeftOutText(reading.leftOut),
            "6 Zeilen ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeilen 4, 5, 6, "
            "7, 8, 10)");
}

TEST(LeftOutTextTest, NamesTheFirstTenLines) {
  LeftOutLines lines;
  for (std::uint64_t line = 1; line <= 12; ++line) lines.Add(line * 2);
  EXPECT_EQ(LeftOutText(lines),
            "12 Zeilen ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeilen 2, 4, 6, "
            "8, 10, 12, 14, 16, 18, 20, \xE2\x80\xA6)");
  LeftOutLines one;
  one.Add(4);
  EXPECT_EQ(LeftOutText(one),
            "1 Zeile ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeile 4)");
  EXPECT_EQ(LeftOutText({}), "");
}

// Left-out lines are counted across the chunks a large list is read in.
TEST_F(GpiRunTest, LeftOutLinesAreNumberedAcrossChunks) {
  std::string list;
  for (int i = 1; i <= 40000; ++i) {
    list += i % 9999 == 0 ? "x,y,\"1 A;b\"\r\n" : "8.1,47.1,\"1 A;b\"\r\n";
  }
  ListReading reading;
  const WalkedGpi gpi = Convert(list, &reading);
  EXPECT_EQ(gpi.pois.size(), 39996u);
  EXPECT_EQ(reading.leftOut.first, (std::vector<std::uint64_t>{9999, 19998, 29997, 39996}));
}

// A list without a valid point fails, names the lines it left out, and writes nothing.
TEST_F(GpiRunTest, AListWithoutAValidPointFailsAndWritesNothing) {
  for (const auto& [list, told] : std::vector<std::pair<std::string, std::string>>{
           {"; nur Kommentar\r\n8.x,47.1,\"1 A;b\"\r\n",
            ": 1 Zeile ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeile 2)"},
           {"; nur Kommentar\r\n", ""}}) {
    WriteBytes(Input(), list);
    try {
      RunTarget(TargetKind::Gpi, Input());
      ADD_FAILURE() << "no failure";
    } catch (const IoError& e) {
      EXPECT_EQ(e.Kind(), kNoPitches);
      EXPECT_EQ(e.what(), IoErrorText(kNoPitches) + told);
    }
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch_Original.txt"});
  }
}

// Many points form an index: no area holds more than 128, every point lies in every box above
// it, and each is there once.
TEST_F(GpiRunTest, ManyPointsAreIndexedInNestedAreas) {
  std::string list;
  std::set<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    const double longitude = -10 + (i * 7919 % 5000) * 0.004;
    const double latitude = 40 + (i * 104729 % 5000) * 0.002;
    const std::string name = std::to_string(10000 + i) + " ORT";
    names.insert(name);
    list += std::to_string(longitude) + "," + std::to_string(latitude) + ",\"" + name + ";x\"\r\n";
  }
  const WalkedGpi gpi = Convert(list);
  ASSERT_EQ(gpi.pois.size(), 5000u);
  std::set<std::string> found;
  for (const auto& poi : gpi.pois) found.insert(poi.name);
  EXPECT_EQ(found, names);
  EXPECT_LE(gpi.mostPoisInArea, kMostPitchesInArea);
  EXPECT_GE(gpi.areas, 5000 / kMostPitchesInArea);
  EXPECT_GE(gpi.depth, 3u);
}

// Lists of about one area, and of about two, are indexed whole, each point once, each area within
// its limit, the areas of each split apart, and GPSBabel reads every point.
TEST_F(GpiRunTest, ListsAtTheEdgesOfAnAreaAreIndexedWhole) {
  for (const auto& [count, areas] :
       std::vector<std::pair<int, std::size_t>>{{127, 1}, {128, 1}, {129, 3}, {256, 3}, {257, 5}}) {
    SCOPED_TRACE(count);
    std::string list;
    std::set<std::string> names;
    for (int i = 0; i < count; ++i) {
      const std::string name = std::to_string(10000 + i) + " ORT";
      names.insert(name);
      list += std::to_string(8 + (i * 37 % count) * 0.001) + "," +
              std::to_string(47 + (i * 53 % count) * 0.0005) + ",\"" + name + ";x\"\r\n";
    }
    const WalkedGpi gpi = Convert(list);
    EXPECT_TRUE(gpi.problems.empty()) << gpi.problems.front();
    std::multiset<std::string> found;
    for (const auto& poi : gpi.pois) found.insert(poi.name);
    EXPECT_EQ(found, std::multiset<std::string>(names.begin(), names.end()));
    EXPECT_EQ(gpi.areas, areas);
    if (const auto read = GpsBabelRead()) {
      EXPECT_EQ(static_cast<int>(std::count(read->begin(), read->end(), '\n')), count + 1);
    }
  }
}

// Lists a selection finds hard are indexed whole, each area within its limit: sorted, reversed,
// and one point over and over, with its texts and without.
TEST_F(GpiRunTest, ListsInHardOrdersAreIndexedWhole) {
  const std::vector<std::function<std::string(int)>> lines = {
      [](int i) { return std::to_string(i * 0.001) + ",47.1,\"" + std::to_string(i) + " A;b\""; },
      [](int i) { return std::to_string(9 - i * 0.001) + ",47.1,\"1 A;b\""; },
      [](int) { return std::string("8.1,47.1,\"1 A;b\""); },
      [](int) { return std::string("8.1,47.1,\"\""); }};
  for (std::size_t kind = 0; kind < lines.size(); ++kind) {
    SCOPED_TRACE(kind);
    std::string list;
    for (int i = 0; i < 5000; ++i) list += lines[kind](i) + "\r\n";
    const WalkedGpi gpi = Convert(list);
    EXPECT_EQ(gpi.pois.size(), 5000u);
    EXPECT_LE(gpi.mostPoisInArea, kMostPitchesInArea);
    EXPECT_GE(gpi.areas, 5000 / kMostPitchesInArea);
  }
}

// An index too large for one thread is written at its places by several, as the same bytes as
// written in order; a write that fails there fails the run and keeps the old GPI.
TEST_F(GpiRunTest, AnIndexPlacedOnThreadsIsTheIndexWrittenInOrder) {
  std::string list;
  constexpr int kPoints = 60000;  // about 6 MB of records
  for (int i = 0; i < kPoints; ++i) {
    // Points scattered over a box, every tenth the same point, each with a name of its own.
    const int at = i % 10 == 0 ? 0 : i * 7919 % 49999;
    list += std::to_string(5 + at % 223 * 0.01) + "," + std::to_string(45 + at / 223 * 0.01) +
            ",\"" + std::to_string(i) + " ORT;Stellplatz am See\"\r\n";
  }
  const WalkedGpi placed = Convert(list);
  EXPECT_EQ(placed.pois.size(), static_cast<std::size_t>(kPoints));
  const std::string bytes = ReadBytes(dir_.File("ch.gpi"));
  // GPSBabel finds every point's own name too.
  if (::kalvora::testing::OnPath("gpsbabel")) {
    const TempDir scratch;
    const std::string csv = scratch.File("read.csv");
    const auto babel = ::kalvora::testing::RunCommand(
        {"gpsbabel", "-i", "garmin_gpi", "-f", dir_.File("ch.gpi"), "-o", "unicsv", "-F", csv},
        scratch);
    ASSERT_EQ(babel.status, 0) << babel.err;
    std::set<std::string> names;
    const std::string read = ReadBytes(csv);
    std::string_view text = read;
    text.remove_prefix(text.find('\n') + 1);
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(end + 1)) {
      const std::vector<std::string> row = CsvFields(text.substr(0, end));
      ASSERT_GE(row.size(), 5u);
      EXPECT_EQ(row[4], "Stellplatz am See");
      names.insert(row[3]);
    }
    std::set<std::string> expected;
    for (int i = 0; i < kPoints; ++i) expected.insert(std::to_string(i) + " ORT");
    EXPECT_TRUE(names == expected) << names.size() << " names read";
  }
  ::kalvora::testing::FaultyFileSystem inOrder;
  ASSERT_FALSE(inOrder.WritesAtPlaces());
  EXPECT_TRUE(ConvertThrough(inOrder) == bytes);

  ::kalvora::testing::FaultyFileSystem failing;
  failing.writesAtPlaces = true;
  failing.syncsBeside = true;
  // The first write is the file's start; those after it are the threads' places.
  failing.before = [](FsCall call, int earlier) {
    if (call == FsCall::kWrite && earlier == 5) throw IoError(kDiskFull);
  };
  WriteBytes(dir_.File("ch.gpi"), "old");
  EXPECT_IO_ERROR(ConvertThrough(failing), kDiskFull);
  EXPECT_EQ(ReadBytes(dir_.File("ch.gpi")), "old");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.gpi", "ch_Original.txt"}));
}

// A list read in parts on several threads gives the texts that reading it in order gives, also
// where each character of a UTF-8 list grows into more bytes of Windows-1252 and the names are
// cut: "Ⅷ", three bytes, is "VIII".
TEST_F(GpiRunTest, AListReadInPartsGivesTheTextsOfAListReadInOrder) {
  std::string eights;
  for (int i = 0; i < 60; ++i) eights += "\xE2\x85\xA7";
  const std::vector<std::string> lines = {
      ",\"3920 ZERMATT TAESCH BAHNHOF;Stellplatz [Strom, WC]\"\r\n",
      ",\"" + eights + ";" + eights + "\"\n"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::string list;
    for (int i = 0; i < 2000; ++i) {
      list += std::to_string(5 + i % 97 * 0.01) + "," + std::to_string(45 + i / 97 * 0.01) + line;
    }
    Convert(list);
    const std::string inParts = ReadBytes(dir_.File("ch.gpi"));
    ::kalvora::testing::FaultyFileSystem inOrder;
    ASSERT_FALSE(inOrder.ReadsAtPlaces());
    EXPECT_TRUE(ConvertThrough(inOrder) == inParts);
  }
}

// A GPI is made on workers from 2 MB on where the machine has four processors or more, below
// the line runs' bound: its records are then written from more than one thread.
TEST_F(GpiRunTest, AListOfThreeMegabytesHasWorkersOnFourProcessors) {
  std::string list;
  while (list.size() < 3'000'000) {
    list += std::to_string(5 + list.size() % 9973 * 1e-4) + ",47.1,\"1 A;b\"\r\n";
  }
  ASSERT_LT(list.size(), kLeastBytesForWorkers);
  WriteBytes(Input(), list);
  ::kalvora::testing::FaultyFileSystem threads;
  threads.writesAtPlaces = true;
  threads.syncsBeside = true;
  std::mutex mutex;
  std::set<std::thread::id> writers;
  threads.before = [&](FsCall call, int) {
    const std::lock_guard lock(mutex);
    if (call == FsCall::kWrite) writers.insert(std::this_thread::get_id());
  };
  ConvertThrough(threads);
  EXPECT_EQ(writers.size() > 1, std::thread::hardware_concurrency() >= 4);
}

// The same list at the same time gives the same bytes.
TEST_F(GpiRunTest, TheSameListGivesTheSameBytes) {
  std::string list;
  for (int i = 0; i < 3000; ++i) list += "8." + std::to_string(i % 7) + ",47.1,\"1 A;b\"\r\n";
  Convert(list);
  const std::string first = ReadBytes(dir_.File("ch.gpi"));
  Convert(list);
  EXPECT_EQ(ReadBytes(dir_.File("ch.gpi")), first);
}

// A text is cut to the most that every reader reads right, and the cut is counted; one at
// that length is kept whole.
TEST_F(GpiRunTest, ATextLongerThanEveryReaderTakesIsCut) {
  struct Case {
    std::size_t length;
    std::size_t kept;
    std::uint64_t cut;
  };
  EXPECT_EQ(kMostPitchTextBytes, 32763u);
  for (const Case c : {Case{32763, 32763, 0}, Case{32764, 32763, 1}, Case{70000, 32763, 1}}) {
    SCOPED_TRACE(c.length);
    ListReading reading;
    const WalkedGpi gpi = Convert(
        "8.1,47.1,\"1 A;" + std::string(c.length, 'x') + "\"\r\n8.1,47.2,\"1 B;c\"\r\n", &reading);
    EXPECT_EQ(reading.cutTexts, c.cut);
    ASSERT_EQ(gpi.pois.size(), 2u);
    std::set<std::size_t> sizes;
    for (const auto& poi : gpi.pois) sizes.insert(poi.comment.size());
    EXPECT_EQ(sizes, (std::set<std::size_t>{1, c.kept}));
    std::string comment = ",\"";
    comment.append(c.kept, 'x');
    comment.append("\",");
    if (const auto read = GpsBabelRead()) {
      EXPECT_NE(read->find(comment), std::string::npos);
    }
  }
}

// A BMP of width x height whose pixel at (x, y), the top row 0, has colour(x, y) (0xRRGGBB), at
// bits (8 or 24) a pixel, rows stored from the bottom as BMP files store them.
std::string Bmp(int width, int height, int bits, std::uint32_t (*colour)(int, int),
                std::uint32_t compression = 0) {
  const auto u16 = [](std::uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto u32 = [&](std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  std::vector<std::uint32_t> palette;
  std::string pixels;
  const std::size_t row = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  for (int y = height - 1; y >= 0; --y) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      if (bits == 24) {
        line += {char(c & 0xFF), char((c >> 8) & 0xFF), char(c >> 16)};
        continue;
      }
      auto at = std::find(palette.begin(), palette.end(), c);
      if (at == palette.end()) at = palette.insert(at, c);
      line += static_cast<char>(at - palette.begin());
    }
    line.resize(bits == 4 ? row : std::max(row, line.size()), '\0');
    pixels += line.substr(0, row);
  }
  std::string table;
  for (std::uint32_t c : palette) table += u32(c);
  const auto start = static_cast<std::uint32_t>(14 + 40 + table.size());
  return "BM" + u32(start + static_cast<std::uint32_t>(pixels.size())) + u32(0) + u32(start) +
         u32(40) + u32(static_cast<std::uint32_t>(width)) +
         u32(static_cast<std::uint32_t>(height)) + u16(1) + u16(static_cast<std::uint32_t>(bits)) +
         u32(compression) + u32(static_cast<std::uint32_t>(pixels.size())) + u32(2835) + u32(2835) +
         u32(static_cast<std::uint32_t>(palette.size())) + u32(0) + table + pixels;
}

// bmp with its count of palette entries set to entries.
std::string WithEntries(std::string bmp, std::uint32_t entries) {
  for (int i = 0; i < 4; ++i) bmp[46 + i] = static_cast<char>(entries >> (8 * i));
  return bmp;
}

// Red at the top left, blue at the bottom right, green elsewhere in the top row, magenta
// elsewhere: no mirror or swap of rows or colour bytes keeps it.
std::uint32_t Corners(int x, int y) {
  if (x == 0 && y == 0) return 0xFF0000;
  if (x == 19 && y == 15) return 0x0000FF;
  if (y == 0) return 0x00FF00;
  return 0xFF00FF;
}

// The icon keeps the BMP's rows, its colours and their bytes in order, also where a row of the
// BMP is padded (21 pixels wide); the walker reads each palette entry as red, green, blue.
TEST_F(GpiRunTest, TheListsOwnBmpIsTheIconWithItsRowsAndColoursInOrder) {
  for (int width : {20, 21}) {
    for (int bits : {8, 24}) {
      SCOPED_TRACE(width);
      SCOPED_TRACE(bits);
      WriteBytes(dir_.File("ch.bmp"), Bmp(width, 16, bits, Corners));
      const WalkedGpi gpi = Convert("8.1,47.1,\"1 A;b\"\r\n");
      ASSERT_EQ(gpi.icons.size(), 1u);
      EXPECT_TRUE(gpi.problems.empty()) << gpi.problems.front();
      const GpiIcon& icon = gpi.icons[0];
      ASSERT_EQ(icon.width, width);
      ASSERT_EQ(icon.height, 16);
      const auto at = [&](int x, int y) { return icon.palette.at(icon.pixels.at(y * width + x)); };
      EXPECT_EQ(at(0, 0), 0xFF0000u);
      EXPECT_EQ(at(19, 15), 0x0000FFu);
      EXPECT_EQ(at(5, 0), 0x00FF00u);
      EXPECT_EQ(at(0, 15), 0xFF00FFu);
      EXPECT_EQ(at(width - 1, 7), 0xFF00FFu);
      // GPXSee shows the BMP's colours: red, green, blue, and magenta as transparent.
      const TempDir icons;
      if (const auto read = GpxSeeRead(KALVORA_GPI_READER, dir_.File("ch.gpi"), icons.File(""))) {
        for (const std::string colour : {"ff0000", "00ff00", "0000ff", "transparent"}) {
          EXPECT_NE(read->find(colour), std::string::npos) << colour << "\n" << *read;
        }
      }
    }
  }
}

// GPXSee's reader, stricter than GPSBabel, reads every GPI the tests write; where it is not
// beside the project, those reads are skipped, and this test says so.
TEST_F(GpiRunTest, GpxSeeReadsTheMotorhomeInItsColours) {
  const TempDir icons;
  Convert("8.1,47.1,\"1 A;b\"\r\n");
  const auto read = GpxSeeRead(KALVORA_GPI_READER, dir_.File("ch.gpi"), icons.File(""));
  if (!read) GTEST_SKIP() << "GPXSee's GPI parser is not beside the project (../shared/tools)";
  // The roof is red, as the picture draws it.
  EXPECT_NE(read->find("#icon_colours_rgb\ttransparent e02020"), std::string::npos) << *read;
}

// A 24-bit icon of more colours than a palette holds keeps the transparent magenta exact, so
// that the device still leaves it out.
TEST_F(GpiRunTest, AnIconOfManyColoursKeepsItsMagenta) {
  WriteBytes(dir_.File("ch.bmp"), Bmp(24, 24, 24, [](int x, int y) -> std::uint32_t {
               if (x == 0) return kTransparentColour;
               return static_cast<std::uint32_t>(x * 10) << 16 |
                      static_cast<std::uint32_t>(y * 10) << 8 | static_cast<std::uint32_t>(x + y);
             }));
  const WalkedGpi gpi = Convert("8.1,47.1,\"1 A;b\"\r\n");
  ASSERT_EQ(gpi.icons.size(), 1u);
  const GpiIcon& icon = gpi.icons[0];
  EXPECT_LE(icon.palette.size(), 256u);
  for (int y = 0; y < 24; ++y) {
    EXPECT_EQ(icon.palette.at(icon.pixels.at(y * 24)), kTransparentColour) << y;
    EXPECT_NE(icon.palette.at(icon.pixels.at(y * 24 + 1)), kTransparentColour) << y;
  }
}

TEST_F(GpiRunTest, WithoutABmpEveryPointShowsTheMotorhome) {
  const WalkedGpi gpi = Convert("8.1,47.1,\"1 A;b\"\r\n");
  ASSERT_EQ(gpi.icons.size(), 1u);
  const GpiIcon motorhome = MotorhomeIcon();
  EXPECT_EQ(gpi.icons[0].width, 24);
  EXPECT_EQ(gpi.icons[0].height, 24);
  EXPECT_EQ(gpi.icons[0].pixels, motorhome.pixels);
  EXPECT_EQ(gpi.icons[0].palette, motorhome.palette);
  // Its corner is the transparent magenta, its body is not.
  EXPECT_EQ(motorhome.palette.at(motorhome.pixels.at(0)), kTransparentColour);
  EXPECT_NE(motorhome.palette.at(motorhome.pixels.at(12 * 24 + 8)), kTransparentColour);
}

TEST_F(GpiRunTest, ABmpThatIsNoIconFailsAndWritesNothing) {
  const std::uint32_t kRle8 = 1;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zu gro\xC3\x9F", Bmp(25, 24, 8, Corners)},
      {"zu gro\xC3\x9F", Bmp(24, 25, 24, Corners)},
      {"komprimiert", Bmp(20, 16, 8, Corners, kRle8)},
      {"4 Bit", Bmp(20, 16, 4, Corners)},
      {"keine BMP-Datei", "GIF89a"},
      {"zu kurz", Bmp(20, 16, 8, Corners).substr(0, 300)},
      {"leer", Bmp(0, 0, 8, Corners)},
      {"leer", Bmp(20, 0, 8, Corners)},
      {"nennt eine Farbe, die seine Farbtabelle nicht hat",
       WithEntries(Bmp(20, 16, 8, Corners), 3)},
  };
  WriteBytes(Input(), "8.1,47.1,\"1 A;b\"\r\n");
  for (const auto& [why, bmp] : cases) {
    WriteBytes(dir_.File("ch.bmp"), bmp);
    try {
      RunTarget(TargetKind::Gpi, Input());
      ADD_FAILURE() << "no failure for " << why;
    } catch (const IoError& e) {
      EXPECT_EQ(e.Kind(), kBadIcon) << why;
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("ch.bmp"), std::string::npos) << e.what();
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.bmp", "ch_Original.txt"})) << why;
  }
}

// The icon is ch.bmp in any case of letters, as Windows finds it; one that is no plain file is
// refused before the run could wait on it.
TEST_F(GpiRunTest, TheIconIsFoundInAnyCaseAndOneThatIsNoFileIsRefused) {
  WriteBytes(dir_.File("ch.BMP"), Bmp(20, 16, 8, Corners));
  const WalkedGpi gpi = Convert("8.1,47.1,\"1 A;b\"\r\n");
  ASSERT_EQ(gpi.icons.size(), 1u);
  EXPECT_EQ(gpi.icons[0].width, 20);
#ifndef _WIN32
  std::filesystem::remove(dir_.File("ch.BMP"));
  std::filesystem::remove(dir_.File("ch.gpi"));
  ASSERT_EQ(::mkfifo(dir_.File("ch.bmp").c_str(), 0600), 0);
  EXPECT_IO_ERROR(RunTarget(TargetKind::Gpi, Input()), kBadIcon);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.bmp", "ch_Original.txt"}));
#endif
}

}  // namespace
}  // namespace kalvora
