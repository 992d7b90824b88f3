#include "list_check.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "faulty_file_system.h"
#include "line_chunk_reader.h"
#include "original_run.h"
#include "target_run.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;
using Found = std::pair<std::uint64_t, FindingKind>;

const std::string& kGallen = ::kalvora::testing::kPitchAsc;
const std::string kLuzern = "8.30940, 47.05020,\"6000 LUZERN Inseli P am See\"";

struct CheckResult {
  std::vector<Finding> findings;
  CheckSummary summary;
};

CheckResult Check(const TempDir& dir, const std::string& name, std::string_view bytes) {
  const std::string path = dir.File(name);
  WriteBytes(path, bytes);
  CheckResult result;
  result.summary = CheckList(path, [&](const Finding& f) { result.findings.push_back(f); });
  return result;
}

std::vector<Found> Kinds(const std::vector<Finding>& findings) {
  std::vector<Found> found;
  for (const Finding& f : findings) found.emplace_back(f.line, f.kind);
  return found;
}

struct CheckCase {
  std::string name;  // of the list file
  std::string bytes;
  std::vector<Found> found;
};

class CheckCaseTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckCaseTest, FindsWhatIsWrongAtItsLine) {
  const TempDir dir;
  const CheckResult result = Check(dir, GetParam().name, GetParam().bytes);
  EXPECT_EQ(Kinds(result.findings), GetParam().found);
}

using K = FindingKind;

