#include "convert_lines.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "byte_buffers.h"
#include "rounds.h"

namespace kalvora {
namespace {

// A sink that collects a chunk's bytes, growing as needed.
class ChunkSink final : public ByteSink {
 public:
  // Forgets the bytes and keeps the memory.
  void Clear() {
    bytes_.Clear();
    char* room = bytes_.Room(kFirstRoom);
    SetSpace(room, room + bytes_.Capacity());
  }
  // The bytes so far.
  std::string_view View() {
    bytes_.Keep(static_cast<std::size_t>(Next() - bytes_.data()));
    return bytes_.View();
  }

 private:
  static constexpr std::size_t kFirstRoom = 64 * 1024;

  void Overflow(std::string_view bytes) override {
    const auto size = static_cast<std::size_t>(Next() - bytes_.data());
    bytes_.Keep(size);
    char* room = bytes_.Room(std::max(bytes.size(), size));
    std::memcpy(room, bytes.data(), bytes.size());
    SetSpace(room + bytes.size(), bytes_.data() + bytes_.Capacity());
  }

  SpillBuffer bytes_;
};

// One chunk and what its conversion made of it.
struct ChunkWork {
  LineChunk chunk;
  ChunkSink out;
};

}  // namespace

// The chunk worked on in order goes straight into the writer, since the chunks before it are
// written by then.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert) {
  RunInRounds<ChunkWork>([&reader](ChunkWork& w) { return reader.Next(w.chunk); },
                         [&](ChunkWork& w, Lane lane) {
                           if (lane == Lane::kInOrder) {
                             convert(w.chunk, writer);
                             return;
                           }
                           w.out.Clear();
                           convert(w.chunk, w.out);
                         },
                         [&writer](ChunkWork& w, Lane lane) {
                           if (lane == Lane::kAside) writer.WriteRaw(w.out.View());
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
