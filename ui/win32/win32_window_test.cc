// The Win32 windows in this process, under Wine: every control against the form, at 96 and
// at 144 DPI, and the boxes' keys.
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Kalvora_Unit1.h"
#include "Loeschen.h"
#include "about.h"
#include "fonts.h"
#include "form.h"
#include "form_window.h"
#include "gdi_guards.h"
#include "modal_loop.h"
#include "owner_drawn_controls.h"
#include "test_support.h"

namespace kalvora::win32 {
namespace {

// A failed call leaves the empty string, which matches none of the expected classes. The buffer
// holds names of up to 63 characters; a longer one would come back cut off.
std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = L"";
  GetClassNameW(hwnd, name, 64);
  return name;
}

// A control's place and size in its window's client coordinates.
RECT PlaceIn(HWND window, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  // The RECT is passed as two POINTs, its upper left and lower right corners, so a single call
  // moves both from screen to client coordinates.
  MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// newly added kind. The empty name after the switch matches no window class.
std::wstring ExpectedClass(form::Kind kind) {
  switch (kind) {
    case form::Kind::kSpeedButton:
      return kSpeedButtonClass;
    case form::Kind::kLabel:
      return L"Static";
    case form::Kind::kPicture:
      return kPictureClass;
    case form::Kind::kMemo:
    case form::Kind::kReadOnlyText:
      return L"Edit";
    case form::Kind::kPanel:
      return kPanelClass;
    case form::Kind::kPushButton:
      return L"Button";
  }
  return L"";
}

// The text colour the control is drawn with, as its window answers WM_CTLCOLOR*.
COLORREF TextColourOf(HWND control, bool edit) {
  // Nothing is drawn here. The memory DC only gives the parent somewhere to set a text colour,
  // which is then read back. A new DC starts with black text, so a parent that sets no colour
  // reads as black.
  HDC dc = CreateCompatibleDC(nullptr);
  // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, as a static does, so
  // callers pass edit as false for kReadOnlyText. The message goes to the direct parent, which for
  // a label on a button is the button.
  SendMessageW(GetParent(control), edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC,
               reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
  const COLORREF colour = GetTextColor(dc);
  DeleteDC(dc);
  return colour;
}

// How many pixels of the control, as it paints itself, are colour, or near it by the JPEG
// picture's measure where approximate is set.
int PixelsOf(HWND control, COLORREF colour, bool approximate = false) {
  RECT client;
  GetClientRect(control, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = client.right;
  // The negative height makes the bitmap top-down. At 32 bits a pixel its rows have no padding
  // either, so the pixels can be walked as one array of width times height.
  info.bmiHeader.biHeight = -client.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // GDI may batch its drawing, so it has to be flushed before the bitmap's memory is read
  // directly.
  GdiFlush();
  int count = 0;
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  // A COLORREF keeps red in its lowest byte, a DIB pixel keeps blue there, so the channels are
  // swapped: RGB(255, 0, 0) is 0x0000FF as a COLORREF and becomes 0xFF0000 here.
  const std::uint32_t wanted =
      (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int i = 0; i < client.right * client.bottom; ++i) {
    // The top byte of a pixel carries no colour and may hold anything, so it is masked off before
    // the comparison.
    const std::uint32_t pixel = pixels[i] & 0xFFFFFF;
    bool counts = pixel == wanted;
    if (approximate) {
      int distance = 0;
      for (int shift : {0, 8, 16}) {
        distance += std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                             static_cast<int>((wanted >> shift) & 0xFF));
      }
      // The distance is the sum of the differences in the three channels. Against pure blue, a
      // pixel of (30, 30, 230) is 30 + 30 + 25 = 85 away and counts; (30, 30, 225) is 90 away and
      // does not.
      counts = distance < 90;
    }
    if (counts) ++count;
  }
  // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return count;
}

// The lines are joined with CR LF, the line break of an edit control, with none after the last, so
// that the result can be compared with the memo's text as a whole.
std::wstring AboutText() {
  std::wstring text;
  for (std::string_view line : form::AboutLines()) {
    if (!text.empty()) text += L"\r\n";
    text += Wide(line);
  }
  return text;
}

// Checks each control of window against the form at dpi.
void ExpectControlsAsInForm(const FormWindow& window, const form::Window& entry, int dpi) {
  for (const form::Control& control : entry.controls) {
    SCOPED_TRACE(std::string(control.name));
    HWND handle = window.ControlHandle(control.name);
    // A failed ASSERT leaves only this function: the controls after the missing one go unchecked,
    // while the calling test carries on.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ClassOf(handle), ExpectedClass(control.kind));

    const RECT place = PlaceIn(window.Handle(), handle);
    // Scaled rounds to the nearest pixel, so the expected value must go through it too. At 144 DPI
    // a form value of 168 gives 252, and 265 gives 398 rather than 397.5.
    EXPECT_EQ(place.left, Scaled(control.left, dpi));
    EXPECT_EQ(place.top, Scaled(control.top, dpi));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(handle, WM_GETFONT, 0, 0));
    if (control.kind == form::Kind::kLabel) {
      // Labels size themselves to their text in their own font.
      HDC dc = GetDC(handle);
      const HGDIOBJ old = SelectObject(dc, font);
      // DT_CALCRECT draws nothing and grows this empty rectangle to the size of the text.
      // DT_NOPREFIX makes an "&" count as a character instead of marking an underlined letter.
      RECT text{0, 0, 0, 0};
      const std::wstring caption = TextOf(handle);
      DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
      SelectObject(dc, old);
      ReleaseDC(handle, dc);
      EXPECT_EQ(place.right - place.left, text.right);
      EXPECT_EQ(place.bottom - place.top, text.bottom);
      // Without this an empty caption in a label of no width would pass the comparison above.
      EXPECT_GT(text.right, 0);
    } else {
      EXPECT_EQ(place.right - place.left, Scaled(control.width, dpi));
      EXPECT_EQ(place.bottom - place.top, Scaled(control.height, dpi));
    }

    std::wstring caption = Wide(control.caption);
    // The order matters: a memo's line breaks are first turned into those of an edit control, then
    // Memo1 is overridden, as its text comes from form::AboutLines() and not from its caption.
    if (control.kind == form::Kind::kMemo) caption = WithCrLf(caption);
    if (control.name == "Memo1") caption = AboutText();
    if (control.kind != form::Kind::kPicture) {
      EXPECT_EQ(TextOf(handle), caption);
    }

    if (control.kind != form::Kind::kPicture) {
      ASSERT_NE(font, nullptr);
      LOGFONTW logFont{};
      GetObjectW(font, sizeof logFont, &logFont);
      // A negative lfHeight asks for a character height without the internal leading, a positive
      // one for the height of the whole cell. A form height of 16 at 144 DPI must therefore read
      // -24.
      EXPECT_EQ(logFont.lfHeight, -Scaled(control.fontHeight, dpi));
      EXPECT_EQ(logFont.lfWeight >= FW_BOLD, control.bold);
      const std::wstring face = logFont.lfFaceName;
      EXPECT_TRUE(face == L"MS Sans Serif" || face == L"Microsoft Sans Serif") << Utf8(face);
    }

    const COLORREF colour = ColourRef(control.colour);
    switch (control.kind) {
      case form::Kind::kLabel:
      case form::Kind::kReadOnlyText:
        EXPECT_EQ(TextColourOf(handle, false), colour);
        break;
      case form::Kind::kMemo:
        EXPECT_EQ(TextColourOf(handle, true), colour);
        break;
      case form::Kind::kSpeedButton:
        // The caption is drawn in its colour, and red only where the form says so.
        EXPECT_GT(PixelsOf(handle, colour), 20);
        if (control.colour != form::kRed) {
          EXPECT_EQ(PixelsOf(handle, RGB(255, 0, 0)), 0);
        }
        // Like a speed button, it is never in the tab order.
        EXPECT_EQ(GetWindowLongPtrW(handle, GWL_STYLE) & WS_TABSTOP, 0);
        break;
      case form::Kind::kPicture:
        // The blue arrow.
        EXPECT_GT(PixelsOf(handle, RGB(0, 0, 255), true), Scaled(8, dpi) * Scaled(8, dpi));
        break;
      default:
        break;
    }
    // The style bit is read because IsWindowVisible also asks whether the parents are visible, and
    // would answer no for each control of a window that has not been shown.
    const bool visible = (GetWindowLongPtrW(handle, GWL_STYLE) & WS_VISIBLE) != 0;
    EXPECT_EQ(visible, control.visibleAtStart);
  }
}

class MainWindowTest : public ::testing::TestWithParam<int> {};

TEST_P(MainWindowTest, ControlsAreAsTheFormSays) {
  TForm1 form;
  ASSERT_NE(form.Handle(), nullptr);
  // The DPI is set on the window directly, so both sizes are tested whatever the DPI of the
  // monitor.
  form.ApplyDpi(GetParam());
  ExpectControlsAsInForm(form, form::MainWindow(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowTest, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The DPI becomes the end of the test's name, as in
                           // Dpi/MainWindowTest.ControlsAreAsTheFormSays/144.
                           return std::to_string(info.param);
                         });

TEST(MainWindow, FrameCaptionAndColour) {
  TForm1 form;
  const int dpi = form.Dpi();
  RECT frame;
  GetWindowRect(form.Handle(), &frame);
  // These are the outer measures, frame included, whereas the boxes below are checked by their
  // client areas. They are scaled to the DPI at which the window opened.
  EXPECT_EQ(frame.left, Scaled(2, dpi));
  EXPECT_EQ(frame.top, Scaled(1, dpi));
  EXPECT_EQ(frame.right - frame.left, Scaled(1009, dpi));
  EXPECT_EQ(frame.bottom - frame.top, Scaled(760, dpi));
  EXPECT_EQ(TextOf(form.Handle()), L"Kalvora    Version " + Wide(KALVORA_VERSION));
  const LONG_PTR style = GetWindowLongPtrW(form.Handle(), GWL_STYLE);
  EXPECT_NE(style & WS_THICKFRAME, 0);
  EXPECT_NE(GetWindowLongPtrW(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // The handles can be compared because GetSysColorBrush returns the system's own shared brush for
  // a colour; a brush made with CreateSolidBrush would differ even in the same colour.
  EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrW(form.Handle(), GCLP_HBRBACKGROUND)),
            GetSysColorBrush(COLOR_SCROLLBAR));
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0);
  // The step numbers lie on the faces of their buttons.
  EXPECT_EQ(GetParent(form.ControlHandle("Label5")), form.ControlHandle("SpeedButtonNuvi"));
  EXPECT_EQ(GetParent(form.ControlHandle("Label1")), form.Handle());
  EXPECT_FALSE(form.OverwriteConfirmed());
}

TEST(MainWindow, SpeedButtonsNeverTakeTheFocus) {
  TForm1 form;
  ShowWindow(form.Handle(), SW_SHOW);
  HWND memo = form.ControlHandle("MemoFertig");
  // A hidden window is a poor witness for the focus, so the memo is shown and given the focus
  // first; the buttons are then measured against it.
  ShowWindow(memo, SW_SHOW);
  SetFocus(memo);
  ASSERT_EQ(GetFocus(), memo);
  for (const char* name :
       {"SpeedButtonOriginal", "SpeedButtonNuvi", "SpeedButtonCsv", "SpeedButtonAsc"}) {
    // The focus is set on the button by force, past anything a mouse click or Tab would decide. It
    // must still be with the memo when the call returns.
    SetFocus(form.ControlHandle(name));
    EXPECT_EQ(GetFocus(), memo) << name;
  }
  // Pressing the mouse on a button leaves the focus where it is too.
  SendMessageW(form.ControlHandle("SpeedButtonNuvi"), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(GetFocus(), memo);
  // The press above has no matching release, so a mouse capture it may have taken is given up here
  // and does not reach into later tests.
  ReleaseCapture();
}

TEST(MainWindow, TabLeavesTheMemoAndEnterBreaksALine) {
  TForm1 form;
  ShowWindow(form.Handle(), SW_SHOW);
  HWND memo = form.ControlHandle("MemoFertig");
  ShowWindow(memo, SW_SHOW);
  SetWindowTextW(memo, L"Fertig");
  SetFocus(memo);
  // The caret goes behind the six letters of "Fertig". Setting the text leaves it at the start,
  // where Enter would give "\r\nFertig".
  SendMessageW(memo, EM_SETSEL, 6, 6);
  // A real press of Tab yields a key message and a character. Both are sent straight to the memo,
  // without a dialog loop in between, and neither may insert anything.
  SendMessageW(memo, WM_KEYDOWN, VK_TAB, 1);
  SendMessageW(memo, WM_CHAR, L'\t', 1);
  EXPECT_EQ(TextOf(memo), L"Fertig");
  // DLGC_WANTTAB is how a control claims Tab for itself; only without it does IsDialogMessage move
  // the focus on.
  EXPECT_EQ(SendMessageW(memo, WM_GETDLGCODE, VK_TAB, 0) & DLGC_WANTTAB, 0);
  SendMessageW(memo, WM_CHAR, VK_RETURN, 1);
  EXPECT_EQ(TextOf(memo), L"Fertig\r\n");
}

// Runs steps one after another from within a modal box's loop, each once the box has handled
// what the step before posted.
class Script {
 public:
  explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    // A timer procedure has no parameter for data of its own, so the running script is found
    // through a static pointer. For that reason only one Script may exist at a time.
    current_ = this;
    // The timer belongs to no window, so whichever loop of this thread is running dispatches it,
    // be it that of a box, a menu or a system dialog. WM_TIMER comes only when no posted messages
    // wait, which lets each step see the effect of the one before.
    timer_ = SetTimer(nullptr, 0, 20, &Script::Tick);
  }
  ~Script() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool Done() const { return next_ == steps_.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // KillTimer does not take back a WM_TIMER already in the queue, so a tick can come after the
    // script has ended; the null pointer makes it do nothing.
    if (current_ == nullptr || current_->Done()) return;
    // The index moves on before the step runs. A step that pumps messages can thus let the next
    // tick in without being run twice. It also means that Done() is already true while the last
    // step is at work.
    current_->steps_[current_->next_++]();
  }

  static inline Script* current_ = nullptr;
  std::vector<std::function<void()>> steps_;
  std::size_t next_ = 0;
  UINT_PTR timer_ = 0;
};

// The keys are posted, not sent, so that they pass through the running loop, where dialog keys
// such as Enter and Escape are dealt with before the window sees them.
void PostKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  // Bits 30 and 31 say that the key was down and is now going up, as in a real WM_KEYUP; the low
  // word is the repeat count of 1.
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

void PostClick(HWND button) {
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Lets the window handle its messages until done() or ten seconds have passed.
template <typename Done>
bool PumpUntil(Done done) {
  // The time is checked only between rounds. A modal loop started from within DispatchMessageW
  // uses up the ten seconds but is not cut short by them, so a script has to close what it opens.
  const ULONGLONG end = GetTickCount64() + 10000;
  MSG message;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessageW hands out WM_QUIT like any other message. It is dropped here, as one left by
      // a window already destroyed must not end the wait.
      if (message.message == WM_QUIT) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  return true;
}

// The visible window of this thread of the window class named, or nullptr.
HWND VisibleWindowOfClass(const wchar_t* className) {
  struct Search {
    const wchar_t* className;
    HWND found = nullptr;
  } search{className};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // ClassOf returns a std::wstring, so the names are compared by content and not by address.
        // Returning TRUE goes on to the next top-level window, FALSE ends the search at the first
        // match.
        if (!IsWindowVisible(window) || ClassOf(window) != s->className) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The visible open dialog of this thread, or nullptr.
HWND OpenDialog() { return VisibleWindowOfClass(L"#32770"); }

// The ids of the file name and file type boxes in the platform's open dialog.
constexpr int kFileNameBox = 0x47C;
constexpr int kFileTypeBox = 0x470;

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main windows of the tests before have ended the program's message loop as they
    // went; the boxes here run loops of their own.
    MSG quit;
    // The filter takes out WM_QUIT and leaves other messages queued. One left behind would end the
    // first modal loop of the test at once.
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    ShowWindow(form_.Handle(), SW_SHOW);
  }
  // The form is made before SetUp and destroyed after the test's body, so it outlives the boxes
  // that a test makes with it as their owner.
  TForm1 form_;
};

// The whole box, its frame included, is centred on its monitor's work area.
void ExpectCentred(HWND box) {
  RECT frame;
  GetWindowRect(box, &frame);
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the size of the structure is set beforehand.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &monitor);
  // The sums are twice the centres, which avoids halves. A box 265 wide on a work area from 0 to
  // 1920 lies from 827 to 1092: 1919 against 1920, a difference of 1 that rounding alone explains.
  EXPECT_LE(std::abs((frame.left + frame.right) - (monitor.rcWork.left + monitor.rcWork.right)), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (monitor.rcWork.top + monitor.rcWork.bottom)), 1);
}

