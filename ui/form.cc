/*
 * Holds the layout and the German texts of three windows (main window, overwrite question, about
 * box) as compile-time tables, and hands them out by const reference. Control tables are built
 * first, and each window entry then refers to its own table. A caller picks a window, walks its
 * controls or looks one up by name, and can ask for a scale that keeps the main window on the
 * screen. The tables hold unscaled coordinates, and the scale is only returned, not applied to
 * them. Nothing here changes at run time, so the functions can be called in any order.
 */
#include "form.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace kalvora::form {
namespace {

constexpr Kind kButton = Kind::kSpeedButton;
constexpr Kind kLabel = Kind::kLabel;
constexpr Kind kPicture = Kind::kPicture;

// The line breaks in the button texts are written out as \n, to suit the fixed button width of
// 280. A longer line has to be broken again by hand.
constexpr std::string_view kOpenList =
    "Datei *.asc, *.gpx, *.kml, *.csv öffnen\nund umwandeln in\nDatei *_Original.txt ";
constexpr std::string_view kOpenNuvi =
    "Datei: *_Original.txt öffnen und\numwandeln in Datei: *.csv \nfür komplette Anzeige im Nüvi";
constexpr std::string_view kOpenCsv =
    "Datei: *_Original.txt öffnen und\numwandeln in Datei: *.csv \n(Original *.csv)";
// The only one of the five file buttons with red text, as its text says that the old asc is
// deleted. The "Ja" button of the overwrite question is red too.
constexpr std::string_view kOpenAscTarget =
    "Datei: *_Original.txt öffnen und\numwandeln in Datei: *.asc \n(altes asc wird gelöscht)";
constexpr std::string_view kOpenGpi =
    "Datei: *_Original.txt öffnen und\numwandeln in Datei: *.gpi \ndirekt fürs Garmin-Gerät";
// Seven lines, shown in Label9, which is 140 high, so 20 for each line. Another line here needs a
// taller label, and Label10 already starts at 160, just 4 below the end of Label9 at 16 + 140 =
// 156. The step names 1 and 2a to 2d must match the number labels on the buttons.
constexpr std::string_view kGuide =
    "- Zuerst Knopf 1 anklicken.\n"
    "- Datei *.asc, *.gpx, *.kml oder *.csv auswählen.\n"
    "- Knopf öffnen anklicken.\n"
    "  dann:\n"
    "- Knopf 2a, 2b, 2c oder 2d anklicken. (Entsprechend GPS).\n"
    "- Datei  *_Original.txt auswählen.\n"
    "- Knopf öffnen anklicken. (fertig).";
// Shared by Label14, Label15 and Label16, so a new wording reaches all three and has to fit their
// width of 203.
constexpr std::string_view kBetween = "Zwischendatei:  *_Original.txt";

// Each arrow is a 32 x 30 picture in a 33 x 33 control.
constexpr Control Arrow(std::string_view name, int left, int top) {
  // Only name and place differ between the arrows. The place is tied to the buttons by plain
  // numbers: Image3 starts at 296, which is the lower edge of the first button, 216 + 80. Moving a
  // button means moving its arrows as well.
  return {name, kPicture, left, top, 33, 33, "", 0, false, kBlack, true, false};
}

// The step numbers come after the buttons, so that they are drawn over the button faces.
constexpr std::array kMainControls{
    Control{"SpeedButtonOriginal", kButton, 64, 216, 280, 80, kOpenList, 16, false, kBlack, true,
            true},
    Control{"SpeedButtonNuvi", kButton, 64, 380, 280, 80, kOpenNuvi, 16, false, kBlack, true, true},
    Control{"SpeedButtonCsv", kButton, 352, 380, 280, 80, kOpenCsv, 16, false, kBlack, true, true},
    Control{"SpeedButtonAsc", kButton, 640, 380, 280, 80, kOpenAscTarget, 16, false, kRed, true,
            true},
    Control{"SpeedButtonGpi", kButton, 64, 532, 280, 70, kOpenGpi, 16, false, kBlack, true, true},
    Control{"LabelFertig", kLabel, 352, 248, 295, 20, "Fertig: Datei *.txt wurde gespeichert.", 16,
            true, kGreen, false, false},
    Control{"Label1", kLabel, 104, 496, 222, 29, "CSV für Nüvi 660  *", 24, true, kBlue, true,
            false},
    Control{"Label2", kLabel, 392, 496, 222, 29, "CSV für Nüvi 350  *", 24, true, kBlue, true,
            false},
    Control{"Label3", kLabel, 744, 496, 52, 29, "ASC", 24, true, kBlue, true, false},
    Control{"Label4", kLabel, 68, 220, 12, 24, "1", 19, true, kBlue, true, false},
    Control{"Label5", kLabel, 68, 384, 23, 24, "2a", 19, true, kBlue, true, false},
    Control{"Label6", kLabel, 356, 384, 24, 24, "2b", 19, true, kBlue, true, false},
    Control{"Label7", kLabel, 644, 384, 23, 24, "2c", 19, true, kBlue, true, false},
    Control{"Label17", kLabel, 68, 536, 23, 24, "2d", 19, true, kBlue, true, false},
    Control{"Label8", kLabel, 64, 14, 96, 24, "Anleitung:", 19, true, kBlack, true, false},
    Control{"Label9", kLabel, 168, 16, 386, 140, kGuide, 16, false, kBlack, true, false},
    Control{"Label10", kLabel, 176, 160, 290, 29, "ASC · GPX · KML · CSV", 24, true, kBlue, true,
            false},
    Control{"Label11", kLabel, 408, 528, 150, 64,
            "auch zum Umwandeln \nvon  ASC in CSV\nfür andere Geräte.\n(Text bleibt unverändert). ",
            13, false, kBlue, true, false},
    Control{"Label12", kLabel, 728, 528, 96, 48, "Für Datenbank\nAdministratoren.\n", 13, false,
            kBlue, true, false},
    Control{"Label13", kLabel, 72, 608, 582, 16,
            "*  = Bei den andern GPS Geräten mit *.csv Dateien, ausprobieren ob 2a oder 2b besser "
            "funktioniert.",
            13, false, kBlue, true, false},
    Control{"Label14", kLabel, 104, 328, 203, 20, kBetween, 16, false, kBlue, true, false},
    Control{"Label15", kLabel, 392, 328, 203, 20, kBetween, 16, false, kBlue, true, false},
    Control{"Label16", kLabel, 672, 328, 203, 20, kBetween, 16, false, kBlue, true, false},
    Arrow("Image1", 185, 186),
    Arrow("Image2", 185, 348),
    Arrow("Image3", 185, 296),
    Arrow("Image4", 185, 460),
    Arrow("Image5", 473, 348),
    Arrow("Image6", 753, 348),
    Arrow("Image7", 473, 460),
    Arrow("Image8", 753, 460),
    Control{"MemoFertig", Kind::kMemo, 64, 632, 857, 76, "", 16, true, kGreen, false, false},
    Control{"Panel1", Kind::kPanel, 736, 2, 73, 33, "Info", 16, false, kBlack, true, false},
};

// "Label1" exists in the main window too. Names need to be unique only within one window, because
// ControlOf searches a single window's table.
constexpr std::array kOverwriteControls{
    // Sized to its text; the size is that of the original font.
    Control{"Label1", kLabel, 24, 24, 166, 16, "*.asc Datei überschreiben?", 16, false, kBlack,
            true, false},
    Control{"SpeedButtonJa", kButton, 24, 96, 73, 25, "Ja", 16, false, kRed, true, false},
    Control{"SpeedButtonNein", kButton, 168, 96, 73, 25, "Nein", 16, false, kBlack, true, false},
};

// "zurück" comes first, as it is first in the tab order.
constexpr std::array kAboutControls{
    Control{"Button1", Kind::kPushButton, 632, 472, 75, 25, "zurück", 11, false, kBlack, true,
            false},
    Control{"Memo1", Kind::kReadOnlyText, 8, 8, 705, 489, "", 13, false, kBlack, true, false},
};

// Place and size also feed MainWindowScale: the right edge is 2 + 1009 = 1011 and the lower edge 1
// + 760 = 761. Changing them shifts the point at which the window gets scaled down.
constexpr Window kMain{"Form1", kMainCaption, false, 2, 1, 1009, 760, 11, kMainControls};
constexpr Window kOverwrite{"LoeschenBox", "", true, 0, 0, 265, 155, 11, kOverwriteControls};
constexpr Window kAbout{"AboutBox", "Programm Kalvora", true, 0, 0, 723, 507, 11, kAboutControls};

constexpr std::string_view kRule =
    "--------------------------------------------------------------------------";

// The size must match the number of entries. One too many does not compile, but one too few leaves
// an empty line at the end. Neighbouring literals without a comma join into one line, which is how
// long lines are split here, so a forgotten comma merges two lines without an error.
constexpr std::array<std::string_view, 32> kAboutLines{
    "Programm Beschreibung: ",
    "Das Programm wandelt eine Stellplatz-Liste (*.asc, *.gpx, *.kml, *.csv) in diverse Formate "
    "um.",
    "",
    "Details: Zuerst wird die Datei *.asc in eine Datei *_Original.txt umgewandelt. ",
    "Die Originalliste wird dabei soweit verändert, dass nach dem Ort ein ; Strichpunkt "
    "eingeführt wird. ",
    "Die neue Originalliste *_Original.txt kann dann mit einem normalen Texteditor bearbeitet ",
    "werden oder direkt in ein neues Format (csv, csv für Nüvi, gpi, gpx) oder asc (neue "
    "ASC-Liste) umgewandelt werden.",
    "",
    "Nachfolgend die Formatierung der verschiedenen Dateiformate:",
    "Format *.asc:                 Längengrad, Breitengrad,\"PLZ ORT sonstige Infos "
    "[Ausstattung]\"      (LF)",
    "Format *_Original.txt:   Längengrad, Breitengrad,\"PLZ ORT;sonstige Infos [Ausstattung]\"    "
    "  (CR LF)",
    "Format *.csv:                 Längengrad, Breitengrad,\"PLZ ORT sonstige Infos "
    "[Ausstattung]\"      (CR LF)",
    "Format *.csv Nüvi:       Längengrad, Breitengrad,\"PLZ ORT\",\"sonstige Infos "
    "[Ausstattung]\"  (CR LF)",
    "Format *.gpi:                 Sonderziele (POI) fürs Garmin-Gerät, Name wie bei csv für Nüvi",
    "Achtung: Die Zeichen (CR) und (LF) sind mit einem \"normalen\" TextEditor nicht sichtbar.",
    "CR heisst \"carriage return\" (Wagenrücklauf), LF heisst \"line feed\" (neue Linie).",
    "",
    kRule,
    "",
    "Stellplatz-Listen im Format *.asc bieten die Stellplatz-Datenbanken und die Reiseführer an.",
    "Listen im Format *.gpx (OpenStreetMap, BaseCamp, OsmAnd), *.kml (Google My Maps) und *.csv",
    "(Garmin-CSV von POI-Seiten) wandelt Knopf 1 ebenso in eine Datei *_Original.txt um.",
    "",
    kRule,
    "Fehlermeldungen, Fragen und Anregungen sind sehr willkommen: ",
    "Bitte tragt sie in die Fehlerliste (Issue-Tracker) des Projekts Kalvora ein. ",
    "Jede Rückmeldung hilft, das Programm zu verbessern.",
    "Ich wünsche euch allen schöne und unfallfreie Reisen.",
    "",
    "Hersteller:",
    "Das Projekt Kalvora",
    kMainCaption,
};

}  // namespace

