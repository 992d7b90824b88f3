#pragma once

#include <array>
#include <optional>
#include <string_view>

// The single-byte code pages an XML file may declare, as the system knows them: glibc's iconv
// on Linux, the Windows code pages on Windows.
namespace kalvora {

// The Unicode character of each byte of a code page; 0 where the code page has none.
using CodePageTable = std::array<char32_t, 256>;

// The table of the single-byte code page an XML declaration names as encoding (any case:
// "ISO-8859-2", "windows-1251", "KOI8-R"); nothing where the system knows no such code page,
// or where it is not one byte a character.
std::optional<CodePageTable> SingleByteCodePage(std::string_view encoding);

}  // namespace kalvora
