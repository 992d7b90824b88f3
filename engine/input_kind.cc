#include "input_kind.h"

#include "io_error.h"
#include "path_names.h"

namespace kalvora {

InputKind InputKindOf(std::string_view path, std::string_view head) {
  if (head.starts_with("PK\x03\x04")) throw IoError(kPackedList);
  // UTF-16 without a byte-order mark, big-endian: its first character is a NUL byte and "<".
  if (head.starts_with(std::string_view("\0<", 2))) return InputKind::kXml;
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && head[first] == '<') {
    // A web page saved in place of a list is no list of points, and is read as lines that
    // hold none.
    const std::string_view tag = head.substr(first, 14);
    if (EqualNoCase(tag.substr(0, 5), "<html") || EqualNoCase(tag, "<!doctype html")) {
      return InputKind::kAsc;
    }
    return InputKind::kXml;
  }
  const std::string_view name = path.substr(FileNameStart(path));
  if (name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".csv")) {
    return InputKind::kGarminCsv;
  }
  return InputKind::kAsc;
}

}  // namespace kalvora
