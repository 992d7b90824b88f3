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

TEST(IoErrorTest, PlatformCodesHaveTheirGermanTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {kFileNotFound, "Datei nicht gefunden"},
      {kPathNotFound, "Ungültiger Dateiname"},
      {kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
      {kAccessDenied, "Dateizugriff verweigert"},
      {kOutOfMemory, "Zu wenig Arbeitsspeicher"},
      {kFileExists, "Datei existiert bereits"},
      {kReadBeyondEnd, "Versuch hinter dem Dateiende zu lesen"},
      {kDiskFull, "Zu wenig Speicherplatz"},
      {kInvalidNumericInput, "Ungültige numerische Eingabe"},
      {103, "E/A-Fehler 103"}};
  for (const auto& [code, text] : cases) {
    const IoError error(code);
    EXPECT_EQ(error.Code(), code);
    EXPECT_EQ(error.what(), text);
  }
}

TEST(IoErrorTest, UnmappedNumbersNeverBorrowAPlatformText) {
  for (int number : {5, 101, 32}) {
    const IoError error = UnmappedIoError(number);
    EXPECT_EQ(error.Code(), number);
    EXPECT_EQ(error.what(), "E/A-Fehler " + std::to_string(number));
  }
}

TEST(IoErrorTest, InputOpenErrorKeepsTheCauseAndIsAnIoError) {
  const InputOpenError error{IoError(kFileNotFound)};
  const IoError& asIoError = error;
  EXPECT_EQ(asIoError.Code(), kFileNotFound);
  EXPECT_EQ(asIoError.what(), IoErrorText(kFileNotFound));
  EXPECT_EQ(InputOpenError::kMessage, "Datei-E/A-Fehler");
}

TEST(IoErrorTest, EveryFailureHasTheTextTheFrontEndsShow) {
  EXPECT_EQ(FailureText(InputOpenError(IoError(kAccessDenied))), "Datei-E/A-Fehler");
  EXPECT_EQ(FailureText(IoError(kDiskFull)), "Zu wenig Speicherplatz");
  EXPECT_EQ(FailureText(std::bad_alloc()), "Zu wenig Arbeitsspeicher");
  EXPECT_EQ(FailureText(std::runtime_error("Ausfall")), "Ausfall");
  EXPECT_EQ(
      FailureText(
          std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
      "E/A-Fehler " + std::to_string(static_cast<int>(std::errc::resource_unavailable_try_again)));
}

}  // namespace
}  // namespace kalvora
