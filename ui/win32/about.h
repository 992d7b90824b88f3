#pragma once

#include <windows.h>

#include <string>

#include "form_window.h"

namespace kalvora::win32 {

// The information box: describes the program and the four list layouts.
class TAboutBox : public FormWindow {
 public:
  // A box owned by the main window owner, created hidden.
  explicit TAboutBox(HWND owner);
  ~TAboutBox() override;

  // Shows the box modally until "zurück" closes it; "zurück" has the keyboard focus.
  void ShowModal();

  // "zurück": the box closes.
  void Button1Click();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::wstring InitialText(const form::Control& control) const override;

 private:
  HWND owner_;
  bool closed_ = false;
};

}  // namespace kalvora::win32
