#pragma once

#include <windows.h>

#include <map>
#include <utility>

#include "gdi_guards.h"

namespace kalvora::win32 {

// The fonts of one window at its DPI: "MS Sans Serif" at each pixel height, or "Microsoft Sans
// Serif" where Windows cannot scale the bitmap font to that height.
class FontSet {
 public:
  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The font of that pixel height at 96 DPI, scaled to dpi; made on first use. The fonts of
  // an earlier DPI stay until DropRetired, as controls still hold them.
  HFONT Get(int height, bool bold, int dpi);
  // Deletes the fonts of the DPI before, once every control has one of the new DPI.
  void DropRetired();

 private:
  using Fonts = std::map<std::pair<int, bool>, OwnedFont>;

  Fonts fonts_;
  Fonts retired_;
  int dpi_ = 0;
};

}  // namespace kalvora::win32
