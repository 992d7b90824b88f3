#pragma once

#include <windows.h>

#include <string>

namespace kalvora::win32 {

// The window classes of the form's own kinds of control.
inline constexpr wchar_t kSpeedButtonClass[] = L"KalvoraSpeedButton";
inline constexpr wchar_t kPanelClass[] = L"KalvoraPanel";
inline constexpr wchar_t kPictureClass[] = L"KalvoraPicture";

// The notification a panel sends its parent through WM_COMMAND when the mouse moves over it.
inline constexpr WORD kPanelMouseMove = 0x4B01;
// Sets whether a speed button is framed as the target of a drag (wParam: TRUE or FALSE).
inline constexpr UINT kSetDropTarget = WM_APP + 1;
// Makes a speed button a split button: a narrow part at its right edge, with a "▾", sends its
// parent kSplitClicked through WM_COMMAND instead of BN_CLICKED.
inline constexpr UINT kSetSplit = WM_APP + 2;
// The notification of a click on a split button's narrow part.
inline constexpr WORD kSplitClicked = 0x4B02;
// Whether a speed button is a split button: TRUE or FALSE.
inline constexpr UINT kIsSplit = WM_APP + 3;

// The width of a split button's narrow part at dpi.
int SplitWidth(int dpi);

// Registers a window class unless the process has one of that name already.
void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background,
                       HICON icon = nullptr);

// Registers the classes of the speed button, the panel and the picture, once per process.
void RegisterControlClasses(HINSTANCE instance);

// Makes a memo leave Tab to the next control, as in a form.
void KeepTabOutOf(HWND memo);

// The text of a window.
std::wstring TextOf(HWND hwnd);

}  // namespace kalvora::win32
