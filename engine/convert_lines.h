#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "file_system.h"
#include "io_error.h"
#include "line_chunk_reader.h"
#include "list_encoding.h"
#include "output_file.h"
#include "platform_files.h"

namespace kalvora {

// Runs convert on every chunk of reader into a sink and writes the sinks' bytes to writer in
// the chunks' order; the chunks are converted on two threads.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert);

// The standard loop of a run: reads the list at inputPath through the LF filter and hands each
// non-empty line with a sink to handleLine, which puts there what it makes of it; the sinks'
// bytes go to outputPath in the lines' order. handleLine may run on two threads at once, each
// with its own sink. The input is never the output, not even through a link: that, like an
// input that cannot be opened, throws InputOpenError before anything is created. replace says
// whether a file at outputPath may be replaced, decoding whether a list in UTF-8 or UTF-16 is
// turned into Windows-1252; running out of memory throws IoError(kOutOfMemory). Returns what
// was read.
// What a run read: the list's encoding, and for a list in UTF-8 or UTF-16, what Windows-1252
// lacked of its characters.
struct ListReading {
  ListEncoding encoding = ListEncoding::kWindows1252;
  FoldCounts folds;
};

// Runs convert on every chunk of reader as ConvertChunks does, handing each non-empty line to
// handleLine in Windows-1252: the lines of a list read as UTF-8 are turned into it first.
// Adds to folds what Windows-1252 lacked.
void ConvertLinesOfChunks(LineChunkReader& reader, LineWriter& writer,
                          const std::function<void(std::string_view, ByteSink&)>& handleLine,
                          FoldCounts& folds);

template <typename HandleLine>
ListReading ConvertLines(const std::string& inputPath, const std::string& outputPath,
                         HandleLine handleLine, Replace replace = Replace::kAllowed,
                         FileSystem& files = platform::SystemFiles(),
                         LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kDetect) {
  return WithMemoryFailureAsIoError([&] {
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open(inputPath, decoding);
    if (files.IsSameFile(inputPath, outputPath)) throw InputIsOutputError();
    LineWriter writer(files);
    writer.Create(outputPath, replace);
    ListReading reading{reader.Encoding(), {}};
    if (reading.encoding == ListEncoding::kWindows1252) {
      ConvertChunks(reader, writer, [&handleLine](LineChunk& chunk, ByteSink& out) {
        chunk.ForEachLine([&handleLine, &out](std::string_view line) { handleLine(line, out); });
      });
    } else {
      ConvertLinesOfChunks(reader, writer, handleLine, reading.folds);
    }
    reader.Close();
    writer.Close();
    return reading;
  });
}

}  // namespace kalvora
