#include "original_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "coordinates.h"
#include "io_error.h"
#include "list_source.h"
#include "platform_files.h"
#include "target_rewriters.h"
#include "target_run.h"
#include "test_support.h"
#include "workers.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::SmallDisk;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

using ::kalvora::testing::kPitchOriginal;
const std::string& kPitch = ::kalvora::testing::kPitchAsc;

TEST(OriginalOutputPathTest, FollowsTheInputName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/listen/ch.asc", "/listen/ch_Original.txt"},
      {"/listen/CH.ASC", "/listen/CH_Original.txt"},
      {"/listen/ch.Asc", "/listen/ch_Original.txt"},
      {"/listen/ch", "/listen/ch_Original.txt"},
      {"/listen/ch.txt", "/listen/ch_Original.txt"},
      {"/listen.alt/ch", "/listen.alt/ch_Original.txt"},
      {"/listen/.asc", "/listen/_Original.txt"},
      {"ch.asc", "ch_Original.txt"}};
  for (const auto& [input, output] : cases) EXPECT_EQ(OriginalOutputPath(input), output) << input;
}

class RunOriginalTest : public ::testing::Test {
 protected:
  // Runs on an input of the given bytes and returns the output's bytes.
  std::string Convert(std::string_view input) {
    const std::string path = dir_.File("ch.asc");
    WriteBytes(path, input);
    EXPECT_EQ(RunOriginal(path), dir_.File("ch_Original.txt"));
    return ReadBytes(dir_.File("ch_Original.txt"));
  }

  TempDir dir_{::kalvora::testing::kUmlautFolder};
};

struct RunCase {
  std::string input;
  std::string output;
};

