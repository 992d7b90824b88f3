/*
 * Pins the texts and numbers that I/O failures carry, from the single error object up to what a
 * user reads. The first tests build errors directly and compare kind, system number and text; the
 * last passes exceptions of several types through FailureText, where the dynamic type decides the
 * wording. The tests share no state, so their order does not matter.
 */
#include "io_error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kalvora {
namespace {

TEST(IoErrorTest, EachKindHasItsGermanText) {
  const std::vector<std::pair<IoErrorKind, std::string>> cases = {
      {kFileNotFound, "Datei nicht gefunden"},
      {kPathNotFound, "Ungültiger Dateiname"},
      {kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
      {kAccessDenied, "Dateizugriff verweigert"},
      {kOutOfMemory, "Zu wenig Arbeitsspeicher"},
      {kFileExists, "Datei existiert bereits"},
      {kReadBeyondEnd, "Versuch hinter dem Dateiende zu lesen"},
      {kDiskFull, "Zu wenig Speicherplatz"},
      {kInvalidNumericInput, "Ungültige numerische Eingabe"}};
  for (const auto& [kind, text] : cases) {
    const IoError error(kind);
    EXPECT_EQ(error.Kind(), kind);
    EXPECT_EQ(error.SystemNumber(), 0);
    // The expected side is a std::string, so this compares characters, not the pointer that what()
    // returns.
    EXPECT_EQ(error.what(), text);
  }
}

// A system number is kept beside the kind and never becomes one: EIO is 5, which was once the
// code of "access denied", and 101 that of a full disk.
TEST(IoErrorTest, UnmappedNumbersAreOfTheSystemsKindWithTheirNumber) {
  for (int number : {5, 101, 32}) {
    const IoError error = UnmappedIoError(number);
    EXPECT_EQ(error.Kind(), kSystem);
    EXPECT_NE(error.Kind(), kAccessDenied);
    EXPECT_EQ(error.SystemNumber(), number);
    EXPECT_EQ(error.what(), "E/A-Fehler " + std::to_string(number));
  }
}

TEST(IoErrorTest, InputOpenErrorKeepsTheCauseAndIsAnIoError) {
  const InputOpenError error{IoError(kFileNotFound, 2)};
  // Binding by reference leaves the object whole; the constructor copied the cause, so kind,
  // number and text are the cause's, and kMessage is not in what().
  const IoError& asIoError = error;
  EXPECT_EQ(asIoError.Kind(), kFileNotFound);
  EXPECT_EQ(asIoError.SystemNumber(), 2);
  EXPECT_EQ(asIoError.what(), IoErrorText(kFileNotFound));
  EXPECT_EQ(InputOpenError::kMessage, "Datei-E/A-Fehler");
}

TEST(IoErrorTest, EveryFailureHasTheTextTheFrontEndsShow) {
  // The error's own what() is "Dateizugriff verweigert", so FailureText must tell an
  // InputOpenError from other IoErrors.
  EXPECT_EQ(FailureText(InputOpenError(IoError(kAccessDenied))), "Datei-E/A-Fehler");
  EXPECT_EQ(FailureText(IoError(kDiskFull)), "Zu wenig Speicherplatz");
  EXPECT_EQ(FailureText(std::bad_alloc()), "Zu wenig Arbeitsspeicher");
  EXPECT_EQ(FailureText(std::runtime_error("Ausfall")), "Ausfall");
  // std::system_error is also a std::runtime_error, yet must not show its own text as "Ausfall"
  // does. The number is taken from errc because it differs between platforms; on Linux it is 11,
  // giving "E/A-Fehler 11".
  EXPECT_EQ(
      FailureText(
          std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
      "E/A-Fehler " + std::to_string(static_cast<int>(std::errc::resource_unavailable_try_again)));
}

}  // namespace
}  // namespace kalvora
