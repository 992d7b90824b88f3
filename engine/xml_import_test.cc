#include "xml_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "byte_buffers.h"
#include "io_error.h"
#include "test_support.h"
#include "xml_reader.h"

namespace kalvora {
namespace {

// A document handed to the reader a few bytes at a time, so that every piece of it may be cut.
class PieceSource final : public XmlSource {
 public:
  explicit PieceSource(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* data, std::size_t size) override {
    const std::size_t n = std::min({size, kPiece, text_.size() - next_});
    std::memcpy(data, text_.data() + next_, n);
    next_ += n;
    return n;
  }

 private:
  static constexpr std::size_t kPiece = 7;
  std::string text_;
  std::size_t next_ = 0;
};

struct Imported {
  std::string lines;
  ListReading reading;
};

Imported Import(const std::string& document, std::size_t workers = 0) {
  PieceSource source(document);
  GrowingSink out;
  Imported imported;
  ImportXml(source, out, imported.reading, workers);
  imported.lines = std::string(out.View());
  return imported;
}

const std::string kGpx11 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";

struct ImportCase {
  const char* name;
  std::string document;
  std::string lines;  // the Original lines
};

class ImportXmlCaseTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportXmlCaseTest, WritesTheOriginalLines) {
  EXPECT_EQ(Import(GetParam().document).lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ImportXmlCaseTest,
    ::testing::Values(
        ImportCase{"GpxNameAndDescription",
                   kGpx11 + "<wpt lat=\" 47.42330 \" lon=\"9.37510\"><name>9000 ST. GALLEN</name>"
                            "<cmt>not this</cmt><desc>Parkplatz [WC]</desc></wpt></gpx>",
                   "9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz [WC]\"\r\n"},
        ImportCase{"GpxCommentWithoutDescription",
                   kGpx11 + "<wpt lat='1.5' lon='-2'><name>A</name><cmt>B</cmt></wpt></gpx>",
                   "-2, 1.5,\"A;B\"\r\n"},
        ImportCase{"Gpx10",
                   "<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
                   "<wpt lat=\"1\" lon=\"2\"><name>A</name><desc>B</desc></wpt></gpx>",
                   "2, 1,\"A;B\"\r\n"},
        ImportCase{"EntitiesReferencesAndCdata",
                   kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>A &amp; B &#x20AC; &#228; &lt;</name>"
                            "<desc><![CDATA[x <b>y</b> &amp;]]></desc></wpt></gpx>",
                   "2, 1,\"A & B \x80 \xE4 <;x <b>y</b> &amp;\"\r\n"},
        ImportCase{"SemicolonAndQuoteInTheName",
                   kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>Sion; &quot;Bahnhof&quot;</name>"
                            "<desc>a;b</desc></wpt></gpx>",
                   "2, 1,\"Sion, 'Bahnhof';a;b\"\r\n"},
        // A quote in the description's text would end a CSV reader's field there.
        ImportCase{"QuotesInTheCommentToo",
                   kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>Alp</name>"
                            "<desc>Camping \"Am See\" &#34;x&#x22;</desc></wpt></gpx>",
                   "2, 1,\"Alp;Camping 'Am See' 'x'\"\r\n"},
        ImportCase{"WhiteSpaceRunsAreOneSpace",
                   kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>\n  A\t\tB \r\n</name>"
                            "<desc> x\n\ny </desc></wpt></gpx>",
                   "2, 1,\"A B;x y\"\r\n"},
        ImportCase{
            "EmptyNameAndNoDescription",
            kGpx11 + "<wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"><name/></wpt></gpx>",
            "2, 1,\";\"\r\n4, 3,\";\"\r\n"},
        ImportCase{"NamesOfOtherElementsAreNotTaken",
                   kGpx11 + "<metadata><name>List</name></metadata><wpt lat=\"1\" lon=\"2\">"
                            "<name>A</name><extensions><x:name xmlns:x=\"urn:x\">no</x:name>"
                            "</extensions></wpt><trk><name>T</name></trk></gpx>",
                   "2, 1,\"A;\"\r\n"},
        ImportCase{"KmlFolderTree",
                   "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>D</name>"
                   "<Folder><Folder><Placemark><name>A</name><description>B</description>"
                   "<Point><coordinates>\n 9.1,47.2,0 \n</coordinates></Point></Placemark>"
                   "</Folder></Folder><Placemark><name>Line</name><LineString><coordinates>"
                   "1,2 3,4</coordinates></LineString></Placemark>"
                   "<Placemark><name>C</name><Point><coordinates>1,2</coordinates></Point>"
                   "</Placemark></Document></kml>",
                   "9.1, 47.2,\"A;B\"\r\n1, 2,\"C;\"\r\n"},
        ImportCase{"KmlDescriptionIsPlainText",
                   "<kml><Placemark><name>A</name><description><![CDATA[<p>Strom</p><br/>WC "
                   "&amp; Dusche&nbsp;ok<table><tr><td>1</td><td>2</td></tr></table>]]>"
                   "</description><Point><coordinates>1,2</coordinates></Point></Placemark>"
                   "</kml>",
                   "1, 2,\"A;Strom WC & Dusche ok 1 2\"\r\n"},
        ImportCase{"KmlHeightLimitKeepsItsSigns",
                   "<kml><Placemark><name>P</name><description>Durchfahrtsh\xC3\xB6he &lt;3,5m; "
                   "Zufahrt &gt;7t verboten</description><Point><coordinates>1,2</coordinates>"
                   "</Point></Placemark></kml>",
                   "1, 2,\"P;Durchfahrtsh\xF6he <3,5m; Zufahrt >7t verboten\"\r\n"},
        // As GPSBabel shows it, a placemark without a name is known by its description.
        ImportCase{"KmlWithoutNameTakesItsDescription",
                   "<kml><Placemark><name> </name><description><![CDATA[<b>Alp</b> Horn]]>"
                   "</description><Point><coordinates>1,2</coordinates></Point></Placemark></kml>",
                   "1, 2,\"Alp Horn;\"\r\n"},
        ImportCase{"KmlOfOnePlacemark",
                   "<Placemark xmlns=\"http://www.opengis.net/kml/2.2\"><name>A</name><Point>"
                   "<coordinates>1,2</coordinates></Point></Placemark>",
                   "1, 2,\"A;\"\r\n"},
        ImportCase{"KmlOfOneFolder",
                   "<Folder><Placemark><name>A</name><Point><coordinates>1,2</coordinates>"
                   "</Point></Placemark></Folder>",
                   "1, 2,\"A;\"\r\n"},
        // A no-break space at a name's ends is no part of it; a CR inside one is a space, so
        // that the Original line stays one line.
        ImportCase{"NoBreakSpacesAndCarriageReturnsInAName",
                   kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>\xC2\xA0"
                            "Alp&#13;Horn&#xA0;</name>"
                            "<desc>a&#13;&#10;b</desc></wpt></gpx>",
                   "2, 1,\"Alp Horn;a b\"\r\n"},
        ImportCase{"KmlMultiGeometryTakesItsPoint",
                   "<kml><Placemark><name>A</name><MultiGeometry><LineString><coordinates>5,6"
                   "</coordinates></LineString><Point><coordinates>1,2</coordinates></Point>"
                   "</MultiGeometry></Placemark></kml>",
                   "1, 2,\"A;\"\r\n"}),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return info.param.name; });

// Points whose coordinates are not valid are left out and named by the line where they start;
// a KML's lines and areas are counted apart.
TEST(ImportXmlTest, CountsWhatItLeavesOut) {
  const Imported gpx = Import(kGpx11 +
                              "<wpt lat=\"4.7e1\" lon=\"9\"/>\n<wpt lat=\"91\" lon=\"9\"/>\n"
                              "<wpt lat=\"47\"/>\n<wpt lat=\"47\" lon=\"9\"/></gpx>");
  EXPECT_EQ(gpx.lines, "9, 47,\";\"\r\n");
  EXPECT_EQ(gpx.reading.leftOut.count, 3u);
  EXPECT_EQ(gpx.reading.leftOut.first, (std::vector<std::uint64_t>{3, 4, 5}));
  const Imported kml = Import(
      "<kml><Placemark><Polygon/></Placemark><Placemark><LineString/></Placemark>\n"
      "<Placemark><name>no geometry</name></Placemark><Placemark><Point><coordinates>1,2"
      "</coordinates></Point></Placemark></kml>");
  EXPECT_EQ(kml.reading.shapes, 2u);
  EXPECT_EQ(kml.reading.leftOut.first, (std::vector<std::uint64_t>{2}));
  // Points are told as points, each line named once: a KML may hold a whole list in one line.
  std::string oneLine = "<kml>";
  for (int i = 0; i < 15; ++i)
    oneLine += "<Placemark><Point><coordinates>x</coordinates></Point></Placemark>";
  const Imported crowded = Import(oneLine +
                                  "<Placemark><Point><coordinates>1,2</coordinates>"
                                  "</Point></Placemark></kml>");
  EXPECT_EQ(LeftOutText(crowded.reading.leftOut),
            "15 Punkte ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeile 1)");
  EXPECT_EQ(LeftOutText(gpx.reading.leftOut),
            "3 Punkte ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
            "bernommen (Zeilen 3, 4, 5)");
}

// The texts are folded into Windows-1252 as a UTF-8 list's lines are, and counted.
TEST(ImportXmlTest, FoldsTheTextsIntoWindows1252) {
  const Imported imported = Import(kGpx11 +
                                   "<wpt lat=\"1\" lon=\"2\"><name>\xC5\x81\xC3\xB3"
                                   "d\xC5\xBA</name>"
                                   "<desc>\xF0\x9F\x98\x80 U\xCC\x88</desc></wpt></gpx>");
  EXPECT_EQ(imported.lines,
            "2, 1,\"L\xF3"
            "dz;? \xDC\"\r\n");
  EXPECT_EQ(imported.reading.folds.approximated, 2u);
  EXPECT_EQ(imported.reading.folds.replaced, 1u);
}

// Lines made on workers while the file is read on are those made one after the other, in the
// file's order, with the same folds and the same points left out; a failure far into the file
// is the same failure. The characters beyond ASCII are references: Wine's XmlLite misreads a
// long document with them written in UTF-8.
TEST(ImportXmlTest, WorkersMakeTheSameLines) {
  std::string document = kGpx11;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    document += "<wpt lat=\"" + (i % 11 == 0 ? std::string("x") : "47." + n) + "\" lon=\"9." + n +
                "\"><name>" + (i % 7 == 0 ? "&#x141;" : "Platz ") + n + "</name><desc>" +
                (i % 13 == 0 ? "&#x1F600;" : "am See") + "</desc></wpt>\n";
  }
  const Imported alone = Import(document + "</gpx>");
  ASSERT_EQ(alone.reading.leftOut.count, 273u);
  ASSERT_GT(alone.reading.folds.approximated, 0u);
  ASSERT_GT(alone.reading.folds.replaced, 0u);
  for (const std::size_t workers : {1, 3}) {
    const Imported beside = Import(document + "</gpx>", workers);
    EXPECT_EQ(beside.lines, alone.lines) << workers;
    EXPECT_EQ(beside.reading.folds.approximated, alone.reading.folds.approximated);
    EXPECT_EQ(beside.reading.folds.replaced, alone.reading.folds.replaced);
    EXPECT_EQ(beside.reading.leftOut.count, alone.reading.leftOut.count);
    EXPECT_EQ(beside.reading.leftOut.first, alone.reading.leftOut.first);
    EXPECT_IO_ERROR(Import(document + "<wpt lat=\"1\" lon=\"2\"><name></wpt></gpx>", workers),
                    kXmlNotWellFormed);
  }
}