class RunOriginalCaseTest : public RunOriginalTest,
                            public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunOriginalCaseTest, WritesTheOriginalList) {
  EXPECT_EQ(Convert(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RunOriginalCaseTest,
    ::testing::Values(
        RunCase{kPitch + "\n;Schweiz Ost\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r\n;Schweiz Ost\r\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r;Schweiz Ost", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\r\r\n;Schweiz Ost\r\r\n", kPitchOriginal + "\r\n;Schweiz Ost\r\n"},
        RunCase{kPitch + "\n\n\r\n", kPitchOriginal + "\r\n"},
        RunCase{kPitch + "\n   \n", kPitchOriginal + "\r\n ;\r\n"},
        RunCase{";\n\n;x\n" + kPitch, ";\r\n;x\r\n" + kPitchOriginal + "\r\n"},
        RunCase{kPitch + "\n\x1A" + kPitch + "\n", kPitchOriginal + "\r\n"},
        RunCase{std::string("1,2,\"1 A\0B c\"\n", 14), "1,2,\"1 AB;c\"\r\n"}));

// A list large enough for workers that ends after its first line: nothing after the end mark
// is written, however the workers' parts fall; each run is made several times, since a part
// taken too early would show only now and then.
TEST_F(RunOriginalTest, NothingAfterTheEndMarkIsWrittenByTheWorkers) {
  std::string list = kPitch + "\n\x1A";
  while (list.size() < kLeastBytesForWorkers + 1000 * 1000) list += kPitch + "\n";
  for (int run = 0; run < 10; ++run) EXPECT_EQ(Convert(list), kPitchOriginal + "\r\n") << run;
}

// A list in UTF-8 or UTF-16 becomes an Original list in Windows-1252, the bytes the device
// reads; what Windows-1252 lacks is approximated or "?", and counted. With kBytes the bytes
// stay as they are.
TEST_F(RunOriginalTest, AListInUtf8OrUtf16IsWrittenInWindows1252) {
  // "9000 ST. GALLEN Łódź ő ß € „x“ 😀"
  const std::string cp1252 =
      "9.1,47.4,\"9000 ST. GALLEN;L\xF3"
      "dz o \xDF \x80 \x84x\x93 ?\"\r\n";
  const std::string utf8 =
      "9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\x91 \xC3\x9F \xE2\x82\xAC "
      "\xE2\x80\x9Ex\xE2\x80\x9C \xF0\x9F\x98\x80\"";
  const std::u16string wide =
      u"9.1,47.4,\"9000 ST. GALLEN \u0141\u00F3d\u017A \u0151 \u00DF \u20AC \u201Ex\u201C "
      u"\U0001F600\"";
  std::string le = "\xFF\xFE";
  for (const char16_t unit : wide + u"\n") {
    le += static_cast<char>(unit & 0xFF);
    le += static_cast<char>(unit >> 8);
  }
  struct Case {
    const char* name;
    std::string list;
    ListEncoding encoding;
  };
  for (const Case& c :
       {Case{"UTF-8", utf8 + "\n", ListEncoding::kUtf8},
        Case{"UTF-8 with mark", "\xEF\xBB\xBF" + utf8 + "\r\n", ListEncoding::kUtf8},
        Case{"UTF-16 LE", le, ListEncoding::kUtf16Le}}) {
    const std::string path = dir_.File("ch.asc");
    WriteBytes(path, c.list);
    ListReading reading;
    RunOriginal(path, platform::SystemFiles(), LineChunkReader::Decoding::kDetect, &reading);
    EXPECT_EQ(ReadBytes(dir_.File("ch_Original.txt")), cp1252) << c.name;
    EXPECT_EQ(reading.encoding, c.encoding) << c.name;
    EXPECT_EQ(reading.folds.approximated, 3u) << c.name;  // Ł, ź, ő
    EXPECT_EQ(reading.folds.replaced, 1u) << c.name;      // the emoji
  }
  WriteBytes(dir_.File("ch.asc"), utf8 + "\n");
  ListReading reading;
  RunOriginal(dir_.File("ch.asc"), platform::SystemFiles(), LineChunkReader::Decoding::kBytes,
              &reading);
  EXPECT_EQ(reading.encoding, ListEncoding::kWindows1252);
  const std::string asBytes = ReadBytes(dir_.File("ch_Original.txt"));
  EXPECT_NE(asBytes.find("\xC5\x81"), std::string::npos);
}

TEST_F(RunOriginalTest, ReplacesAnEarlierOriginalList) {
  WriteBytes(dir_.File("ch_Original.txt"), "edited by hand\r\n");
  EXPECT_EQ(Convert(kPitch), kPitchOriginal + "\r\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

TEST_F(RunOriginalTest, MissingInputCreatesNothing) {
  EXPECT_INPUT_OPEN_ERROR(RunOriginal(dir_.File("ch.asc")), kFileNotFound);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(RunOriginalTest, RefusesAnInputThatIsALinkToItsOwnOutput) {
  const std::string output = dir_.File("ch_Original.txt");
  WriteBytes(output, kPitch + "\n");
  ::kalvora::testing::MakeLink(output, dir_.File("ch.asc"));
  EXPECT_INPUT_OPEN_ERROR(RunOriginal(dir_.File("ch.asc")), kAccessDenied);
  EXPECT_THROW(RunOriginal(dir_.File("ch.asc")), InputIsOutputError);
  EXPECT_EQ(ReadBytes(output), kPitch + "\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

// Each kind of list, known by its first bytes or, for a Garmin CSV, by its name, becomes the
// Original lines of its points, named as an ASC list's would be.
TEST_F(RunOriginalTest, ReadsEachKindOfList) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string original;
  };
  const Case cases[] = {
      {"osm.gpx",
       "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"47.4233\" lon=\"9.3751\">"
       "<name>9000 ST. GALLEN</name><desc>Parkplatz [WC]</desc></wpt></gpx>\n",
       "9.3751, 47.4233,\"9000 ST. GALLEN;Parkplatz [WC]\"\r\n"},
      {"maps.kml",
       "<kml><Placemark><name>A</name><Point><coordinates>1,2</coordinates></Point>"
       "</Placemark></kml>",
       "1, 2,\"A;\"\r\n"},
      {"named.asc", "  \r\n<gpx><wpt lat=\"1\" lon=\"2\"/></gpx>", "2, 1,\";\"\r\n"},
      {"poi.csv",
       "; Garmin POI\r\n8.1,47.1,\"Name \"\"X\"\"\",\"Comment, with comma\"\r\n\r\n"
       "# note\r\n07.57168,46.17379,Sion; Bahnhof,Strom, Wasser\r\n",
       "8.1, 47.1,\"Name 'X';Comment, with comma\"\r\n"
       "07.57168, 46.17379,\"Sion, Bahnhof;Strom, Wasser\"\r\n"},
      {"ch.CSV", "9.37510, 47.42330,\"9000 ST. GALLEN\",\"Parkplatz [WC]\"\r\n",
       "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz [WC]\"\r\n"},
      {"plain.csv", "9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz [WC]\"\r\n",
       "9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz [WC];\"\r\n"},
      {"hand.csv", "1,2,\"Zum \"Hirsch\" Platz\",x\n", "1, 2,\"Zum 'Hirsch' Platz;x\"\r\n"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File(c.name);
    WriteBytes(path, c.bytes);
    const std::string output = RunOriginal(path);
    EXPECT_EQ(output, OriginalOutputPath(path)) << c.name;
    EXPECT_EQ(ReadBytes(output), ";Quelle: " + std::string(c.name) + "\r\n" + c.original) << c.name;
  }
}

// A CSV is read by its header, whatever the columns' order, case, accents and language, with
// ",", ";" or TAB between its fields and, after ";" and TAB, decimal commas; without a header in
// Garmin's order. A quoted field may go on over line ends.
TEST_F(RunOriginalTest, ReadsACsvByItsHeader) {
  const struct {
    const char* what;
    std::string bytes;
    std::string original;  // without the source line
  } cases[] = {
      {"GPSBabel's unicsv", "No,Latitude,Longitude,Name,Description\r\n1,47.4233,9.3751,Alp,WC\r\n",
       "9.3751, 47.4233,\"Alp;WC\"\r\n"},
      {"a German spreadsheet",
       "Name;Breite;L\xE4nge;Kommentar\r\nSt. Gallen;47,42330;9,37510;WC\r\n",
       "9.37510, 47.42330,\"St. Gallen;WC\"\r\n"},
      {"capitals, umlaut written out, TAB", "BEZEICHNUNG\tLAENGE\tBREITENGRAD\r\nA\t9,5\t47,5\r\n",
       "9.5, 47.5,\"A;\"\r\n"},
      {"an empty field between TABs", "name\tdesc\tlat\tlon\r\nA\t\t\"47,5\"\t9,5\r\n",
       "9.5, 47.5,\"A;\"\r\n"},
      {"UTF-8's umlaut", "\xEF\xBB\xBFtitle,l\xC3\xA4ngengrad,lat,notes\nB,8.1,46.2,x\n",
       "8.1, 46.2,\"B;x\"\r\n"},
      {"quoted names and a line break inside quotes",
       "\"lat\",\"lng\",\"name\",\"desc\"\n46.2,8.1,\"Zwei\nZeilen\",\"a,\nb\nc\"\n46.3,8.2,C,d\n",
       "8.1, 46.2,\"Zwei Zeilen;a, b c\"\r\n8.2, 46.3,\"C;d\"\r\n"},
      {"Garmin's order without a header", "8.1,46.2,\"N\",\"Strom, Wasser\"\n8.2,46.3,M,a;b\n",
       "8.1, 46.2,\"N;Strom, Wasser\"\r\n8.2, 46.3,\"M;a;b\"\r\n"},
      {"blanks around quoted fields", "8.1 , 46.2, \"N\" ,\t\"Strom\"\n",
       "8.1, 46.2,\"N;Strom\"\r\n"},
      // Without a header all after the name is the comment, its quotes as any others.
      {"a quoted comment and more fields", "8.1,46.2,N,\"c\",mehr\n",
       "8.1, 46.2,\"N;'c',mehr\"\r\n"},
      // Quotes that pair up in their line are text of it, as GPSBabel writes a quoted name.
      {"a name that starts with a quoted word",
       "09.67468,45.94119,\"CampToGo\" Lenna,capacity=13\n9.1,45.2,B,c\n",
       "09.67468, 45.94119,\"'CampToGo' Lenna;capacity=13\"\r\n9.1, 45.2,\"B;c\"\r\n"},
      {"comments before the header", "# aus der Tabelle\n;Kopf\nlat;lon\n1,5;2,5\n",
       "2.5, 1.5,\";\"\r\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir_.File("liste.csv"), c.bytes);
    EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("liste.csv"))), ";Quelle: liste.csv\r\n" + c.original)
        << c.what;
  }
}

// The source line is one line whatever the source's name holds, and names it in Windows-1252.
TEST(SourceLineTest, NamesTheFileOnOneLine) {
  EXPECT_EQ(SourceLine("/listen/schweiz.gpx"), ";Quelle: schweiz.gpx\r\n");
  EXPECT_EQ(SourceLine("/listen/zwei\nZeilen\r.csv"), ";Quelle: zwei?Zeilen?.csv\r\n");
  EXPECT_EQ(SourceLine("/listen/\xC5\x81\xC3\xB3"
                       "d\xC5\xBA.kml"),
            ";Quelle: L\xF3"
            "dz.kml\r\n");
  EXPECT_EQ(SourceNamed(";Quelle: a.gpx"), std::optional<std::string_view>("a.gpx"));
  EXPECT_EQ(SourceNamed("; Quelle: a.gpx"), std::nullopt);
  EXPECT_TRUE(IsSourceFile("/x/NOR.csv", "nor.CSV"));
  EXPECT_FALSE(IsSourceFile("/x/nor.csv", "nor.gpx"));
}

// A CSV's points left out are named by their lines, a record over several lines by its last;
// those of a list without any are the refusal's, and a header without both coordinates is
// refused, naming the header.
TEST_F(RunOriginalTest, ACsvNamesItsLinesLeftOut) {
  const std::string path = dir_.File("poi.csv");
  WriteBytes(path, "lon,lat,name,comment\n1,2,A,B\n1,200,C,D\n\n1,2,\"E\nF\"\n1,300,\"G\n\nH");
  ListReading reading;
  RunOriginal(path, platform::SystemFiles(), LineChunkReader::Decoding::kDetect, &reading);
  EXPECT_EQ(reading.leftOut.first, (std::vector<std::uint64_t>{3, 9}));
  std::filesystem::remove(dir_.File("poi_Original.txt"));
  const std::pair<std::string, std::string> refused[] = {
      {"lon,lat,name,comment\n", IoErrorText(kNoPitches)},
      {"1,200,A\n", IoErrorText(kNoPitches) + ": " + LeftOutText(LeftOutLines{1, {1}})},
      {"Name;Ort;Breite\nA;B;47\n", IoErrorText(kNoCoordinateColumns) + ": Name;Ort;Breite"},
      {"Stra\xDF"
       "e,lat,Land\n",
       IoErrorText(kNoCoordinateColumns) + ": Stra\xC3\x9F"
                                           "e,lat,Land"},
  };
  for (const auto& [bytes, text] : refused) {
    WriteBytes(path, bytes);
    try {
      RunOriginal(path);
      ADD_FAILURE() << bytes << ": nothing thrown";
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), text) << bytes;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("poi_Original.txt"))) << bytes;
  }
}

// A GPX or a KML gives the same bytes in each encoding it may be saved in: the reader's rule
// for a list finds it, whatever the first line declares.
TEST_F(RunOriginalTest, AnXmlListGivesTheSameBytesInEveryEncoding) {
  const auto document = [](std::string_view declared, std::string_view text) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(declared) +
           "\"?>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>" + std::string(text) +
           "</name></wpt></gpx>\n";
  };
  const std::string utf8Text = "M\xC3\xBCll \xC3\x9F \xE2\x82\xAC";  // "Müll ß €"
  const std::string utf8 = document("UTF-8", utf8Text);
  std::string le = "\xFF\xFE";
  std::string be = "\xFE\xFF";
  const std::u16string wide =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<gpx><wpt lat=\"1\" "
      u"lon=\"2\"><name>M\u00FCll \u00DF \u20AC</name></wpt></gpx>\n";
  for (const char16_t unit : wide) {
    le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    be += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  }
  const std::pair<const char*, std::string> saved[] = {
      {"UTF-8", utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8},
      {"UTF-16 LE", le},
      {"UTF-16 BE", be},
      {"ISO-8859-1", document("ISO-8859-1", "M\xFCll \xDF &#x20AC;")},
      {"windows-1252", document("windows-1252", "M\xFCll \xDF \x80")},
  };
  for (const auto& [name, bytes] : saved) {
    WriteBytes(dir_.File("ch.gpx"), bytes);
    EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("ch.gpx"))),
              ";Quelle: ch.gpx\r\n2, 1,\"M\xFCll \xDF \x80;\"\r\n")
        << name;
  }
}

