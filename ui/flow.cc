#include "flow.h"

#include <exception>

#include "form.h"
#include "io_error.h"
#include "original_run.h"
#include "target_run.h"

namespace kalvora {
namespace {

TargetKind TargetOf(Step step) {
  switch (step) {
    case Step::kNuvi:
      return TargetKind::Nuvi;
    case Step::kCsv:
      return TargetKind::Csv;
    default:
      return TargetKind::Asc;
  }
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

std::string_view FilterOf(Step step) {
  return step == Step::kOriginal ? form::kAscFilter : form::kOriginalFilter;
}

Completion CompletionOf(Step step) {
  return step == Step::kOriginal ? Completion::kLabel : Completion::kMemo;
}

std::string CompletionText(Step step, std::string_view outputPath) {
  std::string text;
  if (step == Step::kOriginal) {
    text.append("Fertig: Datei: ").append(outputPath).append(" wurde gespeichert.");
  } else {
    text.append("Fertig: Die Datei: \r\n")
        .append(outputPath)
        .append("\r\nist bereit zur Uebertragung ins GPS");
  }
  return text;
}

std::string ErrorReportText(std::string_view failure) {
  std::string text(failure);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

void KalvoraFlow::Click(Step step) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  // A cancelled dialog does nothing at all: no run, no box, no beep.
  const std::optional<std::string> input = view_.ChooseFile(FilterOf(step));
  if (input) RunOn(step, *input);
}

void KalvoraFlow::Drop(Step step, const std::string& path) {
  if (step == Step::kAsc) overwriteConfirmed_ = false;
  RunOn(step, path);
}

void KalvoraFlow::InfoPanelMouseMove() { view_.ShowAboutBox(); }

void KalvoraFlow::RunOn(Step step, const std::string& path) {
  if (step == Step::kAsc) {
    overwriteConfirmed_ = view_.AskOverwrite();
    if (!overwriteConfirmed_) {
      view_.Beep();
      return;
    }
  }
  const std::optional<std::string> output = RunReported(step, [&] {
    return step == Step::kOriginal ? RunOriginal(path, files_)
                                   : RunTarget(TargetOf(step), path, Replace::kAllowed, files_);
  });
  if (!output) return;
  view_.ShowCompletion(CompletionOf(step), CompletionText(step, *output));
  view_.Beep();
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
  } catch (const InputOpenError&) {
    view_.ShowOpenError();
    return std::nullopt;
  } catch (const FolderNotSyncedError& e) {
    view_.ShowCompletion(CompletionOf(step), CompletionText(step, e.Path()));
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
