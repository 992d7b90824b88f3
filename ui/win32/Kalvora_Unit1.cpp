#include "Kalvora_Unit1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <ole2.h>

#include <algorithm>
#include <vector>

#include "Loeschen.h"
#include "about.h"
#include "drop_target.h"
#include "io_error.h"
#include "owner_drawn_controls.h"
#include "path_names.h"

namespace kalvora::win32 {
namespace {

// Runs the oldest dropped file, posted so that the drag source learns of the drop first.
constexpr UINT kRunDrop = WM_APP + 2;

// The text of a box that could not be made, with the system's number for why.
std::string BoxFailureText() {
  // The literal is split after \xB6 because the "f" that follows is a hex digit and would be read
  // as part of the escape.
  return "Fenster konnte nicht ge\xC3\xB6"
         "ffnet werden: " +
         std::string(UnmappedIoError(static_cast<int>(GetLastError())).what());
}

// Long enough for any path Windows has.
constexpr DWORD kPathBufferSize = 32768;

}  // namespace

std::vector<std::string> ChosenPaths(const wchar_t* names) {
  // One file: its path. Several: the folder, then each name, every one ended by a NUL, and one
  // NUL more after the last.
  std::vector<std::wstring> parts;
  for (const wchar_t* part = names; *part != L'\0'; part += parts.back().size() + 1) {
    parts.emplace_back(part);
  }
  if (parts.size() <= 1) {
    return parts.empty() ? std::vector<std::string>() : std::vector{Utf8(parts.front())};
  }
  const std::string folder = Utf8(parts.front());
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(PathIn(folder, Utf8(parts[i])));
  return paths;
}

TForm1::TForm1() : FormWindow(form::MainWindow()) {
  // Create calls PlaceWindow virtually; as this constructor's body is already running, the
  // override below is the one that places the window.
  Create(L"TForm1", GetSysColorBrush(COLOR_SCROLLBAR), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
         WS_EX_TOPMOST, nullptr);
  CreateToolTips();
  TakeDrops();
  MakeSplitButtons();
  FormCreate();
}

TForm1::~TForm1() {
  // The tooltip goes before the window that owns it.
  if (toolTip_ != nullptr) DestroyWindow(toolTip_);
  // Destroyed here and not left to the base destructor, so that WM_DESTROY still reaches this
  // class's HandleMessage. WM_NCDESTROY then sets handle_ to null, and the base destructor finds
  // nothing to destroy.
  if (handle_ != nullptr) DestroyWindow(handle_);
}

void TForm1::PlaceWindow() {
  // Takes the form's own position, and its width and height as the outer size, where the base
  // class centres the window and adds the frame to the form's size.
  SetWindowPos(handle_, nullptr, Scaled(window_.left, Dpi()), Scaled(window_.top, Dpi()),
               Scaled(window_.width, Dpi()), Scaled(window_.height, Dpi()),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

// The DPI at which the main window fits the work area (the screen less its taskbars) of
// monitor, where the system's DPI is dpi.
int FittedDpiOn(HMONITOR monitor, int dpi) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return dpi;
  const RECT& work = info.rcWork;
  const double scale = form::MainWindowScale(work.right - work.left, work.bottom - work.top,
                                             static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI);
  // Down, so that the window at that DPI is never larger than the work area.
  return std::min(dpi, static_cast<int>(scale * USER_DEFAULT_SCREEN_DPI));
}

}  // namespace

int TForm1::FittedDpi(int dpi) const {
  return FittedDpiOn(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), dpi);
}

void TForm1::FormCreate() {
  SetWindowTextW(handle_, Wide(window_.caption).c_str());
  for (const form::Control& control : window_.controls) {
    if (!control.visibleAtStart) ShowWindow(ControlHandle(control.name), SW_HIDE);
  }
}

