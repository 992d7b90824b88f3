/*
 * Works on paths as text alone, without asking the file system. DerivedPath takes off a known
 * suffix or, failing that, the extension, then appends the new ending.
 */
#include "path_names.h"

namespace kalvora {
namespace {

constexpr char ToLowerAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EndsWithNoCase(std::string_view s, std::string_view suffix) noexcept {
  // Without this the subtraction below would wrap and substr would throw, ending the program from
  // a noexcept function.
  if (s.size() < suffix.size()) return false;
  const std::string_view tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ToLowerAscii(tail[i]) != ToLowerAscii(suffix[i])) return false;
  }
  return true;
}

std::string_view DropExtension(std::string_view path) noexcept {
  const std::size_t nameStart = FileNameStart(path);
  const std::size_t dot = path.find_last_of('.');
  // A dot before the name belongs to a folder: in "/listen.d/ch" it is at 7 and the name starts at
  // 10.
  if (dot == std::string_view::npos || dot <= nameStart) return path;
  return path.substr(0, dot);
}

std::string DerivedPath(std::string_view inputPath, std::string_view knownSuffix,
                        std::string_view ending) {
  const std::string_view base = EndsWithNoCase(inputPath, knownSuffix)
                                    ? inputPath.substr(0, inputPath.size() - knownSuffix.size())
                                    : DropExtension(inputPath);
  std::string path(base);
  path.append(ending);
  return path;
}

std::string PathIn(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no separator, which would turn a relative name into a rooted one.
  if (!path.empty() && !IsPathSeparator(path.back())) path += kPathSeparator;
  return path.append(name);
}

}  // namespace kalvora
