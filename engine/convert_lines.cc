#include "convert_lines.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "byte_buffers.h"
#include "rounds.h"

namespace kalvora {
namespace {

// One chunk and what its conversion made of it.
struct ChunkWork {
  LineChunk chunk;
  GrowingSink out;
};

}  // namespace

// The chunk worked on in order goes straight into the writer, since the chunks before it are
// written by then.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert) {
  RunInRounds<ChunkWork>([&reader](ChunkWork& w) { return reader.NextPart(w.chunk); },
                         [&](ChunkWork& w, Lane lane) {
                           reader.Load(w.chunk);
                           if (lane == Lane::kInOrder) {
                             convert(w.chunk, writer);
                             return;
                           }
                           w.out.Clear();
                           convert(w.chunk, w.out);
                         },
                         [&](ChunkWork& w, Lane lane) {
                           if (lane == Lane::kAside && reader.Holds(w.chunk)) {
                             writer.WriteRaw(w.out.View());
                           }
                         });
}

void LeftOutLines::Add(std::uint64_t number) {
  ++count;
  if (first.size() < kNamed) first.push_back(number);
}

void LeftOutLines::Append(const LeftOutLines& later, std::uint64_t before) {
  count += later.count;
  for (std::size_t i = 0; i < later.first.size() && first.size() < kNamed; ++i) {
    first.push_back(before + later.first[i]);
  }
}

std::string LeftOutText(const LeftOutLines& lines) {
  if (lines.count == 0) return {};
  std::string text = std::to_string(lines.count) + (lines.count == 1 ? " Zeile" : " Zeilen") +
                     " ohne gültige Koordinaten nicht übernommen (Zeile ";
  for (std::size_t i = 0; i < lines.first.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines.first[i]);
  }
  if (lines.count > lines.first.size()) text += ", …";
  return text + ")";
}

namespace {

// One chunk of a run of points and what it made, its lines numbered from the chunk's start.
struct PointWork {
  LineChunk chunk;
  GrowingSink out;
  std::uint64_t ends = 0;
  ListReading reading;
  std::string cp1252;
};

}  // namespace

void ConvertPointLines(LineChunkReader& reader, LineWriter& writer, const PointLine& handleLine,
                       ListReading& reading) {
  const ListEncoding encoding = reader.Encoding();
  std::uint64_t before = 0;  // the line ends before the next chunk to take
  RunInRounds<PointWork>(
      [&reader](PointWork& w) { return reader.NextPart(w.chunk); },
      [&](PointWork& w, Lane) {
        reader.Load(w.chunk);
        w.out.Clear();
        w.reading = {};
        w.ends = w.chunk.ForEachNumberedLine([&](std::string_view line, std::uint64_t in) {
          if (encoding != ListEncoding::kWindows1252) {
            Cp1252Line(line, w.cp1252, w.reading.folds);
            line = w.cp1252;
          }
          if (!handleLine(line, w.out, w.reading)) w.reading.leftOut.Add(in + 1);
        });
      },
      [&](PointWork& w, Lane) {
        if (!reader.Holds(w.chunk)) return;
        writer.WriteRaw(w.out.View());
        reading.leftOut.Append(w.reading.leftOut, before);
        reading.folds.approximated += w.reading.folds.approximated;
        reading.folds.replaced += w.reading.folds.replaced;
        reading.cutTexts += w.reading.cutTexts;
        reading.controlBytes += w.reading.controlBytes;
        before += w.ends;
      });
}

void ConvertLinesOfChunks(LineChunkReader& reader, LineWriter& writer,
                          const std::function<void(std::string_view, ByteSink&)>& handleLine,
                          FoldCounts& folds) {
  std::atomic<std::uint64_t> approximated = 0;
  std::atomic<std::uint64_t> replaced = 0;
  ConvertChunks(reader, writer, [&](LineChunk& chunk, ByteSink& out) {
    std::string cp1252;
    FoldCounts counts;
    chunk.ForEachLine([&](std::string_view line) {
      Cp1252Line(line, cp1252, counts);
      handleLine(cp1252, out);
    });
    approximated += counts.approximated;
    replaced += counts.replaced;
  });
  folds.approximated += approximated;
  folds.replaced += replaced;
}

}  // namespace kalvora
