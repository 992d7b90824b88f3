#include "target_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io_error.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

const std::string kGarmisch = "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"";
const std::string kNuvi = "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n";
const std::string kCsv = "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\r\n";
const std::string kAsc = ";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n";

TEST(TargetOutputPathTest, FollowsTheInputName) {
  struct Case {
    std::string input;
    TargetKind kind;
    std::string output;
  };
  const std::vector<Case> cases = {{"/listen/ch_Original.txt", TargetKind::Nuvi, "/listen/ch.csv"},
                                   {"/listen/ch_Original.txt", TargetKind::Csv, "/listen/ch.csv"},
                                   {"/listen/ch_Original.txt", TargetKind::Asc, "/listen/ch.asc"},
                                   {"/listen/ch_ORIGINAL.TXT", TargetKind::Asc, "/listen/ch.asc"},
                                   {"/listen/ch.txt", TargetKind::Csv, "/listen/ch.csv"},
                                   {"/listen/ch", TargetKind::Csv, "/listen/ch.csv"},
                                   {"/listen.alt/ch", TargetKind::Asc, "/listen.alt/ch.asc"},
                                   {"/listen/_Original.txt", TargetKind::Csv, "/listen/.csv"},
                                   {"_Original.txt", TargetKind::Asc, ".asc"}};
  for (const Case& c : cases) EXPECT_EQ(TargetOutputPath(c.kind, c.input), c.output) << c.input;
}

class RunTargetTest : public ::testing::Test {
 protected:
  // Runs kind on an Original list of the given bytes and returns the target's bytes; an ASC
  // list is replaced as after the window's question.
  std::string Convert(TargetKind kind, std::string_view original) {
    WriteBytes(input_, original);
    const std::string output =
        RunTarget(kind, input_, kind == TargetKind::Asc ? Replace::kAllowed : Replace::kOwn);
    EXPECT_EQ(output, TargetOutputPath(kind, input_));
    return ReadBytes(output);
  }

  TempDir dir_{::kalvora::testing::kUmlautFolder};
  std::string input_ = dir_.File("ch_Original.txt");
};

TEST_F(RunTargetTest, WritesEachKindOfTarget) {
  // CR LF as the Original run writes it, CR alone, and bare LF as Linux editors save it.
  for (const std::string end : {"\r\n", "\r", "\n", "\r\r\n"}) {
    const std::string original = ";Kopf" + end + kGarmisch + end + end;
    EXPECT_EQ(Convert(TargetKind::Nuvi, original), kNuvi);
    EXPECT_EQ(Convert(TargetKind::Csv, original), kCsv);
    EXPECT_EQ(Convert(TargetKind::Asc, original), kAsc);
  }
}

// The Nüvi cuts a name in UTF-8 where it cuts the same name in Windows-1252: by characters,
// never inside one.
TEST_F(RunTargetTest, TheNuviCutOfAUtf8NameIsThatOfItsWindows1252Twin) {
  const std::string cp1252 =
      "8.1,47.2,\"12345 GARMISCH-P\xC4RTENKIRCHEN \xDC\xDC\xDC;Parkplatz\"\r\n";
  const std::string utf8 =
      "8.1,47.2,\"12345 GARMISCH-P\xC3\x84RTENKIRCHEN \xC3\x9C\xC3\x9C\xC3\x9C;Parkplatz\"\r\n";
  const std::string expected = Convert(TargetKind::Nuvi, cp1252);
  EXPECT_NE(expected.find("_\",\""), std::string::npos);
  EXPECT_EQ(Convert(TargetKind::Nuvi, utf8), expected);
  EXPECT_EQ(Convert(TargetKind::Nuvi, "\xEF\xBB\xBF" + utf8), expected);
}

TEST_F(RunTargetTest, EndMarkEndsTheListAndNulBytesAreDropped) {
  const std::string original = std::string("1,2,\"1 A\0;b\"\r\n\x1A", 15) + kGarmisch + "\r\n";
  EXPECT_EQ(Convert(TargetKind::Csv, original), "1,2,\"1 A b\"\r\n");
  EXPECT_EQ(Convert(TargetKind::Asc, original), "1,2,\"1 A b\"\n");
}