INSTANTIATE_TEST_SUITE_P(
    Lists, CheckCaseTest,
    ::testing::Values(
        // Coordinates.
        CheckCase{"a.asc", "1.5\n", {{1, K::kNoCoordinates}, {1, K::kNoPitches}}},
        CheckCase{
            "a.asc", "x,47.1,\"1 A b\"\n", {{1, K::kLongitudeNotDecimal}, {1, K::kNoPitches}}},
        CheckCase{
            "a.asc", "8.,47.1,\"1 A b\"\n", {{1, K::kLongitudeNotDecimal}, {1, K::kNoPitches}}},
        CheckCase{
            "a.asc", "8.1,4 7,\"1 A b\"\n", {{1, K::kLatitudeNotDecimal}, {1, K::kNoPitches}}},
        CheckCase{
            "a.asc", "-180.5,47.1,\"1 A b\"\n", {{1, K::kLongitudeOutOfRange}, {1, K::kNoPitches}}},
        CheckCase{"a.asc",
                  "+180, -90.0001 ,\"1 A b\"\n",
                  {{1, K::kLatitudeOutOfRange}, {1, K::kNoPitches}}},
        CheckCase{"a.asc",
                  "8.1,90.00000000000000001,\"1 A b\"\n",
                  {{1, K::kLatitudeOutOfRange}, {1, K::kNoPitches}}},
        CheckCase{"a.asc", " +180.000 ,\t-90 ,\"1 A b\"\n", {}},
        // A blank before the opening quote is a note: a CSV reader takes the quote as text.
        CheckCase{"a.asc", "8.1,47.1,\t\"1 A b\"\n", {{1, K::kBlankBeforeQuote}}},
        // The description.
        CheckCase{"a.asc", "8.1,47.1,1 A b\"\n", {{1, K::kDescriptionNotQuoted}}},
        CheckCase{"a.asc", "8.1,47.1,\"1 A b\" \n", {{1, K::kDescriptionNotQuoted}}},
        CheckCase{"a.asc", "8.1,47.1,\"\n", {{1, K::kDescriptionNotQuoted}, {1, K::kNoPostcode}}},
        CheckCase{"a.asc", "8.1,47.1,\"1 A \"b\"\"\n", {{1, K::kQuoteInDescription}}},
        CheckCase{"a.asc", "8.1,47.1,\"LUZERN Inseli\"\n", {{1, K::kNoPostcode}}},
        // Bytes: UTF-8 in a list in Windows-1252, the mark there, control bytes; Windows-1252
        // umlauts are right.
        CheckCase{"a.asc",
                  "8.1,47.1,\"80331 M\xC3\x9C"
                  "NCHEN x \xE4\"\n",
                  {{1, K::kUtf8Sequence}}},
        CheckCase{
            "a.asc", ";Kopf \xE4\n8.1,47.1,\"1 A \xEF\xBB\xBF b\"\n", {{2, K::kByteOrderMark}}},
        // A list in UTF-8, with a mark or without, is told once and checked in Windows-1252.
        CheckCase{"a.asc",
                  "8.1,47.1,\"80331 M\xC3\x9C"
                  "NCHEN x \xC3\xA4\"\n",
                  {{1, K::kDecoded}}},
        CheckCase{"a.asc", "\xEF\xBB\xBF;Kopf\n" + kGallen + "\n", {{1, K::kDecoded}}},
        CheckCase{"a.asc",
                  "\xEF\xBB\xBF"
                  "8.1,47.1,\"1 \xC5\x91 \xE4\xB8\xAD \xC3(\"\n",
                  {{1, K::kDecoded},
                   {1, K::kApproximated},
                   {1, K::kNotInCp1252},
                   {1, K::kMalformedUtf8}}},
        CheckCase{"a.asc",
                  "8.1,47.1,\"80331 M\xDCNCHEN \xE4\xF6\xFC\xDF d\xB4"
                  "A\"\n",
                  {}},
        CheckCase{"a.asc", "8.1,47.1,\"1 A\x0B b\x1B\"\n", {{1, K::kControlByte}}},
        CheckCase{"a.asc", "8.1,47.1,\"1 A\tb\"\n", {}},
        // The postcode is the word the Original run takes: with two spaces before the quote
        // it is empty, and the town is split wrongly.
        CheckCase{"a.asc",
                  "8.1,47.1,  \"9000 A B C D E\"\n",
                  {{1, K::kBlankBeforeQuote}, {1, K::kNoPostcode}}},
        CheckCase{"a.asc", "8.1,47.1, \"9000 A B C D E\"\n", {{1, K::kBlankBeforeQuote}}},
        // Duplicates name the earlier line; the same place written otherwise is the same.
        CheckCase{"a.asc",
                  kGallen + "\n" + kLuzern + "\n" + "9.3751, +47.42330,\"1 X y\"\n",
                  {{3, K::kSameCoordinates}}},
        CheckCase{"a.asc",
                  kGallen + "\n9.375100000000000000001, 47.42330000000000000,\"1 X y\"\n" +
                      "9.375100000000001, 47.4233,\"1 X y\"\n",
                  {{2, K::kSameCoordinates}}},
        // Zero has no sign: the equator and the prime meridian are one place however written.
        CheckCase{"a.asc",
                  "0,0,\"1 X y\"\n-0, 0.0,\"1 X y\"\n+0.000,-0,\"1 X y\"\n0,1,\"1 X y\"\n",
                  {{2, K::kSameCoordinates}, {3, K::kSameCoordinates}}},
        // Original lists.
        CheckCase{"a_Original.txt", kGallen + "\r\n", {{1, K::kNoSemicolon}}},
        CheckCase{"a_ORIGINAL.TXT",
                  "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n",
                  {{1, K::kNuviCut}}},
        CheckCase{"a.asc", "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n", {}},
        // Line numbers as an editor shows them: CR LF, CR and LF each end one line, empty
        // lines count, and nothing after the end mark is read.
        CheckCase{"a.asc", kGallen + "\r\n\r\n" + kLuzern + "\r\nx\r\n", {{4, K::kNoCoordinates}}},
        CheckCase{"a.asc", kGallen + "\r\r" + kLuzern + "\n\nx", {{5, K::kNoCoordinates}}},
        CheckCase{"a.asc", "\r\n\n\r;Kopf\r\r\nx\n", {{6, K::kNoCoordinates}, {6, K::kNoPitches}}},
        CheckCase{"a.asc", kGallen + "\r\n\x1Ax\r\n", {}},
        CheckCase{"a.asc", std::string("8.1,47.1,\"1 A\0B\"\n", 17), {}}));

