#include "flow.h"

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

std::optional<std::string> DroppedFile(std::span<const std::string> paths, FileSystem& files) {
  if (paths.size() != 1 || paths.front().empty() || files.IsFolder(paths.front())) {
    return std::nullopt;
  }
  return paths.front();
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
    if (!leftOut.empty()) text.append("\r\n").append(leftOut);
    return text;
  }
  text.append("Fertig: Die Datei: \r\n").append(outputPath);
  if (step == Step::kGpx) {
    return text.append(
        "\r\nkann in Handy-Apps (OsmAnd, Organic Maps, …) und BaseCamp importiert "
        "werden");
  }
  if (step != Step::kGpi) return text.append("\r\nist bereit zur Uebertragung ins GPS");
  text.append(destination == Destination::kOnDevice
                  ? "\r\nist im GPS gespeichert"
                  : std::string("\r\nist bereit zur Uebertragung ins GPS (Ordner Garmin") +
                        kPathSeparator + "POI)");
  if (!leftOut.empty()) text.append("\r\n").append(leftOut);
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

void KalvoraFlow::Click(Step step) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  // A cancelled dialog does nothing at all: no run, no box, no beep.
  const std::optional<std::string> input = view_.ChooseFile(FiltersOf(step), lastFolder_);
  if (!input) return;
  lastFolder_ = input->substr(0, FileNameStart(*input));
  RunOn(step, *input);
}

void KalvoraFlow::Choose(Step button, std::size_t choice) {
  const std::span<const MenuChoice> menu = MenuOf(button);
  if (choice < menu.size()) Click(menu[choice].step);
}

void KalvoraFlow::Drop(Step step, const std::string& path) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  RunOn(step, path);
}

void KalvoraFlow::InfoPanelMouseMove() { view_.ShowAboutBox(); }

void KalvoraFlow::RunGpiOn(const std::string& path) {
  Destination destination = Destination::kBesideList;
  ListReading reading;
  const std::optional<std::string> output = RunAsking(Step::kGpi, [&](Replace replace) {
    TargetOptions options;
    const std::vector<std::string> drives = GarminDrives(files_);
    if (!drives.empty()) {
      options.folder = PoiFolderOn(files_, drives.front());
      destination = Destination::kOnDevice;
    }
    return RunTarget(TargetKind::Gpi, path, replace, files_, LineChunkReader::Decoding::kDetect,
                     &reading, options);
  });
  if (!output) return;
  const std::string text =
      CompletionText(Step::kGpi, *output, destination, LeftOutText(reading.leftOut));
  view_.ShowCompletion(Completion::kMemo, text, text);
  view_.Beep();
}

void KalvoraFlow::RunOn(Step step, const std::string& path) {
  if (step == Step::kGpi) {
    RunGpiOn(path);
    return;
  }
  if (step == Step::kAsc) {
    // The form's own question, "*.asc Datei überschreiben?".
    overwriteConfirmed_ =
        view_.AskOverwrite(form::ControlOf(form::OverwriteBox(), "Label1").caption);
    if (!overwriteConfirmed_) {
      view_.Beep();
      return;
    }
  }
  ListReading reading;
  const std::optional<std::string> output =
      step == Step::kOriginal
          ? RunReported(step,
                        [&] {
                          return RunOriginal(path, files_, LineChunkReader::Decoding::kDetect,
                                             &reading);
                        })
          : RunAsking(step, [&](Replace replace) {
              // The ASC list was asked for before the run.
              if (step == Step::kAsc) replace = Replace::kAllowed;
              return RunTarget(TargetOf(step), path, replace, files_);
            });
  if (!output) return;
  // The points of a GPX, a KML or a Garmin CSV that did not make it are told.
  std::string leftOut;
  for (const std::string& told : {LeftOutText(reading.leftOut), LeftOutShapesText(reading.shapes),
                                  StoppedText(reading.stoppedAt)}) {
    if (told.empty()) continue;
    if (!leftOut.empty()) leftOut += "\r\n";
    leftOut += told;
  }
  const std::string whole = CompletionText(step, *output, Destination::kBesideList, leftOut);
  if (step != Step::kOriginal) {
    view_.ShowCompletion(CompletionOf(step), whole, whole);
  } else {
    // The label's line shows the file's name and "gespeichert" whatever the path's length.
    const std::string shown = ShortenedPath(*output, [this](std::string_view path) {
      return view_.LabelFits(CompletionText(Step::kOriginal, path));
    });
    view_.ShowCompletion(Completion::kLabel,
                         CompletionText(step, shown, Destination::kBesideList, leftOut), whole);
  }
  view_.Beep();
}

std::optional<std::string> KalvoraFlow::RunAsking(Step step,
                                                  const std::function<std::string(Replace)>& run) {
  std::optional<std::string> question;
  const std::optional<std::string> output = RunReported(step, [&] {
    try {
      return run(Replace::kOwn);
    } catch (const OutputExistsError& e) {
      if (e.Why() == OutputExistsError::Reason::kAsked) throw;
      question = OverwriteQuestion(e);
      return std::string();
    }
  });
  // The question waits until the run has ended, and with it the wait cursor.
  if (!question) return output;
  if (!view_.AskOverwrite(*question)) {
    view_.Beep();
    return std::nullopt;
  }
  return RunReported(step, [&] { return run(Replace::kAllowed); });
}

// A failure never leaves a handler: the open of the input has its own box, every other failure
// the general error report, and the window goes on. An output that is in place although its
// folder could not be made durable is announced first.
std::optional<std::string> KalvoraFlow::RunReported(Step step,
                                                    const std::function<std::string()>& run) {
  std::string failure;
  try {
    const BusyWhile busy(view_);
    return run();
  } catch (const InputOpenError& e) {
    // A folder or a device is no file that cannot be opened: the report says what it is.
    if (!NamesItsFile(e.Kind())) {
      view_.ShowOpenError();
      return std::nullopt;
    }
    failure = e.what();
  } catch (const FolderNotSyncedError& e) {
    const std::string text = CompletionText(step, e.Path());
    view_.ShowCompletion(CompletionOf(step), text, text);
    failure = FailureText(e);
  } catch (const std::exception& e) {
    failure = FailureText(e);
  } catch (...) {
    // Nothing may cross the window system's message loop.
    failure = "Unbekannter Fehler";
  }
  view_.ShowErrorReport(ErrorReportText(failure));
  return std::nullopt;
}

}  // namespace kalvora
