/*
 * Builds the byte-to-character table of a single-byte code page with the Windows API. Windows
 * knows code pages by number, so the encoding's name is first reduced to a bare form and looked up
 * in a fixed list; a name not listed yields nothing. Otherwise each of the 256 byte values is
 * converted on its own and stored at its own index.
 */
#include <windows.h>

#include <cctype>
#include <string>

#include "code_page.h"

namespace kalvora {
namespace {

// The Windows code page of an encoding's name, by the names IANA registers for them; 0 for none.
UINT CodePageNamed(std::string_view encoding) {
  std::string name;
  // Case, hyphens and underscores don't count: "ISO-8859-2" and "iso_8859-2" both become
  // "iso88592". Keys in kNames must have this reduced form, or they never match.
  for (const char c : encoding) {
    if (c != '-' && c != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  struct Named {
    std::string_view name;
    UINT codePage;
  };
  static constexpr Named kNames[] = {
      {"usascii", 20127},    {"ascii", 20127},      {"iso88591", 28591},   {"latin1", 28591},
      {"iso88592", 28592},   {"latin2", 28592},     {"iso88593", 28593},   {"iso88594", 28594},
      {"iso88595", 28595},   {"iso88596", 28596},   {"iso88597", 28597},   {"iso88598", 28598},
      {"iso88599", 28599},   {"latin5", 28599},     {"iso885913", 28603},  {"iso885915", 28605},
      {"latin9", 28605},     {"windows1250", 1250}, {"windows1251", 1251}, {"windows1252", 1252},
      {"windows1253", 1253}, {"windows1254", 1254}, {"windows1255", 1255}, {"windows1256", 1256},
      {"windows1257", 1257}, {"windows1258", 1258}, {"cp1250", 1250},      {"cp1251", 1251},
      {"cp1252", 1252},      {"koi8r", 20866},      {"koi8u", 21866},      {"ibm437", 437},
      {"cp437", 437},        {"ibm850", 850},       {"cp850", 850},        {"ibm852", 852},
      {"cp852", 852},        {"ibm866", 866},       {"cp866", 866},        {"macintosh", 10000},
      {"xmacroman", 10000},
  };
  for (const Named& named : kNames) {
    if (named.name == name) return named.codePage;
  }
  return 0;
}

}  // namespace

std::optional<CodePageTable> SingleByteCodePage(std::string_view encoding) {
  const UINT codePage = CodePageNamed(encoding);
  CPINFO info{};
  if (codePage == 0 || !GetCPInfo(codePage, &info) || info.MaxCharSize != 1) return std::nullopt;
  CodePageTable table{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t wide = 0;
    // The flag makes the call fail for a byte without a character, whose entry then keeps its
    // initial 0.
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) == 1) {
      table[b] = wide;
    }
  }
  return table;
}

}  // namespace kalvora