TEST(ListCheckTest, TextsNameWhatIsWrong) {
  const TempDir dir;
  const CheckResult asc = Check(dir, "a.asc",
                                "8.1,47.1,\"80331 M\xC3\x9C"
                                "NCHEN \xE4\"\n8.1, 47.1,\"LUZERN x\"\n");
  ASSERT_EQ(asc.findings.size(), 3u);
  EXPECT_EQ(asc.findings[0].text,
            "\"\xC3\x83\xC5\x93\" (C3 9C) ist UTF-8 f\xC3\xBCr \"\xC3\x9C\" in einer Liste in "
            "Windows-1252: das Ger\xC3\xA4t zeigt es falsch");
  EXPECT_EQ(asc.findings[1].text, "gleiche Koordinaten wie Zeile 1");
  EXPECT_EQ(asc.findings[2].text,
            "erstes Wort \"LUZERN\" enth\xC3\xA4lt keine Ziffer: keine Postleitzahl, der "
            "Ortsname wird falsch abgetrennt");

  const CheckResult original =
      Check(dir, "b_Original.txt", "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n");
  ASSERT_EQ(original.findings.size(), 1u);
  EXPECT_EQ(original.findings[0].text, "N\xC3\xBCvi zeigt \"12345 GARMISCH-PARTE_\"");
}

// The cut the check announces is the one the Nüvi CSV gets, on both sides of the display's
// width: wide letters fill it after a dozen bytes, narrow ones much later.
TEST(ListCheckTest, AnnouncesExactlyTheCutTheNuviCsvGets) {
  const TempDir dir;
  const std::vector<std::string> places = {"WWWWWWWWWWWX",
                                           "WWWWWWWWWWWWX",
                                           "WWWWWWWWWWWWWX",
                                           "WWWWWWWWWWWWWWX",
                                           "WWWWWWWWWWWWW",
                                           "1234 MMMMMMMMM",
                                           "12345 GARMISCH-PARTE",
                                           "12345 GARMISCH-PARTEN",
                                           "1 iiiiiiiiiiiiiiiiiiiiiiiiiiiii",
                                           "1 iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii"};
  for (const std::string& place : places) {
    SCOPED_TRACE(place);
    const std::string list = dir.File("p_Original.txt");
    WriteBytes(list, "8.1,47.2,\"" + place + ";x\"\r\n");
    const std::string csv = ::kalvora::testing::ReadBytes(RunTarget(TargetKind::Nuvi, list));
    const std::string name = csv.substr(10, csv.find("\",\"") - 10);
    std::vector<std::string> cuts;
    CheckList(list, [&](const Finding& f) {
      if (f.kind == FindingKind::kNuviCut) cuts.push_back(f.text);
    });
    if (name.ends_with('_')) {
      EXPECT_EQ(cuts, std::vector<std::string>{"N\xC3\xBCvi zeigt \"" + name + "\""});
    } else {
      EXPECT_EQ(name, place);
      EXPECT_TRUE(cuts.empty());
    }
  }
}

// Bytes are looked at in blocks of 16; a finding deep in a long line names its own place.
TEST(ListCheckTest, BytesFarIntoTheLineAreFoundAtTheirPlace) {
  const TempDir dir;
  const std::string line = "8.1,47.1,\"1 " + std::string(30, 'A') + "\x7F" + std::string(20, 'B') +
                           "\xC3\x9C" + "\xE4\"\n";
  const CheckResult result = Check(dir, "a.asc", line);
  ASSERT_EQ(result.findings.size(), 2u);
  EXPECT_EQ(result.findings[0].text, "Steuerzeichen 7F an Stelle 43");
  EXPECT_EQ(result.findings[1].kind, FindingKind::kUtf8Sequence);
}

