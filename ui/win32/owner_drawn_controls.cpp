#include "owner_drawn_controls.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

#include "form.h"
#include "gdi_guards.h"
#include "resources.h"

namespace kalvora::win32 {
namespace {

// The brush a control's parent paints its background with.
HBRUSH ParentBackground(HWND hwnd) {
  return reinterpret_cast<HBRUSH>(GetClassLongPtrW(GetParent(hwnd), GCLP_HBRBACKGROUND));
}

}  // namespace

int SplitWidth(int dpi) { return Scaled(20, dpi); }

namespace {

// Repaints a control and then what lies on it, such as a step number on a button face.
void Repaint(HWND hwnd) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The state of a control of one of the form's own classes, kept with its window.
struct ControlState {
  const form::Control* control = nullptr;
  HFONT font = nullptr;
  // Speed button: the mouse went down on it and has not come up; it is shown pressed while
  // the mouse is inside.
  bool tracking = false;
  bool pressed = false;
  bool dropTarget = false;
  bool split = false;  // its narrow part at the right edge opens a menu
  HICON glyph = nullptr;
  int glyphSize = 0;
  // Picture: the arrow.
  HBITMAP bitmap = nullptr;
  // Panel: where the mouse was last seen, on the screen.
  POINT lastMouse{-1, -1};
};

ControlState* StateOf(HWND hwnd) {
  return reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Creates and destroys the state, keeps the font; the rest is the kind's own.
bool HandleCommon(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new ControlState;
      state->control = static_cast<const form::Control*>(
          reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      result = DefWindowProcW(hwnd, message, wParam, lParam);
      return true;
    }
    case WM_NCDESTROY: {
      ControlState* state = StateOf(hwnd);
      if (state != nullptr) {
        if (state->glyph != nullptr) DestroyIcon(state->glyph);
        if (state->bitmap != nullptr) DeleteObject(state->bitmap);
        delete state;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      }
      result = DefWindowProcW(hwnd, message, wParam, lParam);
      return true;
    }
    case WM_SETFONT:
      StateOf(hwnd)->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) Repaint(hwnd);
      result = 0;
      return true;
    case WM_GETFONT:
      result = reinterpret_cast<LRESULT>(StateOf(hwnd)->font);
      return true;
    case WM_SETTEXT:
      result = DefWindowProcW(hwnd, message, wParam, lParam);
      Repaint(hwnd);
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    default:
      return false;
  }
}

// Paints with the control's paint function, from WM_PAINT or into a given DC.
template <typename Paint>
LRESULT PaintMessage(HWND hwnd, UINT message, WPARAM wParam, Paint paint) {
  if (message == WM_PRINTCLIENT) {
    paint(reinterpret_cast<HDC>(wParam));
    return 0;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  paint(dc);
  EndPaint(hwnd, &ps);
  return 0;
}

void PaintSpeedButton(HWND hwnd, HDC dc, ControlState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, ParentBackground(hwnd));
  if (HTHEME theme = OpenThemeData(hwnd, L"BUTTON")) {
    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state.pressed ? PBS_PRESSED : PBS_NORMAL, &client,
                        nullptr);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(dc, &client, DFC_BUTTON, DFCS_BUTTONPUSH | (state.pressed ? DFCS_PUSHED : 0));
  }

  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  const SelectedObject font(dc, state.font);
  const std::wstring caption = TextOf(hwnd);
  RECT text{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | DT_CENTER);
  const int glyphSize = state.control->glyph ? Scaled(16, dpi) : 0;
  const int gap = state.control->glyph ? Scaled(4, dpi) : 0;
  const int shift = state.pressed ? 1 : 0;
  const int face = state.split ? client.right - SplitWidth(dpi) : client.right;
  // The glyph and the caption lines are one group in the middle of the face.
  const int left = (face - glyphSize - gap - text.right) / 2 + shift;
  if (state.control->glyph) {
    if (state.glyph == nullptr || state.glyphSize != glyphSize) {
      if (state.glyph != nullptr) DestroyIcon(state.glyph);
      state.glyph = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kFolderIconId),
                                                  IMAGE_ICON, glyphSize, glyphSize, 0));
      state.glyphSize = glyphSize;
    }
    DrawIconEx(dc, left, (client.bottom - glyphSize) / 2 + shift, state.glyph, glyphSize, glyphSize,
               0, nullptr, DI_NORMAL);
  }
  RECT place{left + glyphSize + gap, (client.bottom - text.bottom) / 2 + shift, 0, 0};
  place.right = place.left + text.right;
  place.bottom = place.top + text.bottom;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourRef(state.control->colour));
  DrawTextW(dc, caption.c_str(), -1, &place, DT_NOPREFIX | DT_CENTER);

  if (state.split) {
    // The narrow part: a line apart from the face, and a small triangle pointing down.
    RECT line{face, client.top + Scaled(4, dpi), face + 1, client.bottom - Scaled(4, dpi)};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    const int middle = face + SplitWidth(dpi) / 2 + shift;
    const int half = Scaled(4, dpi);
    const int top = client.bottom / 2 - half / 2 + shift;
    const POINT triangle[] = {
        {middle - half, top}, {middle + half + 1, top}, {middle, top + half + 1}};
    const SelectedObject brush(dc, GetSysColorBrush(COLOR_BTNTEXT));
    const SelectedObject pen(dc, GetStockObject(NULL_PEN));
    Polygon(dc, triangle, 3);
  }

  if (state.dropTarget) {
    // The frame of a button that takes the file dragged over it.
    const int width = Scaled(3, dpi);
    RECT frame = client;
    InflateRect(&frame, -Scaled(2, dpi), -Scaled(2, dpi));
    for (int i = 0; i < width; ++i) {
      FrameRect(dc, &frame, GetSysColorBrush(COLOR_HIGHLIGHT));
      InflateRect(&frame, -1, -1);
    }
  }
}

