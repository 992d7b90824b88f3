#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "file_system.h"
#include "io_error.h"
#include "line_chunk_reader.h"
#include "list_encoding.h"
#include "output_file.h"
#include "platform_files.h"

namespace kalvora {

// The lines of a list that a run left out, as a text editor numbers them (from 1).
struct LeftOutLines {
  // How many line numbers are kept for the run's report.
  static constexpr std::size_t kNamed = 10;

  std::uint64_t count = 0;
  std::vector<std::uint64_t> first;  // the first kNamed of them, in order

  // Counts the line at number, after those already counted.
  void Add(std::uint64_t number);
  // Counts the lines of later, each number moved on by before, after those counted so far.
  void Append(const LeftOutLines& later, std::uint64_t before);
};

// The German text of the lines left out: "3 Zeilen ohne gültige Koordinaten nicht übernommen
// (Zeile 4, 17, 29)", with "…" after the tenth; empty when there are none.
std::string LeftOutText(const LeftOutLines& lines);

// Runs convert on every chunk of reader into a sink and writes the sinks' bytes to writer in
// the chunks' order; the chunks are converted on two threads.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert);

// The standard loop of a run: reads the list at inputPath in chunks of whole lines, each CR LF,
// CR and LF ending one, and hands each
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
  LeftOutLines leftOut;            // data lines that a run of points could not take
  std::uint64_t cutTexts = 0;      // texts cut to what the target's format holds
  std::uint64_t controlBytes = 0;  // control bytes the target's format forbids, made spaces
};

// What a run of points makes of one non-empty line in Windows-1252: puts its bytes into out,
// counting in reading what it changed, and returns false for a data line it leaves out.
using PointLine = std::function<bool(std::string_view line, ByteSink& out, ListReading& reading)>;

// Runs handleLine on every non-empty line of reader as ConvertLinesOfChunks does, on two
// threads, the lines of a list read as UTF-8 turned into Windows-1252 first, and writes what it
// made to writer in the lines' order; adds to reading the lines left out, numbered as a text
// editor numbers them, and what was changed.
void ConvertPointLines(LineChunkReader& reader, LineWriter& writer, const PointLine& handleLine,
                       ListReading& reading);

// Runs convert on every chunk of reader as ConvertChunks does, handing each non-empty line to
// handleLine in Windows-1252: the lines of a list read as UTF-8 are turned into it first.
// Adds to folds what Windows-1252 lacked.
void ConvertLinesOfChunks(LineChunkReader& reader, LineWriter& writer,
                          const std::function<void(std::string_view, ByteSink&)>& handleLine,
                          FoldCounts& folds);

// The files of every run: opens the list at inputPath and starts the output at outputPath
// (replace says whether a file there may be replaced), refusing an input that is its own
// output, even through a link, with InputIsOutputError before anything is created; hands both
// to work, which reads the one and writes the other, and puts the output in place once work
// returns. Running out of memory throws IoError(kOutOfMemory). Returns what work returns.
template <typename Work>
auto WithRunFiles(const std::string& inputPath, const std::string& outputPath, Replace replace,
                  FileSystem& files, LineChunkReader::Decoding decoding, Work work) {
  return WithMemoryFailureAsIoError([&] {
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open(inputPath, decoding);
    if (files.IsSameFile(inputPath, outputPath)) throw InputIsOutputError();
    LineWriter writer(files);
    writer.Create(outputPath, replace);
    auto result = work(reader, writer);
    reader.Close();
    writer.Close();
    return result;
  });
}

template <typename HandleLine>
ListReading ConvertLines(const std::string& inputPath, const std::string& outputPath,
                         HandleLine handleLine, Replace replace = Replace::kAllowed,
                         FileSystem& files = platform::SystemFiles(),
                         LineChunkReader::Decoding decoding = LineChunkReader::Decoding::kDetect) {
  return WithRunFiles(
      inputPath, outputPath, replace, files, decoding,
      [&handleLine](LineChunkReader& reader, LineWriter& writer) {
        ListReading reading;
        reading.encoding = reader.Encoding();
        if (reading.encoding == ListEncoding::kWindows1252) {
          ConvertChunks(reader, writer, [&handleLine](LineChunk& chunk, ByteSink& out) {
            chunk.ForEachLine(
                [&handleLine, &out](std::string_view line) { handleLine(line, out); });
          });
        } else {
          ConvertLinesOfChunks(reader, writer, handleLine, reading.folds);
        }
        return reading;
      });
}

}  // namespace kalvora
