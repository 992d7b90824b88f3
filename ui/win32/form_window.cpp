#include "form_window.h"

#include "gdi_guards.h"
#include "owner_drawn_controls.h"

namespace kalvora::win32 {
namespace {

constexpr int kFirstControlId = 100;

}  // namespace

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring lines;
  lines.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A line feed that already follows a carriage return gets no second one, so text converted
    // before passes through unchanged.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) lines.push_back(L'\r');
    lines.push_back(text[i]);
  }
  return lines;
}

FormWindow::~FormWindow() {
  // WM_NCDESTROY clears handle_, so a window that is already gone is not destroyed twice. The
  // controls go with the window while fonts_ still exists. Messages sent meanwhile reach this
  // class's HandleMessage, as the derived part of the object has ended.
  if (handle_ != nullptr) DestroyWindow(handle_);
}

HWND FormWindow::ControlHandle(std::string_view name) const {
  for (const Placed& placed : controls_) {
    if (placed.control->name == name) return placed.handle;
  }
  return nullptr;
}

const form::Control* FormWindow::ControlOf(HWND handle) const {
  for (const Placed& placed : controls_) {
    if (placed.handle == handle) return placed.control;
  }
  return nullptr;
}

void FormWindow::Create(const wchar_t* className, HBRUSH background, DWORD style, DWORD exStyle,
                        HWND owner) {
  const HINSTANCE instance = Instance();
  RegisterControlClasses(instance);
  RegisterClassOnce(instance, className, WindowProc, background,
                    LoadIconW(instance, MAKEINTRESOURCEW(kIconId)));
  background_ = background;
  CreateWindowExW(exStyle, className, Wide(window_.caption).c_str(), style, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, this);
  if (handle_ == nullptr) return;
  dpi_ = FittedDpi(static_cast<int>(GetDpiForWindow(handle_)));
  CreateControls();
  PlaceWindow();
  ApplyDpi(dpi_);
}

void FormWindow::CreateControls() {
  int id = kFirstControlId;
  for (const form::Control& control : window_.controls) {
    HWND parent = handle_;
    const wchar_t* className = L"Static";
    // A control never paints over one that lies above it, as "zurück" lies on its memo.
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (control.visibleAtStart ? WS_VISIBLE : 0);
    DWORD exStyle = 0;
    int controlId = id++;
    switch (control.kind) {
      case form::Kind::kSpeedButton:
        className = kSpeedButtonClass;
        break;
      case form::Kind::kLabel:
        style |= SS_LEFT | SS_NOPREFIX;
        // A label that lies on a button is drawn over its face, as the button's child.
        for (const Placed& placed : controls_) {
          // Only controls created so far are listed, so a button must precede its label in the
          // form; if several contain the label, the last wins. The whole label must fit: one at
          // 20,10 of size 30 by 12 lies in a button at 10,5 of size 60 by 25, as 50 <= 70 and 22
          // <= 30.
          const form::Control& under = *placed.control;
          if (under.kind == form::Kind::kSpeedButton && control.left >= under.left &&
              control.top >= under.top &&
              control.left + control.width <= under.left + under.width &&
              control.top + control.height <= under.top + under.height) {
            parent = placed.handle;
          }
        }
        break;
      case form::Kind::kPicture:
        className = kPictureClass;
        break;
      case form::Kind::kMemo:
        className = L"Edit";
        style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
      case form::Kind::kPanel:
        className = kPanelClass;
        break;
      case form::Kind::kPushButton:
        className = L"Button";
        style |= WS_TABSTOP | BS_DEFPUSHBUTTON;
        // Enter in a dialog arrives as the command IDOK, so this id makes it the same as a click.
        // The number taken from the sequence stays unused.
        controlId = IDOK;
        break;
      case form::Kind::kReadOnlyText:
        className = L"Edit";
        style |= WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        break;
    }
    HWND handle =
        CreateWindowExW(exStyle, className, InitialText(control).c_str(), style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), Instance(),
                        const_cast<form::Control*>(&control));
    if (control.kind == form::Kind::kMemo) KeepTabOutOf(handle);
    // The entry is kept by pointer, so the form must outlive this window.
    controls_.push_back({&control, handle});
  }
}

std::wstring FormWindow::InitialText(const form::Control& control) const {
  const std::wstring text = Wide(control.caption);
  const bool edit = control.kind == form::Kind::kMemo || control.kind == form::Kind::kReadOnlyText;
  return edit ? WithCrLf(text) : text;
}

