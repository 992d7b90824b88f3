#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow.h"
#include "form_window.h"

namespace kalvora::win32 {

// The paths an open dialog that lets the user choose several files chose: names is its buffer,
// one path, or a folder and names in it, each ended by a NUL, one NUL more after the last.
std::vector<std::string> ChosenPaths(const wchar_t* names);

// The main window: the guide, the four conversion buttons and the completion texts, built from
// the form; what its handlers do is the flow's.
class TForm1 : public FormWindow, private FlowView {
 public:
  // The window, created hidden; closing it ends the program's message loop.
  TForm1();
  ~TForm1() override;

  // The overwrite box's answer for the current "2c" run.
  bool OverwriteConfirmed() const { return flow_.OverwriteConfirmed(); }

  // Caption and completion texts as at the start.
  void FormCreate();
  // The mouse over the "Info" panel opens the information box.
  void Panel1MouseMove();

  // The tooltip that a completion text shows, its whole text.
  std::wstring ToolTipOf(HWND control) const;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PlaceWindow() override;
  // Less than dpi where the form at dpi would not fit the work area of the window's monitor.
  int FittedDpi(int dpi) const override;

 private:
  void CreateToolTips();
  void TakeDrops();
  // Makes the buttons with a menu split buttons.
  void MakeSplitButtons();
  // Shows the menu of the button that runs step under it and hands the flow the choice.
  void ShowMenuOf(Step step, HWND button);
  void SetToolTip(HWND control, const std::wstring& text);

  std::vector<std::string> ChooseFiles(std::span<const form::FileFilter> filters,
                                       const std::string& folder) override;
  bool AskOverwrite(std::string_view question) override;
  void ShowAboutBox() override;
  void ShowOpenError(std::string_view cause) override;
  void ShowErrorReport(std::string_view text) override;
  void ShowCompletion(Completion where, std::string_view text, std::string_view whole) override;
  bool LabelFits(std::string_view line) override;
  void Beep() override;
  void ShowBusy(bool busy) override;

  KalvoraFlow flow_{*this};
  HWND toolTip_ = nullptr;
  bool busy_ = false;
  // Files and folders dropped on the buttons, run once the drag source has its answer.
  std::deque<std::pair<Step, std::vector<std::string>>> drops_;
};

}  // namespace kalvora::win32
