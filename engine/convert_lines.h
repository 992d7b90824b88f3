#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "file_system.h"
#include "io_error.h"
#include "line_chunk_reader.h"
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
// whether a file at outputPath may be replaced; running out of memory throws
// IoError(kOutOfMemory).
template <typename HandleLine>
void ConvertLines(const std::string& inputPath, const std::string& outputPath,
                  HandleLine handleLine, Replace replace = Replace::kAllowed,
                  FileSystem& files = platform::SystemFiles()) {
  WithMemoryFailureAsIoError([&] {
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open(inputPath);
    if (files.IsSameFile(inputPath, outputPath)) throw InputIsOutputError();
    LineWriter writer(files);
    writer.Create(outputPath, replace);
    ConvertChunks(reader, writer, [&handleLine](LineChunk& chunk, ByteSink& out) {
      chunk.ForEachLine([&handleLine, &out](std::string_view line) { handleLine(line, out); });
    });
    reader.Close();
    writer.Close();
  });
}

}  // namespace kalvora