TEST_F(BoxTest, OverwriteBoxIsAsTheFormSays) {
  TLoeschenBox box(form_.Handle());
  ExpectControlsAsInForm(box, form::OverwriteBox(), box.Dpi());
  EXPECT_EQ(TextOf(box.Handle()), L"");
  EXPECT_EQ(GetWindowLongPtrW(box.Handle(), GWL_STYLE) & WS_SYSMENU, 0);
  // GW_OWNER asks for the owner. It is the owner that keeps the box in front of the main window
  // and that ShowModal disables.
  EXPECT_EQ(GetWindow(box.Handle(), GW_OWNER), form_.Handle());
  RECT client;
  GetClientRect(box.Handle(), &client);
  EXPECT_EQ(client.right, Scaled(265, box.Dpi()));
  EXPECT_EQ(client.bottom, Scaled(155, box.Dpi()));
  ExpectCentred(box.Handle());
}

// A question that names a file shows its lines, the box as wide as they need, still centred,
// and its buttons where the form has them.
TEST_F(BoxTest, OverwriteBoxWidensForTheQuestionItIsGiven) {
  const std::wstring question =
      L"schweiz.gpx ist die Quelle der Originalliste.\r\nDatei \u00FCberschreiben?";
  TLoeschenBox box(form_.Handle(), question);
  HWND label = box.ControlHandle("Label1");
  EXPECT_EQ(TextOf(label), question);
  RECT client, text, nein;
  GetClientRect(box.Handle(), &client);
  GetWindowRect(label, &text);
  MapWindowPoints(nullptr, box.Handle(), reinterpret_cast<POINT*>(&text), 2);
  EXPECT_GT(client.right, Scaled(265, box.Dpi()));
  EXPECT_EQ(client.bottom, Scaled(155, box.Dpi()));
  EXPECT_LE(text.right + Scaled(24, box.Dpi()), client.right);
  // The question has two lines, so the label must be taller than 16 form units as well as wider.
  EXPECT_GT(text.bottom - text.top, Scaled(16, box.Dpi()));
  EXPECT_LT(text.bottom, Scaled(96, box.Dpi()));
  GetWindowRect(box.ControlHandle("SpeedButtonNein"), &nein);
  MapWindowPoints(nullptr, box.Handle(), reinterpret_cast<POINT*>(&nein), 2);
  // The button keeps its form position from the left edge; it does not move with the right edge as
  // the box widens.
  EXPECT_EQ(nein.left, Scaled(168, box.Dpi()));
  ExpectCentred(box.Handle());
}

