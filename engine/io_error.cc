/*
 * Words failures in German for the user and builds the exceptions that carry those words. An
 * IoError takes its text from IoErrorText by its kind, or a longer text from a helper that puts a
 * path or folder in front. The wording is fixed when the exception is made, so InputOpenText and
 * FailureText mostly pass what() on and decide only what goes before it. NamesItsFile links the
 * two sides: it tells which texts are expected to begin with the path already.
 */
#include "io_error.h"

#include <new>
#include <system_error>

namespace kalvora {

// The system number shows only for kSystem; the other kinds have a fixed text and ignore it. The
// texts that start with a verb, such as "ist ein Ordner, keine Liste", are half sentences that
// need a path in front.
std::string IoErrorText(IoErrorKind kind, int systemNumber) {
  switch (kind) {
    case kFileNotFound:
      return "Datei nicht gefunden";
    case kPathNotFound:
      return "Ungültiger Dateiname";
    case kTooManyOpenFiles:
      return "Zu viele geöffnete Dateien";
    case kAccessDenied:
      return "Dateizugriff verweigert";
    case kOutOfMemory:
      return "Zu wenig Arbeitsspeicher";
    case kFileExists:
      return "Datei existiert bereits";
    case kReadBeyondEnd:
      return "Versuch hinter dem Dateiende zu lesen";
    case kDiskFull:
      return "Zu wenig Speicherplatz";
    case kInvalidNumericInput:
      return "Ungültige numerische Eingabe";
    case kInputChanged:
      return "Liste wurde während des Lesens geändert";
    case kNoPitches:
      return "Liste enthält keine Stellplätze mit gültigen Koordinaten";
    case kBadIcon:
      return "Symbol ist keine unkomprimierte BMP-Datei von höchstens 24 × 24 Punkten";
    case kNoGarminDevice:
      return "Kein Garmin-Gerät als Laufwerk gefunden";
    case kListTooLarge:
      return "Liste zu groß für eine GPI-Datei";
    case kFileTooLarge:
      return "Datei zu groß";
    case kPackedList:
      return "ist eine gepackte KMZ-Datei: bitte erst entpacken (die doc.kml darin öffnen) oder "
             "in My Maps als KML exportieren";
    case kUnknownXml:
      return "XML-Datei ist weder GPX noch KML";
    case kXmlNotWellFormed:
      return "XML-Datei ist fehlerhaft";
    case kXmlCutShort:
      return "XML-Datei ist unvollständig";
    case kXmlRefused:
      return "XML-Datei mit DTD wird nicht gelesen";
    case kOnlyTracks:
      return "enthält keine Wegpunkte (nur Routen oder Tracks)";
    case kIsFolder:
      return "ist ein Ordner, keine Liste";
    case kNoCoordinateColumns:
      return "CSV-Kopfzeile ohne Spalten für Breite und Länge";
    case kUnknownEncoding:
      return "XML-Datei in einem Zeichensatz, der nicht gelesen werden kann";
    case kZipArchive:
      return "ist ein ZIP-Archiv, keine Liste: bitte erst entpacken";
    case kWebPage:
      return "ist eine gespeicherte Webseite, keine Liste: bitte die GPX-Datei auf der Seite "
             "herunterladen";
    case kPdf:
      return "ist ein PDF-Dokument, keine Liste";
    case kPicture:
      return "ist ein Bild, keine Liste";
    case kNoOriginalList:
      return "ist keine Originalliste: zuerst mit Knopf 1 (kalvora-convert original) umwandeln";
    case kDevice:
      return "ist ein Gerät, keine Liste";
    case kPipeTooLarge:
      return "mehr als 1 GB aus einer Pipe, mehr als eine Liste hält: abgebrochen";
    case kSystem:
      // Leaves the switch for the numbered text below, so kSystem with 5 reads "E/A-Fehler 5".
      break;
  }
  return "E/A-Fehler " + std::to_string(systemNumber);
}

// Only the text grows; kind and system number stay those of the cause, so a caller that branches
// on them still sees the real reason.
IoError ScratchError(const std::string& folder, const IoError& cause) {
  return IoError(cause.Kind(), "kein Zwischenspeicher in " + folder + ": " + cause.what(),
                 cause.SystemNumber());
}

IoError UnmappedIoError(int number) { return IoError(kSystem, number); }

// The path goes into the text here because InputOpenText adds nothing in front of a kIsFolder
// failure.
InputOpenError FolderAsListError(const std::string& path) {
  return InputOpenError(IoError(kIsFolder, path + " " + IoErrorText(kIsFolder)));
}

// The path becomes the subject of the sentence: kPdf with a.pdf reads "a.pdf ist ein PDF-Dokument,
// keine Liste".
IoError FileIsError(IoErrorKind kind, std::string_view path) {
  return IoError(kind, std::string(path) + " " + IoErrorText(kind));
}

// A kind listed here must be thrown with its path in the text, as FileIsError does, or the user
// sees a sentence without a subject. A kind left out gets the general message in front.
bool NamesItsFile(IoErrorKind kind) noexcept {
  switch (kind) {
    case kIsFolder:
    case kPackedList:
    case kZipArchive:
    case kWebPage:
    case kPdf:
    case kPicture:
    case kNoOriginalList:
    case kDevice:
      return true;
    default:
      return false;
  }
}

// Gives the reason as well, where FailureText gives the general message alone for the same
// exception.
std::string InputOpenText(const InputOpenError& failure) {
  if (NamesItsFile(failure.Kind())) return failure.what();
  return std::string(InputOpenError::kMessage) + ": " + failure.what();
}

std::string_view OutputExistsText(OutputExistsError::Reason reason) noexcept {
  switch (reason) {
    case OutputExistsError::Reason::kSource:
      return "ist die Quelle der Originalliste";
    case OutputExistsError::Reason::kForeign:
      return "wurde nicht von Kalvora geschrieben";
    case OutputExistsError::Reason::kAsked:
      // Shares the closing text, which also covers a value outside the enumeration.
      break;
  }
  return "besteht bereits";
}

// Tests the special types first and falls back to what(), which is how a plain IoError, already
// worded in German, comes through unchanged.
std::string FailureText(const std::exception& failure) {
  if (dynamic_cast<const InputOpenError*>(&failure) != nullptr) {
    return std::string(InputOpenError::kMessage);
  }
  // The what() of bad_alloc is the library's own wording, so the text for kOutOfMemory replaces
  // it.
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return IoErrorText(kOutOfMemory);
  if (const auto* output = dynamic_cast<const OutputError*>(&failure)) {
    return output->Path() + ": " + output->what();
  }
  // The standard library words the system's failures in English; the number is what is left.
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    return UnmappedIoError(system->code().value()).what();
  }
  return failure.what();
}

// Words the failure from its kind, then hands over to the constructor below.
IoError::IoError(IoErrorKind kind, int systemNumber)
    : IoError(kind, IoErrorText(kind, systemNumber), systemNumber) {}

// Takes the text as given, which lets the helpers above add a path while the kind stays readable
// for NamesItsFile.
IoError::IoError(IoErrorKind kind, const std::string& text, int systemNumber)
    : std::runtime_error(text), kind_(kind), systemNumber_(systemNumber) {}

}  // namespace kalvora
