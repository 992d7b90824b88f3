/*
 * Converts between UTF-8 and UTF-16 through the Windows API, calling it twice for each text: first
 * for the size, then to fill a string of that size.
 */
#include "path_text.h"

#include <windows.h>

namespace kalvora {
namespace {

std::optional<std::wstring> Converted(std::string_view utf8, DWORD flags) {
  // The API fails on a length of 0, so empty text would otherwise come back as nullopt.
  if (utf8.empty()) return std::wstring();
  const int size =
      ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        size);
  return wide;
}

}  // namespace

// The flag makes the sizing call return 0 at an invalid sequence, which Converted turns into
// nullopt.
std::optional<std::wstring> WidePath(std::string_view utf8) {
  return Converted(utf8, MB_ERR_INVALID_CHARS);
}

std::wstring Wide(std::string_view utf8) { return Converted(utf8, 0).value_or(std::wstring()); }

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace kalvora
