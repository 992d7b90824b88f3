#pragma once

#include <optional>
#include <string>
#include <string_view>

// The comment line that opens an Original list read from a GPX, a KML or a CSV. It names the
// file the list came from, so that no target run takes that file's place unasked, and it tells
// `check` that the list's names are no ASC descriptions with a postcode in front.
namespace kalvora {

// The start of a source line.
inline constexpr std::string_view kSourceMark = ";Quelle: ";

// The source line of an Original list made from the file at sourcePath, CR LF included:
// kSourceMark and the file's name in Windows-1252, each control byte of it a "?".
std::string SourceLine(std::string_view sourcePath);

// The name that line, the first of an Original list, gives as the list's source; nothing where
// it is no source line (an Original list of an ASC list, or one written by hand).
std::optional<std::string_view> SourceNamed(std::string_view line) noexcept;

// The first line of head, the first bytes of a list, without its line end.
std::string_view FirstLine(std::string_view head) noexcept;

// Whether the file at path is the source that named gives: its name in Windows-1252 is the same
// but for the case of its ASCII letters, as Windows and FAT compare names.
bool IsSourceFile(std::string_view path, std::string_view named);

}  // namespace kalvora