// Many places, so that they are looked up in several parts, in a list of many chunks with every
// line end: every repeat is found at its line and names the first line of its place, in line
// order, whatever else lies between.
TEST(ListCheckTest, RepeatsNameTheFirstLineOfTheirPlace) {
  std::string list;
  std::map<std::pair<int, int>, std::uint64_t> first;
  std::vector<std::pair<std::uint64_t, std::string>> expected;
  std::uint64_t line = 0;
  for (int i = 0; i < 100000; ++i) {
    // Every seventh pitch lies where an earlier one lay.
    const int x = i % 7 == 6 ? (i * 37) % (i - 1) : i;
    const int y = x % 90;
    list += std::to_string(x % 180) + "." + std::to_string(1000 + x / 180) + "," +
            std::to_string(y) + ",\"1 A b\"" +
            (i % 3 == 0   ? "\n"
             : i % 3 == 1 ? "\r\n"
                          : "\r");
    ++line;
    const auto [it, isNew] = first.try_emplace({x, y}, line);
    if (!isNew) {
      expected.emplace_back(line, "gleiche Koordinaten wie Zeile " + std::to_string(it->second));
    }
    if (i % 1000 == 0) {
      list += "\r\n";
      ++line;
    }
  }
  const TempDir dir;
  const CheckResult result = Check(dir, "a.asc", list);
  std::vector<std::pair<std::uint64_t, std::string>> found;
  for (const Finding& f : result.findings) found.emplace_back(f.line, f.text);
  ASSERT_GT(list.size(), 6 * 256 * 1024u);
  ASSERT_GT(expected.size(), 14000u);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(result.summary.lines, line);
}

TEST(ListCheckTest, SummaryCountsLinesErrorsAndNotes) {
  const TempDir dir;
  const CheckResult result = Check(dir, "a.asc", kGallen + "\r\n;x\r\n\r\n" + kGallen + "\r\nx");
  EXPECT_EQ(result.summary.lines, 5u);
  EXPECT_EQ(result.summary.errors, 1u);
  EXPECT_EQ(result.summary.notes, 1u);
  EXPECT_EQ(Check(dir, "e.asc", "").summary.lines, 0u);
}

// The first chunk a check reads ends between the CR and the LF of a line end.
TEST(ListCheckTest, ACrLfAcrossAChunkEdgeIsOneLineEnd) {
  const std::string comment(LineChunkReader::kSmallestChunk - 1, ';');
  const std::string list = comment + "\r\n" + kGallen + "\r\nx\r\n";
  ASSERT_EQ(LineChunkReader::ChunkFor(list.size(), LineChunkReader::kDefaultChunk),
            LineChunkReader::kSmallestChunk);
  const TempDir dir;
  const CheckResult result = Check(dir, "a.asc", list);
  EXPECT_EQ(Kinds(result.findings), (std::vector<Found>{{3, FindingKind::kNoCoordinates}}));
  EXPECT_EQ(result.summary.lines, 3u);
}

// Lists as the Original run writes them and as users keep them must give nothing.
TEST(ListCheckTest, RealListsGiveNoFinding) {
  const std::string list = "; Stellplaetze Schweiz und Bayern\n" + kGallen + "\n" + kLuzern + "\n" +
                           "7.74770, 46.02000,\"3920 ZERMATT TAESCH Bahnhof [Strom, WC]\"\n"
                           "11.57550, 48.13710,\"80331 M\xDCNCHEN CP Thalkirchen\"\n"
                           "-0.52740, 45.94410,\"17400 ST. JEAN d\xB4"
                           "ANGELY Aire de services\"\n"
                           "10.89320,\t47.56670 ,\"87629 F\xDCSSEN Wohnmobilplatz [V/E]\"\n";
  const TempDir dir;
  const CheckResult asc = Check(dir, "alpen.asc", list);
  EXPECT_TRUE(asc.findings.empty()) << asc.findings.front().text;
  EXPECT_EQ(asc.summary.lines, 7u);
  // The Original list the run makes of it, as the target runs will read it.
  const std::string originalPath = RunOriginal(dir.File("alpen.asc"));
  std::vector<Finding> findings;
  CheckList(originalPath, [&](const Finding& f) { findings.push_back(f); });
  EXPECT_TRUE(findings.empty()) << findings.front().text;
}

