#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "file_system.h"
#include "line_checker.h"
#include "line_chunk_reader.h"
#include "platform_files.h"

namespace kalvora {

// The kind a list's name says: a name ending in "_Original.txt" (any case) is an Original list,
// any other an ASC list.
ListKind ListKindOf(std::string_view path) noexcept;

// Reads the list at path exactly as the runs read it and hands each finding to report, in line
// order; writes nothing but, for input that cannot be read twice (a pipe), a scratch file.
// Throws InputOpenError when the list cannot be opened, IoError(kInputChanged) when it changed
// while it was read, IoError on any other failure.
CheckSummary CheckList(const std::string& path, const std::function<void(const Finding&)>& report,
                       FileSystem& files = platform::SystemFiles(),
                       LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kDetect);

}  // namespace kalvora
