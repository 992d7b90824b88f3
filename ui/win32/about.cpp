#include "about.h"
#include "modal_loop.h"

namespace kalvora::win32 {

TAboutBox::TAboutBox(HWND owner) : FormWindow(form::AboutBox()), owner_(owner) {
  Create(L"TAboutBox", GetSysColorBrush(COLOR_BTNFACE), WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME,
         owner);
}

TAboutBox::~TAboutBox() {
  if (handle_ != nullptr) DestroyWindow(handle_);
}

void TAboutBox::ShowModal() {
  ShowWindow(handle_, SW_SHOW);
  SetFocus(ControlHandle("Button1"));
  // The focus is marked from the start, also when the box was opened with the mouse.
  SendMessageW(handle_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  RunModal(handle_, owner_, [this] { return closed_; });
}

void TAboutBox::Button1Click() { closed_ = true; }

std::wstring TAboutBox::InitialText(const form::Control& control) const {
  if (control.name != "Memo1") return FormWindow::InitialText(control);
  std::wstring text;
  for (std::string_view line : form::AboutLines()) {
    if (!text.empty()) text += L"\r\n";
    text += Wide(line);
  }
  return text;
}

LRESULT TAboutBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // "zurück" is the box's IDOK, which Enter also gives; Escape's IDCANCEL does nothing.
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) Button1Click();
      return 0;
    case WM_ACTIVATE:
      // Coming back to the box brings the focus back to "zurück".
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(ControlHandle("Button1"));
      return 0;
    case WM_CLOSE:
      closed_ = true;
      return 0;
    default:
      return FormWindow::HandleMessage(message, wParam, lParam);
  }
}

}  // namespace kalvora::win32