// The Original list of a GPX, a KML or a CSV names no postcode before its town: its check tells
// only what the device would show wrong. The same lines without their source line are an
// Original list of an ASC list, whose town split needs the postcode.
TEST(ListCheckTest, AnImportedListNeedsNoPostcode) {
  const TempDir dir;
  WriteBytes(dir.File("osm.gpx"),
             "<gpx><wpt lat=\"47.4\" lon=\"9.3\"><name>Camping Alp</name></wpt>"
             "<wpt lat=\"147.4\" lon=\"9.3\"><name>Weit weg</name></wpt></gpx>");
  const std::string original = RunOriginal(dir.File("osm.gpx"));
  std::vector<Finding> findings;
  CheckList(original, [&](const Finding& f) { findings.push_back(f); });
  EXPECT_EQ(Kinds(findings), (std::vector<Found>{}));
  const std::string lines = "9.3, 47.4,\"Camping Alp;\"\r\n9.3, 147.4,\"Weit weg;\"\r\n";
  EXPECT_EQ(Kinds(Check(dir, "hand_Original.txt", ";Quelle: osm.gpx\r\n" + lines).findings),
            (std::vector<Found>{{3, K::kLatitudeOutOfRange}}));
  // "Ã¤" in the source stays what the source says: Kalvora wrote these bytes of decoded text.
  EXPECT_EQ(Kinds(Check(dir, "hand_Original.txt",
                        ";Quelle: osm.gpx\r\n9.3, 47.4,\"Milchm\xC3\xA4"
                        "dchen;Caf\xE9\"\r\n")
                      .findings),
            (std::vector<Found>{}));
  EXPECT_EQ(
      Kinds(Check(dir, "asc_Original.txt", lines).findings),
      (std::vector<Found>{{1, K::kNoPostcode}, {2, K::kLatitudeOutOfRange}, {2, K::kNoPostcode}}));
  // A source line further down, or in an ASC list, is a comment like any other.
  EXPECT_EQ(Kinds(Check(dir, "late_Original.txt", lines + ";Quelle: osm.gpx\r\n").findings),
            Kinds(Check(dir, "asc_Original.txt", lines).findings));
}

// A list of many chunks with an error at line errorAt, and repeats and notes elsewhere.
std::string ListWithErrorAt(int errorAt) {
  std::string list;
  for (int i = 1; list.size() < 600 * 1000; ++i) {
    if (i == errorAt) {
      list += "x\r\n";
    } else {
      // Every place comes back after 3000 lines, so that repeats are told throughout.
      list += "8." + std::to_string(10000 + i % 3000) + ", 47.1,\"9000 ST. GALLEN Park\"\r\n";
    }
  }
  return list;
}

#ifndef _WIN32
// What a check tells of the list at path, its summary last.
std::vector<std::tuple<std::uint64_t, FindingKind, std::string>> Told(
    const std::string& path, FileSystem& files = platform::SystemFiles()) {
  std::vector<std::tuple<std::uint64_t, FindingKind, std::string>> told;
  const CheckSummary summary = CheckList(
      path, [&](const Finding& f) { told.emplace_back(f.line, f.kind, f.text); }, files);
  told.emplace_back(summary.lines, FindingKind::kNoCoordinates, std::to_string(summary.errors));
  return told;
}

// Both readings read the file that was opened: a list saved anew by rename while it is
// checked, as editors save, changes nothing of what is told. (Windows refuses to rename over
// a file that is open.)
TEST(ListCheckTest, AListSavedAnewWhileItIsCheckedDoesNotMixIn) {
  const TempDir dir;
  const std::string path = dir.File("a.asc");
  WriteBytes(path, ListWithErrorAt(10));
  const auto expected = Told(path);
  WriteBytes(dir.File("b.asc"), ListWithErrorAt(20));
  ::kalvora::testing::FaultyFileSystem files;
  files.before = [&](::kalvora::testing::FsCall call, int earlier) {
    if (call == ::kalvora::testing::FsCall::kRead && earlier == 0) {
      std::filesystem::rename(::kalvora::testing::FsPath(dir.File("b.asc")),
                              ::kalvora::testing::FsPath(path));
    }
  };
  EXPECT_TRUE(Told(path, files) == expected);
  EXPECT_EQ(std::get<0>(expected.front()), 10u);
}