struct Answer {
  const char* name;
  // What happens once Enter and Escape have not answered.
  std::function<void(const TLoeschenBox&)> close;
  bool confirmed;
};

// BoxTest is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OverwriteAnswerTest : public BoxTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(OverwriteAnswerTest, OnlyTheButtonsAnswer) {
  TLoeschenBox box(form_.Handle());
  bool openAfterKeys = false;
  bool ownerDisabled = false;
  // The script has to exist before ShowModal, which returns only once the box is closed. Its steps
  // run inside that call and write to the locals above by reference.
  Script script({
      [&] {
        ownerDisabled = !IsWindowEnabled(form_.Handle());
        PostKey(box.Handle(), VK_RETURN);
        PostKey(box.Handle(), VK_ESCAPE);
        PostKey(box.Handle(), VK_SPACE);
      },
      [&] {
        // This runs a tick later, when the three keys have been handled. Had one of them answered,
        // the box would be hidden by now.
        openAfterKeys = IsWindowVisible(box.Handle()) != 0;
        GetParam().close(box);
      },
  });
  EXPECT_EQ(box.ShowModal(), GetParam().confirmed);
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(openAfterKeys);
  EXPECT_TRUE(IsWindowEnabled(form_.Handle()));
  EXPECT_FALSE(IsWindowVisible(box.Handle()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteAnswerTest,
    ::testing::Values(
        Answer{"Ja", [](const TLoeschenBox& box) { PostClick(box.ControlHandle("SpeedButtonJa")); },
               true},
        Answer{"Nein",
               [](const TLoeschenBox& box) { PostClick(box.ControlHandle("SpeedButtonNein")); },
               false},
        // Alt+F4 and any other way of closing count as "Nein".
        Answer{"Closed",
               [](const TLoeschenBox& box) { PostMessageW(box.Handle(), WM_CLOSE, 0, 0); }, false}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(BoxTest, AboutBoxIsAsTheFormSays) {
  TAboutBox box(form_.Handle());
  ExpectControlsAsInForm(box, form::AboutBox(), box.Dpi());
  EXPECT_EQ(TextOf(box.Handle()), L"Programm Kalvora");
  EXPECT_EQ(GetWindowLongPtrW(box.Handle(), GWL_STYLE) & WS_SYSMENU, 0);
  HWND memo = box.ControlHandle("Memo1");
  EXPECT_NE(GetWindowLongPtrW(memo, GWL_STYLE) & ES_READONLY, 0);
  EXPECT_EQ(GetWindowLongPtrW(memo, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  // EM_GETLINECOUNT counts lines as they are displayed, so a line too long for the memo would wrap
  // and raise the number.
  EXPECT_EQ(SendMessageW(memo, EM_GETLINECOUNT, 0, 0), 32);
  RECT client;
  GetClientRect(box.Handle(), &client);
  EXPECT_EQ(client.right, Scaled(723, box.Dpi()));
  EXPECT_EQ(client.bottom, Scaled(507, box.Dpi()));
  // "zurück" is first in the tab order.
  EXPECT_EQ(GetNextDlgTabItem(box.Handle(), nullptr, FALSE), box.ControlHandle("Button1"));
}

// How many pixels of rect, as the window shows it, are black.
int BlackPixelsShown(HWND window, const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made to match the window's DC. One made to match a new memory DC would be
  // monochrome, and colours would turn into black or white.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  // The pixels are copied from the window itself, so what counts is what overlapping controls
  // leave visible. PixelsOf, by contrast, has one control paint itself alone and could not see
  // that it is covered.
  BitBlt(dc, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((GetPixel(dc, x, y) & 0xFFFFFF) == 0) ++count;
    }
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(window, screen);
  return count;
}

TEST_F(BoxTest, AboutBoxShowsZurueckOverItsMemo) {
  TAboutBox box(form_.Handle());
  ShowWindow(box.Handle(), SW_SHOW);
  // The memo, repainted after the button, must leave the button on top.
  RedrawWindow(box.Handle(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  InvalidateRect(box.ControlHandle("Memo1"), nullptr, TRUE);
  // UpdateWindow paints the memo at once; no message loop runs here that would do it later.
  UpdateWindow(box.ControlHandle("Memo1"));
  const RECT button = PlaceIn(box.Handle(), box.ControlHandle("Button1"));
  EXPECT_GT(BlackPixelsShown(box.Handle(), button), 20);
  ShowWindow(box.Handle(), SW_HIDE);
}

TEST_F(BoxTest, AboutBoxTakesOnlyZurueck) {
  TAboutBox box(form_.Handle());
  HWND focus = nullptr;
  bool openAfterEscape = false;
  bool focusShown = false;
  Script script({
      [&] {
        focus = GetFocus();
        // Windows can hide focus rectangles until the keyboard is used. A clear UISF_HIDEFOCUS
        // means that the rectangle is drawn from the start.
        focusShown = (SendMessageW(focus, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0;
        PostKey(GetFocus(), VK_ESCAPE);
      },
      [&] {
        openAfterEscape = IsWindowVisible(box.Handle()) != 0;
        // Enter goes to whatever holds the focus after Escape, and ends ShowModal. If it did not
        // close the box, the script would have no further step to do so.
        PostKey(GetFocus(), VK_RETURN);
      },
  });
  box.ShowModal();
  EXPECT_TRUE(script.Done());
  EXPECT_EQ(focus, box.ControlHandle("Button1"));
  EXPECT_TRUE(focusShown);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_FALSE(IsWindowVisible(box.Handle()));
}

class ChooseTest : public BoxTest {
 protected:
  testing::TempDir dir_;
};

// 2d is a split button: a click on its narrow part opens the menu of the flow, whose second
// choice writes the GPX beside the list; no other button is one.
TEST_F(ChooseTest, TheNarrowPartOf2dOffersTheGpx) {
  for (const ButtonStep& b : ButtonSteps()) {
    // The question goes to each button of the flow, so the test fails as well when another button
    // becomes a split button.
    EXPECT_EQ(SendMessageW(form_.ControlHandle(b.button), kIsSplit, 0, 0) != 0,
              b.step == Step::kGpi)
        << b.button;
  }
  const std::string input = dir_.File("ch_Original.txt");
  testing::WriteBytes(input, "8.1,47.2,\"12345 GARMISCH;Parkplatz\"\r\n");
  HWND button = form_.ControlHandle("SpeedButtonGpi");
  RECT client;
  GetClientRect(button, &client);
  // Five pixels from the right edge lies on the narrow part; PostClick, at five pixels from the
  // left, would press the main part.
  const LPARAM narrow = MAKELPARAM(client.right - 5, client.bottom / 2);
  RECT menuPlace{};
  // The empty steps let a tick pass so that the menu, and after it the dialog, can open before the
  // next step looks for it.
  Script script({
      [] {},
      [&] {
        HWND menu = VisibleWindowOfClass(L"#32768");
        if (menu == nullptr) return;
        // The menu's place is noted while it is open, since its window is gone when the check at
        // the end is made.
        GetWindowRect(menu, &menuPlace);
        // A menu opened with the mouse has nothing selected: the first Down picks the first
        // choice, the second Down the second, and Enter takes it.
        PostKey(menu, VK_DOWN);
        PostKey(menu, VK_DOWN);
        PostKey(menu, VK_RETURN);
      },
      [] {},
      [&] {
        HWND dialog = OpenDialog();
        if (dialog == nullptr) return;
        SetDlgItemTextW(dialog, kFileNameBox, Wide(input).c_str());
        // The click on the default button is posted, so the step returns to the dialog's loop
        // before the dialog begins to close.
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      },
  });
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, narrow);
  PostMessageW(button, WM_LBUTTONUP, 0, narrow);
  HWND memo = form_.ControlHandle("MemoFertig");
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(memo) != 0; }));
  // The name ends at the semicolon, so "12345 GARMISCH;Parkplatz" becomes "12345 GARMISCH". The
  // file's name drops "_Original": ch_Original.txt gives ch.gpx.
  EXPECT_NE(testing::ReadBytes(dir_.File("ch.gpx")).find("<name>12345 GARMISCH</name>"),
            std::string::npos);
  EXPECT_EQ(TextOf(memo), L"Fertig: Die Datei: \r\n" + Wide(dir_.File("ch.gpx")) +
                              L"\r\nkann in Handy-Apps (OsmAnd, Organic Maps, \u2026) und "
                              L"BaseCamp importiert werden");
  // The menu opens under the button, from its left edge, as in Qt.
  RECT place;
  GetWindowRect(button, &place);
  EXPECT_EQ(menuPlace.left, place.left);
  EXPECT_EQ(menuPlace.top, place.bottom);
}

TEST_F(ChooseTest, ButtonOneChoosesInTheOpenDialogRunsAndAnnounces) {
  const std::string input = dir_.File("ch.asc");
  testing::WriteBytes(input, ";Kopf\n9.1,47.2,\"9000 ST. GALLEN Parkplatz\"\n");
  HWND label = form_.ControlHandle("LabelFertig");
  std::wstring filter;
  Script script({
      [&] {
        HWND dialog = OpenDialog();
        if (dialog == nullptr) return;
        // The filter is copied while the dialog is open; afterwards its controls no longer exist
        // to be asked.
        filter = TextOf(GetDlgItem(dialog, kFileTypeBox));
        SetDlgItemTextW(dialog, kFileNameBox, Wide(input).c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      },
  });
  PostClick(form_.ControlHandle("SpeedButtonOriginal"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(label) != 0; }));
  EXPECT_EQ(filter, L"Stellplatzlisten (*.asc *.gpx *.kml *.csv)");
  // The result shows two changes: the line breaks go from LF to CR LF, and the blank before
  // "Parkplatz" becomes a semicolon, while the comment line keeps its text.
  EXPECT_EQ(testing::ReadBytes(dir_.File("ch_Original.txt")),
            ";Kopf\r\n9.1,47.2,\"9000 ST. GALLEN;Parkplatz\"\r\n");
  const std::wstring text =
      L"Fertig: Datei: " + Wide(dir_.File("ch_Original.txt")) + L" wurde gespeichert.";
  // The label grows with the path up to the window's edge, its path cut in the middle where
  // it would run past it, and its tooltip shows all of it.
  const std::wstring shown = TextOf(label);
  // Which form appears depends on the length of the temporary directory's path, so both are
  // accepted; the beginning and the file's name must be there either way.
  EXPECT_TRUE(shown == text || shown.starts_with(L"Fertig: Datei: \u2026\\")) << shown;
  EXPECT_TRUE(shown.ends_with(L"\\ch_Original.txt wurde gespeichert.")) << shown;
  RECT place;
  GetWindowRect(label, &place);
  MapWindowPoints(nullptr, form_.Handle(), reinterpret_cast<POINT*>(&place), 2);
  RECT client;
  GetClientRect(form_.Handle(), &client);
  EXPECT_GT(place.right - place.left, Scaled(295, form_.Dpi()));
  EXPECT_LE(place.right, client.right);
  EXPECT_EQ(form_.ToolTipOf(label), text);
}

TEST_F(ChooseTest, ACancelledDialogDoesNothing) {
  bool asked = false;
  Script script({
      [&] {
        HWND dialog = OpenDialog();
        if (dialog == nullptr) return;
        asked = true;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      },
  });
  PostClick(form_.ControlHandle("SpeedButtonNuvi"));
  // Done() turns true as the last step begins, before the posted Cancel is handled, so the wait
  // also needs the dialog to be gone.
  ASSERT_TRUE(PumpUntil([&] { return script.Done() && OpenDialog() == nullptr; }));
  // Without this the test would pass even if no dialog had ever opened.
  EXPECT_TRUE(asked);
  EXPECT_FALSE(IsWindowVisible(form_.ControlHandle("MemoFertig")));
  EXPECT_TRUE(dir_.Names().empty());
}

// A change of DPI gives every control a font of the new DPI before the fonts of the old one
// go: until then each old font is still a font, as a control repaints with what it holds.
TEST(Fonts, TheFontsOfTheDpiBeforeLiveUntilDropped) {
  FontSet fonts;
  const HFONT before = fonts.Get(16, false, 96);
  // Asking for another DPI retires the fonts of the one before but does not delete them;
  // DropRetired does that. GetObjectType tells the two states apart, as it returns 0 for a handle
  // that is no longer an object.
  const HFONT after = fonts.Get(16, false, 144);
  EXPECT_NE(before, after);
  EXPECT_EQ(GetObjectType(before), static_cast<DWORD>(OBJ_FONT));
  fonts.DropRetired();
  EXPECT_EQ(GetObjectType(before), 0u);
  EXPECT_EQ(GetObjectType(after), static_cast<DWORD>(OBJ_FONT));
}

// The dialog's buffer holds one path, or the folder and each name chosen in it.
TEST(OpenDialog, ChosenPathsAreEachFileInTheFolder) {
  // Each literal ends in a written \0 and the compiler's own, the two nulls that close the
  // dialog's list. With a single entry the string is the whole path.
  EXPECT_EQ(ChosenPaths(L"C:\\Listen\\ch.asc\0"), std::vector<std::string>{"C:\\Listen\\ch.asc"});
  EXPECT_EQ(ChosenPaths(L"C:\\Listen\0ch.asc\0\u00f6sterreich.gpx\0"),
            (std::vector<std::string>{"C:\\Listen\\ch.asc", "C:\\Listen\\\xC3\xB6sterreich.gpx"}));
  // The root folder already ends in a backslash, so no second one is put before the names.
  EXPECT_EQ(ChosenPaths(L"C:\\\0a.asc\0b.asc\0"),
            (std::vector<std::string>{"C:\\a.asc", "C:\\b.asc"}));
  EXPECT_TRUE(ChosenPaths(L"").empty());
}

TEST(MainWindow, EveryControlHoldsALiveFontAfterAChangeOfDpi) {
  TForm1 form;
  RECT suggested{0, 0, Scaled(1009, 144), Scaled(760, 144)};
  SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  // 144 DPI, or the largest DPI below at which the window fits its monitor's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(
      GetMonitorInfoW(MonitorFromWindow(form.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor));
  const int workWidth = monitor.rcWork.right - monitor.rcWork.left;
  const int workHeight = monitor.rcWork.bottom - monitor.rcWork.top;
  // At 144 DPI the window needs 1514 by 1140 pixels. On a work area 1080 high and wide enough, 136
  // DPI is the largest that fits: it gives a height of 1077, while 137 gives 1085.
  const auto fits = [&](int dpi) {
    return Scaled(1009, dpi) <= workWidth && Scaled(760, dpi) <= workHeight;
  };
  EXPECT_LE(form.Dpi(), 144);
  EXPECT_TRUE(fits(form.Dpi()) || form.Dpi() == 144) << form.Dpi();
  if (form.Dpi() < 144) {
    // Fitting alone is not enough: if one DPI more would fit as well, the window was made smaller
    // than it had to be.
    EXPECT_FALSE(fits(form.Dpi() + 1)) << form.Dpi();
  }
  RECT outer;
  GetWindowRect(form.Handle(), &outer);
  EXPECT_EQ(outer.bottom - outer.top, Scaled(760, form.Dpi()));
  for (const form::Control& control : form::MainWindow().controls) {
    const auto font =
        reinterpret_cast<HFONT>(SendMessageW(form.ControlHandle(control.name), WM_GETFONT, 0, 0));
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT)) << control.name;
  }
}

// The windows whose destruction a hook of this thread has seen, in order.
std::vector<HWND> destroyedWindows;

LRESULT CALLBACK NoteDestruction(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND) destroyedWindows.push_back(reinterpret_cast<HWND>(wParam));
  // The result of the next hook is passed on because a nonzero answer to some CBT codes, this one
  // included, stops the operation.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The tooltip goes before the window that owns it, not after it with the window's own end.
TEST(MainWindow, TheTooltipIsDestroyedBeforeItsWindow) {
  // The form is held by a pointer so that it can be destroyed at a chosen moment, between setting
  // the hook and removing it.
  auto form = std::make_unique<TForm1>();
  const HWND main = form->Handle();
  struct Search {
    HWND owner;
    HWND tip = nullptr;
  } search{main};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(found);
        // A tooltip is a top-level window with an owner, not a child, so it is searched for among
        // the thread's windows; the owner tells it from other tooltips.
        if (ClassOf(window) != TOOLTIPS_CLASSW || GetWindow(window, GW_OWNER) != s.owner) {
          return TRUE;
        }
        s.tip = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  ASSERT_NE(search.tip, nullptr);
  destroyedWindows.clear();
  const HHOOK hook = SetWindowsHookExW(WH_CBT, NoteDestruction, nullptr, GetCurrentThreadId());
  form.reset();
  UnhookWindowsHookEx(hook);
  const auto at = [](HWND window) {
    // A window that was not recorded gets the size of the list as its position. The ASSERT below
    // thus proves that the main window was seen, and a tooltip never seen fails the last
    // comparison.
    return std::find(destroyedWindows.begin(), destroyedWindows.end(), window) -
           destroyedWindows.begin();
  };
  ASSERT_LT(at(main), static_cast<std::ptrdiff_t>(destroyedWindows.size()));
  EXPECT_LT(at(search.tip), at(main));
}

// Refuses to make the windows of one class, as a system short of resources would.
LRESULT CALLBACK RefuseTheOverwriteBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    // A class can be given as an atom, a small number in place of a pointer. That is ruled out
    // first, as reading it as a string would crash.
    if (HIWORD(reinterpret_cast<ULONG_PTR>(create->lpszClass)) != 0 &&
        std::wstring_view(create->lpszClass) == L"TLoeschenBox") {
      // A nonzero answer to HCBT_CREATEWND makes CreateWindowExW fail and return null.
      return 1;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A box the system cannot make is a failure the user is told of, not a silent "Nein".
TEST_F(ChooseTest, AnOverwriteBoxThatCannotBeMadeIsReported) {
  const std::string input = dir_.File("ch_Original.txt");
  testing::WriteBytes(input, "8.1,47.2,\"12345 ORT;Parkplatz\"\r\n");
  std::wstring caption;
  std::wstring report;
  const auto closeReport = [&] {
    HWND box = OpenDialog();
    // Message boxes and the open dialog share a window class, so the caption tells the report from
    // the dialog. Once a report has been read, later runs of this step do nothing.
    if (box == nullptr || !report.empty() || TextOf(box) != L"Kalvora") return;
    caption = TextOf(box);
    report = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  };
  std::vector<std::function<void()>> steps = {[&] {
    HWND dialog = OpenDialog();
    if (dialog == nullptr) return;
    SetDlgItemTextW(dialog, kFileNameBox, Wide(input).c_str());
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  }};
  // How soon the report appears is not known, so the same step is repeated: 200 ticks of 20 ms,
  // about four seconds at the least.
  steps.insert(steps.end(), 200, closeReport);
  const HHOOK hook =
      SetWindowsHookExW(WH_CBT, RefuseTheOverwriteBox, nullptr, GetCurrentThreadId());
  Script script(std::move(steps));
  PostClick(form_.ControlHandle("SpeedButtonAsc"));
  const bool reported = PumpUntil([&] { return !report.empty() && OpenDialog() == nullptr; });
  // The hook is removed before the ASSERT, which leaves the test on failure and would otherwise
  // let the hook refuse the box in later tests.
  UnhookWindowsHookEx(hook);
  ASSERT_TRUE(reported);
  // rfind with position 0 tests only the beginning; the text after the colon is left open.
  EXPECT_EQ(report.rfind(L"Fenster konnte nicht ge\u00F6ffnet werden: ", 0), 0u) << Utf8(report);
  EXPECT_FALSE(form_.OverwriteConfirmed());
  // The input is still the only file, so the failed question was not taken for a yes.
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"ch_Original.txt"});
}

TEST(VersionResource, NamesTheProductAndItsVersion) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  DWORD ignored = 0;
  // The size is 0 when the program has no version resource; the vector is then empty and the next
  // line ends the test.
  std::vector<char> data(GetFileVersionInfoSizeW(program, &ignored));
  ASSERT_FALSE(data.empty());
  ASSERT_TRUE(GetFileVersionInfoW(program, 0, static_cast<DWORD>(data.size()), data.data()));
  const auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    // The block's name is a language and a code page in hexadecimal: 0407 is German (Germany),
    // 04B0 is 1200, Unicode. It has to match the block in the resource exactly.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) {
      return std::wstring();
    }
    // VerQueryValueW returns a pointer into data, so the text is copied into a string of its own.
    // A name that is missing gives an empty string above, which fails the comparison.
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"ProductName"), L"Kalvora");
  EXPECT_EQ(value(L"ProductVersion"), Wide(KALVORA_VERSION));
}

}  // namespace
}  // namespace kalvora::win32

int main(int argc, char** argv) {
  // The DPI awareness has to be set before the first window is made; otherwise Windows could scale
  // the windows itself and report sizes that do not match the form's.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  OleInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  ::testing::InitGoogleTest(&argc, argv);
  // The status is kept so that OLE is closed, on the thread that opened it, after the last test
  // and before the program returns.
  const int status = RUN_ALL_TESTS();
  OleUninitialize();
  return status;
}
