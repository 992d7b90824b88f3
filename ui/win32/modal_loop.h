#pragma once

#include <windows.h>

namespace kalvora::win32 {

// Shows box modally over owner until done() is true or the box is destroyed; the owner is
// disabled meanwhile. Tab, Enter and Escape go through the box as in a dialog.
template <typename Done>
void RunModal(HWND box, HWND owner, Done done) {
  if (owner != nullptr) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  MSG message;
  while (IsWindow(box) && !done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the loop of the program start sees the end too.
      if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!IsDialogMessageW(box, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  // The owner comes back before the box goes, so that it is activated again.
  if (owner != nullptr) EnableWindow(owner, TRUE);
  if (IsWindow(box)) ShowWindow(box, SW_HIDE);
}

}  // namespace kalvora::win32
