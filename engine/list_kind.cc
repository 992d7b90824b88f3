/*
 * Tells a list's kind by its first bytes before its name, so a leading "<" outweighs the ending.
 */
#include "list_kind.h"

#include "io_error.h"
#include "path_names.h"

namespace kalvora {

ListKind KindOf(std::string_view path, std::string_view head) {
  if (head.starts_with("PK\x03\x04")) throw IoError(kPackedList);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && head[first] == '<') return ListKind::kXml;
  const std::string_view name = path.substr(FileNameStart(path));
  // A name that is only ".csv" has four bytes and counts as ASC.
  if (name.size() > 4 && EqualNoCase(name.substr(name.size() - 4), ".csv")) {
    return ListKind::kGarminCsv;
  }
  return ListKind::kAsc;
}

}  // namespace kalvora
