#pragma once

#include <windows.h>

#include <utility>

namespace kalvora::win32 {

// An object selected into a DC for a scope: the one selected before comes back at its end.
class SelectedObject {
 public:
  // Selects object into dc.
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), before_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  // Selects the object before again.
  ~SelectedObject() { SelectObject(dc_, before_); }

 private:
  HDC dc_;
  HGDIOBJ before_;
};

// The DC of a window, or of the screen for nullptr, for a scope.
class WindowDc {
 public:
  // Gets the DC of window.
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  // Releases the DC.
  ~WindowDc() { ReleaseDC(window_, dc_); }
  // The DC.
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory DC like another, for a scope.
class MemoryDc {
 public:
  // A DC compatible with like.
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  // Deletes the DC.
  ~MemoryDc() { DeleteDC(dc_); }
  // The DC.
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A font that its owner deletes.
class OwnedFont {
 public:
  // Takes font, which may be nullptr.
  explicit OwnedFont(HFONT font = nullptr) : font_(font) {}
  OwnedFont(OwnedFont&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}
  OwnedFont& operator=(OwnedFont&& other) noexcept {
    std::swap(font_, other.font_);
    return *this;
  }
  // Deletes the font.
  ~OwnedFont() {
    if (font_ != nullptr) DeleteObject(font_);
  }
  // The font.
  HFONT get() const { return font_; }

 private:
  HFONT font_;
};

}  // namespace kalvora::win32
