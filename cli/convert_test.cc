/*
 * Runs the command-line converter on small lists and compares its exit status, output, messages
 * and written files with exact expected text. Convert calls ConvertMain in this process with
 * string streams, while RunProgram starts the built program; both give back the same Outcome, so a
 * test can take either path. A typical test writes its input into the fixture's dir_, runs a
 * conversion, then reads the results back as bytes. On stdout the converter gives the path of each
 * list it wrote, or the findings of a check, and on stderr its failures, notes and summaries. Disk
 * and device faults come from a file system object passed to ConvertMain or from a small real
 * disk.
 */
#include "convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "recording_file_system.h"
#include "test_support.h"

namespace kalvora {
namespace {

using ::kalvora::testing::ReadBytes;
using ::kalvora::testing::SmallDisk;
using ::kalvora::testing::TempDir;
using ::kalvora::testing::WriteBytes;

// The pitch as a line of an ASC list and of an Original list.
const std::string kPitch = ::kalvora::testing::kPitchAsc + "\n";
// The full qualification is needed: inside this namespace a plain kPitchOriginal on the right
// would name the constant being initialised, not the one from the test support. An Original list
// ends its lines with CRLF, an ASC list with LF.
const std::string kPitchOriginal = ::kalvora::testing::kPitchOriginal + "\r\n";

// Holds the result of one run in the same form for both ways of running, with stdout and stderr
// apart, so that a test can prove a message went to the right one.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the converter in this process.
Outcome Convert(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = ConvertMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Runs the built kalvora-convert program, as a user would.
Outcome RunProgram(const std::vector<std::string>& args, const TempDir& scratch,
                   const std::string& stdoutPath = "") {
  // The program comes first and its arguments follow in order. Only the test for unwritable output
  // passes a stdoutPath; the other callers leave it at its default.
  std::vector<std::string> command{KALVORA_CONVERT_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  const ::kalvora::testing::CommandResult result =
      ::kalvora::testing::RunCommand(command, scratch, stdoutPath);
  return {result.status, result.out, result.err};
}

// GoogleTest builds a new fixture for each test, so no test sees the lists of another. Commands
// get scratch_ as their working material and lists live in dir_, which lets a test compare
// dir_.Names() with an exact set of files.
class ConvertTest : public ::testing::Test {
 protected:
  TempDir dir_{::kalvora::testing::kUmlautFolder};
  TempDir scratch_;
};

TEST_F(ConvertTest, HelpPrintsTheUsage) {
  const Outcome outcome = RunProgram({"--help"}, scratch_);
  EXPECT_EQ(outcome.status, kExitSuccess);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means
  // "starts with". The same idiom is used for the messages below.
  EXPECT_EQ(outcome.out.rfind("Aufruf: kalvora-convert ", 0), 0u) << outcome.out;
#ifdef _WIN32
  EXPECT_NE(outcome.out.find("Anleitung.html"), std::string::npos) << outcome.out;
#else
  EXPECT_NE(outcome.out.find("man kalvora-convert"), std::string::npos) << outcome.out;
#endif
  EXPECT_EQ(outcome.err, "");
}

TEST_F(ConvertTest, CallsThatAreOffGiveTheUsageAndStatus2) {
  // In order: no arguments at all, a kind without a file, an unknown kind, an unknown option, and
  // an option without a kind. Each must end in the usage status, not in the failure status that a
  // missing file gives.
  const std::vector<std::vector<std::string>> calls = {
      {}, {"original"}, {"sideways", "x.asc"}, {"original", "--fast", "x.asc"}, {"--yes"}};
  for (const auto& call : calls) {
    const Outcome outcome = Convert(call);
    EXPECT_EQ(outcome.status, kExitUsage);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind("kalvora-convert: ", 0), 0u) << outcome.err;
    // The usage goes to stderr here, after the message; only --help prints it on stdout.
    EXPECT_NE(outcome.err.find("Aufruf: kalvora-convert "), std::string::npos);
  }
  EXPECT_TRUE(dir_.Names().empty());
}

// The missing file stands between two good ones, so the test fails if the converter stops at the
// first error. One failure is enough to make the status of the whole call kExitFailure.
TEST_F(ConvertTest, ConvertsEveryFileAndReportsEachFailure) {
  WriteBytes(dir_.File("a.asc"), kPitch);
  // The upper-case extension must be taken off like the lower-case one, giving c_Original.txt, and
  // the header line must be kept, with its LF turned into CRLF.
  WriteBytes(dir_.File("c.ASC"), ";Kopf\n" + kPitch);
  const std::string missing = dir_.File("b.asc");
  const Outcome outcome =
      RunProgram({"original", "--yes", dir_.File("a.asc"), missing, dir_.File("c.ASC")}, scratch_);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, dir_.File("a_Original.txt") + "\n" + dir_.File("c_Original.txt") + "\n");
  EXPECT_EQ(outcome.err,
            "kalvora-convert: " + missing + ": Datei-E/A-Fehler: Datei nicht gefunden\n");
  EXPECT_EQ(ReadBytes(dir_.File("a_Original.txt")), kPitchOriginal);
  EXPECT_EQ(ReadBytes(dir_.File("c_Original.txt")), ";Kopf\r\n" + kPitchOriginal);
  // The exact set shows that the inputs stay and nothing else is left behind. The comparison
  // depends on order, and "a.asc" comes before "a_Original.txt" because "." sorts before "_".
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{"a.asc", "a_Original.txt", "c.ASC", "c_Original.txt"}));
}