// A list that is no Original list is named, before anything is read: the traveller has to turn it
// into one first. Whatever its name, a GPX or a KML; by its name, the lists the Original run
// reads; by its first bytes, what is no list at all.
TEST_F(RunTargetTest, SaysWhatIsNoOriginalList) {
  const struct {
    const char* name;
    std::string bytes;
    IoErrorKind kind;
  } cases[] = {
      {"schweiz.gpx", "<?xml version=\"1.0\"?><gpx/>", kNoOriginalList},
      {"karte_Original.txt", "\n<kml/>", kNoOriginalList},
      {"marked_Original.txt", "\xEF\xBB\xBF<?xml version=\"1.0\"?><gpx/>", kNoOriginalList},
      {"ch.asc", kGarmisch + "\r\n", kNoOriginalList},
      {"nor.CSV", kGarmisch + "\r\n", kNoOriginalList},
      {"seite_Original.txt", "<!doctype html><html></html>", kWebPage},
      {"liste_Original.txt", "%PDF-1.7\n", kPdf},
  };
  for (const auto& c : cases) {
    const std::string input = dir_.File(c.name);
    WriteBytes(input, c.bytes);
    for (const TargetKind kind : {TargetKind::Nuvi, TargetKind::Gpi, TargetKind::Gpx}) {
      try {
        RunTarget(kind, input);
        ADD_FAILURE() << c.name << ": nothing thrown";
      } catch (const IoError& e) {
        EXPECT_EQ(e.Kind(), c.kind) << c.name;
        EXPECT_EQ(e.what(), input + " " + IoErrorText(c.kind)) << c.name;
      }
    }
    std::filesystem::remove(::kalvora::testing::FsPath(input));
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{}) << c.name;
  }
}

// What is no list, without one line of valid coordinates, is refused by every run, and nothing is
// written; a list with one good line among bad ones runs as ever.
TEST_F(RunTargetTest, EveryRunRefusesWhatIsNoList) {
  const std::pair<const char*, std::string> noLists[] = {
      {"empty", ""},
      {"empty lines", "\r\n\r\n"},
      {"comments only", ";Schweiz\r\n;Ost\r\n"},
      // Text whose first letters after a UTF-8 mark are those of a BMP's: no picture.
      {"a mark and BM",
       "\xEF\xBB\xBF"
       "BM,1\r\n"},
      {"a binary", std::string("\x7F"
                               "ELF\x02\x01\0\0,\xFF,\x10\n",
                               14)},
  };
  for (const TargetKind kind :
       {TargetKind::Nuvi, TargetKind::Csv, TargetKind::Asc, TargetKind::Gpi, TargetKind::Gpx}) {
    for (const auto& [what, bytes] : noLists) {
      SCOPED_TRACE(what);
      WriteBytes(input_, bytes);
      EXPECT_IO_ERROR(RunTarget(kind, input_), kNoPitches);
      EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch_Original.txt"});
    }
    WriteBytes(input_, "x,y,\"bad\"\r\n" + kGarmisch + "\r\n");
    const std::string output = RunTarget(kind, input_);
    EXPECT_FALSE(ReadBytes(output).empty());
    std::filesystem::remove(::kalvora::testing::FsPath(output));
  }
}

TEST_F(RunTargetTest, PlainCsvReplacesTheNuviCsv) {
  Convert(TargetKind::Nuvi, kGarmisch + "\r\n");
  EXPECT_EQ(Convert(TargetKind::Csv, kGarmisch + "\r\n"), kCsv);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.csv", "ch_Original.txt"}));
}

