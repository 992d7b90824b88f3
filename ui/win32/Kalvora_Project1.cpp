#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include "Kalvora_Unit1.h"

// The program start: the window system, the main window, and its message loop until it closes.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  // The manifest asks for the same; a start without it still gets sharp text.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // Drops from a file manager arrive through OLE.
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  int status = 0;
  {
    kalvora::win32::TForm1 Form1;
    ShowWindow(Form1.Handle(), show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    status = static_cast<int>(message.wParam);
  }
  OleUninitialize();
  return status;
}