#ifndef _WIN32
// On Linux every write to /dev/full fails with "no space left". The list itself is written
// properly; only telling its path fails, and a caller that reads stdout must learn of that through
// the status.
TEST_F(ConvertTest, OutputThatCannotBeWrittenIsAFailure) {
  WriteBytes(dir_.File("a.asc"), kPitch);
  const Outcome outcome =
      RunProgram({"original", dir_.File("a.asc")}, scratch_, /*stdoutPath=*/"/dev/full");
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.err, "kalvora-convert: Standardausgabe: E/A-Fehler\n");
  EXPECT_EQ(ReadBytes(dir_.File("a_Original.txt")), kPitchOriginal);
}
#endif

TEST_F(ConvertTest, DoubleDashLetsAFileNameStartWithADash) {
  WriteBytes(dir_.File("-x.asc"), kPitch);
  const std::filesystem::path before = std::filesystem::current_path();
  // The name must reach the converter as a bare "-x.asc"; dir_.File would put the folder in front
  // and the dash would no longer come first. Hence the change of the working directory, which
  // holds for the whole process.
  std::filesystem::current_path(::kalvora::testing::FsPath(dir_.path()));
  const Outcome outcome = Convert({"original", "--", "-x.asc"});
  // Restored before the checks, so that later tests in this process and the removal of the
  // temporary folder don't run with that folder as the working directory.
  std::filesystem::current_path(before);
  EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
  EXPECT_EQ(outcome.out, "-x_Original.txt\n");
  EXPECT_EQ(ReadBytes(dir_.File("-x_Original.txt")), kPitchOriginal);
}

// The order of the set-up matters: the input and the earlier output must be on the disk before
// Fill uses up the rest. Then the new list can't be stored, and the old one must survive
// unchanged, which rules out writing straight over it.
TEST_F(ConvertTest, FullDiskKeepsTheEarlierOutputAndLeavesNoTemporaryFile) {
  SmallDisk disk(256 * 1024);
  // GTEST_SKIP returns from the test, so nothing below runs without the mounted disk.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
  const std::string input = disk.path() + "/ch.asc";
  std::string list;
  for (int i = 0; i < 3000; ++i) list += kPitch;
  WriteBytes(input, list);
  WriteBytes(disk.path() + "/ch_Original.txt", "earlier\r\n");
  disk.Fill("filler");
  const Outcome outcome = RunProgram({"original", input}, scratch_);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, "");
  // The output is what could not be written, and the message names it.
  EXPECT_EQ(outcome.err,
            "kalvora-convert: " + disk.path() + "/ch_Original.txt: Zu wenig Speicherplatz\n");
  EXPECT_EQ(ReadBytes(disk.path() + "/ch_Original.txt"), "earlier\r\n");
  EXPECT_EQ(disk.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt", "filler"}));
}

// The ";" inside the quotes parts the place name from the description. The targets below differ in
// what they make of it.
const std::string kOriginalList =
    ";Kopf\r\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n";

