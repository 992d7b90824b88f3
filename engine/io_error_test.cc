#include "io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kalvora {
namespace {

TEST(IoErrorTest, PlatformCodesHaveTheirGermanTexts) {
  const std::vector<std::pair<int, std::string>> cases = {
      {kFileNotFound, "Datei nicht gefunden"},
      {kPathNotFound, "Ungültiger Dateiname"},
      {kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
      {kAccessDenied, "Dateizugriff verweigert"},
      {kReadBeyondEnd, "Versuch hinter dem Dateiende zu lesen"},
      {kDiskFull, "Zu wenig Speicherplatz"},
      {kInvalidNumericInput, "Ungültige numerische Eingabe"},
      {103, "E/A-Fehler 103"}};
  for (const auto& [code, text] : cases) {
    const IoError error(code);
    EXPECT_EQ(error.Code(), code);
    EXPECT_EQ(error.what(), text);
    EXPECT_FALSE(error.IsInputOpen());
  }
}

TEST(IoErrorTest, SystemErrorsMapToTheCodesThatMeanTheSame) {
  const std::vector<std::pair<int, int>> cases = {
      {ENOENT, kFileNotFound},     {ENOTDIR, kPathNotFound}, {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},  {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},     {ENOSPC, kDiskFull},      {EDQUOT, kDiskFull}};
  for (const auto& [err, code] : cases) {
    const IoError error = IoError::FromErrno(err, true);
    EXPECT_EQ(error.Code(), code) << err;
    EXPECT_EQ(error.what(), IoErrorText(code));
    EXPECT_TRUE(error.IsInputOpen());
  }
}

TEST(IoErrorTest, UnmappedSystemErrorsKeepTheirNumber) {
  // EIO shares its number with "access denied" and must not borrow that text.
  for (int err : {EIO, EROFS, ENETUNREACH}) {
    const IoError error = IoError::FromErrno(err);
    EXPECT_EQ(error.Code(), err);
    EXPECT_EQ(error.what(), "E/A-Fehler " + std::to_string(err));
  }
}

}  // namespace
}  // namespace kalvora
