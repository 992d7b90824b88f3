/*
 * Builds a window with its child controls from a form description and lays them out, with fonts
 * and colours, for the current DPI. Create registers the classes, makes the window, and then runs
 * CreateControls, PlaceWindow and ApplyDpi in that order; WM_DPICHANGED runs ApplyDpi again. Speed
 * buttons, panels and pictures have their own window procedures, which share HandleCommon and a
 * ControlState kept with each window, and buttons and panels report to their parent through
 * WM_COMMAND. FontSet owns the fonts and the controls merely borrow them, so replaced fonts must
 * outlive the handing out of new ones.
 */
#include "controls.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>

namespace kalvora::win32 {
namespace {

// The bitmap face is tried first at each size; MakeFont falls back to the scalable one where
// BitmapFontHas says no, a choice that FontSet::Get makes.
constexpr wchar_t kBitmapFont[] = L"MS Sans Serif";
constexpr wchar_t kScalableFont[] = L"Microsoft Sans Serif";
// Starting at 100 keeps the running numbers clear of IDOK and IDCANCEL, which are 1 and 2.
constexpr int kFirstControlId = 100;

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The brush a control's parent paints its background with.
HBRUSH ParentBackground(HWND hwnd) {
  // Speed buttons and pictures are direct children of the form window, whose class carries the
  // brush given to Create. The control classes themselves are registered without one.
  return reinterpret_cast<HBRUSH>(GetClassLongPtrW(GetParent(hwnd), GCLP_HBRBACKGROUND));
}

// Repaints a control and then what lies on it, such as a step number on a button face.
void Repaint(HWND hwnd) {
  // RDW_UPDATENOW paints before the call returns, so a button shows its new state even when a long
  // click handler follows. No erasing is asked for, as the paint functions fill the whole area.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::wstring TextOf(HWND hwnd) {
  // One character more than the text, for the NUL that GetWindowTextW writes; the resize drops it
  // again. For "Info" the buffer holds 5 and the call returns 4.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The state of a control of one of the form's own classes, kept with its window.
struct ControlState {
  // Points into the form description, which is not owned here and must outlive the window.
  const form::Control* control = nullptr;
  // Borrowed from the form's FontSet, so WM_NCDESTROY leaves it alone, while glyph and bitmap are
  // freed there.
  HFONT font = nullptr;
  // Speed button: the mouse went down on it and has not come up; it is shown pressed while
  // the mouse is inside.
  bool tracking = false;
  // True only while tracking is true: it follows the mouse in and out of the button until the
  // release or the loss of the capture clears both.
  bool pressed = false;
  bool dropTarget = false;
  HICON glyph = nullptr;
  // The size that glyph was loaded in; a different one after a DPI change makes the next paint
  // load it anew.
  int glyphSize = 0;
  // Picture: the arrow.
  HBITMAP bitmap = nullptr;
  // Panel: where the mouse was last seen, on the screen.
  POINT lastMouse{-1, -1};
};

ControlState* StateOf(HWND hwnd) {
  // Null before WM_NCCREATE and after WM_NCDESTROY, which is why the window procedures test it
  // before use.
  return reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Creates and destroys the state, keeps the font; the rest is the kind's own.
bool HandleCommon(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // True means that the message is finished and result holds the answer; on false the caller goes
  // on with its own switch.
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new ControlState;
      // The pointer that CreateControls passes as the last argument of CreateWindowExW.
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
        // Cleared so that a later message finds no state instead of a deleted one.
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
      // The default procedure stores the text first, because the repaint reads it back through
      // TextOf.
      result = DefWindowProcW(hwnd, message, wParam, lParam);
      Repaint(hwnd);
      return true;
    case WM_ERASEBKGND:
      // Claims the background as erased: each paint function fills its whole client area, and
      // erasing before that would flicker.
      result = 1;
      return true;
    default:
      return false;
  }
}

// Paints with the control's paint function, from WM_PAINT or into a given DC.
template <typename Paint>
LRESULT PaintMessage(HWND hwnd, UINT message, WPARAM wParam, Paint paint) {
  // The caller supplies the DC in wParam here, so BeginPaint and EndPaint, which belong to
  // WM_PAINT, must not be used.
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
  // A themed button can leave its corners unpainted, and the parent's colour has to show there.
  FillRect(dc, &client, ParentBackground(hwnd));
  // No theme data means that visual styles are off; the classic frame is drawn then.
  if (HTHEME theme = OpenThemeData(hwnd, L"BUTTON")) {
    DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state.pressed ? PBS_PRESSED : PBS_NORMAL, &client,
                        nullptr);
    CloseThemeData(theme);
  } else {
    DrawFrameControl(dc, &client, DFC_BUTTON, DFCS_BUTTONPUSH | (state.pressed ? DFCS_PUSHED : 0));
  }

  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  const HGDIOBJ oldFont = SelectObject(dc, state.font);
  const std::wstring caption = TextOf(hwnd);
  RECT text{0, 0, 0, 0};
  DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | DT_CENTER);
  // With a glyph of 16, a gap of 4 and a caption 60 wide on a face of 120, the group starts at
  // (120 - 16 - 4 - 60) / 2 = 20 and the caption at 40. Without a glyph both sizes are 0 and the
  // caption alone is centred.
  const int glyphSize = state.control->glyph ? Scaled(16, dpi) : 0;
  const int gap = state.control->glyph ? Scaled(4, dpi) : 0;
  const int shift = state.pressed ? 1 : 0;
  // The glyph and the caption lines are one group in the middle of the face.
  const int left = (client.right - glyphSize - gap - text.right) / 2 + shift;
  if (state.control->glyph) {
    // The icon is kept between paints. LoadImageW without LR_SHARED makes a handle of its own, so
    // the old one has to be destroyed before it is replaced.
    if (state.glyph == nullptr || state.glyphSize != glyphSize) {
      if (state.glyph != nullptr) DestroyIcon(state.glyph);
      state.glyph = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kFolderIconId),
                                                  IMAGE_ICON, glyphSize, glyphSize, 0));
      state.glyphSize = glyphSize;
    }
    DrawIconEx(dc, left, (client.bottom - glyphSize) / 2 + shift, state.glyph, glyphSize, glyphSize,
               0, nullptr, DI_NORMAL);
  }
  // As wide as the longest line, so DT_CENTER centres the shorter lines under it and not on the
  // whole face.
  RECT place{left + glyphSize + gap, (client.bottom - text.bottom) / 2 + shift, 0, 0};
  place.right = place.left + text.right;
  place.bottom = place.top + text.bottom;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourRef(state.control->colour));
  DrawTextW(dc, caption.c_str(), -1, &place, DT_NOPREFIX | DT_CENTER);
  // The font has to leave the DC again, since FontSet could not delete it while it is selected.
  SelectObject(dc, oldFont);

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
        // With the mouse captured, positions outside the button arrive too, negative ones left of
        // it or above it; the GET_X and GET_Y macros keep the sign that LOWORD would lose.
        const bool inside = PtInRect(&client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        if (inside != state->pressed) {
          state->pressed = inside;
          Repaint(hwnd);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (state->tracking) {
        // Read before the reset below. A release outside the button has pressed false already and
        // so makes no click.
        const bool clicked = state->pressed;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that case then
        // finds nothing left to do.
        state->tracking = false;
        state->pressed = false;
        ReleaseCapture();
        Repaint(hwnd);
        if (clicked) {
          // Sent last, when the capture is free and the button is drawn up again, because the
          // parent's handler may run for long or open a box. state is not touched after it.
          SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
        }
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture in the middle of a press: the button comes up without a
      // click.
      if (state->tracking) {
        state->tracking = false;
        state->pressed = false;
        Repaint(hwnd);
      }
      return 0;
    case WM_SETFOCUS:
      // Never the keyboard's: the focus goes back where it came from.
      if (wParam != 0 && IsWindow(reinterpret_cast<HWND>(wParam))) {
        // wParam is the window that lost the focus, and null when there was none to give it back
        // to.
        SetFocus(reinterpret_cast<HWND>(wParam));
      }
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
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
  const HGDIOBJ oldFont = SelectObject(dc, state.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColourRef(state.control->colour));
  const std::wstring caption = TextOf(hwnd);
  // DT_VCENTER has an effect only together with DT_SINGLELINE, so a panel's caption is a single
  // line.
  DrawTextW(dc, caption.c_str(), -1, &client, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
  SelectObject(dc, oldFont);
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
      // Compared in screen coordinates, where a mouse at rest keeps its position even if the
      // window moves beneath it.
      ClientToScreen(hwnd, &at);
      if (at.x == state->lastMouse.x && at.y == state->lastMouse.y) return 0;
      // Stored before the parent is told, as its handler may open a box. After a first move to
      // (500, 300) has done so, the message that follows the closing of the box carries the same
      // point and is ignored.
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
  // Loaded at the first paint and kept in its own size, so unlike the button's glyph it needs no
  // reloading when the DPI changes.
  if (state.bitmap == nullptr) {
    state.bitmap = static_cast<HBITMAP>(
        LoadImageW(Instance(), MAKEINTRESOURCEW(kArrowBitmapId), IMAGE_BITMAP, 0, 0, 0));
  }
  BITMAP info;
  // Without a bitmap the picture stays an empty patch of the parent's colour.
  if (state.bitmap == nullptr || GetObjectW(state.bitmap, sizeof info, &info) == 0) return;
  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  // TransparentBlt needs the bitmap in a DC of its own; it stretches from there to the scaled
  // size.
  HDC source = CreateCompatibleDC(dc);
  const HGDIOBJ old = SelectObject(source, state.bitmap);
  // The arrow's magenta background lets the window's own colour through.
  TransparentBlt(dc, 0, 0, Scaled(info.bmWidth, dpi), Scaled(info.bmHeight, dpi), source, 0, 0,
                 info.bmWidth, info.bmHeight, RGB(255, 0, 255));
  SelectObject(source, old);
  DeleteDC(source);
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
  // A negative key state means that the key is down. Shift does not count here, as it only turns
  // the direction round.
  const bool plain = GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
  switch (message) {
    case WM_GETDLGCODE:
      // Without DLGC_WANTTAB a loop that handles dialog keys moves on by itself; the WM_KEYDOWN
      // case serves a loop that does not, such as the one in wWinMain.
      return DefSubclassProc(hwnd, message, wParam, lParam) & ~DLGC_WANTTAB;
    case WM_KEYDOWN:
      if (wParam == VK_TAB && plain) {
        // The search can come round to the memo itself when no other control takes Tab; the focus
        // then stays where it is.
        HWND next = GetNextDlgTabItem(GetAncestor(hwnd, GA_ROOT), hwnd, GetKeyState(VK_SHIFT) < 0);
        if (next != nullptr && next != hwnd) SetFocus(next);
        return 0;
      }
      break;
    case WM_CHAR:
      // TranslateMessage queues the character before the key press is dispatched, so it still
      // arrives here after the focus has moved on.
      if (wParam == L'\t' && plain) return 0;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void RegisterClassOnce(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HBRUSH background,
                       HICON icon = nullptr) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  // A class stays registered for the whole process, so a second window of the same name uses the
  // procedure, brush and icon of the first registration.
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

// Where the bitmap font has no size of the height asked for, Windows would stretch it.
bool BitmapFontHas(HFONT font, int pixels) {
  HDC dc = GetDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  wchar_t face[LF_FACESIZE] = L"";
  // Gives the face that Windows really selected, which is another one when the bitmap font is not
  // installed.
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Cell height less internal leading is the character height that MakeFont asks for. A cell of 13
  // with a leading of 2 answers a request for 11, but not one for 12.
  return std::wcscmp(face, kBitmapFont) == 0 &&
         metrics.tmHeight - metrics.tmInternalLeading == pixels;
}

HFONT MakeFont(const wchar_t* face, int pixels, bool bold) {
  LOGFONTW font{};
  // A negative height asks for the height of the characters; a positive one would mean the whole
  // cell.
  font.lfHeight = -pixels;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  // Copies at most one character less than the field holds; the structure starts as zeros, so the
  // name stays NUL-ended.
  std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

}  // namespace

std::wstring WithCrLf(std::wstring_view text) {
  std::wstring lines;
  lines.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An edit control breaks lines at CR LF. "a\nb" becomes "a\r\nb", while an existing "\r\n"
    // passes unchanged, as its LF follows a CR.
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) lines.push_back(L'\r');
    lines.push_back(text[i]);
  }
  return lines;
}

void RegisterControlClasses(HINSTANCE instance) {
  // No background brush for these classes: they answer WM_ERASEBKGND themselves and fill their
  // area while painting.
  RegisterClassOnce(instance, kSpeedButtonClass, SpeedButtonProc, nullptr);
  RegisterClassOnce(instance, kPanelClass, PanelProc, nullptr);
  RegisterClassOnce(instance, kPictureClass, PictureProc, nullptr);
}

FontSet::~FontSet() {
  Delete(fonts_);
  Delete(retired_);
}

HFONT FontSet::Get(int height, bool bold, int dpi) {
  if (dpi != dpi_) {
    // The controls hold the old fonts until each is given a new one.
    Delete(retired_);
    retired_ = std::move(fonts_);
    // A moved-from container may hold anything, so it is emptied explicitly before the new DPI's
    // fonts go in.
    fonts_.clear();
    dpi_ = dpi;
  }
  // The DPI is not part of the key because fonts_ holds fonts of one DPI at a time. height is the
  // form's unscaled value.
  const auto key = std::make_pair(height, bold);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  const int pixels = Scaled(height, dpi);
  HFONT font = MakeFont(kBitmapFont, pixels, bold);
  if (!BitmapFontHas(font, pixels)) {
    DeleteObject(font);
    font = MakeFont(kScalableFont, pixels, bold);
  }
  fonts_.emplace(key, font);
  return font;
}

// To be called once the controls have their new fonts; ApplyDpi does so after its loop.
void FontSet::DropRetired() { Delete(retired_); }

void FontSet::Delete(Fonts& fonts) {
  for (const auto& [key, font] : fonts) DeleteObject(font);
  fonts.clear();
}

FormWindow::~FormWindow() {
  // Runs before the members are destroyed, so the controls are gone when fonts_ deletes their
  // fonts. The derived part no longer exists here, so a class that handles WM_DESTROY itself must
  // destroy the window in its own destructor.
  if (handle_ != nullptr) DestroyWindow(handle_);
}

HWND FormWindow::ControlHandle(std::string_view name) const {
  for (const Placed& placed : controls_) {
    // Null for an unknown name, and also for a control that CreateControls has not reached yet.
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
  // The result is not needed: WindowProc stores the handle during WM_NCCREATE and clears it on
  // WM_NCDESTROY, so handle_ is null after a failure.
  CreateWindowExW(exStyle, className, Wide(window_.caption).c_str(), style, CW_USEDEFAULT,
                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, instance, this);
  if (handle_ == nullptr) return;
  // Asked of the finished window, because the DPI depends on the monitor it was put on.
  dpi_ = static_cast<int>(GetDpiForWindow(handle_));
  CreateControls();
  PlaceWindow();
  // Gives the controls their first position, size and font. It reads dpi_ again because
  // PlaceWindow may move the window to a monitor of another DPI, and WM_DPICHANGED has then
  // changed it.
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
    // Counts on for a push button too, although that gets IDOK instead.
    int controlId = id++;
    switch (control.kind) {
      case form::Kind::kSpeedButton:
        className = kSpeedButtonClass;
        break;
      case form::Kind::kLabel:
        style |= SS_LEFT | SS_NOPREFIX;
        // A label that lies on a button is drawn over its face, as the button's child.
        for (const Placed& placed : controls_) {
          const form::Control& under = *placed.control;
          // Compared in the form's unscaled units, and against controls made so far, so a button
          // must come before its label in the form. On a button from 100 to 300, a label at 110
          // with width 50 lies inside; one at 290 would end at 340 and stays a child of the
          // window.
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
        // Enter from the dialog keys arrives as IDOK, so it reaches the same handler as a click on
        // this button.
        controlId = IDOK;
        break;
      case form::Kind::kReadOnlyText:
        className = L"Edit";
        style |= WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        break;
    }
    // Made without position or size, which ApplyDpi sets later. InitialText is virtual, and a
    // derived class's version is used because Create is called from that class's constructor.
    HWND handle =
        CreateWindowExW(exStyle, className, InitialText(control).c_str(), style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), Instance(),
                        const_cast<form::Control*>(&control));
    if (control.kind == form::Kind::kMemo) SetWindowSubclass(handle, MemoProc, 0, 0);
    controls_.push_back({&control, handle});
  }
}

std::wstring FormWindow::InitialText(const form::Control& control) const {
  const std::wstring text = Wide(control.caption);
  const bool edit = control.kind == form::Kind::kMemo || control.kind == form::Kind::kReadOnlyText;
  return edit ? WithCrLf(text) : text;
}

void FormWindow::ApplyDpi(int dpi) {
  // Must change before the loop: FitLabel asks fonts_ for a font at dpi_, and an old value there
  // would switch the font set back and retire the fonts just handed out.
  dpi_ = dpi;
  for (const Placed& placed : controls_) {
    const form::Control& control = *placed.control;
    POINT origin{Scaled(control.left, dpi), Scaled(control.top, dpi)};
    // A label on a button is placed relative to that button. Both corners are scaled before the
    // subtraction, so it lands on the same pixel as a child of the window would: 110 less 100
    // gives 10.
    if (HWND parent = GetParent(placed.handle); parent != handle_) {
      const form::Control* under = ControlOf(parent);
      origin.x -= Scaled(under->left, dpi);
      origin.y -= Scaled(under->top, dpi);
    }
    SetWindowPos(placed.handle, nullptr, origin.x, origin.y, Scaled(control.width, dpi),
                 Scaled(control.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(placed.handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts_.Get(control.fontHeight, control.bold, dpi)), TRUE);
    // After WM_SETFONT and the resize above, because the label's final size comes from its text in
    // the new font and not from the form.
    if (control.kind == form::Kind::kLabel) FitLabel(placed.handle, control);
  }
  fonts_.DropRetired();
  InvalidateRect(handle_, nullptr, TRUE);
}

void FormWindow::FitLabel(HWND label, const form::Control& control) {
  HDC dc = GetDC(label);
  const HGDIOBJ old = SelectObject(dc, fonts_.Get(control.fontHeight, control.bold, dpi_));
  // Measures what the label shows now, so a caller sets the text first. The position stays as it
  // is.
  const std::wstring text = TextOf(label);
  RECT size{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), -1, &size, DT_CALCRECT | DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.right, size.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::PlaceWindow() {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_EXSTYLE));
  // The form gives the size of the client area; the frame for the window's style is added around
  // it.
  RECT frame{0, 0, Scaled(window_.width, dpi_), Scaled(window_.height, dpi_)};
  AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi_));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centred on the screen means the whole box, its frame included.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // A box of 416 by 339 on a work area of 1920 by 1040 that begins at 0, 0 goes to 752, 350; the
  // odd pixel is rounded away.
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
      // A control that is not in the form's list gets the system's colours.
      if (entry == nullptr) break;
      SetTextColor(dc, ColourRef(entry->colour));
      // A read-only edit control asks for its colours with this message and not with
      // WM_CTLCOLOREDIT, so it is told apart from the labels here.
      if (entry->kind == form::Kind::kReadOnlyText) {
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      // Labels are transparent: on the window's colour, or on the face of their button.
      SetBkMode(dc, TRANSPARENT);
      if (GetParent(control) != handle_) {
        // An empty brush leaves the button's face as it was painted, so the text stands directly
        // on it.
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
      // Takes the rectangle that Windows proposes for the new DPI before the controls are laid out
      // again.
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      return 0;
    }
    default:
      break;
  }
  // Uses handle_, which WindowProc therefore sets before the first call and clears only after the
  // last.
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Stored here, while CreateWindowExW is still running, because the messages sent during
    // creation already need it.
    self->handle_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE, when no object is attached yet; they get the default
  // handling.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  const LRESULT result = self->HandleMessage(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // Tells the destructors that the window is gone, also when the user closed it, so that it is
    // not destroyed twice.
    self->handle_ = nullptr;
  }
  return result;
}

}  // namespace kalvora::win32
