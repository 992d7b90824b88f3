#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "form.h"
#include "path_text.h"
#include "resources.h"

namespace kalvora::win32 {

// The text with every "\n" turned into CR LF, as edit boxes want their lines.
std::wstring WithCrLf(std::wstring_view text);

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
  // The DPI the window is laid out for where the system's is dpi: dpi itself, or less for a
  // window that would not fit its monitor.
  virtual int FittedDpi(int dpi) const { return dpi; }

  // Resizes a label to its text, as labels size themselves.
  void FitLabel(HWND label, const form::Control& control);
  // The size of text drawn in the font of control.
  RECT TextSize(const std::wstring& text, const form::Control& control);
  // The width of one line of text drawn in the font of control.
  int TextWidth(const std::wstring& text, const form::Control& control);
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

}  // namespace kalvora::win32