// Input that cannot be read twice, a FIFO here as a pipe would be, gives exactly what the same
// bytes give as a file.
TEST(ListCheckTest, AListFromAPipeGivesWhatTheSameBytesGiveAsAFile) {
  const TempDir dir;
  const std::string list = ListWithErrorAt(10);
  WriteBytes(dir.File("a.asc"), list);
  const std::string fifo = dir.File("pipe.asc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << list; });
  const auto told = Told(fifo);
  writer.join();
  EXPECT_TRUE(told == Told(dir.File("a.asc")));
  EXPECT_GT(told.size(), 100u);
}
#endif

#ifndef _WIN32
// A piped list whose scratch copy cannot be written names the scratch folder, not the list.
TEST(ListCheckTest, AFullScratchFolderIsNamed) {
  const TempDir dir;
  const std::string fifo = dir.File("pipe.asc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Less than a pipe holds, so that the writer is done before the reader gives up.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << kLuzern << "\n"; });
  ::kalvora::testing::FaultyFileSystem files;
  files.failing.emplace(::kalvora::testing::FsCall::kWrite, IoError(kDiskFull));
  try {
    CheckList(
        fifo, [](const Finding&) {}, files);
    ADD_FAILURE() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Kind(), kDiskFull);
    EXPECT_EQ(std::string(e.what()),
              "kein Zwischenspeicher in " + files.ScratchFolder() + ": " + IoErrorText(kDiskFull));
  }
  writer.join();
}
#endif

// A list cut short or grown while it is checked fails the check instead of telling findings
// of no version of it.
TEST(ListCheckTest, AListChangedWhileItIsCheckedFailsTheCheck) {
  for (const bool cut : {true, false}) {
    const TempDir dir;
    const std::string path = dir.File("a.asc");
    WriteBytes(path, ListWithErrorAt(10));
    ::kalvora::testing::FaultyFileSystem files;
    files.before = [&](::kalvora::testing::FsCall call, int earlier) {
      if (call != ::kalvora::testing::FsCall::kRead || earlier != 1) return;
      if (cut) {
        std::filesystem::resize_file(::kalvora::testing::FsPath(path), 100000);
      } else {
        std::ofstream(::kalvora::testing::FsPath(path), std::ios::binary | std::ios::app) << "x\n";
      }
    };
    SCOPED_TRACE(cut ? "cut short" : "grown");
    EXPECT_IO_ERROR(CheckList(
                        path, [](const Finding&) {}, files),
                    kInputChanged);
  }
}

// A list in UTF-8 or UTF-16 is told at line 1; each character Windows-1252 lacks is named with
// what is written for it, and its place counts characters as an editor shows them.
TEST(ListCheckTest, ADecodedListNamesWhatWindows1252Lacks) {
  const TempDir dir;
  const std::string utf8 = "8.1,47.1,\"1 \xC3\x9C\xC5\x91 \xE4\xB8\xAD \xC3(\"\r\n";
  std::string le = "\xFF\xFE";
  for (const char16_t unit : std::u16string(u"8.1,47.1,\"1 \u00DC\u0151 \u4E2D\"\r\n")) {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
  }
  const CheckResult fromUtf8 = Check(dir, "a.asc", "\xEF\xBB\xBF" + utf8);
  std::vector<std::string> texts;
  for (const Finding& f : fromUtf8.findings) texts.push_back(f.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "die Liste ist als UTF-8 gespeichert und wird in Windows-1252 geschrieben",
                       "\"\xC5\x91\" wird als \"o\" geschrieben",
                       "\"\xE4\xB8\xAD\" an Stelle 16 fehlt in Windows-1252 und wird als \"?\" "
                       "geschrieben",
                       "ung\xC3\xBCltige UTF-8-Folge C3 an Stelle 18 wird als \"?\" geschrieben"}));
  EXPECT_EQ(fromUtf8.summary.errors, 2u);
  EXPECT_EQ(fromUtf8.summary.notes, 2u);
  const CheckResult fromUtf16 = Check(dir, "b.asc", le);
  ASSERT_EQ(fromUtf16.findings.size(), 3u);
  EXPECT_EQ(fromUtf16.findings[0].text,
            "die Liste ist als UTF-16 LE gespeichert und wird in Windows-1252 geschrieben");
  EXPECT_EQ(fromUtf16.findings[2].text, texts[2]);
}

