#include "flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "faulty_file_system.h"
#include "form.h"
#include "path_names.h"
#include "recording_file_system.h"
#include "test_support.h"

namespace kalvora {
namespace {

using testing::FsPath;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Answers the flow as a user would and notes what it was asked, in order.
class FakeView : public FlowView {
 public:
  std::vector<std::string> ChooseFiles(std::span<const form::FileFilter> filters,
                                       const std::string& folder) override {
    const form::FileFilter& filter = filters.front();
    Note("choose " + std::string(filter.description) + "|" + std::string(filter.pattern));
    folders.push_back(folder);
    return chosen;
  }
  bool AskOverwrite(std::string_view question) override {
    Note("overwrite box");
    questions.emplace_back(question);
    return ja;
  }
  void ShowAboutBox() override { Note("about box"); }
  void ShowOpenError(std::string_view cause) override { Note("open error " + std::string(cause)); }
  void ShowErrorReport(std::string_view text) override { Note("report " + std::string(text)); }
  void ShowCompletion(Completion where, std::string_view text, std::string_view whole) override {
    Note((where == Completion::kLabel ? "label " : "memo ") + std::string(text));
    if (whole != text) Note("tooltip " + std::string(whole));
  }
  bool LabelFits(std::string_view line) override { return line.size() <= labelBytes; }
  std::size_t labelBytes = 1000;  // the longest line the label shows
  void Beep() override { Note("beep"); }
  void ShowBusy(bool busy) override {
    if (busy == busy_) calls.push_back("busy twice");
    busy_ = busy;
    if (busy) ++runs;
  }

  std::vector<std::string> chosen;  // what the dialog chooses; nothing is a cancel
  bool ja = false;
  std::vector<std::string> calls;
  std::vector<std::string> folders;    // where each dialog opened
  std::vector<std::string> questions;  // each the overwrite box asked
  int runs = 0;

 private:
  // Nothing is shown while the wait cursor is up.
  void Note(std::string call) { calls.push_back(busy_ ? call + " while busy" : call); }

  bool busy_ = false;
};

// Lines end in LF and town and place are parted by a space, so the Original run has both to
// change: kOriginalOut ends its lines in CR LF and has a semicolon after "ST. GALLEN".
const std::string kAscList =
    ";Schweiz\n9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"\n";
// The town has 28 characters on purpose: it is too long for the first field of the Nuevi CSV, so
// the split into two fields shows in kNuviOut.
const std::string kOriginalList =
    ";Kopf\r\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n";
// Differs from what the conversion writes, so the content of ch.asc alone tells whether it was
// replaced.
const std::string kOldAsc = "old list\n";
// Stands for a directory in FolderContents, as a directory has no bytes to compare.
const std::string kFolder = "<folder>";

// kCancel clicks just as kDialog does, but leaves the view's chosen unset.
enum class Via { kDialog, kCancel, kDrop };
// With kNoInput the flow still gets the input's path, but no file is there. With kOutputIsFolder a
// directory already holds the output's name, so the input can be read but the output cannot be
// written.
enum class Setup { kInput, kNoInput, kOutputIsFolder };

struct Case {
  const char* name;
  Step step;
  Via via;
  Setup setup;
  bool ja;
  // "{out}" stands for the output's path, "{in}" for the input's.
  std::vector<std::string> calls;
  // What the folder holds afterwards, by name.
  std::map<std::string, std::string> files;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string InputName(Step step) { return step == Step::kOriginal ? "ch.asc" : "ch_Original.txt"; }

// The default covers kNuvi and kCsv, which share the name ch.csv. kGpi and kGpx do not occur in
// the table and would get a wrong name here.
std::string OutputName(Step step) {
  switch (step) {
    case Step::kOriginal:
      return "ch_Original.txt";
    case Step::kAsc:
      return "ch.asc";
    default:
      return "ch.csv";
  }
}

// The resulting map is compared as a whole, so an extra file left in the folder fails a case just
// as a wrong content does.
std::map<std::string, std::string> FolderContents(const TempDir& dir) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : dir.Names()) {
    const std::string path = dir.File(name);
    contents[name] = std::filesystem::is_directory(FsPath(path)) ? kFolder : ReadBytes(path);
  }
  return contents;
}

// The instantiated suite is called Buttons/FlowTest. The plain TESTs named FlowTest further down
// therefore neither use this fixture nor take a parameter.
class FlowTest : public ::testing::TestWithParam<Case> {};

TEST_P(FlowTest, ButtonDoesWhatTheUserChose) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string input = dir.File(InputName(c.step));
  if (c.step == Step::kAsc && c.setup != Setup::kOutputIsFolder) {
    WriteBytes(dir.File("ch.asc"), kOldAsc);
  }
  if (c.setup != Setup::kNoInput) {
    WriteBytes(input, c.step == Step::kOriginal ? kAscList : kOriginalList);
  }
  if (c.setup == Setup::kOutputIsFolder) {
    std::filesystem::create_directory(FsPath(dir.File(OutputName(c.step))));
  }