TEST_F(ConvertTest, WritesEachTargetKind) {
  const std::string input = dir_.File("ch_Original.txt");
  WriteBytes(input, kOriginalList);
  struct Case {
    std::string kind, output, bytes;
  };
  // The place name has 28 characters. For nuvi it is cut after 20, "_" becomes the 21st, and the
  // remaining "NKIRCHEN" moves to the front of the second field. csv and asc join both parts with
  // a space instead. The header line survives only in asc, which also goes back to LF.
  const std::vector<Case> cases = {
      {"nuvi", "ch.csv", "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n"},
      {"csv", "ch.csv", "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\r\n"},
      {"asc", "ch.asc", ";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n"}};
  // nuvi and csv share the target ch.csv, so the second case replaces the output of the first
  // without --yes. That is allowed because this Original list wasn't read from ch.csv.
  for (const Case& c : cases) {
    const Outcome outcome = Convert({c.kind, input});
    EXPECT_EQ(outcome.status, kExitSuccess) << outcome.err;
    EXPECT_EQ(outcome.out, dir_.File(c.output) + "\n");
    EXPECT_EQ(ReadBytes(dir_.File(c.output)), c.bytes) << c.kind;
  }
}

TEST_F(ConvertTest, AscReplacesAnExistingListOnlyWhenConfirmed) {
  WriteBytes(dir_.File("a_Original.txt"), kOriginalList);
  WriteBytes(dir_.File("b_Original.txt"), kOriginalList);
  WriteBytes(dir_.File("a.asc"), "old list\n");
  const std::string asc = ";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n";

  // Only a.asc exists beforehand. The refusal concerns that list alone: b.asc is still written and
  // told on stdout, while the call as a whole fails.
  const Outcome refused =
      Convert({"asc", dir_.File("a_Original.txt"), dir_.File("b_Original.txt")});
  EXPECT_EQ(refused.status, kExitFailure);
  EXPECT_EQ(refused.out, dir_.File("b.asc") + "\n");
  EXPECT_EQ(refused.err, "kalvora-convert: " + dir_.File("a_Original.txt") + ": " +
                             dir_.File("a.asc") +
                             " besteht bereits und wird nur mit --yes ersetzt\n");
  EXPECT_EQ(ReadBytes(dir_.File("a.asc")), "old list\n");
  EXPECT_EQ(ReadBytes(dir_.File("b.asc")), asc);

  const Outcome confirmed = Convert({"asc", "--yes", dir_.File("a_Original.txt")});
  EXPECT_EQ(confirmed.status, kExitSuccess) << confirmed.err;
  EXPECT_EQ(ReadBytes(dir_.File("a.asc")), asc);
}

// A traveller's own list survives its round trip: the GPX and the Garmin CSV an Original list
// was read from stay byte for byte, the refusal says why, and --yes replaces them.
TEST_F(ConvertTest, ATargetNeverReplacesTheListItCameFromUnasked) {
  const std::string gpx =
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"OsmAnd\">"
      "<wpt lat=\"47.4\" lon=\"9.3\"><name>Alp</name><ele>1200</ele></wpt>"
      "<trk><name>Weg</name></trk></gpx>\n";
  // There is no space after the first comma, whereas the converter writes "9.3, 47.4". This one
  // byte lets the checks below tell the untouched source from a rewritten file with the same
  // fields.
  const std::string csv = "9.3,47.4,\"Alp\",\"Strom\"\r\n";
  WriteBytes(dir_.File("schweiz.gpx"), gpx);
  WriteBytes(dir_.File("nor.csv"), csv);
  ASSERT_EQ(Convert({"original", dir_.File("schweiz.gpx"), dir_.File("nor.csv")}).status,
            kExitSuccess);
  const std::string schweiz = dir_.File("schweiz_Original.txt");
  const std::string nor = dir_.File("nor_Original.txt");
  // nuvi and csv both write nor.csv, so both must refuse for the list that came from it.
  const std::pair<const char*, std::string> runs[] = {
      {"gpx", schweiz}, {"nuvi", nor}, {"csv", nor}};
  for (const auto& [kind, original] : runs) {
    const Outcome refused = Convert({kind, original});
    EXPECT_EQ(refused.status, kExitFailure) << kind;
    EXPECT_EQ(refused.out, "") << kind;
    // kind is a const char*, and comparing it with a literal directly would compare addresses; the
    // string_view compares the text.
    const std::string target =
        dir_.File(std::string_view(kind) == "gpx" ? "schweiz.gpx" : "nor.csv");
    EXPECT_EQ(refused.err, "kalvora-convert: " + original + ": " + target +
                               " ist die Quelle der Originalliste und wird nur mit --yes ersetzt\n")
        << kind;
  }
  EXPECT_EQ(ReadBytes(dir_.File("schweiz.gpx")), gpx);
  EXPECT_EQ(ReadBytes(dir_.File("nor.csv")), csv);

  const Outcome confirmed = Convert({"nuvi", "--yes", nor});
  EXPECT_EQ(confirmed.status, kExitSuccess) << confirmed.err;
  // The nuvi target keeps name and description as two fields; the csv target further down joins
  // them into "Alp Strom".
  EXPECT_EQ(ReadBytes(dir_.File("nor.csv")), "9.3, 47.4,\"Alp\",\"Strom\"\r\n");
  // The Original list still names it: each run asks anew.
  EXPECT_EQ(Convert({"csv", nor}).status, kExitFailure);
  EXPECT_EQ(Convert({"csv", "--yes", nor}).status, kExitSuccess);
  EXPECT_EQ(ReadBytes(dir_.File("nor.csv")), "9.3, 47.4,\"Alp Strom\"\r\n");
}

