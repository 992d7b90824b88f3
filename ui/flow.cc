#include "flow.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "form.h"
#include "garmin_drive.h"
#include "io_error.h"
#include "original_run.h"
#include "path_names.h"
#include "target_run.h"

namespace kalvora {
namespace {

TargetKind TargetOf(Step step) {
  switch (step) {
    case Step::kNuvi:
      return TargetKind::Nuvi;
    case Step::kCsv:
      return TargetKind::Csv;
    case Step::kAsc:
      return TargetKind::Asc;
    case Step::kGpi:
      return TargetKind::Gpi;
    case Step::kGpx:
      return TargetKind::Gpx;
    case Step::kOriginal:
      break;
  }
  throw std::logic_error("no target run");
}

// The view's wait cursor for as long as a run works, also when it throws.
class BusyWhile {
 public:
  explicit BusyWhile(FlowView& view) : view_(view) { view_.ShowBusy(true); }
  BusyWhile(const BusyWhile&) = delete;
  BusyWhile& operator=(const BusyWhile&) = delete;
  ~BusyWhile() { view_.ShowBusy(false); }

 private:
  FlowView& view_;
};

// The last line of a target run's completion text, for one file or for several.
std::string TargetDoneLine(Step step, Destination destination, bool one) {
  const std::string_view is = one ? "ist" : "sind";
  if (step == Step::kGpx) {
    return std::string(one ? "kann" : "können") +
           " in Handy-Apps (OsmAnd, Organic Maps, …) und BaseCamp importiert werden";
  }
  if (step == Step::kGpi && destination == Destination::kOnDevice) {
    return std::string(is) + " im GPS gespeichert";
  }
  std::string line = std::string(is) + " bereit zur Uebertragung ins GPS";
  if (step == Step::kGpi) line.append(" (Ordner Garmin").append(1, kPathSeparator).append("POI)");
  return line;
}

}  // namespace

std::span<const ButtonStep> ButtonSteps() {
  static constexpr ButtonStep kSteps[] = {{"SpeedButtonOriginal", Step::kOriginal},
                                          {"SpeedButtonNuvi", Step::kNuvi},
                                          {"SpeedButtonCsv", Step::kCsv},
                                          {"SpeedButtonAsc", Step::kAsc},
                                          {"SpeedButtonGpi", Step::kGpi}};
  return kSteps;
}

std::span<const MenuChoice> MenuOf(Step step) {
  static constexpr MenuChoice kGpiMenu[] = {
      {"GPI fürs Garmin-Gerät", Step::kGpi},
      {"GPX für Handy-Apps (OsmAnd, Organic Maps, …) und BaseCamp", Step::kGpx}};
  if (step == Step::kGpi) return kGpiMenu;
  return {};
}

bool TakesDrop(std::span<const std::string> paths) noexcept {
  return !paths.empty() &&
         std::none_of(paths.begin(), paths.end(), [](const std::string& p) { return p.empty(); });
}

bool TakesFromFolder(Step step, std::string_view name) noexcept {
  if (step != Step::kOriginal) return EndsWithNoCase(name, kOriginalSuffix);
  // The patterns of the dialog's first filter, "*.asc;*.gpx;…", each a "*" and an ending.
  std::string_view patterns = form::kListFilters[0].pattern;
  while (!patterns.empty()) {
    const std::size_t end = std::min(patterns.find(';'), patterns.size());
    if (EndsWithNoCase(name, patterns.substr(1, end - 1))) return true;
    patterns.remove_prefix(std::min(end + 1, patterns.size()));
  }
  return false;
}

std::vector<std::string> DroppedLists(Step step, std::span<const std::string> paths,
                                      FileSystem& files) {
  std::vector<std::string> lists;
  for (const std::string& path : paths) {
    if (!files.IsFolder(path)) {
      lists.push_back(path);
      continue;
    }
    std::vector<std::string> names = files.FolderNames(path);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string list = PathIn(path, name);
      if (TakesFromFolder(step, name) && !files.IsFolder(list)) lists.push_back(list);
    }
  }
  return lists;
}

std::span<const form::FileFilter> FiltersOf(Step step) {
  if (step == Step::kOriginal) return form::kListFilters;
  return form::kOriginalFilters;
}

Completion CompletionOf(Step step) {
  return step == Step::kOriginal ? Completion::kLabel : Completion::kMemo;
}

std::string CompletionText(Step step, std::string_view outputPath, Destination destination,
                           std::string_view leftOut) {
  std::string text;
  if (step == Step::kOriginal) {
    text.append("Fertig: Datei: ").append(outputPath).append(" wurde gespeichert.");
  } else {
    text.append("Fertig: Die Datei: \r\n")
        .append(outputPath)
        .append("\r\n")
        .append(TargetDoneLine(step, destination, true));
  }
  const bool tellsLeftOut = step == Step::kOriginal || step == Step::kGpi;
  if (!leftOut.empty() && tellsLeftOut) text.append("\r\n").append(leftOut);
  return text;
}