  FakeView view;
  view.ja = c.ja;
  if (c.via == Via::kDialog) view.chosen = {input};
  KalvoraFlow flow(view);
  if (c.via == Via::kDrop) {
    flow.Drop(c.step, std::vector{input});
  } else {
    flow.Click(c.step);
  }

  std::vector<std::string> expected;
  for (std::string call : c.calls) {
    if (const auto at = call.find("{out}"); at != std::string::npos) {
      call.replace(at, 5, dir.File(OutputName(c.step)));
    }
    if (const auto at = call.find("{in}"); at != std::string::npos) call.replace(at, 4, input);
    expected.push_back(call);
  }
  EXPECT_EQ(view.calls, expected);
  EXPECT_EQ(FolderContents(dir), c.files);
  const bool asked = std::find(expected.begin(), expected.end(), "overwrite box") != expected.end();
  EXPECT_EQ(flow.OverwriteConfirmed(), asked && c.ja);
  // A run took place exactly when its outcome was shown.
  const bool ran = std::any_of(expected.begin(), expected.end(), [](const std::string& call) {
    return call.starts_with("label") || call.starts_with("memo") ||
           call.starts_with("open error") || call.starts_with("report");
  });
  EXPECT_EQ(view.runs, ran ? 1 : 0);
}

const std::string kChooseAsc =
    "choose Stellplatzlisten (*.asc *.gpx *.kml *.csv)|*.asc;*.gpx;*.kml;*.csv";
const std::string kChooseOriginal = "choose *_Original.txt Datei (*.txt)|*.txt";
const std::string kLabel = "label Fertig: Datei: {out} wurde gespeichert.";
const std::string kMemo =
    "memo Fertig: Die Datei: \r\n{out}\r\nist bereit zur Uebertragung ins GPS";
// The box names the file and why it cannot be opened.
const std::string kOpenError = "open error {in}: Datei nicht gefunden";
// The output that cannot be written is named.
const std::string kDenied = "report {out}: Dateizugriff verweigert.";

// The header line is kept; the spaces within the coordinates stay as they were.
const std::string kOriginalOut =
    ";Schweiz\r\n9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche [WC]\"\r\n";
// The first field holds the first 20 characters, "12345 GARMISCH-PARTE", and "_" as the mark of
// the cut. The remaining "NKIRCHEN" opens the second field, followed by the place. The ";Kopf"
// line is dropped.
const std::string kNuviOut = "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n";
// Here the name stays in one field, with a space in place of the semicolon; the ";Kopf" line is
// dropped as in kNuviOut.
const std::string kCsvOut = "8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\r\n";
// Unlike the two CSV forms this keeps the ";Kopf" line, and it ends its lines in LF.
const std::string kAscOut = ";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n";

