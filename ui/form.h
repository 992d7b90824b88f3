#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "version.h"

namespace kalvora::form {

// A colour as red, green and blue.
struct Colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(Colour, Colour) = default;
};

inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kBlue{0, 0, 255};
inline constexpr Colour kGreen{0, 128, 0};
inline constexpr Colour kRed{255, 0, 0};
// The scroll-bar colour on a system that has none of its own.
inline constexpr Colour kStandardScrollBar{200, 200, 200};
// The room, at 96 DPI, that the completion label leaves free at the window's right edge, so
// that its last letters never touch the edge.
inline constexpr int kLabelRightRoom = 8;

// What a control is; each view has its own widget for each kind.
enum class Kind {
  kSpeedButton,   // a flat button with a caption of centred lines, never focused
  kLabel,         // text on the window's colour, sized to the text
  kPicture,       // the arrow picture
  kMemo,          // multi-line edit box: editable, bordered, word-wrapped, no scroll bars
  kPanel,         // raised panel with a centred caption, in the button-face colour
  kPushButton,    // a standard push button, the box's default
  kReadOnlyText,  // read-only multi-line text without a border, in the button-face colour
};

// One control of a window, in the window's client coordinates at 96 DPI.
struct Control {
  std::string_view name;
  Kind kind;
  int left;
  int top;
  int width;
  int height;
  // UTF-8; lines are separated by "\n".
  std::string_view caption;
  // Pixel height of "MS Sans Serif".
  int fontHeight;
  bool bold;
  Colour colour;
  bool visibleAtStart;
  // A speed button that shows the folder glyph left of its caption.
  bool glyph;
};

// One window: the main window at its place with its outer size, or a box centred on the screen
// with its client size.
struct Window {
  std::string_view name;
  // UTF-8.
  std::string_view caption;
  bool centred;
  int left;
  int top;
  int width;
  int height;
  int fontHeight;
  std::span<const Control> controls;
};

// The program's name, the caption of the general error report.
inline constexpr std::string_view kApplicationTitle = "Kalvora";
// The main window's caption.
inline constexpr std::string_view kMainCaption = "Kalvora    Version " KALVORA_VERSION;
// The caption of the box for an input that cannot be opened.
inline constexpr std::string_view kOpenErrorCaption = "Fehler";

// An open dialog's filter: what it says, and the names it shows.
struct FileFilter {
  std::string_view description;
  std::string_view pattern;
};

// The open dialog's filters of button 1: every kind of list it reads, then each kind alone, and
// all files; the patterns of one filter are parted by ";".
inline constexpr FileFilter kListFilters[] = {
    {"Stellplatzlisten (*.asc *.gpx *.kml *.csv)", "*.asc;*.gpx;*.kml;*.csv"},
    {"asc Datei (*.asc)", "*.asc"},
    {"GPX-Datei (*.gpx)", "*.gpx"},
    {"KML-Datei (*.kml)", "*.kml"},
    {"Garmin-CSV-Datei (*.csv)", "*.csv"},
    {"Alle Dateien (*.*)", "*.*"}};
// The open dialog's filter of the buttons that read an Original list.
inline constexpr FileFilter kOriginalFilters[] = {{"*_Original.txt Datei (*.txt)", "*.txt"}};

// The main window `Form1`.
const Window& MainWindow();
// The overwrite box `LoeschenBox`.
const Window& OverwriteBox();
// The information box `AboutBox`.
const Window& AboutBox();

// The scale of the main window that fits it, frame and place included, into a work area (the
// screen less its taskbars) of workWidth × workHeight pixels: as the DPI asks, dpiScale (1 at
// 96 DPI), or less where that is too large, never more.
double MainWindowScale(int workWidth, int workHeight, double dpiScale) noexcept;

// The control of window named name; the program's own names only (throws std::out_of_range).
const Control& ControlOf(const Window& window, std::string_view name);

// The lines of the information box, one per item.
std::span<const std::string_view> AboutLines();

}  // namespace kalvora::form
