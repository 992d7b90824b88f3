#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "form.h"
#include "platform_files.h"

namespace kalvora {

// The conversion buttons of the main window.
enum class Step {
  kOriginal,  // "1": an ASC list becomes its Original list
  kNuvi,      // "2a": an Original list becomes the Nuevi CSV
  kCsv,       // "2b": an Original list becomes the plain CSV
  kAsc,       // "2c": an Original list becomes a new ASC list, once the user agrees
  kGpi,       // "2d": an Original list becomes a GPI, on a connected Garmin where there is one
  kGpx,       // "2d", its menu's second choice: an Original list becomes a GPX beside it
};

// One choice of the menu of a button's narrow part at its right edge: its text and its step.
struct MenuChoice {
  std::string_view text;
  Step step;
};

// The menu of the button that runs step, its first choice the button's own; empty for a
// button without one. "2d" offers "GPI fürs Garmin-Gerät" and "GPX für Handy-Apps (OsmAnd,
// Organic Maps, …) und BaseCamp".
std::span<const MenuChoice> MenuOf(Step step);

// A conversion button of the main window and the step it runs.
struct ButtonStep {
  std::string_view button;  // its name in the form
  Step step;
};

// The conversion buttons, in the form's order, each with its step.
std::span<const ButtonStep> ButtonSteps();

// Whether the buttons take a drop of paths: one or more, none of them empty. What each button
// then runs on is DroppedLists'.
bool TakesDrop(std::span<const std::string> paths) noexcept;

// Whether the button of step takes the file named name from a folder dropped on it: for "1" a
// name ending in one of its dialog's kinds (".asc", ".gpx", ".kml", ".csv"), for the others one
// ending in "_Original.txt"; letters in any case.
bool TakesFromFolder(Step step, std::string_view name) noexcept;

// The lists a drop of paths onto the button of step runs on, in the order dropped: each path
// that is no folder, and of each folder the files in it that the button takes, by name, not
// those of its subfolders. A path that does not exist yet is a file: its run reports it.
std::vector<std::string> DroppedLists(Step step, std::span<const std::string> paths,
                                      FileSystem& files = platform::SystemFiles());

// Where a run announces its output.
enum class Completion {
  kLabel,  // LabelFertig, after button "1"
  kMemo,   // MemoFertig, after the target runs
};

// What the flow asks of a window. Paths are as the engine takes them: UTF-8 on Windows, the
// system's bytes elsewhere. Texts are UTF-8; a completion text is in the paths' form, as its
// own words are ASCII.
class FlowView {
 public:
  virtual ~FlowView() = default;
  // Shows the open dialog with filters, the first chosen, opened in folder (the system's
  // choice where it is empty), in which the user may choose several files; the chosen paths,
  // none when the user cancelled.
  virtual std::vector<std::string> ChooseFiles(std::span<const form::FileFilter> filters,
                                               const std::string& folder) = 0;
  // Shows the overwrite box modally with question, one or more lines separated by CR LF, in
  // the paths' form; true when the user answered "Ja".
  virtual bool AskOverwrite(std::string_view question) = 0;
  // Shows the information box modally.
  virtual void ShowAboutBox() = 0;
  // Shows the error box for an input that cannot be opened, with cause, the file's path and
  // why, as its second line.
  virtual void ShowOpenError(std::string_view cause) = 0;
  // Shows the general error report with its full text.
  virtual void ShowErrorReport(std::string_view text) = 0;
  // Sets the completion text where and shows it, with whole, the text with the whole path, as
  // its tooltip.
  virtual void ShowCompletion(Completion where, std::string_view text, std::string_view whole) = 0;
  // Whether a line of the completion label fits the window from the label's place on.
  virtual bool LabelFits(std::string_view line) = 0;
  // Sounds the system's default message beep.
  virtual void Beep() = 0;
  // Tells that a run starts (true) or has ended (false), for a wait cursor.
  virtual void ShowBusy(bool busy) { static_cast<void>(busy); }
};

// The open dialog's filter of a button.
std::span<const form::FileFilter> FiltersOf(Step step);

// Where a button's run announces its output.
Completion CompletionOf(Step step);

// Where a GPI went.
enum class Destination {
  kBesideList,  // beside the list, to be copied to the device
  kOnDevice,    // onto the connected Garmin
};

// The completion text of a run that wrote outputPath: one line for the Original run, and after
// it, separated by CR LF, what leftOut names of the points left out; three lines separated by
// CR LF for the target runs; for "2d" the third line says where the GPI went (the folder
// Garmin/POI with the platform's separator), and a fourth
// names the lines left out where there were any.
std::string CompletionText(Step step, std::string_view outputPath,
                           Destination destination = Destination::kBesideList,
                           std::string_view leftOut = {});

// path, or as much of its end as fits (fits says of a path whether it does), after "…" and a
// separator: the file's name and the folders nearest it, so that the name always shows.
std::string ShortenedPath(std::string_view path, const std::function<bool(std::string_view)>& fits);

// The completion text of a run over several lists, of which written of total were written: in
// the form of CompletionText's, the count in place of the path, folder
// where the outputs all went to it and "neben ihren Listen" where they went to several; then
// lines, each list's failure or note.
std::string ListsCompletionText(Step step, std::size_t written, std::size_t total,
                                std::string_view folder, Destination destination,
                                std::string_view lines);

// The overwrite box's question before a target replaces a file that the run would not replace
// unasked (the source of its list, a file of another program), refusal says which and why: the
// file's name and why, then "Datei überschreiben?".
std::string OverwriteQuestion(const OutputExistsError& refusal);

// The general error report's text: the failure's text, with a full stop added when its last
// character sorts above ".".
std::string ErrorReportText(std::string_view failure);

// What the main window's handlers do, for any window that implements FlowView.
class KalvoraFlow {
 public:
  // A flow that works through view and on files, which must outlive it.
  explicit KalvoraFlow(FlowView& view, FileSystem& files = platform::SystemFiles())
      : view_(view), files_(files) {}

