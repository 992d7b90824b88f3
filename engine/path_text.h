#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

// Windows names files in UTF-16, the engine and its front ends in UTF-8: the one conversion
// between the two, for paths and for the texts of the window.
namespace kalvora {

// The UTF-16 of UTF-8 text, or nothing for bytes that are no UTF-8: such a path names no file.
std::optional<std::wstring> WidePath(std::string_view utf8);

// The UTF-16 of UTF-8 text, with U+FFFD for bytes that are no UTF-8.
std::wstring Wide(std::string_view utf8);

// The UTF-8 of UTF-16 text, with U+FFFD for a lone surrogate.
std::string Utf8(std::wstring_view wide);

}  // namespace kalvora

#endif
