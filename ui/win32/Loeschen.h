#pragma once

#include <windows.h>

#include <string>

#include "form_window.h"

namespace kalvora::win32 {

// The overwrite box: asks before a target run replaces an ASC list, or a file that Kalvora did
// not write.
class TLoeschenBox : public FormWindow {
 public:
  // A box owned by the main window owner, created hidden, that asks question, its lines
  // separated by CR LF, the form's own where it is empty; the box widens for a longer one, its
  // buttons where the form has them.
  explicit TLoeschenBox(HWND owner, std::wstring question = {});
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
  void PlaceWindow() override;

 private:
  HWND owner_;
  std::wstring question_;
  bool closed_ = false;
};

}  // namespace kalvora::win32