const Case kCases[] = {
    {"Original_Chosen",
     Step::kOriginal,
     Via::kDialog,
     Setup::kInput,
     false,
     {kChooseAsc, kLabel, "beep"},
     {{"ch.asc", kAscList}, {"ch_Original.txt", kOriginalOut}}},
    {"Original_Cancelled",
     Step::kOriginal,
     Via::kCancel,
     Setup::kInput,
     false,
     {kChooseAsc},
     {{"ch.asc", kAscList}}},
    {"Original_CannotBeOpened",
     Step::kOriginal,
     Via::kDialog,
     Setup::kNoInput,
     false,
     {kChooseAsc, kOpenError},
     {}},
    {"Original_OtherFailure",
     Step::kOriginal,
     Via::kDialog,
     Setup::kOutputIsFolder,
     false,
     {kChooseAsc, kDenied},
     {{"ch.asc", kAscList}, {"ch_Original.txt", kFolder}}},
    {"Original_Dropped",
     Step::kOriginal,
     Via::kDrop,
     Setup::kInput,
     false,
     {kLabel, "beep"},
     {{"ch.asc", kAscList}, {"ch_Original.txt", kOriginalOut}}},
    {"Original_DroppedCannotBeOpened",
     Step::kOriginal,
     Via::kDrop,
     Setup::kNoInput,
     false,
     {kOpenError},
     {}},

    {"Nuvi_Chosen",
     Step::kNuvi,
     Via::kDialog,
     Setup::kInput,
     false,
     {kChooseOriginal, kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kNuviOut}}},
    {"Nuvi_Cancelled",
     Step::kNuvi,
     Via::kCancel,
     Setup::kInput,
     false,
     {kChooseOriginal},
     {{"ch_Original.txt", kOriginalList}}},
    {"Nuvi_CannotBeOpened",
     Step::kNuvi,
     Via::kDialog,
     Setup::kNoInput,
     false,
     {kChooseOriginal, kOpenError},
     {}},
    {"Nuvi_OtherFailure",
     Step::kNuvi,
     Via::kDialog,
     Setup::kOutputIsFolder,
     false,
     {kChooseOriginal, kDenied},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kFolder}}},
    {"Nuvi_Dropped",
     Step::kNuvi,
     Via::kDrop,
     Setup::kInput,
     false,
     {kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kNuviOut}}},

    {"Csv_Chosen",
     Step::kCsv,
     Via::kDialog,
     Setup::kInput,
     false,
     {kChooseOriginal, kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kCsvOut}}},
    {"Csv_Cancelled",
     Step::kCsv,
     Via::kCancel,
     Setup::kInput,
     false,
     {kChooseOriginal},
     {{"ch_Original.txt", kOriginalList}}},
    {"Csv_CannotBeOpened",
     Step::kCsv,
     Via::kDialog,
     Setup::kNoInput,
     false,
     {kChooseOriginal, kOpenError},
     {}},
    {"Csv_OtherFailure",
     Step::kCsv,
     Via::kDialog,
     Setup::kOutputIsFolder,
     false,
     {kChooseOriginal, kDenied},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kFolder}}},
    {"Csv_Dropped",
     Step::kCsv,
     Via::kDrop,
     Setup::kInput,
     false,
     {kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.csv", kCsvOut}}},

    {"Asc_ChosenJa",
     Step::kAsc,
     Via::kDialog,
     Setup::kInput,
     true,
     {kChooseOriginal, "overwrite box", kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kAscOut}}},
    {"Asc_ChosenNein",
     Step::kAsc,
     Via::kDialog,
     Setup::kInput,
     false,
     {kChooseOriginal, "overwrite box", "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kOldAsc}}},
    // A cancelled dialog asks nothing, whatever the box would have answered.
    {"Asc_Cancelled",
     Step::kAsc,
     Via::kCancel,
     Setup::kInput,
     true,
     {kChooseOriginal},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kOldAsc}}},
    {"Asc_CannotBeOpened",
     Step::kAsc,
     Via::kDialog,
     Setup::kNoInput,
     true,
     {kChooseOriginal, "overwrite box", kOpenError},
     {{"ch.asc", kOldAsc}}},
    {"Asc_OtherFailure",
     Step::kAsc,
     Via::kDialog,
     Setup::kOutputIsFolder,
     true,
     {kChooseOriginal, "overwrite box", kDenied},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kFolder}}},
    {"Asc_DroppedJa",
     Step::kAsc,
     Via::kDrop,
     Setup::kInput,
     true,
     {"overwrite box", kMemo, "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kAscOut}}},
    {"Asc_DroppedNein",
     Step::kAsc,
     Via::kDrop,
     Setup::kInput,
     false,
     {"overwrite box", "beep"},
     {{"ch_Original.txt", kOriginalList}, {"ch.asc", kOldAsc}}},
};

// The names become the last part of the test names, so they must be unique and may hold only
// letters, digits and underscores; googletest rejects others.
INSTANTIATE_TEST_SUITE_P(Buttons, FlowTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(FlowTest, EachButtonAsksForTheOverwriteAnew) {
  TempDir dir;
  WriteBytes(dir.File("ch_Original.txt"), kOriginalList);
  FakeView view;
  KalvoraFlow flow(view);
  view.ja = true;
  flow.Drop(Step::kAsc, std::vector{dir.File("ch_Original.txt")});
  ASSERT_TRUE(flow.OverwriteConfirmed());
  // "2c" clears the last answer before its dialog, so a cancel leaves no consent behind.
  flow.Click(Step::kAsc);
  EXPECT_FALSE(flow.OverwriteConfirmed());
}

// A target that would take the place of the list its Original list came from, or of a file
// another program wrote, asks first, naming the file and why, after the run's wait cursor;
// "Nein" keeps the file, "Ja" replaces it. An earlier output of Kalvora's asks nothing.
TEST(FlowTest, ATargetAsksBeforeItReplacesAFileKalvoraDidNotWrite) {
  const std::string gpx = "<?xml version=\"1.0\"?>\n<gpx creator=\"OsmAnd\"><trk/></gpx>\n";
  const struct {
    const char* what;
    std::string original;
    bool ja;
    std::string question;  // none where nothing is asked
  } cases[] = {
      {"the source, Nein", ";Quelle: ch.gpx\r\n" + kOriginalList, false,
       "ch.gpx ist die Quelle der Originalliste.\r\nDatei \xC3\xBC"
       "berschreiben?"},
      {"the source, Ja", ";Quelle: ch.gpx\r\n" + kOriginalList, true,
       "ch.gpx ist die Quelle der Originalliste.\r\nDatei \xC3\xBC"
       "berschreiben?"},
      {"another program's", kOriginalList, true,
       "ch.gpx wurde nicht von Kalvora geschrieben.\r\nDatei \xC3\xBC"
       "berschreiben?"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteBytes(dir.File("ch_Original.txt"), c.original);
    WriteBytes(dir.File("ch.gpx"), gpx);
    FakeView view;
    view.ja = c.ja;
    view.chosen = {dir.File("ch_Original.txt")};
    KalvoraFlow flow(view);
    flow.Choose(Step::kGpi, 1);
    EXPECT_EQ(view.questions, std::vector<std::string>{c.question}) << c.what;
    std::vector<std::string> calls{kChooseOriginal, "overwrite box", "beep"};
    if (c.ja)
      calls.insert(calls.end() - 1, "memo " + CompletionText(Step::kGpx, dir.File("ch.gpx")));
    EXPECT_EQ(view.calls, calls) << c.what;
    EXPECT_EQ(ReadBytes(dir.File("ch.gpx")) == gpx, !c.ja) << c.what;
    // Kalvora's own GPX now, it is replaced without a word.
    if (!c.ja) continue;
    view.questions.clear();
    if (c.original.starts_with(";Quelle")) WriteBytes(dir.File("ch_Original.txt"), kOriginalList);
    flow.Choose(Step::kGpi, 1);
    EXPECT_TRUE(view.questions.empty()) << c.what;
  }
}

// A list in place whose folder could not be made durable is announced, and the report then
// says that it is written but the folder not saved; no beep, as after any failure.
TEST(FlowTest, AFolderThatCannotBeSyncedIsReportedAfterTheCompletion) {
  TempDir dir;
  WriteBytes(dir.File("ch_Original.txt"), kOriginalList);
  FakeView view;
  testing::FaultyFileSystem files;
  files.failing.emplace(testing::FsCall::kSyncFolder, UnmappedIoError(5));
  KalvoraFlow flow(view, files);
  flow.Drop(Step::kNuvi, std::vector{dir.File("ch_Original.txt")});
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "memo " + CompletionText(Step::kNuvi, dir.File("ch.csv")),
                            "report Liste geschrieben, Ordner nicht gesichert: E/A-Fehler 5."}));
  EXPECT_EQ(testing::ReadBytes(dir.File("ch.csv")),
            "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n");
}

