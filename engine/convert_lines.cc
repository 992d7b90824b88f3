#include "convert_lines.h"

#include <cstdint>

#include "byte_buffers.h"
#include "coordinates.h"
#include "list_line.h"

namespace kalvora {
namespace {

// One chunk and what its conversion made of it.
struct ChunkWork {
  LineChunk chunk;
  GrowingSink out;
};

// One chunk of a run of points and what it made, its lines numbered from the chunk's start.
struct PointWork {
  LineChunk chunk;
  GrowingSink out;
  std::uint64_t ends = 0;
  std::uint64_t lastLine = 0;  // the number of its last non-empty line, 0 for none
  ListReading reading;
  std::string cp1252;
};

}  // namespace

void ConvertChunks(LineChunkReader& reader, OutputWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert, std::size_t workers) {
  RunInOrder<ChunkWork>([&reader](ChunkWork& w) { return reader.NextPart(w.chunk); },
                        [&](ChunkWork& w) {
                          reader.Load(w.chunk);
                          // Alone, the chunks before this one are written by now.
                          if (workers == 0) {
                            convert(w.chunk, writer);
                            return;
                          }
                          w.out.Clear();
                          convert(w.chunk, w.out);
                        },
                        [&](ChunkWork& w) {
                          if (workers > 0 && reader.IsBeforeEndMark(w.chunk))
                            writer.WriteRaw(w.out.View());
                        },
                        workers);
}

std::uint64_t ConvertPointLines(LineChunkReader& reader, OutputWriter& writer,
                                const PointLine& handleLine, ListReading& reading,
                                std::size_t workers) {
  const ListEncoding encoding = reader.Encoding();
  std::uint64_t before = 0;  // the line ends before the next chunk to take
  std::uint64_t last = 0;
  RunInOrder<PointWork>(
      [&reader](PointWork& w) { return reader.NextPart(w.chunk); },
      [&](PointWork& w) {
        reader.Load(w.chunk);
        w.out.Clear();
        w.reading = {};
        w.lastLine = 0;
        w.ends = w.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
          w.lastLine = in + 1;
          if (encoding != ListEncoding::kWindows1252) {
            Cp1252Line(line, w.cp1252, w.reading.folds);
            line = w.cp1252;
          }
          if (!handleLine(line, w.out, w.reading)) w.reading.leftOut.Add(in + 1);
        });
      },
      [&](PointWork& w) {
        if (!reader.IsBeforeEndMark(w.chunk)) return;
        writer.WriteRaw(w.out.View());
        reading.Append(w.reading, before);
        if (w.lastLine > 0) last = before + w.lastLine;
        before += w.ends;
      },
      workers);
  return last;
}

}  // namespace kalvora
