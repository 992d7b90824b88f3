#include "Loeschen.h"

#include <algorithm>
#include <utility>

#include "modal_loop.h"

namespace kalvora::win32 {

TLoeschenBox::TLoeschenBox(HWND owner, std::wstring question)
    : FormWindow(form::OverwriteBox()), owner_(owner), question_(std::move(question)) {
  if (question_.empty()) question_ = Wide(form::ControlOf(window_, "Label1").caption);
  // A dialog frame with a caption bar but no system menu, and so no buttons on it.
  Create(L"TLoeschenBox", GetSysColorBrush(COLOR_BTNFACE), WS_POPUP | WS_CAPTION,
         WS_EX_DLGMODALFRAME, owner);
  FormCreate();
}

TLoeschenBox::~TLoeschenBox() {
  if (handle_ != nullptr) DestroyWindow(handle_);
}

bool TLoeschenBox::ShowModal() {
  RunModal(handle_, owner_, [this] { return closed_; });
  return OverwriteConfirmed;
}

void TLoeschenBox::FormCreate() {
  const form::Control& label = form::ControlOf(window_, "Label1");
  HWND handle = ControlHandle(label.name);
  SetWindowTextW(handle, question_.c_str());
  FitLabel(handle, label);
  PlaceWindow();
}

void TLoeschenBox::PlaceWindow() {
  FormWindow::PlaceWindow();
  const form::Control& label = form::ControlOf(window_, "Label1");
  RECT client{};
  GetClientRect(handle_, &client);
  const int needed = TextSize(question_, label).right + 2 * Scaled(label.left, Dpi());
  if (needed <= client.right) return;
  // Wider by what the question needs, as wide as the monitor's work area at the most, and
  // centred again.
  RECT frame{};
  GetWindowRect(handle_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  const int width =
      std::min<int>(frame.right - frame.left + needed - client.right, work.right - work.left);
  const int height = frame.bottom - frame.top;
  SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLoeschenBox::SpeedButtonJaClick() {
  OverwriteConfirmed = true;
  closed_ = true;
}

void TLoeschenBox::SpeedButtonNeinClick() {
  OverwriteConfirmed = false;
  closed_ = true;
}

LRESULT TLoeschenBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      // Enter and Escape arrive as IDOK and IDCANCEL from the dialog keys; neither answers.
      const auto from = reinterpret_cast<HWND>(lParam);
      if (HIWORD(wParam) == BN_CLICKED && from != nullptr) {
        if (from == ControlHandle("SpeedButtonJa")) SpeedButtonJaClick();
        if (from == ControlHandle("SpeedButtonNein")) SpeedButtonNeinClick();
      }
      return 0;
    }
    case WM_CLOSE:
      // Alt+F4 counts as "Nein".
      closed_ = true;
      return 0;
    default:
      return FormWindow::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace kalvora::win32