// A CSV given to a target run, its own output too, is told to be no Original list.
TEST_F(ConvertTest, ATargetOfWhatIsNoOriginalListSaysWhatToDo) {
  // The content is the same that WritesEachTargetKind converts as ch_Original.txt, so here the
  // file name alone makes the difference. The last check matters because a csv run could otherwise
  // overwrite its own input.
  WriteBytes(dir_.File("ch.csv"), kOriginalList);
  const Outcome outcome = Convert({"csv", dir_.File("ch.csv")});
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.err, "kalvora-convert: " + dir_.File("ch.csv") +
                             " ist keine Originalliste: zuerst mit Knopf 1 (kalvora-convert "
                             "original) umwandeln\n");
  EXPECT_EQ(ReadBytes(dir_.File("ch.csv")), kOriginalList);
}

TEST_F(ConvertTest, CheckReportsFindingsAndFailsOnErrorsOnly) {
  const std::string clean = dir_.File("clean.asc");
  const std::string broken = dir_.File("broken_Original.txt");
  const std::string missing = dir_.File("missing.asc");
  WriteBytes(clean, kPitch);
  WriteBytes(broken,
             "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n;x\r\n\r\n" + kPitch);
  const Outcome passed = RunProgram({"check", clean}, scratch_);
  EXPECT_EQ(passed.status, kExitSuccess);
  EXPECT_EQ(passed.out, "");
  EXPECT_EQ(passed.err, clean + ": 1 Zeile, 0 Fehler, 0 Hinweise\n");

  // The missing file sits in the middle to show that checking goes on after it. Findings go to
  // stdout with path and line number, while the summaries and the failure go to stderr in the
  // order of the arguments.
  const Outcome failed = RunProgram({"check", broken, missing, clean}, scratch_);
  EXPECT_EQ(failed.status, kExitFailure);
  EXPECT_EQ(failed.out, broken + ":1: Hinweis: N\xC3\xBCvi zeigt \"12345 GARMISCH-PARTE_\"\n" +
                            broken +
                            ":4: Fehler: kein \";\" nach dem Ortsnamen: der Name f\xC3\xBCrs "
                            "N\xC3\xBCvi bleibt leer\n");
  // All 4 lines count, the comment and the blank one too.
  EXPECT_EQ(failed.err, broken + ": 4 Zeilen, 1 Fehler, 1 Hinweis\n" + "kalvora-convert: " +
                            missing + ": Datei-E/A-Fehler: Datei nicht gefunden\n" + clean +
                            ": 1 Zeile, 0 Fehler, 0 Hinweise\n");
  // A check writes no file.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"broken_Original.txt", "clean.asc"}));
}