// An XML list is read in the encoding it declares, any single-byte code page the system knows,
// and its characters are then folded into Windows-1252 as those of a list in UTF-8; UTF-16 is
// known by its first bytes also without a byte-order mark.
TEST_F(RunOriginalTest, AnXmlListIsReadInTheEncodingItDeclares) {
  const auto document = [](std::string_view declared, std::string_view name) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(declared) +
           "\"?>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>" + std::string(name) +
           "</name></wpt></gpx>\n";
  };
  const auto wide = [](std::u16string_view text, bool little) {
    std::string bytes;
    for (const char16_t unit : text) {
      const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
      bytes += little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
  };
  const std::u16string utf16 =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>"
      u"\u0141\u00F3d\u017A</name></wpt></gpx>";
  const std::pair<const char*, std::string> saved[] = {
      // "Łódź": Ł has no byte of its own in Windows-1252 and is folded, ó stays, ź is folded.
      {"ISO-8859-2", document("ISO-8859-2",
                              "\xA3\xF3"
                              "d\xBC")},
      {"windows-1250", document("windows-1250",
                                "\xA3\xF3"
                                "d\x9F")},
      {"UTF-16 LE without a mark", wide(utf16, true)},
      {"UTF-16 BE without a mark", wide(utf16, false)},
  };
  for (const auto& [name, bytes] : saved) {
    WriteBytes(dir_.File("pl.gpx"), bytes);
    EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("pl.gpx"))),
              ";Quelle: pl.gpx\r\n2, 1,\"L\xF3"
              "dz;\"\r\n")
        << name;
  }
  // "Москва" in KOI8-R: letters Windows-1252 has no stand-in for, never its bytes taken as
  // Windows-1252.
  WriteBytes(dir_.File("ru.gpx"), document("KOI8-R", "\xED\xCF\xD3\xCB\xD7\xC1"));
  ListReading reading;
  EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("ru.gpx"), platform::SystemFiles(),
                                  LineChunkReader::Decoding::kDetect, &reading)),
            ";Quelle: ru.gpx\r\n2, 1,\"??????;\"\r\n");
  EXPECT_EQ(reading.codePage, "KOI8-R");
  EXPECT_EQ(reading.folds.replaced, 6u);
  // One that no table serves is refused, naming it.
  for (const char* encoding : {"x-klingon", "Shift_JIS"}) {
    WriteBytes(dir_.File("ru.gpx"), document(encoding, "x"));
    EXPECT_IO_ERROR(RunOriginal(dir_.File("ru.gpx")), kUnknownEncoding);
    try {
      RunOriginal(dir_.File("ru.gpx"));
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), IoErrorText(kUnknownEncoding) + ": " + encoding);
    }
  }
}