// Two moves give two boxes: the flow keeps no memory of having shown one.
TEST(FlowTest, InfoPanelOpensTheInformationBox) {
  FakeView view;
  KalvoraFlow flow(view);
  flow.InfoPanelMouseMove();
  flow.InfoPanelMouseMove();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"about box", "about box"}));
}

TEST(FlowTextTest, ErrorReportAddsAFullStopAfterWhatSortsAboveIt) {
  // In ASCII "-" is 0x2D, "." is 0x2E and "/" is 0x2F, so "A-" stays and "A/" gets a stop. The
  // empty text has no last character to look at and stays empty. The last byte of "ß" is 0x9F,
  // which counts as above "." only when compared as unsigned; as a signed char it would be
  // negative.
  const std::pair<std::string, std::string> cases[] = {
      {"Datei nicht gefunden", "Datei nicht gefunden."},
      {"E/A-Fehler 5", "E/A-Fehler 5."},
      {"Fertig.", "Fertig."},
      {"A-", "A-"},
      {"A/", "A/."},
      {"", ""},
      // A byte of a UTF-8 sequence sorts above "." too.
      {"Gr\xC3\xB6\xC3\x9F", "Gr\xC3\xB6\xC3\x9F."},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(ErrorReportText(failure), text) << failure;
}

TEST(FlowTextTest, CompletionTextsFollowTheButton) {
  EXPECT_EQ(CompletionText(Step::kOriginal, "C:\\Listen\\ch_Original.txt"),
            "Fertig: Datei: C:\\Listen\\ch_Original.txt wurde gespeichert.");
  // The target runs share one wording, and the path is put in as given: "2c" is tested here with a
  // .csv name.
  for (Step step : {Step::kNuvi, Step::kCsv, Step::kAsc}) {
    EXPECT_EQ(CompletionText(step, "C:\\Listen\\ch.csv"),
              "Fertig: Die Datei: \r\nC:\\Listen\\ch.csv\r\nist bereit zur Uebertragung ins GPS");
  }
}

// Button 2d writes onto the first connected Garmin, making its POI folder, and says so; without
// one it writes beside the list. Left-out lines are named on a fourth line.
// A path too long for the label loses its first folders to "…", so that the file's name and
// "gespeichert" always show; what fits stays whole.
TEST(FlowTextTest, AShortenedPathKeepsItsEnd) {
  // Both kinds of path are tested on whatever platform the test runs, so the separator has to be
  // taken from the path and not from the platform.
  const std::string windows = "C:\\Users\\Anna\\Documents\\Stellpl\xC3\xA4tze\\ch_Original.txt";
  const std::string linux = "/home/anna/Stellpl\xC3\xA4tze/ch_Original.txt";
  // The "…" takes 3 bytes and counts towards the limit. The Windows path has 52 bytes. With 51
  // allowed, dropping "C:" would give 53, so "Users" goes too, which leaves 47. The Linux result
  // has exactly 32 bytes, so the limit itself still fits. With 5 even the name is too long but is
  // shown all the same, and a bare name gets no "…".
  const struct {
    std::string path;
    std::size_t fits;  // the most bytes that fit
    std::string shown;
  } cases[] = {
      {windows, 100, windows},
      {windows, windows.size() - 1,
       "\xE2\x80\xA6\\Anna\\Documents\\Stellpl\xC3\xA4tze\\ch_Original.txt"},
      {windows, 40, "\xE2\x80\xA6\\Stellpl\xC3\xA4tze\\ch_Original.txt"},
      {windows, 5, "\xE2\x80\xA6\\ch_Original.txt"},
      {linux, 32, "\xE2\x80\xA6/Stellpl\xC3\xA4tze/ch_Original.txt"},
      {"ch_Original.txt", 3, "ch_Original.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenedPath(c.path, [&c](std::string_view p) { return p.size() <= c.fits; }),
              c.shown)
        << c.path << " " << c.fits;
  }
}

// Button 1's label shows the shortened path, its tooltip the whole one.
TEST(FlowTest, ALongPathIsShortenedInTheLabelOnly) {
  const TempDir dir;
  const std::string folder = dir.File("Stellpl\xC3\xA4tze mit einem langen Namen");
  std::filesystem::create_directory(FsPath(folder));
  const std::string list = folder + "/ch.asc";
  WriteBytes(list, kAscList);
  FakeView view;
  view.labelBytes = 80;
  KalvoraFlow flow(view);
  flow.Drop(Step::kOriginal, std::vector{list});
  const std::string output = folder + "/ch_Original.txt";
  const std::string shown = ShortenedPath(
      output, [](std::string_view p) { return CompletionText(Step::kOriginal, p).size() <= 80; });
  ASSERT_NE(shown, output);
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "label " + CompletionText(Step::kOriginal, shown),
                            "tooltip " + CompletionText(Step::kOriginal, output), "beep"}));
}