LRESULT CALLBACK SpeedButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon(hwnd, message, wParam, lParam, result)) return result;
  ControlState* state = StateOf(hwnd);
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(hwnd, message, wParam,
                          [&](HDC dc) { PaintSpeedButton(hwnd, dc, *state); });
    case WM_LBUTTONDOWN:
      // Like a speed button, it is pressed without taking the focus.
      SetCapture(hwnd);
      state->tracking = true;
      state->pressed = true;
      Repaint(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (state->tracking) {
        RECT client;
        GetClientRect(hwnd, &client);
        const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (inside != state->pressed) {
          state->pressed = inside;
          Repaint(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (state->tracking) {
        const bool clicked = state->pressed;
        state->tracking = false;
        state->pressed = false;
        ReleaseCapture();
        Repaint(hwnd);
        if (clicked) {
          RECT client;
          GetClientRect(hwnd, &client);
          const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
          const bool onSplit =
              state->split && GET_X_LPARAM(lParam) >= client.right - SplitWidth(dpi);
          SendMessageW(GetParent(hwnd), WM_COMMAND,
                       MAKEWPARAM(GetDlgCtrlID(hwnd), onSplit ? kSplitClicked : BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
        }
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (state->tracking) {
        state->tracking = false;
        state->pressed = false;
        Repaint(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      // Never the keyboard's: the focus goes back where it came from.
      if (wParam != 0 && IsWindow(reinterpret_cast<HWND>(wParam))) {
        SetFocus(reinterpret_cast<HWND>(wParam));
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case kSetSplit:
      state->split = wParam != 0;
      Repaint(hwnd);
      return 0;
    case kIsSplit:
      return state->split ? TRUE : FALSE;
    case kSetDropTarget:
      if (state->dropTarget != (wParam != 0)) {
        state->dropTarget = wParam != 0;
        Repaint(hwnd);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
      // A step number drawn on the face takes its colours from the window.
      return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void PaintPanel(HWND hwnd, HDC dc, const ControlState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
  const SelectedObject font(dc, state.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourRef(state.control->colour));
  const std::wstring caption = TextOf(hwnd);
  DrawTextW(dc, caption.c_str(), -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon(hwnd, message, wParam, lParam, result)) return result;
  ControlState* state = StateOf(hwnd);
  if (state == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(hwnd, message, wParam, [&](HDC dc) { PaintPanel(hwnd, dc, *state); });
    case WM_MOUSEMOVE: {
      // Windows also sends this when a window above closes and the mouse has not moved; only
      // a movement counts.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &at);
      if (at.x == state->lastMouse.x && at.y == state->lastMouse.y) return 0;
      state->lastMouse = at;
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), kPanelMouseMove),
                   reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void PaintPicture(HWND hwnd, HDC dc, ControlState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, ParentBackground(hwnd));
  if (state.bitmap == nullptr) {
    state.bitmap = static_cast<HBITMAP>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(kArrowBitmapId), IMAGE_BITMAP, 0, 0, 0));
  }
  BITMAP info;
  if (state.bitmap == nullptr || GetObjectW(state.bitmap, sizeof info, &info) == 0) return;
  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  const MemoryDc source(dc);
  const SelectedObject bitmap(source.get(), state.bitmap);
  // The arrow's magenta background lets the window's own colour through.
  TransparentBlt(dc, 0, 0, Scaled(info.bmWidth, dpi), Scaled(info.bmHeight, dpi), source.get(), 0,
                 0, info.bmWidth, info.bmHeight, RGB(255, 0, 255));
}

LRESULT CALLBACK PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleCommon(hwnd, message, wParam, lParam, result)) return result;
  ControlState* state = StateOf(hwnd);
  if (state != nullptr && (message == WM_PAINT || message == WM_PRINTCLIENT)) {
    return PaintMessage(hwnd, message, wParam, [&](HDC dc) { PaintPicture(hwnd, dc, *state); });
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// As in a form, Tab leaves the memo for the next control and is never a character of its
// text, also when no other control takes the focus; Enter still breaks a line.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
  const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
  switch (message) {
    case WM_GETDLGCODE:
      return DefSubclassProc(hwnd, message, wParam, lParam) & ~DLGC_WANTTAB;
    case WM_KEYDOWN:
      if (wParam == VK_TAB && plain) {
        HWND next = GetNextDlgTabItem(GetAncestor(hwnd, GA_ROOT), hwnd, GetKeyState(VK_SHIFT) < 0);
        if (next != nullptr && next != hwnd) SetFocus(next);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\t' && plain) return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background,
                       HICON icon) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (GetClassInfoExW(instance, name, &known)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  RegisterClassExW(&wc);
}

void RegisterControlClasses(HINSTANCE instance) {
  RegisterClassOnce(instance, kSpeedButtonClass, SpeedButtonProc, nullptr);
  RegisterClassOnce(instance, kPanelClass, PanelProc, nullptr);
  RegisterClassOnce(instance, kPictureClass, PictureProc, nullptr);
}

void KeepTabOutOf(HWND memo) { SetWindowSubclass(memo, MemoProc, 0, 0); }

}  // namespace kalvora::win32