// GPSBabel's field splitter for Garmin POI lists reads both fields with their quotes and
// splits at every comma, so a description is compared up to its first comma.
struct Pitch {
  // Latitude stands first as in the unicsv columns, while list lines start with the longitude:
  // "9.37510, 47.42330" is expected as 47.423300 and 9.375100.
  std::string latitude, longitude, name, description;
};

TEST_F(ConvertTest, GpsBabelReadsTheNuviCsvAsGarminPoints) {
  if (!::kalvora::testing::OnPath("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  // GPSBabel takes file names as UTF-8, so this list lives in a plain ASCII folder.
  const TempDir lists;
  const std::string asc = lists.File("alpen.asc");
  // Covers a comment, a blank line, a negative longitude, a comma within brackets and two bytes
  // above 0x7F. The literal is split after \xB4 because a hex escape takes in every hex digit that
  // follows, and the "A" of ANGELY is one.
  WriteBytes(asc,
             "; Stellplaetze Alpen\n"
             "9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"\n"
             "8.30940, 47.05020,\"6000 LUZERN Inseli P am See\"\n"
             "11.08550, 47.49210,\"82467 GARMISCH-PARTENKIRCHEN Am Hausberg [Strom, WC]\"\n"
             "7.74770, 46.02000,\"3920 ZERMATT TAESCH Bahnhof\"\n"
             "\n"
             "-0.52740, 45.94410,\"17400 ST. JEAN d\xB4"
             "ANGELY Aire de services\"\n"
             "10.89320, 47.56670,\"87629 F\xDCSSEN Wohnmobilplatz [V/E]\"\n");
  const Outcome original = RunProgram({"original", asc}, scratch_);
  // ASSERT rather than EXPECT here and below, since each step reads the file that the one before
  // wrote.
  ASSERT_EQ(original.status, kExitSuccess) << original.err;
  const Outcome nuvi = RunProgram({"nuvi", lists.File("alpen_Original.txt")}, scratch_);
  ASSERT_EQ(nuvi.status, kExitSuccess) << nuvi.err;
  ASSERT_EQ(nuvi.out, lists.File("alpen.csv") + "\n");

  const std::string unicsv = lists.File("alpen-read.csv");
  // GPSBabel reads the file as a Garmin POI list and writes the points out again as unicsv, which
  // gives an independent reader's view of the fields.
  const auto babel = ::kalvora::testing::RunCommand(
      {"gpsbabel", "-i", "garmin_poi", "-f", lists.File("alpen.csv"), "-o", "unicsv", "-F", unicsv},
      scratch_);
  ASSERT_EQ(babel.status, 0) << babel.err;

  // The third description ends at "[Strom" because of the comma after it. The names "17400 ST.
  // JEAN d" and "87629 F" end just before their byte above 0x7F.
  const std::vector<Pitch> expected = {
      {"47.423300", "9.375100", "9000 ST. GALLEN", "Parkplatz Kreuzbleiche [WC]"},
      {"47.050200", "8.309400", "6000 LUZERN", "Inseli P am See"},
      {"47.492100", "11.085500", "82467 GARMISCH-PARTE_", "NKIRCHEN Am Hausberg [Strom"},
      {"46.020000", "7.747700", "3920 ZERMATT TAESCH", "Bahnhof"},
      {"45.944100", "-0.527400", "17400 ST. JEAN d", "Aire de services"},
      {"47.566700", "10.893200", "87629 F", "Wohnmobilplatz [V/E]"}};
  std::vector<std::string> lines;
  const std::string read = ReadBytes(unicsv);
  // The view points into read, so read has to be a named string that outlives the loop. Text after
  // the last newline would be left out.
  std::string_view text = read;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    lines.emplace_back(text.substr(0, end));
  }
  // One line more than the points, for the column heads. It must stop the test on a mismatch,
  // because the loop below indexes lines by the expected points.
  ASSERT_EQ(lines.size(), expected.size() + 1) << read;
  EXPECT_EQ(::kalvora::testing::CsvFields(lines[0]),
            (std::vector<std::string>{"No", "Latitude", "Longitude", "Name", "Description"}));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<std::string> fields = ::kalvora::testing::CsvFields(lines[i + 1]);
    ASSERT_EQ(fields.size(), 5u) << lines[i + 1];
    EXPECT_EQ(fields[1], expected[i].latitude);
    EXPECT_EQ(fields[2], expected[i].longitude);
    // Both text fields keep their quotes; bytes above 0x7F are not UTF-8 to GPSBabel, so names
    // with them are compared up to that byte.
    EXPECT_EQ(fields[3].substr(0, expected[i].name.size() + 1), "\"" + expected[i].name) << i;
    // The extra 1 makes room for the opening quote: for "Bahnhof" the first 8 characters are
    // compared, and whatever follows, such as the closing quote, doesn't count.
    EXPECT_EQ(fields[4].substr(0, expected[i].description.size() + 1),
              "\"" + expected[i].description)
        << i;
  }
}

