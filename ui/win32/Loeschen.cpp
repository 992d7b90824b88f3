#include "Loeschen.h"
#include "modal_loop.h"

namespace kalvora::win32 {

TLoeschenBox::TLoeschenBox(HWND owner) : FormWindow(form::OverwriteBox()), owner_(owner) {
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
  SetWindowTextW(handle, Wide(label.caption).c_str());
  FitLabel(handle, label);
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