void FormWindow::ApplyDpi(int dpi) {
  // Set before the loop because FitLabel measures with dpi_: an old value would make fonts_ switch
  // back to the earlier DPI between two controls.
  dpi_ = dpi;
  for (const Placed& placed : controls_) {
    const form::Control& control = *placed.control;
    POINT origin{Scaled(control.left, dpi), Scaled(control.top, dpi)};
    if (HWND parent = GetParent(placed.handle); parent != handle_) {
      // A parent other than the window is a button from controls_, so the lookup succeeds. Both
      // places are scaled before subtracting, which keeps to the window's rounding: at 144 DPI a
      // label at 20 on a button at 11 goes to 30 - 17 = 13, where scaling the difference of 9
      // would give 14.
      const form::Control* under = ControlOf(parent);
      origin.x -= Scaled(under->left, dpi);
      origin.y -= Scaled(under->top, dpi);
    }
    SetWindowPos(placed.handle, nullptr, origin.x, origin.y, Scaled(control.width, dpi),
                 Scaled(control.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(placed.handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts_.Get(control.fontHeight, control.bold, dpi)), TRUE);
    if (control.kind == form::Kind::kLabel) FitLabel(placed.handle, control);
  }
  fonts_.DropRetired();
  InvalidateRect(handle_, nullptr, TRUE);
}

RECT FormWindow::TextSize(const std::wstring& text, const form::Control& control) {
  RECT size{0, 0, 0, 0};
  const WindowDc dc(handle_);
  const SelectedObject font(dc.get(), fonts_.Get(control.fontHeight, control.bold, dpi_));
  // DT_CALCRECT draws nothing and only sets the rectangle. Without word breaking, a new line
  // starts only at a line break in the text.
  DrawTextW(dc.get(), text.c_str(), -1, &size, DT_CALCRECT | DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS);
  return size;
}

int FormWindow::TextWidth(const std::wstring& text, const form::Control& control) {
  return static_cast<int>(TextSize(text, control).right);
}

void FormWindow::FitLabel(HWND label, const form::Control& control) {
  const RECT size = TextSize(TextOf(label), control);
  // The label's place before and after is painted anew, whole: bits kept from the text before
  // would leave gaps in the new one.
  RECT before{};
  GetWindowRect(label, &before);
  // GetWindowRect gives screen coordinates, but the parent's area is invalidated in its own, be it
  // the window or a button.
  MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&before), 2);
  SetWindowPos(label, nullptr, 0, 0, size.right, size.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  InvalidateRect(GetParent(label), &before, TRUE);
  InvalidateRect(label, nullptr, TRUE);
}

void FormWindow::PlaceWindow() {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE));
  RECT frame{0, 0, Scaled(window_.width, dpi_), Scaled(window_.height, dpi_)};
  // The form's size is the client area here, and the frame grows outwards from it. With borders of
  // 8, a width of 400 becomes -8 to 408, so the outer width is 416.
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi_));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the screen means the whole box, its frame included.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // The work area's origin is added because a monitor need not start at 0,0. A width of 416 in a
  // work area from 0 to 1920 starts at 752.
  SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(lParam);
      const form::Control* entry = ControlOf(control);
      const auto dc = reinterpret_cast<HDC>(wParam);
      if (entry == nullptr) break;
      SetTextColor(dc, ColourRef(entry->colour));
      // A read-only edit box asks for its colours through this message, not through
      // WM_CTLCOLOREDIT.
      if (entry->kind == form::Kind::kReadOnlyText) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      // Labels are transparent: on the window's colour, or on the face of their button.
      SetBkMode(dc, TRANSPARENT);
      if (GetParent(control) != handle_) {
        // A filled background would cover the button's face, so nothing is brushed behind the
        // text.
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
      }
      return reinterpret_cast<LRESULT>(background_);
    }
    case WM_CTLCOLOREDIT: {
      const form::Control* entry = ControlOf(reinterpret_cast<HWND>(lParam));
      if (entry == nullptr) break;
      const auto dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, ColourRef(entry->colour));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // Windows suggests the rectangle for the new DPI. PlaceWindow would centre the window again
      // and pull it away from where it was moved.
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE, when no object is attached yet.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = self->HandleMessage(message, wParam, lParam);
  // This is the window's last message; the link is cut after HandleMessage, which still needs
  // handle_.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
  }
  return result;
}

}  // namespace kalvora::win32