// A list in place whose folder could not be made durable: its path is told as for any written
// list, the failure says that it is written, and the call fails.
TEST_F(ConvertTest, AFolderThatCannotBeSyncedIsReportedAfterTheWrittenList) {
  const std::string input = dir_.File("ch.asc");
  WriteBytes(input, kPitch);
  ::kalvora::testing::FaultyFileSystem files;
  // Only the syncing of the folder fails; the list reaches the real disk, where ReadBytes finds it
  // below. The message shows the bare number 5 because the error has no text of its own.
  files.failing.emplace(::kalvora::testing::FsCall::kSyncFolder, UnmappedIoError(5));
  std::ostringstream out, err;
  EXPECT_EQ(ConvertMain({"original", input}, out, err, files), kExitFailure);
  EXPECT_EQ(out.str(), dir_.File("ch_Original.txt") + "\n");
  EXPECT_EQ(err.str(), "kalvora-convert: " + input +
                           ": Liste geschrieben, Ordner nicht gesichert: E/A-Fehler 5\n");
  EXPECT_EQ(ReadBytes(dir_.File("ch_Original.txt")), kPitchOriginal);
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ch.asc", "ch_Original.txt"}));
}

// Where the output cannot be written (its device removed meanwhile, a full or a read-only one),
// the failure names the output, not the list, which is there.
TEST_F(ConvertTest, AnOutputThatCannotBeWrittenIsNamed) {
  const std::string input = dir_.File("ch.asc");
  WriteBytes(input, kPitch);
  // kFileNotFound is the telling case: without the output's path in the message, it would read as
  // if the input list were missing.
  for (const IoErrorKind kind : {kFileNotFound, kDiskFull, kAccessDenied}) {
    ::kalvora::testing::FaultyFileSystem files;
    files.failing.emplace(::kalvora::testing::FsCall::kWrite, IoError(kind));
    std::ostringstream out, err;
    EXPECT_EQ(ConvertMain({"original", input}, out, err, files), kExitFailure);
    EXPECT_EQ(err.str(),
              "kalvora-convert: " + dir_.File("ch_Original.txt") + ": " + IoErrorText(kind) + "\n");
    // After each failed write, neither an output nor a partial file may remain beside the input.
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch.asc"});
  }
}