void TForm1::CreateToolTips() {
  toolTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Without a tooltip window the program still runs: SetToolTip and ToolTipOf test for null as
  // well.
  if (toolTip_ == nullptr) return;
  // Lines of their own, as wide as the window.
  SendMessageW(toolTip_, TTM_SETMAXTIPWIDTH, 0, Scaled(window_.width, Dpi()));
  for (const char* name : {"LabelFertig", "MemoFertig"}) {
    HWND control = ControlHandle(name);
    // A label hears the mouse only with SS_NOTIFY.
    if (std::string_view(name) == "LabelFertig") {
      SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | SS_NOTIFY);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse itself, so no message has to be relayed. The pair of hwnd and uId is the
    // tool's key, and SetToolTip and ToolTipOf must fill in the same pair.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(toolTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void TForm1::SetToolTip(HWND control, const std::wstring& text) {
  if (toolTip_ == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(toolTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring TForm1::ToolTipOf(HWND control) const {
  if (toolTip_ == nullptr) return {};
  // The buffer starts as zeros, so the result is an empty string when the tooltip writes nothing
  // into it.
  std::vector<wchar_t> text(kPathBufferSize, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  SendMessageW(toolTip_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  return text.data();
}

void TForm1::MakeSplitButtons() {
  for (const ButtonStep& b : ButtonSteps()) {
    if (!MenuOf(b.step).empty()) SendMessageW(ControlHandle(b.button), kSetSplit, TRUE, 0);
  }
}

void TForm1::ShowMenuOf(Step step, HWND button) {
  const std::span<const MenuChoice> choices = MenuOf(step);
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    AppendMenuW(menu, MF_STRING, i + 1, Wide(choices[i].text).c_str());
  }
  // The first choice is the button's own, as a click on its face.
  SetMenuDefaultItem(menu, 1, FALSE);
  RECT place;
  GetWindowRect(button, &place);
  // Under the button, from its left edge, as a menu wider than the button would otherwise run
  // off the screen's left edge.
  const auto chosen = static_cast<UINT_PTR>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
                     place.left, place.bottom, 0, handle_, nullptr));
  DestroyMenu(menu);
  if (chosen > 0) flow_.Choose(step, chosen - 1);
}

void TForm1::TakeDrops() {
  for (const ButtonStep& b : ButtonSteps()) {
    TakeFileDrops(ControlHandle(b.button),
                  [this, step = b.step](const std::vector<std::string>& paths) {
                    drops_.emplace_back(step, paths);
                    PostMessageW(handle_, kRunDrop, 0, 0);
                  });
  }
}

void TForm1::Panel1MouseMove() { flow_.InfoPanelMouseMove(); }

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const auto from = reinterpret_cast<HWND>(lParam);
      if (from == nullptr) break;
      if (HIWORD(wParam) == kPanelMouseMove && from == ControlHandle("Panel1")) {
        Panel1MouseMove();
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED) {
        for (const ButtonStep& b : ButtonSteps()) {
          if (from == ControlHandle(b.button)) flow_.Click(b.step);
        }
        return 0;
      }
      if (HIWORD(wParam) == kSplitClicked) {
        for (const ButtonStep& b : ButtonSteps()) {
          if (from == ControlHandle(b.button)) ShowMenuOf(b.step, from);
        }
        return 0;
      }
      break;
    }
    case kRunDrop:
      if (!drops_.empty()) {
        const auto [step, paths] = drops_.front();
        drops_.pop_front();
        flow_.Drop(step, paths);
      }
      return 0;
    case WM_DPICHANGED: {
      // The suggested place, at the size the form has at the DPI that fits the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ApplyDpi(FittedDpiOn(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST), HIWORD(wParam)));
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, Scaled(window_.width, Dpi()),
                   Scaled(window_.height, Dpi()), SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DESTROY:
      for (const ButtonStep& b : ButtonSteps()) RevokeDragDrop(ControlHandle(b.button));
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return FormWindow::HandleMessage(message, wParam, lParam);
}

std::vector<std::string> TForm1::ChooseFiles(std::span<const form::FileFilter> choices,
                                             const std::string& folder) {
  // The dialog's pairs of NUL-ended strings, and one NUL after the last.
  std::wstring filters;
  for (const form::FileFilter& filter : choices) {
    filters += Wide(filter.description);
    filters.push_back(L'\0');
    filters += Wide(filter.pattern);
    filters.push_back(L'\0');
  }
  filters.push_back(L'\0');
  const std::wstring initialFolder = Wide(folder);
  // A fresh name each time.
  std::vector<wchar_t> names(kPathBufferSize, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = handle_;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = names.data();
  dialog.nMaxFile = kPathBufferSize;
  dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  // A typed name need not exist: the run reports one that cannot be opened.
  dialog.Flags =
      OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return {};
  return ChosenPaths(names.data());
}

bool TForm1::AskOverwrite(std::string_view question) {
  TLoeschenBox LoeschenBox(handle_, Wide(question));
  // A box the system could not make asks nothing: that is a failure to report, not a "Nein".
  if (LoeschenBox.Handle() == nullptr) {
    ShowErrorReport(ErrorReportText(BoxFailureText()));
    return false;
  }
  return LoeschenBox.ShowModal();
}

void TForm1::ShowAboutBox() {
  TAboutBox AboutBox(handle_);
  if (AboutBox.Handle() == nullptr) {
    ShowErrorReport(ErrorReportText(BoxFailureText()));
    return;
  }
  AboutBox.ShowModal();
}

void TForm1::ShowOpenError(std::string_view cause) {
  const std::wstring text = Wide(InputOpenError::kMessage) + L"\r\n" + Wide(cause);
  MessageBoxW(handle_, text.c_str(), Wide(form::kOpenErrorCaption).c_str(), MB_OK | MB_ICONSTOP);
}

void TForm1::ShowErrorReport(std::string_view text) {
  MessageBoxW(handle_, Wide(text).c_str(), Wide(form::kApplicationTitle).c_str(),
              MB_OK | MB_ICONSTOP);
}

bool TForm1::LabelFits(std::string_view line) {
  const form::Control& label = form::ControlOf(window_, "LabelFertig");
  RECT client{};
  GetClientRect(handle_, &client);
  // Measures the line without touching the label, so it can be asked before the text is set. With
  // a client width of 600 and 20 pixels taken off, a line of 580 fits and one of 581 does not.
  return TextWidth(Wide(line), label) <=
         client.right - Scaled(label.left + form::kLabelRightRoom, Dpi());
}

void TForm1::ShowCompletion(Completion where, std::string_view text, std::string_view whole) {
  const char* name = where == Completion::kLabel ? "LabelFertig" : "MemoFertig";
  HWND control = ControlHandle(name);
  const std::wstring shown = Wide(text);
  // The text goes in first because FitLabel reads it back from the control; the control is shown
  // last, when its size and tooltip are already right.
  SetWindowTextW(control, shown.c_str());
  // The label's path is cut in the middle where it is long; the tooltip shows all of it.
  if (where == Completion::kLabel) FitLabel(control, form::ControlOf(window_, name));
  SetToolTip(control, Wide(whole));
  ShowWindow(control, SW_SHOW);
}

void TForm1::Beep() { MessageBeep(MB_OK); }

void TForm1::ShowBusy(bool busy) {
  // Set before the cursor changes, so that a later WM_SETCURSOR keeps the hourglass. SetCursor is
  // still needed, as that message comes only with mouse input.
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

}  // namespace kalvora::win32
