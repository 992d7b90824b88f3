#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "file_system.h"
#include "io_error.h"
#include "line_chunk_reader.h"
#include "list_reading.h"
#include "output_file.h"
#include "workers.h"

namespace kalvora {

// The files of every run: opens the list at inputPath and starts the output at outputPath
// (replace says whether a file there may be replaced), refusing an input that is its own
// output, even through a link, with InputIsOutputError before anything is created; hands both
// to work(reader, writer, workers), which reads the one on up to workers threads (as WorkersFor
// gives them for the list's size and bound) and writes the other, and puts the output in place once
// work returned and the list is known not to have changed while it was read (else
// IoError(kInputChanged)). Where memory runs out with workers, the output is started anew and work
// runs once more alone. Running out of memory then throws IoError(kOutOfMemory). Returns what work
// returns, and where that is what was read, the line an end mark stopped the reading at although
// data followed it.
template <typename Work>
auto WithRunFiles(const std::string& inputPath, const std::string& outputPath, Replace replace,
                  FileSystem& files, LineChunkReader::Decoding decoding, Work work,
                  WorkBound bound = WorkBound::kLines) {
  return WithMemoryFailureAsIoError([&] {
    LineChunkReader reader(LineChunkReader::kDefaultChunk, files);
    reader.Open(inputPath, decoding);
    if (files.IsSameFile(inputPath, outputPath)) throw InputIsOutputError();
    OutputWriter writer(files);
    return WithWorkersOrAlone(WorkersFor(reader.FileSize(), bound), [&](std::size_t workers) {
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

}  // namespace kalvora