// Past the first piece read, a byte that is no UTF-8 is a "?" as well, named by its line: CR LF
// line ends count once, also where one is cut between two pieces (the first ends after 64 KiB)
// and where one stands across the 64 bytes the line ends are counted in.
TEST_F(RunOriginalTest, ABadByteFarIntoTheListIsNamedByItsLine) {
  const std::string wpt = "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\r\n";
  std::string gpx = "<gpx>\r\n";
  while (gpx.size() + wpt.size() < 65536 - 16) gpx += wpt;
  gpx += "<!--" + std::string(65535 - gpx.size() - 7, 'x') + "-->\r\n";
  ASSERT_EQ(gpx.substr(65535, 2), "\r\n");
  std::vector<std::uint64_t> lines;
  for (int bad = 0; bad < 2; ++bad) {
    for (int i = 0; i < 700; ++i) gpx += wpt;
    lines.push_back(static_cast<std::uint64_t>(std::count(gpx.begin(), gpx.end(), '\n')) + 1);
    gpx += "<wpt lat=\"3\" lon=\"4\"><name>B\xFF</name></wpt>\r\n";
  }
  gpx += "</gpx>\r\n";
  WriteBytes(dir_.File("de.gpx"), gpx);
  ListReading reading;
  const std::string original = ReadBytes(RunOriginal(dir_.File("de.gpx"), platform::SystemFiles(),
                                                     LineChunkReader::Decoding::kDetect, &reading));
  EXPECT_EQ(reading.notUtf8.first, lines);
  const std::string named = "4, 3,\"B?;\"\r\n";
  const std::size_t first = original.find(named);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(original.find(named, first + 1), std::string::npos);
}