std::string ListsCompletionText(Step step, std::size_t written, std::size_t total,
                                std::string_view folder, Destination destination,
                                std::string_view lines) {
  std::string text;
  if (written == 0) {
    text = "Keine der " + std::to_string(total) + " Listen wurde umgewandelt.";
  } else {
    std::string count = std::to_string(written);
    if (written < total) count.append(" von ").append(std::to_string(total));
    count.append(" Dateien");
    const bool one = written == 1;
    const std::string where =
        folder.empty() ? std::string("neben ihren Listen") : "in: " + std::string(folder);
    if (step == Step::kOriginal) {
      text = "Fertig: " + count + " " + where + (one ? " wurde" : " wurden") + " gespeichert.";
    } else {
      text = "Fertig: " + count + " \r\n" + where + "\r\n" + TargetDoneLine(step, destination, one);
    }
  }
  if (!lines.empty()) text.append("\r\n").append(lines);
  return text;
}

std::string ShortenedPath(std::string_view path,
                          const std::function<bool(std::string_view)>& fits) {
  if (fits(path)) return std::string(path);
  // The first separator after the start, then each after it: "…" stands for what it cuts.
  const char separator = path.find('\\') != std::string_view::npos ? '\\' : '/';
  std::string shortened;
  for (std::size_t cut = path.find(separator, 1); cut != std::string_view::npos;
       cut = path.find(separator, cut + 1)) {
    shortened = "\xE2\x80\xA6";
    shortened.append(path.substr(cut));
    if (fits(shortened)) return shortened;
  }
  return shortened.empty() ? std::string(path) : shortened;
}

std::string OverwriteQuestion(const OutputExistsError& refusal) {
  const std::string_view path = refusal.Path();
  std::string question(path.substr(FileNameStart(path)));
  return question.append(" ")
      .append(OutputExistsText(refusal.Why()))
      .append(".\r\nDatei überschreiben?");
}

std::string ErrorReportText(std::string_view failure) {
  std::string text(failure);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

// What became of one list.
struct KalvoraFlow::Outcome {
  // How the run failed, where it did.
  enum class Failed {
    kNo,
    kOpen,      // the input cannot be opened: the open error box
    kReport,    // any other failure: the general error report
    kDeclined,  // the user said "Nein"
  };

  std::optional<std::string> output;  // written, also where its folder is not yet durable
  Destination destination = Destination::kBesideList;
  std::string told;  // what the list's reading tells: points left out, the line it stopped at
  Failed failed = Failed::kNo;
  std::string failure;  // kOpen: why; kReport: the failure's text
};

void KalvoraFlow::Click(Step step) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  // A cancelled dialog does nothing at all: no run, no box, no beep.
  const std::vector<std::string> inputs = view_.ChooseFiles(FiltersOf(step), lastFolder_);
  if (inputs.empty()) return;
  lastFolder_ = inputs.front().substr(0, FileNameStart(inputs.front()));
  RunOnLists(step, inputs);
}

void KalvoraFlow::Choose(Step button, std::size_t choice) {
  const std::span<const MenuChoice> menu = MenuOf(button);
  if (choice < menu.size()) Click(menu[choice].step);
}

void KalvoraFlow::Drop(Step step, std::span<const std::string> paths) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  const std::vector<std::string> lists = DroppedLists(step, paths, files_);
  if (lists.empty()) {
    // The names TakesFromFolder takes, as the dialog's patterns say them.
    std::string kinds = step == Step::kOriginal ? std::string(form::kListFilters[0].pattern)
                                                : "*" + std::string(kOriginalSuffix);
    for (std::size_t at = kinds.find(';'); at != std::string::npos; at = kinds.find(';', at)) {
      kinds.replace(at, 1, ", ");
    }
    view_.ShowErrorReport(ErrorReportText("Keine Liste (" + kinds +
                                          ") im Ordner: " + (paths.empty() ? "" : paths.front())));
    return;
  }
  RunOnLists(step, lists);
}

void KalvoraFlow::InfoPanelMouseMove() { view_.ShowAboutBox(); }

namespace {

// The output a run of step on input would write, before it runs; for "2d" its name alone, as
// every GPI may go to the one Garmin.
std::string PlannedOutput(Step step, const std::string& input) {
  if (step == Step::kOriginal) return OriginalOutputPath(input);
  std::string output = TargetOutputPath(TargetOf(step), input);
  if (step == Step::kGpi) output.erase(0, FileNameStart(output));
  return output;
}

std::string_view NameOf(std::string_view path) { return path.substr(FileNameStart(path)); }

// The folder of path, without its last separator but where it is the root.
std::string_view FolderOf(std::string_view path) {
  const std::size_t start = FileNameStart(path);
  return path.substr(0, start > 1 ? start - 1 : start);
}

}  // namespace