// 2d's menu: its first choice is the GPI, as a click on its face; its second writes the GPX
// beside the list and says that apps import it. No other button has a menu.
TEST(FlowTest, TheMenuOf2dWritesTheGpiOrTheGpx) {
  const TempDir dir;
  WriteBytes(dir.File("ch_Original.txt"), kOriginalList);
  ASSERT_EQ(MenuOf(Step::kGpi).size(), 2u);
  EXPECT_EQ(MenuOf(Step::kGpi)[0].text, "GPI f\xC3\xBCrs Garmin-Ger\xC3\xA4t");
  EXPECT_EQ(MenuOf(Step::kGpi)[1].text,
            "GPX f\xC3\xBCr Handy-Apps (OsmAnd, Organic Maps, \xE2\x80\xA6) und BaseCamp");
  for (const Step other : {Step::kOriginal, Step::kNuvi, Step::kCsv, Step::kAsc}) {
    EXPECT_TRUE(MenuOf(other).empty());
  }
  FakeView view;
  view.chosen = {dir.File("ch_Original.txt")};
  KalvoraFlow flow(view);
  flow.Choose(Step::kGpi, 1);
  const std::string gpx = dir.File("ch.gpx");
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{kChooseOriginal,
                                      "memo Fertig: Die Datei: \r\n" + gpx +
                                          "\r\nkann in Handy-Apps (OsmAnd, Organic Maps, "
                                          "\xE2\x80\xA6) und BaseCamp importiert werden",
                                      "beep"}));
  EXPECT_NE(ReadBytes(gpx).find("<name>12345 GARMISCH-PARTENKIRCHEN</name>"), std::string::npos);
  view.calls.clear();
  flow.Choose(Step::kGpi, 0);
  EXPECT_TRUE(std::filesystem::exists(FsPath(dir.File("ch.gpi"))));
  flow.Choose(Step::kNuvi, 0);
  EXPECT_EQ(view.calls.size(), 3u);  // the GPI's dialog, memo and beep; nothing for 2a
}

