#include "gpx_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gpx_file.h"
#include "target_run.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

class GpxRunTest : public ::testing::Test {
 protected:
  // Writes the Original list ch_Original.txt and returns its GPX.
  std::string Convert(std::string_view original, ListReading* reading = nullptr) {
    WriteBytes(dir_.File("ch_Original.txt"), original);
    const std::string output =
        RunTarget(TargetKind::Gpx, dir_.File("ch_Original.txt"), Replace::kAllowed,
                  platform::SystemFiles(), LineChunkReader::Decoding::kDetect, reading);
    EXPECT_EQ(output, dir_.File("ch.gpx"));
    return ReadBytes(output);
  }

  TempDir dir_;
};

const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Kalvora " KALVORA_VERSION
    "\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <metadata>\n"
    "    <name>ch</name>\n"
    "  </metadata>\n";

// The hard cases of one line each: the whole place part as the name, quotes and end spaces
// gone, Windows-1252 as UTF-8, XML's five characters escaped, a control byte a space, an empty
// name left out, the coordinates as written without "+" and 180 as -180.
TEST_F(GpxRunTest, EachLineIsAWaypoint) {
  struct Case {
    std::string line;
    std::string waypoint;
  };
  const std::vector<Case> cases = {
      {"9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"",
       "  <wpt lat=\"47.42330\" lon=\"9.37510\">\n    <name>9000 ST. GALLEN</name>\n"
       "    <desc>Parkplatz Kreuzbleiche [WC]</desc>\n  </wpt>\n"},
      {"8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"",
       "  <wpt lat=\"47.2\" lon=\"8.1\">\n    <name>12345 GARMISCH-PARTENKIRCHEN</name>\n"
       "    <desc>Parkplatz [WC]</desc>\n  </wpt>\n"},
      {"+8.2,\t+47.3 ,\"80331 M\xDCNCHEN \xDF \x80 ;  A&B <c> \"d\" 'e'\tf\x0B \"",
       "  <wpt lat=\"47.3\" lon=\"8.2\">\n    <name>80331 M\xC3\x9CNCHEN \xC3\x9F "
       "\xE2\x82\xAC</name>\n"
       "    <desc>A&amp;B &lt;c&gt; &quot;d&quot; &apos;e&apos; f</desc>\n  </wpt>\n"},
      {"-8.3,-47.4,\"9000 OHNE SEMIKOLON\"",
       "  <wpt lat=\"-47.4\" lon=\"-8.3\">\n    <desc>9000 OHNE SEMIKOLON</desc>\n  </wpt>\n"},
      {"180.0,90,\";\"", "  <wpt lat=\"90\" lon=\"-180.0\">\n  </wpt>\n"},
      {"; Kommentar", ""},
      {"8.x,47.1,\"1 A;b\"", ""},
      // At most nine decimals, rounded; a longitude that rounds to 180 is written as -180.
      {"+8.1234567894999,47.1234567895,\";\"",
       "  <wpt lat=\"47.123456790\" lon=\"8.123456789\">\n  </wpt>\n"},
      {"179.99999999999999999,-89.99999999995,\";\"",
       "  <wpt lat=\"-90.000000000\" lon=\"-180.000000000\">\n  </wpt>\n"},
      {"9.9999999999,0.1,\";\"", "  <wpt lat=\"0.1\" lon=\"10.000000000\">\n  </wpt>\n"},
      // Past the limit as written, though its double is the limit.
      {"8.1,90.00000000000000001,\"1 A;b\"", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    StringSink sink(out);
    ListReading reading;
    AppendGpxWaypoint(c.line, sink, reading);
    EXPECT_EQ(out, c.waypoint) << c.line;
  }
}

#ifndef _WIN32
// A list whose name is in Windows-1252 bytes names the GPX as the device shows it.
TEST_F(GpxRunTest, ANameInWindows1252BytesIsReadAsSuch) {
  const std::string list = dir_.File("M\xFCnchen_Original.txt");
  WriteBytes(list, "9.1, 47.1,\"9000 ST. GALLEN;P\"\r\n");
  const std::string output = RunTarget(TargetKind::Gpx, list);
  EXPECT_NE(ReadBytes(output).find("<name>M\xC3\xBCnchen</name>"), std::string::npos);
}
#endif

TEST_F(GpxRunTest, TheFileHoldsTheWaypointsAndNamesWhatItLeftOut) {
  ListReading reading;
  const std::string gpx = Convert(
      "; Kopf\r\n8.1,47.2,\"1 A;b\x01\"\r\n\r\n8.x,47.1,\"2 B;c\"\r\n8.1,47.3,\"3 C;\x02\x03\"\r\n",
      &reading);
  EXPECT_EQ(gpx, kHeader +
                     "  <wpt lat=\"47.2\" lon=\"8.1\">\n    <name>1 A</name>\n"
                     "    <desc>b</desc>\n  </wpt>\n"
                     "  <wpt lat=\"47.3\" lon=\"8.1\">\n    <name>3 C</name>\n  </wpt>\n"
                     "</gpx>\n");
  EXPECT_EQ(reading.leftOut.count, 1u);
  EXPECT_EQ(reading.leftOut.first, std::vector<std::uint64_t>{4});
  // Those at the ends go with the spaces there, and are counted too.
  EXPECT_EQ(reading.controlBytes, 3u);
}

// The official schema accepts the file, and GPSBabel reads back the names, the descriptions in
// UTF-8 and the coordinates.
TEST_F(GpxRunTest, TheSchemaAcceptsItAndGpsBabelReadsIt) {
  std::string list;
  for (int i = 0; i < 2000; ++i) {
    list += "8." + std::to_string(i) + ",47.1,\"" + std::to_string(1000 + i) +
            " M\xDCNCHEN & <X>;Stra\xDF"
            "e \"\xE4\" 'x' \x80\"\r\n";
  }
  list += "180,-90,\"1 A;b\"\r\n";
  // More significant digits than xmllint takes, and a longitude that rounds to 180.
  list += "8.12345678901234567890123456,47.12345678901234567890123456,\"1 A;b\"\r\n";
  list += "179.9999999999999,89.99999999999999999999,\"1 A;b\"\r\n";
  Convert(list);
#ifdef _WIN32
  GTEST_SKIP() << "xmllint and GPSBabel read the files on Linux; windows_checks.sh compares bytes";
#endif
  const std::string gpx = dir_.File("ch.gpx");
  // GPSBabel reads the file whether or not the schema is beside the project.
  const bool withSchema = std::filesystem::exists(std::filesystem::path(KALVORA_GPX_SCHEMA));
  if (withSchema) {
    ASSERT_TRUE(::kalvora::testing::OnPath("xmllint")) << "xmllint (libxml2-utils) is missing";
    const auto lint = ::kalvora::testing::RunCommand(
        {"xmllint", "--noout", "--schema", KALVORA_GPX_SCHEMA, gpx}, dir_);
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
  if (!::kalvora::testing::OnPath("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  const auto babel = ::kalvora::testing::RunCommand(
      {"gpsbabel", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", dir_.File("read.csv")}, dir_);
  ASSERT_EQ(babel.status, 0) << babel.err;
  const std::string read = ReadBytes(dir_.File("read.csv"));
  EXPECT_NE(read.find("1,47.100000,8.000000,\"1000 M\xC3\x9CNCHEN & <X>\",\"Stra\xC3\x9F"
                      "e \"\"\xC3\xA4\"\" 'x' \xE2\x82\xAC\""),
            std::string::npos)
      << read.substr(0, 300);
  EXPECT_NE(read.find(",-90.000000,-180.000000,\"1 A\",\"b\""), std::string::npos);
  EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 2004);
  EXPECT_NE(read.find(",90.000000,-180.000000,\"1 A\",\"b\""), std::string::npos);
  if (!withSchema)
    GTEST_SKIP() << "the GPX schema " KALVORA_GPX_SCHEMA " is not beside the project";
}

}  // namespace
}  // namespace kalvora
