#pragma once

#include <string_view>

namespace kalvora {

// True when s ends with suffix, ASCII letters compared without regard to case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) noexcept;

// path without the extension of its last component, from that component's last "."; a name
// whose only "." is its first byte (".liste") has no extension.
std::string_view DropExtension(std::string_view path) noexcept;

}  // namespace kalvora
