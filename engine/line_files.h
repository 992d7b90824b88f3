#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "io_error.h"
#include "platform_files.h"

namespace kalvora {

inline constexpr char kCr = '\x0D';
inline constexpr char kLf = '\x0A';
inline constexpr char kNul = '\x00';
inline constexpr char kEndMark = '\x1A';
inline constexpr std::string_view kCrLf = "\r\n";

// A buffer of bytes that are never cleared: each is written before it is read, and zeroing a
// fresh buffer would cost a small list more than reading it.
class ByteBuffer {
 public:
  // Makes the buffer size bytes long; its bytes are unspecified after a change of size.
  void Resize(std::size_t size) {
    if (size == size_) return;
    data_ = size == 0 ? nullptr : std::make_unique_for_overwrite<char[]>(size);
    size_ = size;
  }
  char* data() noexcept { return data_.get(); }
  const char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  char& operator[](std::size_t i) noexcept { return data_[i]; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The bytes of a line that runs past the read buffer. It grows with realloc, which moves a
// large block by remapping its pages instead of copying them, so that a line of any length is
// held about once.
class SpillBuffer {
 public:
  SpillBuffer() = default;
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;
  ~SpillBuffer() { std::free(data_); }

  // Forgets the bytes and keeps the memory.
  void Clear() noexcept { size_ = 0; }
  // Adds size bytes after those held; throws std::bad_alloc when memory runs out.
  void Append(const char* data, std::size_t size);
  // The bytes held, valid until the next Append.
  std::string_view View() const noexcept { return {data_, size_}; }
  // Room for more bytes after those held, which Keep then adds; throws std::bad_alloc.
  char* Room(std::size_t more);
  // Keeps the first size bytes, after Room has made them.
  void Keep(std::size_t size) noexcept { size_ = size; }
  char* data() noexcept { return data_; }
  // How many bytes fit before the buffer must grow.
  std::size_t Capacity() const noexcept { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The bytes whose line ends one 64-bit word marks, one bit each.
inline constexpr std::size_t kMarkGroup = 64;

// Where the lines through the LF filter end in a buffer: sets bit i of words[i / 64] where
// data[i] is a CR or an LF and clears the others, for the size bytes of data.
void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) noexcept;

// The LF filter on bytes as read: drops their NUL bytes and cuts them at the first end mark,
// setting stopped there. Returns how many bytes are left. Lines then end at each CR and LF.
std::size_t FilterRead(char* data, std::size_t size, bool& stopped) noexcept;

// A piece of a list of whole lines through the LF filter, which a run converts apart from the
// pieces around it.
class LineChunk {
 public:
  // Hands each non-empty line to onLine in order, as the standard loop of a reader would.
  template <typename OnLine>
  void ForEachLine(OnLine onLine) {
    const std::string_view bytes = bytes_.View();
    ForEachPiece([&bytes, &onLine](std::size_t pos, std::size_t stop) {
      if (stop > pos) onLine(bytes.substr(pos, stop - pos));
    });
  }

  // Hands each non-empty line to onLine with the number of line ends before it in the chunk,
  // counted as a text editor counts them: a CR LF, a CR and an LF each end a line, also when
  // the CR ended the chunk before. Returns the line ends in the chunk.
  template <typename OnLine>
  std::uint64_t ForEachNumberedLine(OnLine onLine) {
    const std::string_view bytes = bytes_.View();
    std::uint64_t ends = 0;
    ForEachPiece([&](std::size_t pos, std::size_t stop) {
      if (stop > pos) onLine(bytes.substr(pos, stop - pos), ends);
      if (stop == bytes.size()) return;
      const bool crBefore = stop == 0 ? afterCr_ : bytes[stop - 1] == kCr;
      if (bytes[stop] == kCr || !crBefore) ++ends;
    });
    return ends;
  }

 private:
  friend class LineChunkReader;

  // Hands each piece between line ends to onPiece as its first byte and the place of the line
  // end after it, or the chunk's size for the last piece when no line end follows it.
  template <typename OnPiece>
  void ForEachPiece(OnPiece onPiece) {
    const std::string_view bytes = bytes_.View();
    const std::size_t words = (bytes.size() + kMarkGroup - 1) / kMarkGroup;
    marks_.Clear();
    auto* marks = reinterpret_cast<std::uint64_t*>(marks_.Room(words * sizeof(std::uint64_t)));
    MarkLineEnds(bytes.data(), bytes.size(), marks);
    std::size_t pos = 0;
    std::size_t word = 0;
    std::uint64_t bits = words == 0 ? 0 : marks[0];
    while (pos < bytes.size()) {
      while (bits == 0 && word + 1 < words) bits = marks[++word];
      const std::size_t stop =
          bits == 0 ? bytes.size()
                    : word * kMarkGroup + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
      onPiece(pos, stop);
      pos = stop + 1;
    }
  }

  SpillBuffer bytes_;
  SpillBuffer marks_;
  bool afterCr_ = false;  // the chunk before ended with a CR
};

// Reads a list in chunks of whole lines, as the runs and the check read it: NUL bytes dropped,
// nothing after the end mark, and each CR LF, CR and LF ending a line; cut so
// that each chunk can be converted on its own.
class LineChunkReader {
 public:
  // A reader that reads about chunk bytes at a time (at least 1), or less for a small list.
  explicit LineChunkReader(std::size_t chunk = kDefaultChunk) : largest_(chunk > 0 ? chunk : 1) {}

  // Opens an existing file for reading; throws InputOpenError when it cannot.
  void Open(const std::string& path);

  // The chunk a list of size bytes is read in, for a reader of chunk bytes: a small list in
  // smaller chunks, down to kSmallestChunk, so that it does not pay for more fresh memory than
  // it needs; size 0 says the size is not known.
  static std::size_t ChunkFor(std::uint64_t size, std::size_t chunk) noexcept;

  // Fills chunk with the next whole lines, the last one with what follows them when the list
  // ends; false once nothing is left. A line longer than a chunk is held whole. Throws IoError.
  bool Next(LineChunk& chunk);

  // The open file's size in bytes, or 0 when the system cannot tell.
  std::uint64_t FileSize() const noexcept { return platform::SizeOf(file_); }

  // Closes the file.
  void Close() noexcept;

  // How many bytes a chunk reader reads at a time, unless told otherwise.
  static constexpr std::size_t kDefaultChunk = 256 * 1024;
  // The least a list is read in at a time, unless the reader is told less.
  static constexpr std::size_t kSmallestChunk = 64 * 1024;

 private:
  std::size_t largest_;
  std::size_t chunk_ = 1;
  platform::File file_;
  SpillBuffer carry_;  // the start of a line that the last chunk did not end
  bool stopped_ = true;
  bool endedWithCr_ = false;  // the last chunk's last byte was a CR
};

// How many items a caller of RunInRounds holds: two rounds of three.
inline constexpr std::size_t kRoundSlots = 6;

// Works through items on two threads in the order fill makes them: fill(slot) readies the item
// in slot (below kRoundSlots), false once there is none left; work(slot, inOrder) does its
// work on either thread; take(slot, inOrder) then takes what it made, in fill's order, on the
// caller's thread. inOrder says that the work ran on the caller's thread after the items
// before it were taken, as it does for the first of every three items. Rethrows what any of
// them threw, once the other thread is done.
void RunInRounds(const std::function<bool(std::size_t)>& fill,
                 const std::function<void(std::size_t, bool)>& work,
                 const std::function<void(std::size_t, bool)>& take);

class LineWriter;

// Runs convert on every chunk of reader into a sink and writes the sinks' bytes to writer in
// the chunks' order; the chunks are converted on two threads.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert);

// Writes an output file through a buffer without ever exposing half a file: the bytes go to a
// fresh temporary file beside the output, and only Close puts it in the output's place. Until
// then, and after any failure, a file already at the output path stays exactly as it was.
class LineWriter final : public ByteSink {
 public:
  LineWriter() = default;
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // Abandons an output that was not closed.
  ~LineWriter();

  // Starts the output that Close will put at path, or at what a link there leads to; throws
  // IoError when it cannot, and OutputExistsError when a file is there that must not be
  // replaced.
  void Create(const std::string& path, Replace replace = Replace::kAllowed);

  // Writes the bytes of s and nothing else.
  void WriteRaw(std::string_view s);

  // Writes what is buffered, makes it durable and puts the complete file at the output path;
  // on failure throws IoError and leaves the path as it was.
  void Close();

  // Drops the unfinished output and its temporary file; the output path stays as it was.
  void Abandon() noexcept;

 private:
  void Overflow(std::string_view bytes) override;
  void Flush();

  platform::File file_;
  // The output as the caller named it, and the file it stands for, behind any link.
  std::string namedPath_;
  std::string path_;
  std::string tempPath_;
  Replace replace_ = Replace::kAllowed;
  ByteBuffer buffer_;
  std::uint64_t written_ = 0;
  std::uint64_t writtenBack_ = 0;
};

// The standard loop of a run: reads the list at inputPath through the LF filter and hands each
// non-empty line with a sink to handleLine, which puts there what it makes of it; the sinks'
// bytes go to outputPath in the lines' order. handleLine may run on two threads at once, each
// with its own sink. The input is never the output, not even through a link: that, like an
// input that cannot be opened, throws InputOpenError before anything is created. replace says
// whether a file at outputPath may be replaced; running out of memory throws
// IoError(kOutOfMemory).
template <typename HandleLine>
void ConvertLines(const std::string& inputPath, const std::string& outputPath,
                  HandleLine handleLine, Replace replace = Replace::kAllowed) {
  try {
    LineChunkReader reader;
    reader.Open(inputPath);
    if (platform::IsSameFile(inputPath, outputPath)) {
      throw InputIsOutputError();
    }
    LineWriter writer;
    writer.Create(outputPath, replace);
    ConvertChunks(reader, writer, [&handleLine](LineChunk& chunk, ByteSink& out) {
      chunk.ForEachLine([&handleLine, &out](std::string_view line) { handleLine(line, out); });
    });
    reader.Close();
    writer.Close();
  } catch (const std::bad_alloc&) {
    // A line longer than the memory left is a failure of the run like any other.
    throw IoError(kOutOfMemory);
  }
}

}  // namespace kalvora
