#pragma once

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kalvora {

// Platform codes that an I/O failure can carry; each has a fixed German text. The engine
// itself never raises kReadBeyondEnd and kInvalidNumericInput (it reads bytes to the end, never
// numbers): they are the codes of the platform's own I/O library, whose texts the front ends
// keep so that every code of that table is shown as users know it.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kOutOfMemory = 8;
inline constexpr int kFileExists = 80;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;
// The engine's own codes are negative, so that they never meet a number of the system's.
inline constexpr int kInputChanged = -1;    // the list changed while it was read
inline constexpr int kNoPitches = -2;       // no line of the list has valid coordinates
inline constexpr int kBadIcon = -3;         // the icon beside the list is no picture a GPI holds
inline constexpr int kNoGarminDevice = -4;  // no Garmin is connected as a drive
inline constexpr int kListTooLarge = -5;    // the list is too large for the file to be written
inline constexpr int kFileTooLarge = -6;    // a file grew past the size the system allows it

// The one failure type of every open, read, write and close: a code and its German text (UTF-8).
class IoError : public std::runtime_error {
 public:
  // A failure with a platform code, described by that code's text.
  explicit IoError(int code);

  // A failure with a code and a text of its own, for a system number that no platform code
  // means and whose value must not borrow a platform code's text.
  IoError(int code, const std::string& text);

  // The platform code, or the operating system's own number where none means the same.
  int Code() const noexcept { return code_; }

 private:
  int code_;
};

// The failure to open a run's input: nothing was created or changed. Front ends report it with
// kMessage rather than the code's text.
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

// The refusal to put an output in place of a file at its name although the caller asked to
// replace none.
class OutputExistsError : public IoError {
 public:
  // The refusal for the output at path, which already exists.
  explicit OutputExistsError(std::string path) : IoError(kFileExists), path_(std::move(path)) {}

  // The output's path, as the caller named it.
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

// The output is in place and complete, but the folder that names it could not be made durable,
// so that a power cut might still bring back what was there before.
class FolderNotSyncedError : public IoError {
 public:
  // The failure to make the name of the output at path durable, which cause describes.
  FolderNotSyncedError(std::string path, const IoError& cause)
      : IoError(cause.Code(), std::string(kPrefix) + cause.what()),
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

// The failure to make a scratch file in folder, which cause describes: "kein Zwischenspeicher
// in FOLDER: TEXT".
IoError ScratchError(const std::string& folder, const IoError& cause);

// The platform's German text (UTF-8) for a platform code; "E/A-Fehler N" for any other.
std::string IoErrorText(int code);

// The failure for a system error number that no platform code means: "E/A-Fehler N".
IoError UnmappedIoError(int number);

// The converter's text for an input that cannot be opened: kMessage and the cause, as in
// "Datei-E/A-Fehler: Datei nicht gefunden", so that a wrong name reads apart from a locked file.
std::string InputOpenText(const InputOpenError& failure);

// The text (UTF-8) a front end shows for a failure: kMessage for an input that cannot be
// opened, "Zu wenig Arbeitsspeicher" for memory that ran out, "E/A-Fehler N" for a failure of
// the system that the standard library reports (in English), and otherwise its own text.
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