TEST(FlowGpiTest, WritesOntoTheFirstConnectedGarminOrBesideTheList) {
  const std::string list = "8.1,47.2,\"1 A;b\"\r\nx,y,\"2 B;c\"\r\n";
  const std::string leftOut =
      "\r\n1 Zeile ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
      "bernommen (Zeile 2)";
  struct Case {
    std::vector<std::string> roots;
    std::string output;
    std::string where;
  };
  const std::vector<Case> cases = {
      {{testing::Native("/media/stick"), testing::Native("/media/nuvi"),
        testing::Native("/media/zumo")},
       testing::Native("/media/nuvi/Garmin/POI/ch.gpi"),
       "ist im GPS gespeichert"},
      {{testing::Native("/media/stick")},
       testing::Native("/listen/ch.gpi"),
       // The folder as the platform writes it: Garmin\POI on Windows, Garmin/POI elsewhere.
       std::string("ist bereit zur Uebertragung ins GPS (Ordner Garmin") + kPathSeparator + "POI)"},
  };
  for (const Case& c : cases) {
    testing::RecordingFileSystem files;
    files.driveRoots = c.roots;
    files.files[testing::Native("/media/nuvi/Garmin/GarminDevice.xml")] = "";
    files.files[testing::Native("/media/zumo/Garmin/GarminDevice.xml")] = "";
    files.files[testing::Native("/listen/ch_Original.txt")] = list;
    FakeView view;
    view.chosen = {testing::Native("/listen/ch_Original.txt")};
    KalvoraFlow flow(view, files);
    flow.Click(Step::kGpi);
    EXPECT_EQ(view.calls,
              (std::vector<std::string>{
                  kChooseOriginal,
                  "memo Fertig: Die Datei: \r\n" + c.output + "\r\n" + c.where + leftOut, "beep"}));
    ASSERT_TRUE(files.files.contains(c.output)) << c.output;
    EXPECT_TRUE(files.files.at(c.output).starts_with(std::string("\0\0\0\0", 4)));
    EXPECT_FALSE(files.files.contains(testing::Native("/media/zumo/Garmin/POI/ch.gpi")));
  }
}

TEST(FlowGpiTest, AListWithoutPointsIsReported) {
  testing::RecordingFileSystem files;
  files.files[testing::Native("/listen/ch_Original.txt")] = "x,y,\"2 B;c\"\r\n";
  FakeView view;
  KalvoraFlow flow(view, files);
  flow.Drop(Step::kGpi, std::vector{testing::Native("/listen/ch_Original.txt")});
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{
                "report Liste enth\xC3\xA4lt keine Stellpl\xC3\xA4tze mit g\xC3\xBCltigen "
                "Koordinaten: 1 Zeile ohne g\xC3\xBCltige Koordinaten nicht \xC3\xBC"
                "bernommen (Zeile 1)"}));
}

// Several lists: each is run in turn, and once all have run the label counts those written and
// names each that was not, and why, then the beep. Of two lists that make one Original list only
// the first is run; a failure stops none of the others.
TEST(FlowListsTest, ButtonOneRunsEachListAndCountsThem) {
  const TempDir dir;
  WriteBytes(dir.File("a.asc"), kAscList);
  WriteBytes(dir.File("a.csv"), "8.1,47.2,\"A\"\r\n");
  WriteBytes(dir.File("b.kml"),
             "<kml><Placemark><name>B</name><Point><coordinates>8.1,47.2</coordinates></Point>"
             "</Placemark><Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString>"
             "</Placemark></kml>\n");
  const std::string missing = dir.File("fehlt.asc");
  FakeView view;
  KalvoraFlow flow(view);
  flow.Drop(Step::kOriginal, std::vector{dir.path(), missing});
  const std::string text = "Fertig: 2 von 4 Dateien in: " + dir.path() +
                           " wurden gespeichert.\r\n"
                           "Nicht umgewandelt: a.csv: ergäbe wie a.asc die Datei a_Original.txt\r\n"
                           "b.kml: 1 Linie oder Fläche nicht übernommen, nur Punkte\r\n"
                           "Nicht umgewandelt: fehlt.asc: Datei nicht gefunden";
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"label " + text,
                                      "tooltip " + text + "\r\n" + dir.File("a_Original.txt") +
                                          "\r\n" + dir.File("b_Original.txt"),
                                      "beep"}));
  EXPECT_EQ(view.runs, 3);  // a.asc, b.kml and the missing list: a.csv never runs
  EXPECT_EQ(ReadBytes(dir.File("a_Original.txt")), kOriginalOut);
  EXPECT_EQ(ReadBytes(dir.File("b_Original.txt")), ";Quelle: b.kml\r\n8.1, 47.2,\"B;\"\r\n");
}