void KalvoraFlow::RunOnLists(Step step, std::span<const std::string> inputs) {
  if (inputs.size() == 1) {
    // The form's own question, "*.asc Datei überschreiben?".
    const std::string_view question = form::ControlOf(form::OverwriteBox(), "Label1").caption;
    Announce(step, inputs.front(), RunOn(step, inputs.front(), question));
    return;
  }
  std::vector<std::string> planned;
  std::vector<std::string> written;
  std::string lines;
  Destination destination = Destination::kBesideList;
  // Each line names the list it tells of; one that was not written says so first.
  const auto tell = [&lines](std::string_view text, bool failed) {
    if (!lines.empty()) lines += "\r\n";
    if (failed) lines += "Nicht umgewandelt: ";
    lines += text;
  };
  for (const std::string& input : inputs) {
    const std::string name(NameOf(input));
    // Two lists that make one file: the first is written, the second would take its place.
    std::string output = PlannedOutput(step, input);
    const auto same = std::find_if(planned.begin(), planned.end(),
                                   [&](const std::string& p) { return EqualNoCase(p, output); });
    if (same != planned.end()) {
      const std::string& first = inputs[static_cast<std::size_t>(same - planned.begin())];
      tell(name + ": ergäbe wie " + std::string(NameOf(first)) + " die Datei " +
               std::string(NameOf(output)),
           true);
      // An empty place keeps planned beside inputs, entry for entry.
      planned.emplace_back();
      continue;
    }
    planned.push_back(std::move(output));
    // "2c" asks before each ASC list it would replace, naming it.
    std::string question;
    if (step == Step::kAsc) {
      const std::string asc = TargetOutputPath(TargetKind::Asc, input);
      if (files_.Exists(asc)) question = std::string(NameOf(asc)) + " Datei überschreiben?";
    }
    const Outcome outcome = RunOn(step, input, question);
    if (outcome.output) {
      written.push_back(*outcome.output);
      destination = outcome.destination;
    }
    switch (outcome.failed) {
      case Outcome::Failed::kNo:
        break;
      case Outcome::Failed::kDeclined:
        tell(name + ": " + std::string(NameOf(planned.back())) + " nicht überschrieben", true);
        break;
      case Outcome::Failed::kOpen:
        tell(name + ": " + outcome.failure, true);
        break;
      case Outcome::Failed::kReport:
        // A text that begins with the list's path names the list by its name alone.
        tell(outcome.failure.starts_with(input) ? name + outcome.failure.substr(input.size())
                                                : name + ": " + outcome.failure,
             !outcome.output);
        break;
    }
    std::string_view told = outcome.told;
    while (!told.empty()) {
      const std::size_t end = std::min(told.find("\r\n"), told.size());
      tell(name + ": " + std::string(told.substr(0, end)), false);
      told.remove_prefix(std::min(end + 2, told.size()));
    }
  }
  AnnounceLists(step, inputs.size(), written, destination, lines);
}

void KalvoraFlow::AnnounceLists(Step step, std::size_t total,
                                const std::vector<std::string>& written, Destination destination,
                                std::string_view lines) {
  std::string_view folder = written.empty() ? std::string_view() : FolderOf(written.front());
  for (const std::string& path : written) {
    if (FolderOf(path) != folder) folder = {};
  }
  const auto text = [&](std::string_view shownFolder, std::string_view shownLines) {
    return ListsCompletionText(step, written.size(), total, shownFolder, destination, shownLines);
  };
  // The tooltip adds the path of each file written.
  std::string whole = text(folder, lines);
  for (const std::string& path : written) whole.append("\r\n").append(path);
  if (step != Step::kOriginal) {
    view_.ShowCompletion(Completion::kMemo, text(folder, lines), whole);
  } else {
    const std::string shown = ShortenedPath(
        folder, [&](std::string_view path) { return view_.LabelFits(text(path, {})); });
    view_.ShowCompletion(Completion::kLabel, text(shown, lines), whole);
  }
  view_.Beep();
}

