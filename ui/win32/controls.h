#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form.h"
#include "path_text.h"

namespace kalvora::win32 {

// The window classes of the form's own kinds of control.
inline constexpr wchar_t kSpeedButtonClass[] = L"KalvoraSpeedButton";
inline constexpr wchar_t kPanelClass[] = L"KalvoraPanel";
inline constexpr wchar_t kPictureClass[] = L"KalvoraPicture";

// The notification a panel sends its parent through WM_COMMAND when the mouse moves over it.
inline constexpr WORD kPanelMouseMove = 0x4B01;
// Sets whether a speed button is framed as the target of a drag (wParam: TRUE or FALSE).
inline constexpr UINT kSetDropTarget = WM_APP + 1;

// The resources of kalvora.rc.
inline constexpr int kIconId = 1;
inline constexpr int kArrowBitmapId = 2;
inline constexpr int kFolderIconId = 3;

// The text with every "\n" turned into CR LF, as edit boxes want their lines.
std::wstring WithCrLf(std::wstring_view text);

// A form value at 96 DPI scaled to dpi.
inline int Scaled(int value, int dpi) { return MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI); }

// A colour of the form as Windows has it.
inline COLORREF ColourRef(form::Colour colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// Registers the classes of the speed button, the panel and the picture, once per process.
void RegisterControlClasses(HINSTANCE instance);

// The fonts of one window at its DPI: "MS Sans Serif" at each pixel height, or "Microsoft Sans
// Serif" where Windows cannot scale the bitmap font to that height.
class FontSet {
 public:
  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet();

  // The font of that pixel height at 96 DPI, scaled to dpi; made on first use. The fonts of
  // an earlier DPI stay until DropRetired, as controls still hold them.
  HFONT Get(int height, bool bold, int dpi);
  // Deletes the fonts of the DPI before, once every control has one of the new DPI.
  void DropRetired();

 private:
  using Fonts = std::map<std::pair<int, bool>, HFONT>;
  static void Delete(Fonts& fonts);

  Fonts fonts_;
  Fonts retired_;
  int dpi_ = 0;
};

// One control of the form and its window.
struct Placed {
  const form::Control* control;
  HWND handle;
};

// A window built from a window of the form: its controls, their places, fonts and colours at
// the window's DPI. The main window and both boxes are FormWindows.
class FormWindow {
 public:
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  virtual ~FormWindow();

  // The window, once created.
  HWND Handle() const { return handle_; }
  // The window of the control named name, or nullptr.
  HWND ControlHandle(std::string_view name) const;
  // The DPI the window is laid out for.
  int Dpi() const { return dpi_; }
  // Places every control and gives it its font for dpi.
  void ApplyDpi(int dpi);

 protected:
  explicit FormWindow(const form::Window& window) : window_(window) {}

  // Creates the window of class className (registered here on first use, with background as
  // its brush) and its controls.
  void Create(const wchar_t* className, HBRUSH background, DWORD style, DWORD exStyle, HWND owner);
  // What this window does with a message; the default handles the controls' colours and a
  // change of DPI.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's size and place for the current DPI: the main window's outer frame at its
  // place, a box's frame around its client area, centred on its monitor.
  virtual void PlaceWindow();
  // The text a control starts with.
  virtual std::wstring InitialText(const form::Control& control) const;

  // Resizes a label to its text, as labels size themselves.
  void FitLabel(HWND label, const form::Control& control);
  // The form entry of a control's window, or nullptr.
  const form::Control* ControlOf(HWND handle) const;

  const form::Window& window_;
  HWND handle_ = nullptr;
  HBRUSH background_ = nullptr;
  std::vector<Placed> controls_;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();

  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  FontSet fonts_;
};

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