// One byte that is no UTF-8 is a "?" and a note naming its line, never a reason to read the
// whole list as Windows-1252; only a list that declares Latin-1 but is all UTF-8 is read as the
// UTF-8 it is, with a note.
TEST_F(RunOriginalTest, ABadByteOfUtf8IsOneQuestionMark) {
  const std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx>\n<wpt lat=\"1\" lon=\"2\"><name>M\xC3\xBCller \xFF "
      "B\xC3\xA4\xC3</name></wpt>\n<wpt lat=\"3\" lon=\"4\"><name>\xE2\x82\xAC\x80</name>"
      "</wpt>\n</gpx>\n";
  WriteBytes(dir_.File("de.gpx"), gpx);
  ListReading reading;
  EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("de.gpx"), platform::SystemFiles(),
                                  LineChunkReader::Decoding::kDetect, &reading)),
            ";Quelle: de.gpx\r\n2, 1,\"M\xFCller ? B\xE4?;\"\r\n4, 3,\"\x80?;\"\r\n");
  EXPECT_EQ(reading.notUtf8.first, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(reading.encoding, ListEncoding::kUtf8);

  WriteBytes(dir_.File("de.gpx"),
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><gpx><wpt lat=\"1\" lon=\"2\">"
             "<name>M\xC3\xBCller</name></wpt></gpx>");
  reading = {};
  EXPECT_EQ(ReadBytes(RunOriginal(dir_.File("de.gpx"), platform::SystemFiles(),
                                  LineChunkReader::Decoding::kDetect, &reading)),
            ";Quelle: de.gpx\r\n2, 1,\"M\xFCller;\"\r\n");
  EXPECT_EQ(reading.utf8Despite, "ISO-8859-1");
}