void KalvoraFlow::Announce(Step step, const std::string& input, const Outcome& outcome) {
  switch (outcome.failed) {
    case Outcome::Failed::kDeclined:
      view_.Beep();
      return;
    case Outcome::Failed::kOpen:
      view_.ShowOpenError(input + ": " + outcome.failure);
      return;
    case Outcome::Failed::kReport:
      // An output that is in place although its folder could not be made durable is announced
      // first.
      if (outcome.output) {
        const std::string text = CompletionText(step, *outcome.output);
        view_.ShowCompletion(CompletionOf(step), text, text);
      }
      view_.ShowErrorReport(ErrorReportText(outcome.failure));
      return;
    case Outcome::Failed::kNo:
      break;
  }
  const std::string whole =
      CompletionText(step, *outcome.output, outcome.destination, outcome.told);
  if (step != Step::kOriginal) {
    view_.ShowCompletion(CompletionOf(step), whole, whole);
  } else {
    // The label's line shows the file's name and "gespeichert" whatever the path's length.
    const std::string shown = ShortenedPath(*outcome.output, [this](std::string_view path) {
      return view_.LabelFits(CompletionText(Step::kOriginal, path));
    });
    view_.ShowCompletion(Completion::kLabel,
                         CompletionText(step, shown, Destination::kBesideList, outcome.told),
                         whole);
  }
  view_.Beep();
}

KalvoraFlow::Outcome KalvoraFlow::RunGpiOn(const std::string& path) {
  Outcome outcome;
  ListReading reading;
  RunAsking(
      [&](Replace replace) {
        TargetOptions options;
        const std::vector<std::string> drives = GarminDrives(files_);
        if (!drives.empty()) {
          options.folder = PoiFolderOn(files_, drives.front());
          outcome.destination = Destination::kOnDevice;
        }
        return RunTarget(TargetKind::Gpi, path, replace, files_, LineChunkReader::Decoding::kDetect,
                         &reading, options);
      },
      outcome);
  outcome.told = LeftOutText(reading.leftOut);
  return outcome;
}

KalvoraFlow::Outcome KalvoraFlow::RunOn(Step step, const std::string& path,
                                        std::string_view question) {
  if (step == Step::kGpi) return RunGpiOn(path);
  Outcome outcome;
  if (step == Step::kAsc && !question.empty()) {
    overwriteConfirmed_ = view_.AskOverwrite(question);
    if (!overwriteConfirmed_) {
      outcome.failed = Outcome::Failed::kDeclined;
      return outcome;
    }
  }
  ListReading reading;
  if (step == Step::kOriginal) {
    RunCaught(
        [&] { return RunOriginal(path, files_, LineChunkReader::Decoding::kDetect, &reading); },
        outcome);
  } else {
    RunAsking(
        [&](Replace replace) {
          // The ASC list was asked for before the run.
          if (step == Step::kAsc) replace = Replace::kAllowed;
          return RunTarget(TargetOf(step), path, replace, files_);
        },
        outcome);
  }
  // The points of a GPX, a KML or a Garmin CSV that did not make it are told.
  for (const std::string& told : {LeftOutText(reading.leftOut), LeftOutShapesText(reading.shapes),
                                  StoppedText(reading.stoppedAt)}) {
    if (told.empty()) continue;
    if (!outcome.told.empty()) outcome.told += "\r\n";
    outcome.told += told;
  }
  return outcome;
}

void KalvoraFlow::RunAsking(const std::function<std::string(Replace)>& run, Outcome& outcome) {
  std::optional<std::string> question;
  RunCaught(
      [&] {
        try {
          return run(Replace::kOwn);
        } catch (const OutputExistsError& e) {
          if (e.Why() == OutputExistsError::Reason::kAsked) throw;
          question = OverwriteQuestion(e);
          return std::string();
        }
      },
      outcome);
  // The question waits until the run has ended, and with it the wait cursor.
  if (!question) return;
  outcome.output.reset();
  if (!view_.AskOverwrite(*question)) {
    outcome.failed = Outcome::Failed::kDeclined;
    return;
  }
  RunCaught([&] { return run(Replace::kAllowed); }, outcome);
}

// A failure never leaves a handler: the open of the input has its own box, every other failure
// the general error report, and the window goes on.
void KalvoraFlow::RunCaught(const std::function<std::string()>& run, Outcome& outcome) {
  outcome.failed = Outcome::Failed::kReport;
  try {
    const BusyWhile busy(view_);
    outcome.output = run();
    outcome.failed = Outcome::Failed::kNo;
  } catch (const InputOpenError& e) {
    // A folder or a device is no file that cannot be opened: the report says what it is.
    if (!NamesItsFile(e.Kind())) outcome.failed = Outcome::Failed::kOpen;
    outcome.failure = e.what();
  } catch (const FolderNotSyncedError& e) {
    outcome.output = e.Path();
    outcome.failure = FailureText(e);
  } catch (const std::exception& e) {
    outcome.failure = FailureText(e);
  } catch (...) {
    // Nothing may cross the window system's message loop.
    outcome.failure = "Unbekannter Fehler";
  }
}

}  // namespace kalvora