  // A click on a button: choose the inputs, in the folder of the last one chosen, then run on
  // them (RunOnLists).
  void Click(Step step);
  // A choice of the menu of the button that runs button: as a click on a button of the
  // choice's step.
  void Choose(Step button, std::size_t choice);
  // Paths dropped on a button: as a click whose open dialog chose the lists they hold
  // (DroppedLists); a drop that holds no list is reported.
  void Drop(Step step, std::span<const std::string> paths);
  // The mouse moved over the "Info" panel: the information box.
  void InfoPanelMouseMove();

  // The overwrite box's answer for the current "2c" run; false before any.
  bool OverwriteConfirmed() const { return overwriteConfirmed_; }

 private:
  struct Outcome;

  // Runs step on each of inputs. One list is run, asked for and announced as ever: for "2c"
  // ask, run, announce and beep, a failure in its box. Of several, each is run in turn, asking
  // for each where its run must, and once all have run the completion text counts those
  // written and names each that was not, and why; then the beep.
  void RunOnLists(Step step, std::span<const std::string> inputs);
  // Runs step on path, asking where the run must; question is the "2c" question.
  Outcome RunOn(Step step, const std::string& path, std::string_view question);
  // Announces outcome of the run on input, the only list of a click or a drop, as its
  // failure's box or its completion text.
  void Announce(Step step, const std::string& input, const Outcome& outcome);
  // Announces a run of step over total lists that wrote written (into destination's place),
  // lines telling of each list that was not written or has notes; then the beep.
  void AnnounceLists(Step step, std::size_t total, const std::vector<std::string>& written,
                     Destination destination, std::string_view lines);
  // The "2d" run on path: onto the first Garmin connected as a drive, else beside the list.
  Outcome RunGpiOn(const std::string& path);
  // Runs run for step with the wait cursor up; its output path, or the failure.
  void RunCaught(const std::function<std::string()>& run, Outcome& outcome);
  // Runs the target run of step with Replace::kOwn and, where the file at its output's name is
  // one that the run replaces only when asked, asks, then runs again with Replace::kAllowed.
  void RunAsking(const std::function<std::string(Replace)>& run, Outcome& outcome);

  FlowView& view_;
  FileSystem& files_;
  bool overwriteConfirmed_ = false;
  std::string lastFolder_;  // of the last input chosen in the dialog, its separator included
};

}  // namespace kalvora