// Broken UTF-16 is named as such, not as a character that Windows-1252 lacks.
TEST(ListCheckTest, BrokenUtf16IsNamedAsSuch) {
  const TempDir dir;
  std::string le = "\xFF\xFE";
  for (const char16_t unit : std::u16string(u"8.1,47.1,\"1 A \xD800 b\"\r\n")) {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
  }
  std::vector<std::string> texts;
  for (const Finding& f : Check(dir, "a.asc", le).findings) texts.push_back(f.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "die Liste ist als UTF-16 LE gespeichert und wird in Windows-1252 "
                       "geschrieben",
                       "ung\xC3\xBCltige UTF-16-Folge an Stelle 15 wird als \"?\" geschrieben"}));
}

// An odd last byte of a UTF-16 list adds nothing to the Original list, after the last line end
// or at the end of the last line, but the note at the last line.
TEST(ListCheckTest, AnOddLastByteOfUtf16IsLeftOutWithANote) {
  std::string le = "\xFF\xFE";
  for (const char c : std::string("8.1,47.1,\"1 A b\"\r\n8.2,47.1,\"2 B c\"")) le += {c, '\0'};
  const std::string expected = "8.1,47.1,\"1 A;b\"\r\n8.2,47.1,\"2 B;c\"\r\n";
  for (const std::string& list : {le + "x", le + "\r\0\n\0x"}) {
    const TempDir dir;
    std::vector<std::pair<std::uint64_t, std::string>> found;
    for (const Finding& f : Check(dir, "a.asc", list).findings) found.emplace_back(f.line, f.text);
    EXPECT_EQ(found, (std::vector<std::pair<std::uint64_t, std::string>>{
                         {1,
                          "die Liste ist als UTF-16 LE gespeichert und wird in Windows-1252 "
                          "geschrieben"},
                         {2,
                          "ung\xC3\xBCltige UTF-16-Folge: ein einzelnes Byte am Ende der Liste "
                          "wird weggelassen"}}));
    EXPECT_EQ(testing::ReadBytes(RunOriginal(dir.File("a.asc"))), expected);
  }
}

// A control byte's place counts characters in a decoded list too, also after stand-ins of two
// bytes (Ĳ is "IJ").
TEST(ListCheckTest, AControlBytesPlaceCountsCharactersInADecodedList) {
  const TempDir dir;
  std::vector<std::string> texts;
  for (const Finding& f : Check(dir, "a.asc", "8.1,47.1,\"1 \xC4\xB2\x0B b\"\n").findings) {
    texts.push_back(f.text);
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "die Liste ist als UTF-8 gespeichert und wird in Windows-1252 geschrieben",
                "\"\xC4\xB2\" wird als \"IJ\" geschrieben", "Steuerzeichen 0B an Stelle 14"}));
}

