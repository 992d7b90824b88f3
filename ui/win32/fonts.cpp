#include "fonts.h"

#include <cwchar>

#include "resources.h"

namespace kalvora::win32 {
namespace {

constexpr wchar_t kBitmapFont[] = L"MS Sans Serif";
constexpr wchar_t kScalableFont[] = L"Microsoft Sans Serif";

// Where the bitmap font has no size of the height asked for, Windows would stretch it.
bool BitmapFontHas(HFONT font, int pixels) {
  const WindowDc screen(nullptr);
  const SelectedObject selected(screen.get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(screen.get(), &metrics);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(screen.get(), LF_FACESIZE, face);
  return std::wcscmp(face, kBitmapFont) == 0 &&
         metrics.tmHeight - metrics.tmInternalLeading == pixels;
}

HFONT MakeFont(const wchar_t* face, int pixels, bool bold) {
  LOGFONTW font{};
  font.lfHeight = -pixels;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&font);
}

}  // namespace

HFONT FontSet::Get(int height, bool bold, int dpi) {
  if (dpi != dpi_) {
    // The controls hold the old fonts until each is given a new one.
    retired_ = std::move(fonts_);
    fonts_.clear();
    dpi_ = dpi;
  }
  const auto key = std::make_pair(height, bold);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second.get();
  const int pixels = Scaled(height, dpi);
  OwnedFont font(MakeFont(kBitmapFont, pixels, bold));
  if (!BitmapFontHas(font.get(), pixels)) font = OwnedFont(MakeFont(kScalableFont, pixels, bold));
  return fonts_.emplace(key, std::move(font)).first->second.get();
}

void FontSet::DropRetired() { retired_.clear(); }

}  // namespace kalvora::win32
