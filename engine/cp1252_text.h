#pragma once

#include <string>
#include <string_view>

// Bytes of a list shown to the user: as the device shows them (Windows-1252), in the UTF-8 of
// the messages.
namespace kalvora {

// The Unicode code points of Windows-1252's bytes 0x80 to 0x9F; 0 where the code page has none.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bytes as text: control bytes and bytes the code page lacks become "?", and more than 64
// bytes are cut with "…".
std::string Shown(std::string_view bytes);

// Shown(bytes) between double quotes.
std::string Quoted(std::string_view bytes);

// The bytes as two upper-case hexadecimal digits each, one space between them.
std::string Hex(std::string_view bytes);

}  // namespace kalvora