// A list in UTF-8 is written in Windows-1252 with one note on stderr, and the call succeeds;
// --bytes reads it as bytes, as the design did.
TEST_F(ConvertTest, AListInUtf8IsWrittenInWindows1252WithANote) {
  const std::string input = dir_.File("ch.asc");
  // \xC5\x81 is a Polish L with stroke, absent from Windows-1252 and approximated as "L". \xC3\xBC
  // is a u umlaut, which becomes the single byte \xFC and counts as no change. \xE4\xB8\xAD is a
  // Chinese character without a near match and becomes "?". Hence 1 approximated and 1 replaced.
  WriteBytes(input, "9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xBC \xE4\xB8\xAD\"\n");
  const Outcome decoded = Convert({"original", input});
  EXPECT_EQ(decoded.status, kExitSuccess);
  EXPECT_EQ(decoded.err, "kalvora-convert: " + input +
                             ": als UTF-8 gelesen und in Windows-1252 geschrieben (1 Zeichen "
                             "angen\xC3\xA4hert, 1 durch \"?\" ersetzt)\n");
  EXPECT_EQ(ReadBytes(dir_.File("ch_Original.txt")), "9.1,47.4,\"9000 ST. GALLEN L\xFC;?\"\r\n");
  // Only what was changed is told.
  for (const auto& [list, told] : std::vector<std::pair<std::string, std::string>>{
           {"9.1,47.4,\"9000 ST. GALLEN \xC3\xBC\"\n", ""},
           {"9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xBC\"\n", " (1 Zeichen angen\xC3\xA4hert)"},
           {"9.1,47.4,\"9000 ST. GALLEN \xE4\xB8\xAD\"\n", " (1 durch \"?\" ersetzt)"}}) {
    // Each case overwrites the input and converts it again, and the earlier ch_Original.txt is
    // replaced without --yes. With the umlaut alone the note remains but has no counts.
    WriteBytes(input, list);
    EXPECT_EQ(Convert({"original", input}).err,
              "kalvora-convert: " + input + ": als UTF-8 gelesen und in Windows-1252 geschrieben" +
                  told + "\n");
  }
  WriteBytes(input, "9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xBC \xE4\xB8\xAD\"\n");
  // With --bytes the UTF-8 sequences pass through untouched, so nothing is approximated and no
  // note appears. Only the separator and the line end differ from the input.
  const Outcome asBytes = Convert({"original", "--bytes", input});
  EXPECT_EQ(asBytes.status, kExitSuccess);
  EXPECT_EQ(asBytes.err, "");
  EXPECT_EQ(ReadBytes(dir_.File("ch_Original.txt")),
            "9.1,47.4,\"9000 ST. GALLEN \xC5\x81\xC3\xBC;\xE4\xB8\xAD\"\r\n");
}

#ifndef _WIN32
// A list piped in gives what the same list gives as a file.
TEST_F(ConvertTest, CheckReadsAListFromAPipe) {
  std::string list;
  for (int i = 0; i < 5000; ++i) list += kPitch;
  list += "x\n";
  const std::string path = dir_.File("ch.asc");
  WriteBytes(path, list);
  const Outcome fromFile = RunProgram({"check", path}, scratch_);
  // sh sets $0 to the path and $1 to the program, so both travel as arguments and need no escaping
  // within the script. The status of a pipeline is that of its last command, here the converter.
  const ::kalvora::testing::CommandResult fromPipe = ::kalvora::testing::RunCommand(
      {"sh", "-c", "cat \"$0\" | \"$1\" check /dev/stdin", path, KALVORA_CONVERT_BINARY}, scratch_);
  EXPECT_EQ(fromFile.status, kExitFailure);
  EXPECT_EQ(fromPipe.status, fromFile.status);
  // The findings carry the path they were given, so the file's path is exchanged for /dev/stdin
  // before comparing. The text is taken by value, which leaves the Outcome unchanged.
  const auto asStdin = [&path](std::string text) {
    for (std::size_t at; (at = text.find(path)) != std::string::npos;) {
      text.replace(at, path.size(), "/dev/stdin");
    }
    return text;
  };
  EXPECT_EQ(fromPipe.out, asStdin(fromFile.out));
  EXPECT_EQ(fromPipe.err, asStdin(fromFile.err));
  // More than 120,000 bytes of findings make sure that the comparison covers a long output and not
  // two short or empty ones.
  EXPECT_GT(fromPipe.out.size(), 4000u * 30);
}
#endif

// gpi writes the GPI beside each list, names the lines it left out on stderr and still
// succeeds; a list without a point fails alone.
TEST_F(ConvertTest, GpiWritesBesideTheListAndNamesTheLinesLeftOut) {
  const std::string good = dir_.File("ch_Original.txt");
  const std::string empty = dir_.File("leer_Original.txt");
  WriteBytes(good, kPitchOriginal + "8.x,47.1,\"1 A;b\"\r\n\r\n,,\"2 B;c\"\r\n" + kPitchOriginal);
  // A comment alone gives no point, so this list fails and no leer.gpi appears.
  WriteBytes(empty, "; nichts\r\n");
  const Outcome outcome = RunProgram({"gpi", good, empty}, scratch_);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.out, dir_.File("ch.gpi") + "\n");
  EXPECT_EQ(outcome.err, "kalvora-convert: " + good +
                             ": 2 Zeilen ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
                             "bernommen (Zeilen 2, 4)\n"
                             "kalvora-convert: " +
                             empty +
                             ": Liste enth\xC3\xA4lt keine Stellpl\xC3\xA4tze mit g\xC3\xBCltigen "
                             "Koordinaten\n");
  EXPECT_EQ(dir_.Names(),
            (std::vector<std::string>{
                "ch.gpi", "ch_Original.txt",
                "leer_Original.txt"}));  // GPXSee, beside the project, reads both of its points.
  // Without a result from the reader, this part is passed over and the test still counts.
  if (const auto read = ::kalvora::testing::GpxSeeRead(KALVORA_GPI_READER, dir_.File("ch.gpi"))) {
    EXPECT_NE(read->find("#status\tOK"), std::string::npos) << *read;
    // The newline after the 2 keeps a count such as 20 from matching.
    EXPECT_NE(read->find("#waypoints\t2\n"), std::string::npos) << *read;
  }
}