TEST_F(RunTargetTest, MissingInputCreatesNothing) {
  EXPECT_INPUT_OPEN_ERROR(RunTarget(TargetKind::Asc, input_), kFileNotFound);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(RunTargetTest, RefusesToWriteOverItsOwnInput) {
  const std::string csv = dir_.File("ch.csv");
  WriteBytes(csv, kGarmisch + "\r\n");
  const std::string linked = dir_.File("link_Original.txt");
  const std::string linkTarget = dir_.File("link.asc");
  WriteBytes(linkTarget, kGarmisch + "\r\n");
  ::kalvora::testing::MakeLink(linkTarget, linked);
  EXPECT_INPUT_OPEN_ERROR(RunTarget(TargetKind::Asc, linked), kAccessDenied);
  EXPECT_THROW(RunTarget(TargetKind::Asc, linked), InputIsOutputError);
  // A CSV given for its own target is no Original list, and said to be one.
  EXPECT_IO_ERROR(RunTarget(TargetKind::Csv, csv), kNoOriginalList);
  EXPECT_EQ(ReadBytes(csv), kGarmisch + "\r\n");
  EXPECT_EQ(ReadBytes(linkTarget), kGarmisch + "\r\n");
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.csv", "link.asc", "link_Original.txt"}));
}

// A target takes the place only of a file Kalvora wrote: never the list the Original list was
// read from, nor a file of another program, unless the caller says so (the window's "Ja", the
// converter's --yes). Each refusal comes before anything is written and says why.
TEST_F(RunTargetTest, ReplacesOnlyWhatKalvoraWrote) {
  using Reason = OutputExistsError::Reason;
  const std::string imported = ";Quelle: ch.gpx\r\n9.5, 47.1,\"Alp;Strom\"\r\n";
  const std::string importedCsv = ";Quelle: CH.csv\r\n9.5, 47.1,\"Alp;Strom\"\r\n";
  const std::string ownGpx =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Kalvora 0.9\" "
      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n</gpx>\n";
  const std::string otherGpx = "<?xml version=\"1.0\"?>\n<gpx creator=\"OsmAnd\"><trk/></gpx>\n";
  struct Case {
    const char* what;
    TargetKind kind;
    std::string original;
    std::string existing;
    std::optional<Reason> refused;  // nothing where the file is replaced
  };
  const Case cases[] = {
      {"the GPX the list came from", TargetKind::Gpx, imported, otherGpx, Reason::kSource},
      {"the source, though Kalvora wrote it", TargetKind::Gpx, imported, ownGpx, Reason::kSource},
      {"the Garmin CSV the list came from, any case", TargetKind::Nuvi, importedCsv,
       "9.5, 47.1,\"Alp\",\"Strom, Wasser\"\r\n", Reason::kSource},
      {"a GPX of another program", TargetKind::Gpx, kGarmisch + "\r\n", otherGpx, Reason::kForeign},
      {"a CSV of another program", TargetKind::Csv, kGarmisch + "\r\n",
       "lat,lon,name\r\n47.2,8.1,Garmisch\r\n", Reason::kForeign},
      {"a CSV of the same coordinates, its text not quoted", TargetKind::Csv, kGarmisch + "\r\n",
       "8.1,47.2,12345 GARMISCH,x\r\n", Reason::kForeign},
      {"a CSV of other coordinates", TargetKind::Nuvi, kGarmisch + "\r\n",
       "8.1, 47.2,\"12345 GARMISCH\",\"x\"\r\n", Reason::kForeign},
      {"an ASC list", TargetKind::Asc, kGarmisch + "\r\n", kAsc, Reason::kAsked},
      {"an earlier GPX of Kalvora", TargetKind::Gpx, imported.substr(17), ownGpx, std::nullopt},
      {"an earlier CSV of the list, its name edited since", TargetKind::Nuvi,
       ";Kopf\r\n" + kGarmisch + "\r\n", "8.1,47.2,\"12345 GARMISCH\",\"Parkplatz\"\r\n",
       std::nullopt},
      {"a CSV of Kalvora, the list in UTF-8 with its mark", TargetKind::Csv,
       "\xEF\xBB\xBF" + kGarmisch + "\r\n", "8.1,47.2,\"12345 GARMISCH Parkplatz\"\r\n",
       std::nullopt},
      {"a GPI", TargetKind::Gpi, kGarmisch + "\r\n", "GRMREC01", std::nullopt},
  };
  for (const Case& c : cases) {
    WriteBytes(input_, c.original);
    const std::string output = TargetOutputPath(c.kind, input_);
    WriteBytes(output, c.existing);
    if (!c.refused) {
      EXPECT_EQ(RunTarget(c.kind, input_), output) << c.what;
      EXPECT_NE(ReadBytes(output), c.existing) << c.what;
    } else {
      try {
        RunTarget(c.kind, input_);
        ADD_FAILURE() << c.what << ": replaced";
      } catch (const OutputExistsError& e) {
        EXPECT_EQ(e.Why(), *c.refused) << c.what;
        EXPECT_EQ(e.Path(), output) << c.what;
      }
      EXPECT_EQ(ReadBytes(output), c.existing) << c.what;
      EXPECT_EQ(dir_.Names(),
                (std::vector<std::string>{std::filesystem::path(output).filename().string(),
                                          "ch_Original.txt"}))
          << c.what;
      // Asked and answered, the caller replaces it.
      RunTarget(c.kind, input_, Replace::kAllowed);
      EXPECT_NE(ReadBytes(output), c.existing) << c.what;
    }
    std::filesystem::remove(::kalvora::testing::FsPath(output));
  }
}

}  // namespace
}  // namespace kalvora