// "2c" asks before each ASC list it would replace, naming it, and writes a new one unasked;
// a "Nein" keeps that list and is told.
TEST(FlowListsTest, TwoCAsksForEachAscListItWouldReplace) {
  const TempDir dir;
  for (const char* name : {"a_Original.txt", "b_Original.txt", "c_Original.txt"}) {
    WriteBytes(dir.File(name), kOriginalList);
  }
  WriteBytes(dir.File("a.asc"), kOldAsc);
  WriteBytes(dir.File("c.asc"), kOldAsc);
  struct Answering : FakeView {
    bool AskOverwrite(std::string_view question) override {
      FakeView::AskOverwrite(question);
      return question.starts_with("c");
    }
  } view;
  view.chosen = {dir.File("a_Original.txt"), dir.File("b_Original.txt"),
                 dir.File("c_Original.txt")};
  KalvoraFlow flow(view);
  flow.Click(Step::kAsc);
  EXPECT_EQ(view.questions,
            (std::vector<std::string>{"a.asc Datei überschreiben?", "c.asc Datei überschreiben?"}));
  const std::string text = "Fertig: 2 von 3 Dateien \r\nin: " + dir.path() +
                           "\r\nsind bereit zur Uebertragung ins GPS\r\n"
                           "Nicht umgewandelt: a_Original.txt: a.asc nicht überschrieben";
  EXPECT_EQ(
      view.calls,
      (std::vector<std::string>{
          kChooseOriginal, "overwrite box", "overwrite box", "memo " + text,
          "tooltip " + text + "\r\n" + dir.File("b.asc") + "\r\n" + dir.File("c.asc"), "beep"}));
  EXPECT_EQ(ReadBytes(dir.File("a.asc")), kOldAsc);
  EXPECT_EQ(ReadBytes(dir.File("b.asc")), kAscOut);
  EXPECT_EQ(ReadBytes(dir.File("c.asc")), kAscOut);
}

// "2d" puts each list's GPI onto the Garmin.
TEST(FlowListsTest, TwoDPutsEachListsGpiOntoTheGarmin) {
  testing::RecordingFileSystem files;
  files.driveRoots = {testing::Native("/media/nuvi")};
  files.files[testing::Native("/media/nuvi/Garmin/GarminDevice.xml")] = "";
  files.files[testing::Native("/listen/ch_Original.txt")] = kOriginalList;
  files.files[testing::Native("/listen/at_Original.txt")] = kOriginalList;
  FakeView view;
  KalvoraFlow flow(view, files);
  flow.Drop(Step::kGpi, std::vector{testing::Native("/listen")});
  const std::string poi = testing::Native("/media/nuvi/Garmin/POI");
  const std::string text = "Fertig: 2 Dateien \r\nin: " + poi + "\r\nsind im GPS gespeichert";
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"memo " + text,
                                      "tooltip " + text + "\r\n" + poi + kPathSeparator +
                                          "at.gpi\r\n" + poi + kPathSeparator + "ch.gpi",
                                      "beep"}));
  EXPECT_TRUE(files.files.contains(poi + kPathSeparator + "at.gpi"));
  EXPECT_TRUE(files.files.contains(poi + kPathSeparator + "ch.gpi"));
  // Two lists of one name from two folders would make one GPI there: the second is told.
  files.files[testing::Native("/andere/ch_Original.txt")] = kOriginalList;
  view.calls.clear();
  view.chosen = {testing::Native("/listen/ch_Original.txt"),
                 testing::Native("/andere/ch_Original.txt")};
  flow.Click(Step::kGpi);
  ASSERT_EQ(view.calls.size(), 4u);
  EXPECT_TRUE(view.calls[1].ends_with(
      "Nicht umgewandelt: ch_Original.txt: ergäbe wie ch_Original.txt die Datei ch.gpi"))
      << view.calls[1];
}

// A folder without a list the button takes is reported, and nothing runs.
TEST(FlowListsTest, AFolderWithoutAListIsReported) {
  const TempDir dir;
  WriteBytes(dir.File("ch.asc"), kAscList);
  FakeView view;
  KalvoraFlow flow(view);
  flow.Drop(Step::kNuvi, std::vector{dir.path()});
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "report Keine Liste (*_Original.txt) im Ordner: " + dir.path() + "."}));
  EXPECT_EQ(view.runs, 0);
}

