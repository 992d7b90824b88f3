#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kalvora {

// What kind of failure an I/O failure is; each kind has a fixed German text. The engine itself
// never raises kReadBeyondEnd and kInvalidNumericInput (it reads bytes to the end, never
// numbers): they are failures of the platform's own I/O library, whose texts the front ends
// keep so that each of them is shown as users know it.
enum class IoErrorKind {
  kFileNotFound,
  kPathNotFound,
  kTooManyOpenFiles,
  kAccessDenied,
  kOutOfMemory,
  kFileExists,
  kReadBeyondEnd,
  kDiskFull,
  kInvalidNumericInput,
  kInputChanged,         // the list changed while it was read
  kNoPitches,            // no line of the list has valid coordinates
  kBadIcon,              // the icon beside the list is no picture a GPI holds
  kNoGarminDevice,       // no Garmin is connected as a drive
  kListTooLarge,         // the list is too large for the file to be written
  kFileTooLarge,         // a file grew past the size the system allows it
  kPackedList,           // a KMZ, packed as a zip, which must be unpacked first
  kUnknownXml,           // an XML file that is neither a GPX nor a KML
  kXmlNotWellFormed,     // XML that breaks XML's rules
  kXmlCutShort,          // XML that ends inside an element, or before its first
  kXmlRefused,           // XML with a DTD, which could load files or expand without bound
  kOnlyTracks,           // a GPX with routes or tracks but no waypoint
  kIsFolder,             // a folder given where a list belongs
  kNoCoordinateColumns,  // a CSV whose header names no latitude or no longitude
  kUnknownEncoding,      // an XML file declared in an encoding that cannot be read
  kZipArchive,           // a ZIP archive that is no KMZ
  kWebPage,              // a web page saved in place of the list it offers
  kPdf,                  // a PDF document
  kPicture,              // a picture
  kNoOriginalList,       // a GPX, a KML, a CSV or an ASC list given to a target run
  kDevice,               // a character device, whose bytes may never end
  kPipeTooLarge,         // more from a pipe than any list holds
  kSystem,               // a failure of the system that no other kind means: "E/A-Fehler N"
};
using enum IoErrorKind;

// The German text (UTF-8) of kind; for kSystem, "E/A-Fehler" and the system's number.
std::string IoErrorText(IoErrorKind kind, int systemNumber = 0);

// The one failure type of every open, read, write and close: its kind, the operating system's
// number where the failure is the system's, and its German text (UTF-8).
class IoError : public std::runtime_error {
 public:
  // A failure of kind, in its kind's text; systemNumber is the system's error number behind it,
  // 0 where there is none.
  explicit IoError(IoErrorKind kind, int systemNumber = 0);

  // A failure of kind with a text of its own.
  IoError(IoErrorKind kind, const std::string& text, int systemNumber = 0);

  // What kind of failure it is.
  IoErrorKind Kind() const noexcept { return kind_; }
  // The operating system's error number behind it (errno; GetLastError on Windows), or 0.
  int SystemNumber() const noexcept { return systemNumber_; }

 private:
  IoErrorKind kind_;
  int systemNumber_;
};

// The failure to open a run's input: nothing was created or changed. Front ends report it with
// kMessage rather than the kind's text.
class InputOpenError : public IoError {
 public:
  // The text every front end shows for an input that cannot be opened.
  static constexpr std::string_view kMessage = "Datei-E/A-Fehler";

  // The open failure that cause describes.
  explicit InputOpenError(const IoError& cause) : IoError(cause) {}
};

// The run's input is its own output, also through a link: refused before anything is touched,
// and reported as an input that cannot be opened.
class InputIsOutputError : public InputOpenError {
 public:
  // The refusal of a run whose output would overwrite its input.
  InputIsOutputError() : InputOpenError(IoError(kAccessDenied)) {}
};

