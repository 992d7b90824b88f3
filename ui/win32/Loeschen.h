#pragma once

#include <windows.h>

#include "form_window.h"

namespace kalvora::win32 {

// The overwrite box: asks before the ASC target run replaces an ASC list.
class TLoeschenBox : public FormWindow {
 public:
  // A box owned by the main window owner, created hidden.
  explicit TLoeschenBox(HWND owner);
  ~TLoeschenBox() override;

  // Shows the box modally until it is answered or closed; true for "Ja".
  bool ShowModal();

  // The answer: true once "Ja" was clicked. Any other way of closing the box leaves it false.
  bool OverwriteConfirmed = false;

  // Sets the question.
  void FormCreate();
  // "Ja": consent, and the box closes.
  void SpeedButtonJaClick();
  // "Nein": no consent, and the box closes.
  void SpeedButtonNeinClick();

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND owner_;
  bool closed_ = false;
};

}  // namespace kalvora::win32
