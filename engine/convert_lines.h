#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "byte_sink.h"
#include "file_system.h"
#include "io_error.h"
#include "line_chunk_reader.h"
#include "list_reading.h"
#include "output_file.h"
#include "platform_files.h"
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

// Whether a list holds a pitch: a data line, on any of the threads that read it, with valid
// coordinates. A list without one (an empty file, a binary, a saved web page) is no list, and
// every run refuses it.
class PitchSeen {
 public:
  // Looks at a non-empty line of a list, until one was a pitch.
  void Look(std::string_view line) noexcept;
  // Notes that a pitch was written.
  void Saw() noexcept { seen_.store(true, std::memory_order_relaxed); }
  // Throws NoPitchesError(leftOut) where no line was a pitch.
  void ThrowIfNone(const LeftOutLines& leftOut = {}) const;

 private:
  std::atomic<bool> seen_ = false;
};

// The files of every run: opens the list at inputPath and starts the output at outputPath
// (replace says whether a file there may be replaced), refusing an input that is its own
// output, even through a link, with InputIsOutputError before anything is created; hands both
// to work(reader, writer, workers), which reads the one on up to workers threads and writes the
// other, and puts the output in place once work returned and the list is known not to have
// changed while it was read (else IoError(kInputChanged)). Where memory runs out with workers,
// the output is started anew and work runs once more alone. Running out of memory then throws
// IoError(kOutOfMemory). Returns what work returns, and where that is what was read, the line
// an end mark stopped the reading at although data followed it.
template <typename Work>
auto WithRunFiles(const std::string& inputPath, const std::string& outputPath, Replace replace,
                  FileSystem& files, LineChunkReader::Decoding decoding, Work work) {
  return WithMemoryFailureAsIoError([&] {
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open(inputPath, decoding);
    if (files.IsSameFile(inputPath, outputPath)) throw InputIsOutputError();
    OutputWriter writer(files);
    return WithWorkersOrAlone(WorkersFor(reader.FileSize()), [&](std::size_t workers) {
      reader.Rewind();
      writer.AllowThreads(workers > 0);
      writer.Create(outputPath, replace);
      auto result = work(reader, writer, workers);
      // Every part is read and taken by now, also those read on other threads.
      reader.ThrowIfChanged();
      if constexpr (std::is_same_v<decltype(result), ListReading>) {
        result.stoppedAt = reader.LineStoppedBeforeData();
      }
      reader.Close();
      writer.Close();
      return result;
    });
  });
}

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