// The refusal to put an output in place of a file at its name: the caller asked to replace
// none, or the file is one that a run replaces only when asked.
class OutputExistsError : public IoError {
 public:
  // Why the file at the output's name stays.
  enum class Reason {
    kAsked,   // the caller asked to replace no file
    kSource,  // it is the list the Original list was read from
    kForeign  // Kalvora did not write it
  };

  // The refusal for the output at path, which already exists.
  explicit OutputExistsError(std::string path, Reason reason = Reason::kAsked)
      : IoError(kFileExists), path_(std::move(path)), reason_(reason) {}

  // The output's path, as the caller named it.
  const std::string& Path() const noexcept { return path_; }
  // Why the file there stays.
  Reason Why() const noexcept { return reason_; }

 private:
  std::string path_;
  Reason reason_;
};

// The output is in place and complete, but the folder that names it could not be made durable,
// so that a power cut might still bring back what was there before.
class FolderNotSyncedError : public IoError {
 public:
  // The failure to make the name of the output at path durable, which cause describes.
  FolderNotSyncedError(std::string path, const IoError& cause)
      : IoError(cause.Kind(), std::string(kPrefix) + cause.what(), cause.SystemNumber()),
        path_(std::move(path)),
        cause_(cause) {}

  // The output's path, as the caller named it.
  const std::string& Path() const noexcept { return path_; }
  // Why the folder could not be made durable.
  const IoError& Cause() const noexcept { return cause_; }

  // What the text says before the cause's own.
  static constexpr std::string_view kPrefix = "Liste geschrieben, Ordner nicht gesichert: ";

 private:
  std::string path_;
  IoError cause_;
};

// A failure of a run's output file, not of its list: front ends name the output.
class OutputError : public IoError {
 public:
  // The failure of the output at path, which cause describes.
  OutputError(std::string path, const IoError& cause) : IoError(cause), path_(std::move(path)) {}

  // The output's path, as the caller named it.
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// The failure to make a scratch file in folder, which cause describes: "kein Zwischenspeicher
// in FOLDER: TEXT".
IoError ScratchError(const std::string& folder, const IoError& cause);

// The failure for a system error number that no other kind means: kSystem, "E/A-Fehler N".
IoError UnmappedIoError(int number);

// The refusal of a folder given as the list at path: an InputOpenError(kIsFolder) whose text
// is the path and "ist ein Ordner, keine Liste".
InputOpenError FolderAsListError(const std::string& path);

// The refusal of the file at path for what it is (kind kPackedList, kZipArchive, kWebPage, kPdf,
// kPicture or kNoOriginalList): its text is the path and the kind's text, "karte.zip ist ein
// ZIP-Archiv, keine Liste: bitte erst entpacken".
IoError FileIsError(IoErrorKind kind, std::string_view path);

// True for the kinds whose text begins with the path of the file they refuse: a folder's, and
// those of FileIsError.
bool NamesItsFile(IoErrorKind kind) noexcept;

// The converter's text for an input that cannot be opened: kMessage and the cause, as in
// "Datei-E/A-Fehler: Datei nicht gefunden", so that a wrong name reads apart from a locked file;
// a folder's refusal as it is.
std::string InputOpenText(const InputOpenError& failure);

// Why a file stays at an output's name, in German after the file's name: "besteht bereits",
// "ist die Quelle der Originalliste", "wurde nicht von Kalvora geschrieben".
std::string_view OutputExistsText(OutputExistsError::Reason reason) noexcept;

// The text (UTF-8) a front end shows for a failure: kMessage for an input that cannot be
// opened, "Zu wenig Arbeitsspeicher" for memory that ran out, "E/A-Fehler N" for a failure of
// the system that the standard library reports (in English), the output's path before the
// cause for a failure of the output, and otherwise its own text.
std::string FailureText(const std::exception& failure);

// Runs work and returns what it returns. Running out of memory becomes IoError(kOutOfMemory),
// a failure of the run like any other: a line longer than the memory left can be in any list.
template <typename Work>
decltype(auto) WithMemoryFailureAsIoError(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw IoError(kOutOfMemory);
  }
}

}  // namespace kalvora
