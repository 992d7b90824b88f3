#pragma once

#include <stdexcept>
#include <string>

namespace kalvora {

// Platform codes that an I/O failure can carry; each has a fixed German text.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kInvalidNumericInput = 106;

// The one failure type of every open, read, write and close: a code, its German text (UTF-8),
// and whether it happened while opening a run's input.
class IoError : public std::runtime_error {
 public:
  // A failure with a platform code, described by that code's text.
  explicit IoError(int code, bool inputOpen = false);

  // A failure from an operating-system error number, mapped to the platform code that means
  // the same; an unmapped number keeps its own value and reads "E/A-Fehler N".
  static IoError FromErrno(int errnoValue, bool inputOpen = false);

  // The platform code, or the operating system's own number where none means the same.
  int Code() const noexcept { return code_; }

  // True when the run could not open its input, so that nothing was created or changed.
  bool IsInputOpen() const noexcept { return inputOpen_; }

 private:
  IoError(int code, const std::string& text, bool inputOpen);

  int code_;
  bool inputOpen_;
};

// The platform's German text (UTF-8) for a platform code; "E/A-Fehler N" for any other.
std::string IoErrorText(int code);

// The platform code that an operating-system error number means, or 0 when none does.
int PlatformCodeForErrno(int errnoValue) noexcept;

}  // namespace kalvora
