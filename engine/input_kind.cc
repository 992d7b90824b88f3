#include "input_kind.h"

#include "io_error.h"
#include "list_encoding.h"
#include "path_names.h"
#include "xml_reader.h"

namespace kalvora {
namespace {

// Where the first byte of head after a UTF-8 mark and white space is "<": the start of XML or
// of a web page.
std::size_t MarkupStart(std::string_view head) noexcept {
  const std::size_t mark = head.size() - WithoutUtf8Mark(head).size();
  const std::size_t first = head.find_first_not_of(kXmlSpace, mark);
  return first != std::string_view::npos && head[first] == '<' ? first : std::string_view::npos;
}

// Whether the name of the file at path ends in ending, any case.
bool NameEnds(std::string_view path, std::string_view ending) noexcept {
  const std::string_view name = path.substr(FileNameStart(path));
  return name.size() > ending.size() && EndsWithNoCase(name, ending);
}

}  // namespace

void RefuseWhatIsNoList(std::string_view path, std::string_view head) {
  using namespace std::string_view_literals;
  if (head.starts_with("PK\x03\x04")) {
    // A KMZ is a zip whose first file is its doc.kml, the name right after the entry's header.
    const bool kmz =
        NameEnds(path, ".kmz") || (head.size() > 30 && head.substr(30, 7) == "doc.kml");
    throw FileIsError(kmz ? kPackedList : kZipArchive, path);
  }
  if (head.starts_with("%PDF-")) throw FileIsError(kPdf, path);
  if (head.starts_with("\x89PNG\r\n\x1A\n") || head.starts_with("\xFF\xD8\xFF") ||
      head.starts_with("GIF87a") || head.starts_with("GIF89a") || head.starts_with("BM") ||
      (head.starts_with("RIFF") && head.size() > 8 && head.substr(8, 4) == "WEBP") ||
      head.starts_with("II*\0"sv) || head.starts_with("MM\0*"sv)) {
    throw FileIsError(kPicture, path);
  }
  if (const std::size_t first = MarkupStart(head); first != std::string_view::npos) {
    const std::string_view tag = head.substr(first, 14);
    if (EqualNoCase(tag.substr(0, 5), "<html") || EqualNoCase(tag, "<!doctype html")) {
      throw FileIsError(kWebPage, path);
    }
  }
}

InputKind InputKindOf(std::string_view path, std::string_view head) {
  RefuseWhatIsNoList(path, head);
  // UTF-16 without a byte-order mark, big-endian: its first character is a NUL byte and "<".
  if (head.starts_with(std::string_view("\0<", 2))) return InputKind::kXml;
  if (MarkupStart(head) != std::string_view::npos) return InputKind::kXml;
  if (NameEnds(path, ".csv")) return InputKind::kGarminCsv;
  return InputKind::kAsc;
}

void RefuseWhatIsNoOriginalList(std::string_view path, std::string_view head) {
  const InputKind kind = InputKindOf(path, head);
  const bool namedAsList = NameEnds(path, ".asc") || NameEnds(path, ".csv") ||
                           NameEnds(path, ".gpx") || NameEnds(path, ".kml");
  if (kind == InputKind::kXml || (namedAsList && !NameEnds(path, kOriginalSuffix))) {
    throw FileIsError(kNoOriginalList, path);
  }
}

}  // namespace kalvora
