#pragma once

#include <string>
#include <string_view>

// Bytes of a list shown to the user: as the device shows them (Windows-1252), in the UTF-8 of
// the messages.
namespace kalvora {

// The bytes as text: control bytes and bytes the code page lacks become "?", and more than 64
// bytes are cut with "…".
std::string Shown(std::string_view bytes);

// Shown(bytes) between double quotes.
std::string Quoted(std::string_view bytes);

// The bytes as two upper-case hexadecimal digits each, one space between them.
std::string Hex(std::string_view bytes);

}  // namespace kalvora
