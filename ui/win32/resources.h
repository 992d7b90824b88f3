#pragma once

#include <windows.h>

#include "form.h"

namespace kalvora::win32 {

// The resources of kalvora.rc.
inline constexpr int kIconId = 1;
inline constexpr int kArrowBitmapId = 2;
inline constexpr int kFolderIconId = 3;

// The program's module, which holds the resources.
inline HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// A form value at 96 DPI scaled to dpi.
inline int Scaled(int value, int dpi) { return MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI); }

// A colour of the form as Windows has it.
inline COLORREF ColourRef(form::Colour colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

}  // namespace kalvora::win32
