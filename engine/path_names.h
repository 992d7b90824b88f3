#pragma once

#include <string>
#include <string_view>

namespace kalvora {

// True when s ends with suffix, ASCII letters compared without regard to case.
bool EndsWithNoCase(std::string_view s, std::string_view suffix) noexcept;

// path without the extension of its last component, from that component's last "."; a name
// whose only "." is its first byte (".liste") has no extension.
std::string_view DropExtension(std::string_view path) noexcept;

// The path of a file made from the one at inputPath, in the same folder: inputPath less
// knownSuffix where it ends with it (any case), otherwise less its extension, then ending.
std::string DerivedPath(std::string_view inputPath, std::string_view knownSuffix,
                        std::string_view ending);

}  // namespace kalvora
