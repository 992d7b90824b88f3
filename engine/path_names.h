#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvora {

// True for a byte after which a path's file name starts on this platform.
constexpr bool IsPathSeparator(char c) noexcept {
#ifdef _WIN32
  return c == '\\' || c == '/' || c == ':';
#else
  return c == '/';
#endif
}

// The ending of an Original list's name.
inline constexpr std::string_view kOriginalSuffix = "_Original.txt";

// The separator this platform writes between a folder and a name in it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The path of name in folder: folder, a separator unless it ends in one, and name.
std::string PathIn(std::string_view folder, std::string_view name);

// Where the file name of path starts: after its last separator, or at 0.
constexpr std::size_t FileNameStart(std::string_view path) noexcept {
  std::size_t start = path.size();
  while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
  return start;
}

// True when s ends with suffix, ASCII letters compared without regard to case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) noexcept;

// True when a and b are the same name but for the case of their ASCII letters, as FAT and
// Windows compare names.
inline bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && EndsWithNoCase(a, b);
}

// path without the extension of its last component, from that component's last "."; a name
// whose only "." is its first byte (".liste") has no extension.
std::string_view DropExtension(std::string_view path) noexcept;

// The path of a file made from the one at inputPath, in the same folder: inputPath less
// knownSuffix where it ends with it (any case), otherwise less its extension, then ending.
std::string DerivedPath(std::string_view inputPath, std::string_view knownSuffix,
                        std::string_view ending);

}  // namespace kalvora