// Counts the elements a reader hands on.
class ElementCount final : public XmlHandler {
 public:
  void StartElement(std::string_view, std::span<const XmlAttribute>, const XmlPlace&) override {
    ++started;
  }
  bool WantsAttributes(std::string_view) const noexcept override { return false; }
  void EndElement() override {}
  void Text(std::string_view) override {}

  int started = 0;
};

// A reader read in steps hands on part of the document at each, all of it by the last, and
// stays at the end once there.
TEST(XmlReaderTest, ReadsInStepsAndStaysAtTheEnd) {
  std::string document = "<a>";
  for (int i = 0; i < 3000; ++i) document += "<b/>";
  PieceSource source(document + "</a>");
  ElementCount count;
  XmlReader reader(source, count);
  ASSERT_TRUE(reader.ReadMore());
  EXPECT_LT(count.started, 3001);
  while (reader.ReadMore()) {
  }
  EXPECT_EQ(count.started, 3001);
  EXPECT_FALSE(reader.ReadMore());
  EXPECT_EQ(count.started, 3001);
}

struct RefusedCase {
  const char* name;
  std::string document;
  IoErrorKind kind;
};

class ImportXmlRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ImportXmlRefusedTest, ThrowsItsKind) {
  if (std::string_view(GetParam().name) == "UnknownEntity" && testing::UnderWine()) {
    GTEST_SKIP() << "Wine's XmlLite passes an undeclared entity on as text; Windows' own and "
                    "expat refuse it";
  }
  try {
    Import(GetParam().document);
    ADD_FAILURE() << "nothing thrown";
  } catch (const IoError& e) {
    EXPECT_EQ(e.Kind(), GetParam().kind) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ImportXmlRefusedTest,
    ::testing::Values(
        RefusedCase{"OtherRoot", "<rss><channel/></rss>", kUnknownXml},
        RefusedCase{"Html", "<html><body>Fehler 404</body></html>", kUnknownXml},
        RefusedCase{"BillionLaughs",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                    "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
                    "<gpx><wpt lat=\"1\" lon=\"2\"><name>&c;</name></wpt></gpx>",
                    kXmlRefused},
        RefusedCase{"ExternalEntity", "<!DOCTYPE gpx SYSTEM \"file:///etc/passwd\"><gpx/>",
                    kXmlRefused},
        RefusedCase{"CutInsideAnElement", kGpx11 + "<wpt lat=\"1\" lon=\"2\"><name>A</na",
                    kXmlCutShort},
        RefusedCase{"CutAfterAnElement", kGpx11 + "<wpt lat=\"1\" lon=\"2\"/>\n", kXmlCutShort},
        RefusedCase{"Empty", "", kXmlCutShort},
        RefusedCase{"NotWellFormed", kGpx11 + "<wpt lat=\"1\" lon=\"2\"></gpx>", kXmlNotWellFormed},
        RefusedCase{"UnknownEntity", kGpx11 + "<wpt lat=\"1\" lon=\"2\">&nbsp;</wpt></gpx>",
                    kXmlNotWellFormed},
        RefusedCase{"NulByte", kGpx11 + std::string("<wpt\0/></gpx>", 13), kXmlNotWellFormed},
        RefusedCase{"OnlyATrack",
                    kGpx11 + "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>",
                    kOnlyTracks},
        RefusedCase{"OnlyARoute",
                    kGpx11 + "<rte><name>R</name><rtept lat=\"1\" lon=\"2\"/></rte></gpx>",
                    kOnlyTracks},
        RefusedCase{"NoPoint", kGpx11 + "</gpx>", kNoPitches},
        RefusedCase{"NoValidPoint", kGpx11 + "<wpt lat=\"x\" lon=\"2\"/></gpx>", kNoPitches},
        RefusedCase{"KmlOfLinesOnly", "<kml><Placemark><LineString/></Placemark></kml>",
                    kNoPitches}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A reading broken off says where, as a text editor counts lines and columns.
TEST(ImportXmlTest, AFailureNamesItsLineAndColumn) {
  try {
    // The value without its quotes, in column 9.
    Import("<gpx>\n<wpt lat=\"1\" lon=\"2\"/>\n   <a b=1></gpx>");
    ADD_FAILURE() << "nothing thrown";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("(Zeile 3, Spalte 9)"), std::string::npos) << e.what();
  }
}

TEST(HtmlTextTest, LeavesTheTextOfTheMarkup) {
  const std::pair<std::string, std::string> cases[] = {
      {"a<br>b<BR/>c</p>d", "a b c d"},
      {"<b>fett</b> und <i>kursiv</i>", "fett und kursiv"},
      {"&lt;&gt;&amp;&quot;&apos;&auml;&#246;&#xFC;&euro;",
       "<>&\"'\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC"},
      {"&unknown; & &#xD800; &#0; 3 < 4", "&unknown; & &#xD800; &#0; 3 < 4"},
      // A tag starts where a browser starts one: "<" and a letter, "/", "!" or "?".
      {"Durchfahrtsh\xC3\xB6he <3,5m; Zufahrt >7t verboten",
       "Durchfahrtsh\xC3\xB6he <3,5m; Zufahrt >7t verboten"},
      {"a <= b, c < d>e", "a <= b, c < d>e"},
      // A tag the text ends inside shows nothing.
      {"x <a href=\"u\"", "x "},
      // Every named reference of HTML5, and the numbered ones beyond the code page.
      {"&Lstrok;&oacute;d&zacute; &nbsp;&hellip;&NotEqualTilde;&X20AC;&#X20AC;&#x1F600;",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA  \xE2\x80\xA6\xE2\x89\x82\xCC\xB8&X20AC;\xE2\x82\xAC"
       "\xF0\x9F\x98\x80"},
      // A browser shows neither styles nor scripts, nor comments.
      {"<style>p { color: red }</style>Wasser<SCRIPT>x = 1 < 2;</script> <!-- <b>alt</b> -->gut",
       "Wasser gut"},
      {"<li>Strom</li><li>Wasser</li><hr>WC", " Strom  Wasser  WC"}};
  for (const auto& [html, text] : cases) EXPECT_EQ(HtmlText(html), text) << html;
}

}  // namespace
}  // namespace kalvora
