#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "line_chunk_reader.h"
#include "list_reading.h"
#include "output_file.h"
#include "workers.h"

namespace kalvora {

// Runs convert on every chunk of reader and writes what it made to writer in the chunks' order:
// on up to workers threads, each chunk into a sink of its own; without workers straight into
// writer.
void ConvertChunks(LineChunkReader& reader, OutputWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert, std::size_t workers);

// What a run of points makes of one non-empty line in Windows-1252: puts its bytes into out,
// counting in reading what it changed, and returns false for a data line it leaves out.
using PointLine = std::function<bool(std::string_view line, ByteSink& out, ListReading& reading)>;

// Runs handleLine on every non-empty line of reader, on up to workers threads, the lines of a
// list read as UTF-8 turned into Windows-1252 first, and writes what it made to writer in the
// lines' order; adds to reading the lines left out, numbered as a text editor numbers them,
// and what was changed. Returns the number of the list's last non-empty line, 0 for none.
std::uint64_t ConvertPointLines(LineChunkReader& reader, OutputWriter& writer,
                                const PointLine& handleLine, ListReading& reading,
                                std::size_t workers);

// The standard loop over an open list: hands each non-empty line of reader in Windows-1252 (a
// list in UTF-8 or UTF-16 turned into it first) with a sink to handleLine, which puts there what
// it makes of it, on up to workers threads, each with its own sink; the sinks' bytes go to
// writer in the lines' order. Returns what was read.
template <typename HandleLine>
ListReading ConvertListLines(LineChunkReader& reader, OutputWriter& writer, std::size_t workers,
                             HandleLine& handleLine) {
  ListReading reading;
  reading.encoding = reader.Encoding();
  if (reading.encoding == ListEncoding::kWindows1252) {
    ConvertChunks(
        reader, writer,
        [&handleLine](LineChunk& chunk, ByteSink& out) {
          chunk.ForEachLine([&handleLine, &out](std::string_view line) { handleLine(line, out); });
        },
        workers);
  } else {
    ConvertPointLines(
        reader, writer,
        [&handleLine](std::string_view line, ByteSink& out, ListReading&) {
          handleLine(line, out);
          return true;
        },
        reading, workers);
  }
  return reading;
}

}  // namespace kalvora