// A stand-in is told once per character and line, with how often; a combining mark that
// composes with nothing and a C1 control character are named by their code, as nothing of
// them shows in quotes.
TEST(ListCheckTest, StandInsAreToldOncePerLineAndMarksByTheirCode) {
  const TempDir dir;
  std::string line = "8.1,47.1,\"1 ";
  for (int i = 0; i < 28; ++i) line += "\xC5\x81";
  line += " \xC4\x8D a\xCC\xB8 \xC2\x85\"\r\n";
  std::vector<std::string> texts;
  for (const Finding& f : Check(dir, "a.asc", line).findings) texts.push_back(f.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "die Liste ist als UTF-8 gespeichert und wird in Windows-1252 geschrieben",
                       "\"\xC5\x81\" wird als \"L\" geschrieben (28-mal)",
                       "\"\xC4\x8D\" wird als \"c\" geschrieben", "Zeichen U+0338 wird weggelassen",
                       "Zeichen U+0085 an Stelle 46 fehlt in Windows-1252 und wird als \"?\" "
                       "geschrieben"}));
}

TEST(ListCheckTest, AListThatCannotBeOpenedIsAnInputOpenError) {
  const TempDir dir;
  EXPECT_INPUT_OPEN_ERROR(CheckList(dir.File("missing.asc"), [](const Finding&) {}), kFileNotFound);
}

// Every kind of finding check can give is in the converter's reference and in the manual page, word
// for word, as these lists give it: a new kind or a changed text must be documented.
TEST(ListCheckTest, EveryFindingIsDocumentedWordForWord) {
  const auto lines = [](std::initializer_list<std::string_view> all, std::string_view end) {
    std::string list;
    for (std::string_view line : all) (list += line) += end;
    return list;
  };
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("8.1,47.1,\"1 A ")) utf16 += {c, '\0'};
  utf16 += std::string("\x00\xD8", 2);
  for (const char c : std::string(" b\"\r\n")) utf16 += {c, '\0'};
  utf16 += 'x';
  const std::vector<std::pair<std::string, std::string>> lists = {
      {"a.asc",
       lines({"X,47.1,\"1 A b\"", "8.1,X,\"1 A b\"", "181,47.1,\"1 A b\"", "8.1,91,\"1 A b\"",
              "8.1 47.1 \"1 A b\"", "8.2,47.1,1 A b", "8.3,47.1,\"1 A \"x\" b\"",
              "8.4,47.1,\"X A b\"", "8.5,47.1,\"1 M\xC3\x9CNCHEN b\"",
              "8.6,47.1,\"1 \xEF\xBB\xBF"
              "A b\"",
              "8.7,47.1,\"1 M\xDCNCHEN b\"", "8.8,47.1,\"1 ABCD\x0B b\"", "8.8,47.1,\"1 A b\"",
              "8.9,47.1, \"1 A b\""},
             "\r\n")},
      {"b_Original.txt",
       lines({"8.1,47.1,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz\"", "8.2,47.1,\"12345 A b\""},
             "\r\n")},
      {"c.asc", lines({"\xEF\xBB\xBF"
                       "8.1,47.1,\"1 \xC5\x91 b\"",
                       "8.2,47.1,\"1 a\xCC\xB8 b\"", "8.3,47.1,\"1 AB \xE4\xB8\xAD\"",
                       "8.4,47.1,\"1 ABCDE\xC3 b\""},
                      "\n")},
      {"d.asc", utf16},
      {"e.asc", ";nur ein Kopf\r\n"}};
  const auto read = [](const std::string& path) {
    std::ifstream file(std::string(KALVORA_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  const std::string reference = read("docs/converter.md");
  // The manual page's texts run on over its lines, and roff writes a minus as "\-".
  std::string manual = read("docs/man/kalvora-convert.1.in");
  std::replace(manual.begin(), manual.end(), '\n', ' ');
  for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.erase(at, 1);
  ASSERT_FALSE(reference.empty());
  ASSERT_FALSE(manual.empty());
  std::set<FindingKind> kinds;
  for (const auto& [name, bytes] : lists) {
    const TempDir dir;
    for (const Finding& f : Check(dir, name, bytes).findings) {
      kinds.insert(f.kind);
      EXPECT_NE(reference.find("`" + f.text + "`"), std::string::npos) << f.text;
      EXPECT_NE(manual.find(f.text), std::string::npos) << f.text;
    }
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(FindingKind::kMalformedUtf8) + 1);
}

}  // namespace
}  // namespace kalvora
