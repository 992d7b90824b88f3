#include "io_error.h"

#include <cerrno>

namespace kalvora {

std::string IoErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "Datei nicht gefunden";
    case kPathNotFound:
      return "Ungültiger Dateiname";
    case kTooManyOpenFiles:
      return "Zu viele geöffnete Dateien";
    case kAccessDenied:
      return "Dateizugriff verweigert";
    case kReadBeyondEnd:
      return "Versuch hinter dem Dateiende zu lesen";
    case kDiskFull:
      return "Zu wenig Speicherplatz";
    case kInvalidNumericInput:
      return "Ungültige numerische Eingabe";
    default:
      return "E/A-Fehler " + std::to_string(code);
  }
}

int PlatformCodeForErrno(int errnoValue) noexcept {
  switch (errnoValue) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:  // opening a folder as a file is refused as access on the platform
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return 0;
  }
}

IoError::IoError(int code, bool inputOpen) : IoError(code, IoErrorText(code), inputOpen) {}

IoError::IoError(int code, const std::string& text, bool inputOpen)
    : std::runtime_error(text), code_(code), inputOpen_(inputOpen) {}

IoError IoError::FromErrno(int errnoValue, bool inputOpen) {
  if (int code = PlatformCodeForErrno(errnoValue); code != 0) return IoError(code, inputOpen);
  // An unmapped number may equal a platform code (EIO is 5), so its text is fixed here and
  // never looked up by value.
  return IoError(errnoValue, "E/A-Fehler " + std::to_string(errnoValue), inputOpen);
}

}  // namespace kalvora