TEST_F(ConvertTest, GpiOntoTheDeviceWithoutOneWritesNothing) {
  ::kalvora::testing::RecordingFileSystem files;
  // One drive is present but carries no Garmin file yet, so the search must look at the drive's
  // content and not just find a drive. ConvertMain is called directly because Convert takes no
  // file system.
  files.driveRoots = {::kalvora::testing::Native("/media/stick")};
  files.files[::kalvora::testing::Native("/listen/ch_Original.txt")] = kPitchOriginal;
  std::ostringstream out, err;
  EXPECT_EQ(ConvertMain({"gpi", "--device", ::kalvora::testing::Native("/listen/ch_Original.txt")},
                        out, err, files),
            kExitFailure);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "kalvora-convert: Kein Garmin-Ger\xC3\xA4t als Laufwerk gefunden: das Ger\xC3\xA4t per "
            "USB anschlie\xC3\x9F"
            "en und warten, bis es als Laufwerk erscheint, oder ohne --device "
            "neben die Liste schreiben\n");
  // Only the input list is there: without a device, nothing may be written beside the list
  // instead.
  EXPECT_EQ(files.files.size(), 1u);

  // The presence of this file is enough for the drive to count as a device, even with no content.
  // The same call now succeeds and writes below GARMIN/POI.
  files.files[::kalvora::testing::Native("/media/stick/GARMIN/GarminDevice.xml")] = "";
  std::ostringstream onto, said;
  EXPECT_EQ(ConvertMain({"gpi", "--device", ::kalvora::testing::Native("/listen/ch_Original.txt")},
                        onto, said, files),
            kExitSuccess)
      << said.str();
  EXPECT_EQ(onto.str(), ::kalvora::testing::Native("/media/stick/GARMIN/POI/ch.gpi") + "\n");
}

TEST_F(ConvertTest, DeviceGoesWithGpiAlone) {
  // The list is never created, yet the status is the one for wrong usage: the option is refused
  // for what it is, before a missing file could matter.
  const Outcome outcome = Convert({"nuvi", "--device", dir_.File("ch_Original.txt")});
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.err.rfind("kalvora-convert: --device gilt nur f\xC3\xBCr gpi\n", 0), 0u)
      << outcome.err;
}

// gpx writes the GPX beside each list and tells what it left out and changed.
TEST_F(ConvertTest, GpxWritesBesideTheListAndTellsWhatItChanged) {
  const std::string list = dir_.File("ch_Original.txt");
  WriteBytes(list, kPitchOriginal +
                       "x,47.1,\"1 A;b\"\r\n8.1,47.1,\"1 A;b\x01"
                       "c\"\r\n");
  const Outcome outcome = RunProgram({"gpx", list}, scratch_);
  // Left-out lines and replaced characters are only notes, so the call still succeeds.
  EXPECT_EQ(outcome.status, kExitSuccess);
  EXPECT_EQ(outcome.out, dir_.File("ch.gpx") + "\n");
  EXPECT_EQ(outcome.err,
            "kalvora-convert: " + list +
                ": 1 Zeile ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
                "bernommen (Zeile 2)\n"
                "kalvora-convert: " +
                list + ": 1 Steuerzeichen durch Leerzeichen ersetzt, XML erlaubt sie nicht\n");
  EXPECT_NE(ReadBytes(dir_.File("ch.gpx")).find("<desc>b c</desc>"), std::string::npos);
}

}  // namespace
}  // namespace kalvora