// The end mark (Ctrl-Z) ends a list as ever; data after it is noted by the mark's line, a mark
// that only blanks follow, as old editors end every list, is not.
TEST_F(RunOriginalTest, DataAfterTheEndMarkIsNoted) {
  const std::pair<std::string, std::uint64_t> cases[] = {
      {kPitch + "\r\n\x1A", 0},
      {kPitch + "\r\n\x1A\r\n \x1A", 0},
      {kPitch + "\r\n\x1A" + kPitch + "\r\n", 2},
      {kPitch + "\r" + kPitch + "\n\r\nx\x1A;", 4},
      {kPitch + "\r\n\r\n\x1A\r\n" + kPitch, 3},
  };
  for (const auto& [bytes, line] : cases) {
    WriteBytes(dir_.File("ch.asc"), bytes);
    ListReading reading;
    RunOriginal(dir_.File("ch.asc"), platform::SystemFiles(), LineChunkReader::Decoding::kDetect,
                &reading);
    EXPECT_EQ(reading.stoppedAt, line) << bytes;
  }
  EXPECT_EQ(StoppedText(12), "Daten nach dem Dateiende-Zeichen (Strg+Z) in Zeile 12 nicht gelesen");
}

// What is no list is refused, and nothing is written beside it.
TEST_F(RunOriginalTest, RefusesWhatIsNoList) {
  const struct {
    const char* name;
    std::string bytes;
    IoErrorKind kind;
  } cases[] = {
      {"maps.kmz", std::string("PK\x03\x04\x14\0\0\0doc.kml", 15), kPackedList},
      {"binary.gpx",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0\0\xFF\xFE\x10",
                   15),
       kNoPitches},
      {"empty.asc", "", kNoPitches},
      {"comments.asc", ";Schweiz\n;Ost\n\n", kNoPitches},
      {"page.gpx", "<!DOCTYPE html>\n<html><body>404</body></html>", kWebPage},
      {"page.kml", "  <HTML><body>404</body></HTML>", kWebPage},
      {"karte.zip",
       std::string("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x07\0\0\0doc.kml", 37),
       kPackedList},
      {"fotos.zip", std::string("PK\x03\x04\x14\0\0\0bild.jpg", 16), kZipArchive},
      {"plan.gpx", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", kPdf},
      {"foto.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF", kPicture},
      {"karte.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR", kPicture},
      {"dtd.gpx", "<!DOCTYPE gpx>\n<gpx/>", kXmlRefused},
      {"feed.gpx", "<rss/>", kUnknownXml},
      {"cut.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"><name>A", kXmlCutShort},
      {"bad.kml", "<kml><Placemark></kml>", kXmlNotWellFormed},
      {"none.csv", "# nothing\n", kNoPitches},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir.File(c.name), c.bytes);
    EXPECT_IO_ERROR(RunOriginal(dir.File(c.name)), c.kind);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{c.name}) << c.name;
    // What it is, the file is named with it.
    if (NamesItsFile(c.kind)) {
      try {
        RunOriginal(dir.File(c.name));
      } catch (const IoError& e) {
        EXPECT_EQ(e.what(), dir.File(c.name) + " " + IoErrorText(c.kind)) << c.name;
      }
    }
  }
}