// The main window at its scale lies, frame and place included, inside the work area, as large
// as the DPI asks where that fits and as large as fits where it does not.
TEST(FlowRulesTest, TheMainWindowFitsTheWorkArea) {
  const form::Window& main = form::MainWindow();
  const struct {
    int width;
    int height;
    double dpiScale;
  } screens[] = {{1920, 1160, 1}, {1366, 728, 1}, {1920, 1040, 1.5}, {1280, 984, 1.25},
                 {3840, 2120, 1.5}, {800, 1200, 1}};
  const auto extent = [](int place, int size, double scale) {
    return std::lround(place * scale) + std::lround(size * scale);
  };
  for (const auto& screen : screens) {
    const double scale = form::MainWindowScale(screen.width, screen.height, screen.dpiScale);
    EXPECT_LE(scale, screen.dpiScale);
    EXPECT_LE(extent(main.top, main.height, scale), screen.height) << screen.width;
    EXPECT_LE(extent(main.left, main.width, scale), screen.width) << screen.width;
    if (scale < screen.dpiScale) {
      const double larger = scale * 1.01;
      EXPECT_TRUE(extent(main.top, main.height, larger) > screen.height ||
                  extent(main.left, main.width, larger) > screen.width)
          << screen.width;
    }
  }
  EXPECT_EQ(form::MainWindowScale(0, 0, 1.5), 1.5);  // no screen known: as the DPI asks
}

// Every conversion button of the form runs its step, and nothing else of the form is one.
TEST(FlowRulesTest, EverySpeedButtonOfTheMainWindowRunsItsStep) {
  std::vector<std::string_view> buttons;
  for (const form::Control& control : form::MainWindow().controls) {
    if (control.kind == form::Kind::kSpeedButton) buttons.push_back(control.name);
  }
  std::vector<std::string_view> stepped;
  for (const ButtonStep& b : ButtonSteps()) stepped.push_back(b.button);
  // Compares the order too, so ButtonSteps has to follow the form when buttons are added or moved.
  EXPECT_EQ(stepped, buttons);
  // kGpx is absent because no button has it as its own step; it is reached through the menu of
  // "2d".
  const std::vector<Step> steps = {Step::kOriginal, Step::kNuvi, Step::kCsv, Step::kAsc,
                                   Step::kGpi};
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(ButtonSteps()[i].step, steps[i]);
}

// A drop runs on each file dropped, and on the lists in each folder that its button takes, by
// name, not on those of its subfolders; a path that is not there yet is a file, which its run
// reports.
TEST(FlowRulesTest, ADropRunsOnEachListDroppedAndOnAFoldersLists) {
  const TempDir dir;
  for (const char* name : {"b.GPX", "a.asc", "c_Original.txt", "d.kml", "e.csv", "f.txt", "g.kmz"})
    WriteBytes(dir.File(name), "x");
  std::filesystem::create_directory(FsPath(dir.File("unter.asc")));
  WriteBytes(dir.File("unter.asc/h.asc"), "x");
  const std::string missing = dir.File("fehlt.txt");
  const std::string file = dir.File("f.txt");
  struct Case {
    Step step;
    std::vector<std::string> paths;
    std::vector<std::string> lists;
  };
  const Case cases[] = {
      {Step::kNuvi, {file}, {file}},
      {Step::kNuvi, {missing, file}, {missing, file}},
      {Step::kOriginal,
       {dir.path(), file},
       {dir.File("a.asc"), dir.File("b.GPX"), dir.File("d.kml"), dir.File("e.csv"), file}},
      {Step::kGpi, {dir.path()}, {dir.File("c_Original.txt")}},
      {Step::kOriginal,
       {dir.File("unter.asc")},
       {dir.File("unter.asc") + kPathSeparator + "h.asc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DroppedLists(c.step, c.paths), c.lists) << c.paths[0];
  EXPECT_TRUE(TakesDrop(std::vector{file, missing}));
  EXPECT_FALSE(TakesDrop(std::vector<std::string>{}));
  EXPECT_FALSE(TakesDrop(std::vector{file, std::string()}));
}

// The dialog opens in the folder of the input chosen last, and the system chooses the first.
TEST(FlowRulesTest, TheDialogOpensWhereTheLastInputWasChosen) {
  const TempDir dir;
  std::filesystem::create_directory(FsPath(dir.File("listen")));
  WriteBytes(dir.File("listen/ch.asc"), kAscList);
  FakeView view;
  KalvoraFlow flow(view);
  flow.Click(Step::kOriginal);  // cancelled: no folder yet
  view.chosen = {dir.File("listen/ch.asc")};
  flow.Click(Step::kOriginal);
  view.chosen.clear();
  flow.Click(Step::kNuvi);
  EXPECT_EQ(view.folders, (std::vector<std::string>{"", "", dir.File("listen/")}));
}

}  // namespace
}  // namespace kalvora