const Window& MainWindow() { return kMain; }

const Window& OverwriteBox() { return kOverwrite; }

const Window& AboutBox() { return kAbout; }

// Searches the table from the front and compares names exactly, including case. For the three
// windows of this file the returned reference stays valid for the whole run, since their tables
// are static.
const Control& ControlOf(const Window& window, std::string_view name) {
  for (const Control& control : window.controls) {
    if (control.name == name) return control;
  }
  // An unknown name throws instead of returning a null or default control, so callers need no
  // check of the result. Both names go into the message to show which lookup failed.
  throw std::out_of_range("no control " + std::string(name) + " in " + std::string(window.name));
}

// Returns the DPI scale, lowered where the main window would not fit the work area. For 1920 x
// 1040 at 1.5 the limits are 1919 / 1011 = 1.90 and 1039 / 761 = 1.37, so the result is about
// 1.37.
double MainWindowScale(int workWidth, int workHeight, double dpiScale) noexcept {
  // Without a usable work area there is nothing to fit into. A width of 0 would otherwise give a
  // negative scale, -1 / 1011.
  if (workWidth <= 0 || workHeight <= 0) return dpiScale;
  // The window keeps its place at the screen's top left; a pixel less than the room keeps
  // what rounding adds to place and size inside it.
  const double fits = std::min((workWidth - 1.0) / (kMain.left + kMain.width),
                               (workHeight - 1.0) / (kMain.top + kMain.height));
  // The fit is only an upper limit: on a large screen the window does not grow beyond the DPI
  // scale. On a small one the result can drop below 1, for 800 x 600 to about 0.79.
  return std::min(dpiScale, fits);
}

std::span<const std::string_view> AboutLines() { return kAboutLines; }

}  // namespace kalvora::form