// The names and comments of the same points read alike from the GPX, the KML and the Garmin
// CSV that GPSBabel writes of them, and their coordinates are the same numbers.
TEST_F(RunOriginalTest, ReadsTheListsGpsBabelWrites) {
  if (!::kalvora::testing::OnPath("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  // GPSBabel opens only names in the system's own encoding.
  const TempDir dir;
  WriteBytes(dir.File("source.gpx"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
             "<wpt lat=\"47.4233\" lon=\"9.3751\"><name>9000 ST. GALLEN</name>"
             "<desc>Parkplatz &amp; Kreuzbleiche [WC] M\xC3\xBCll</desc></wpt>\n"
             "<wpt lat=\"46.17379\" lon=\"7.57168\"><name>Sion; &quot;Bahnhof&quot;</name>"
             "<desc>Strom</desc></wpt>\n"
             "<wpt lat=\"-33.5\" lon=\"-70.25\"><name>Santiago</name><desc>x</desc></wpt>\n"
             "</gpx>\n");
  struct Point {
    double longitude;
    double latitude;
    std::string place;
    std::string info;
  };
  const auto points = [](const std::string& original) {
    std::vector<Point> read;
    for (std::size_t at = 0; at < original.size();) {
      const std::size_t end = original.find("\r\n", at);
      const std::string line = original.substr(at, end - at);
      at = end + 2;
      if (IsCommentLine(line)) continue;
      const OriginalLineSplit split(line);
      const CoordinateFields fields = FieldsOf(line);
      read.push_back({std::stod(std::string(fields.longitude)),
                      std::stod(std::string(fields.latitude)), std::string(split.place),
                      std::string(split.info)});
    }
    return read;
  };
  std::vector<std::vector<Point>> kinds;
  for (const char* format : {"gpx", "kml", "garmin_poi"}) {
    const std::string name =
        std::string("babel_") + format +
        (std::string_view(format) == "garmin_poi" ? ".csv" : std::string(".") + format);
    const auto written = ::kalvora::testing::RunCommand(
        {"gpsbabel", "-i", "gpx", "-f", dir.File("source.gpx"), "-o", format, "-F", dir.File(name)},
        dir);
    ASSERT_EQ(written.status, 0) << written.err;
    kinds.push_back(points(ReadBytes(RunOriginal(dir.File(name)))));
  }
  ASSERT_EQ(kinds[0].size(), 3u);
  EXPECT_EQ(kinds[0][0].place, "\"9000 ST. GALLEN");
  EXPECT_EQ(kinds[0][0].info, "Parkplatz & Kreuzbleiche [WC] M\xFCll\"");
  EXPECT_EQ(kinds[0][1].place, "\"Sion, 'Bahnhof'");
  for (const auto& kind : kinds) {
    ASSERT_EQ(kind.size(), kinds[0].size());
    for (std::size_t i = 0; i < kind.size(); ++i) {
      EXPECT_NEAR(kind[i].longitude, kinds[0][i].longitude, 1e-6);
      EXPECT_NEAR(kind[i].latitude, kinds[0][i].latitude, 1e-6);
      EXPECT_EQ(kind[i].place, kinds[0][i].place);
      EXPECT_EQ(kind[i].info, kinds[0][i].info);
    }
  }
}

// An Original list that Kalvora wrote as a GPX reads back with the same place and info parts.
TEST_F(RunOriginalTest, AGpxOfKalvoraReadsBackTheSame) {
  const std::string original =
      "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz & <Kreuzbleiche> [WC] \xFC\x80\"\r\n"
      "7.5, 46.1,\"'Zum Hirsch' Sion;\"\r\n"
      "1, 2,\";nur Info\"\r\n";
  WriteBytes(dir_.File("ch_Original.txt"), original);
  const std::string gpx = RunTarget(TargetKind::Gpx, dir_.File("ch_Original.txt"));
  const std::string back = ReadBytes(RunOriginal(gpx));
  std::vector<std::string> before, after;
  for (const std::string* text : {&original, &back}) {
    std::vector<std::string>& parts = text == &original ? before : after;
    for (std::size_t at = 0; at < text->size();) {
      const std::size_t end = text->find("\r\n", at);
      const std::string_view line = std::string_view(*text).substr(at, end - at);
      at = end + 2;
      if (IsCommentLine(line)) continue;
      const OriginalLineSplit split(line);
      parts.push_back(std::string(split.place) + "|" + std::string(split.info));
    }
  }
  EXPECT_EQ(after, before);
}

TEST(RunOriginalDiskTest, FullDiskKeepsTheEarlierOutputWhole) {
  SmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::string input = disk.path() + "/ch.asc";
  const std::string output = disk.path() + "/ch_Original.txt";
  std::string list;
  for (int i = 0; i < 2000; ++i) list += kPitch + "\n";
  WriteBytes(input, list);
  WriteBytes(output, "earlier list\r\n");
  disk.Fill("filler");
  EXPECT_IO_ERROR(RunOriginal(input), kDiskFull);
  EXPECT_EQ(ReadBytes(output), "earlier list\r\n");
  EXPECT_EQ(disk.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt", "filler"}));
}

}  // namespace
}  // namespace kalvora
