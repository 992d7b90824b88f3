#include "list_source.h"

#include "list_encoding.h"
#include "path_names.h"

namespace kalvora {
namespace {

// The name of the file at path as a source line writes it.
std::string NameInLine(std::string_view path) {
  std::string name = Cp1252Name(path.substr(FileNameStart(path)));
  // A name may hold a line end on POSIX; the source line must stay one line.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = '?';
  }
  return name;
}

}  // namespace

std::string SourceLine(std::string_view sourcePath) {
  std::string line(kSourceMark);
  line.append(NameInLine(sourcePath)).append("\r\n");
  return line;
}

std::optional<std::string_view> SourceNamed(std::string_view line) noexcept {
  if (!line.starts_with(kSourceMark)) return std::nullopt;
  return line.substr(kSourceMark.size());
}

std::string_view FirstLine(std::string_view head) noexcept {
  return head.substr(0, head.find_first_of("\r\n"));
}

bool IsSourceFile(std::string_view path, std::string_view named) {
  return EqualNoCase(NameInLine(path), named);
}

}  // namespace kalvora
