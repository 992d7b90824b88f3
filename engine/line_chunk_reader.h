#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_buffers.h"
#include "file_system.h"
#include "list_encoding.h"
#include "list_line.h"
#include "platform_files.h"

namespace kalvora {

// The bytes whose line ends one 64-bit word marks, one bit each.
inline constexpr std::size_t kMarkGroup = 64;

// Where the lines end in a buffer: sets bit i of words[i / 64] where
// data[i] is a CR or an LF and clears the others, for the size bytes of data.
void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) noexcept;

// A piece of a list of whole lines, which a run converts apart from the
// pieces around it.
class LineChunk {
 public:
  // Where the first line of a loaded part starts in the file.
  std::uint64_t Start() const noexcept { return start_; }
  // How many bytes its lines hold, line ends included.
  std::size_t Size() const noexcept { return Bytes().size(); }

  // Hands each non-empty line to onLine in order, as the standard loop of a reader would.
  template <typename OnLine>
  void ForEachLine(OnLine onLine) {
    const std::string_view bytes = Bytes();
    ForEachPiece([&bytes, &onLine](std::size_t pos, std::size_t stop) {
      if (stop > pos) onLine(bytes.substr(pos, stop - pos));
    });
  }

  // Hands each non-empty line to onLine with the number of line ends before it in the chunk,
  // counted as a text editor counts them: a CR LF, a CR and an LF each end a line, also when
  // the CR ended the chunk before. Returns the line ends in the chunk.
  template <typename OnLine>
  std::uint64_t ForEachNumberedLine(OnLine onLine) {
    const std::string_view bytes = Bytes();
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
    const std::string_view bytes = Bytes();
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

  // The place of a chunk that Next read.
  static constexpr std::uint64_t kRead = ~std::uint64_t{0};

  // The bytes of its lines.
  std::string_view Bytes() const noexcept { return bytes_.View().substr(first_); }

  GrowingBuffer bytes_;
  std::size_t first_ = 0;  // where its lines start in bytes_: a loaded part read a byte before
  GrowingBuffer marks_;
  bool afterCr_ = false;         // the chunk before ended with a CR
  std::uint64_t place_ = kRead;  // where the part that NextPart marked out starts in the file
  std::uint64_t start_ = 0;      // where its first line starts, once loaded
};

// Reads a list in chunks of whole lines, as the runs and the check read it: NUL bytes dropped,
// nothing after the end mark, and each CR LF, CR and LF ending a line; cut so
// that each chunk can be converted on its own.
class LineChunkReader {
 public:
  // Whether the reader decodes lists in UTF-8 and UTF-16.
  enum class Decoding {
    kDetect,  // a list whose bytes say so is read as UTF-8
    kMark,    // as kDetect, but for a list without a byte-order mark only once DetectUtf8 asks
    kBytes    // every list is read as its bytes
  };

  // A reader of files that reads about chunk bytes at a time (at least 1), or less for a
  // small list.
  explicit LineChunkReader(std::size_t chunk = kDefaultChunk,
                           FileSystem& files = platform::SystemFiles())
      : files_(files), largest_(chunk > 0 ? chunk : 1) {}

  // Opens an existing file for reading; throws InputOpenError when it cannot, kDevice for a
  // character device. With kDetect, a list in UTF-8 or UTF-16 is read as UTF-8 (see Encoding),
  // its byte-order mark left out; with kBytes every list is read as the bytes it is. Input that
  // cannot be read twice (a pipe) is first copied to a scratch file, so that it can be, up to
  // kMostPiped bytes; more is refused with IoError(kPipeTooLarge).
  void Open(const std::string& path, Decoding decoding = Decoding::kDetect);

  // Of a list opened with Decoding::kMark, looks through all of it for UTF-8 as kDetect does,
  // for a list whose kind does not tell its encoding itself, as XML does; then starts again from
  // the list's first byte, and returns true. Does nothing for a list opened otherwise, or looked
  // through already.
  bool DetectUtf8();

  // What the open list is saved in. A list in UTF-8 or UTF-16 is read as UTF-8, its lines
  // split where those of its characters are; the lines of any other are Windows-1252 bytes.
  ListEncoding Encoding() const noexcept { return encoding_; }

  // Whether a list in UTF-16 ended in an odd byte, half a unit, which its lines leave out;
  // known once the list is read to its end.
  bool DroppedOddByte() const noexcept { return droppedOddByte_; }

  // Starts the list again from its first byte: the same file, not what its name may lead to
  // by now. Throws IoError.
  void Rewind();

  // Throws IoError(kInputChanged) when the plain file being read has changed since it was
  // opened: its size or its time of change differ.
  void ThrowIfChanged() const;

  // The chunk a list of size bytes is read in, for a reader of chunk bytes: a small list in
  // smaller chunks, down to kSmallestChunk, so that it does not pay for more fresh memory than
  // it needs; size 0 says the size is not known.
  static std::size_t ChunkFor(std::uint64_t size, std::size_t chunk) noexcept;

  // Fills chunk with the next whole lines, the last one with what follows them when the list
  // ends; false once nothing is left. A line longer than a chunk is held whole. Throws IoError
  // and std::bad_alloc.
  bool Next(LineChunk& chunk);

  // Appends to bytes the next bytes of a file read as a stream, not as lines, about most at a
  // time (a chunk where most is 0): as they are, but for the byte-order mark, which is left out,
  // and UTF-16, which comes as UTF-8. Returns how many, 0 only at the end. Throws IoError,
  // kInputChanged where the file ends before the size it had.
  std::size_t ReadBytes(GrowingBuffer& bytes, std::size_t most = 0);

  // The line, as a text editor numbers it, where an end mark stopped the reading of the open list
  // although more than blanks follow it; 0 where none did, and for a list in UTF-16. Reads the
  // list again from its start where an end mark was met, so it is asked once the list has been
  // read.
  std::uint64_t LineStoppedBeforeData();

  // Up to most of the list's first bytes as ReadBytes gives them, to tell what the list is;
  // the reader then starts again from the list's first byte. Throws as ReadBytes does.
  std::string Head(std::size_t most);

  // Marks out the next part of the list in chunk for Load to read: only its place, where the
  // list is a plain file in Windows-1252 or UTF-8 that the system reads at places on several
  // threads at once, else its lines as Next reads them. False once nothing is left; throws as
  // Next does.
  bool NextPart(LineChunk& chunk);

  // Whether NextPart marks out parts of the open list for Load to read, not its lines.
  bool ReadsParts() const noexcept { return atPlaces_; }

  // Reads into chunk the lines that start in the part NextPart marked out, whole, as Next
  // would read them; on any thread, beside other loads. Throws IoError and std::bad_alloc.
  void Load(LineChunk& chunk);

  // Whether the lines of a loaded chunk are the list's: not where an end mark came before
  // them. Asked of each chunk in the order NextPart marked them out, once those before it are
  // loaded.
  bool IsBeforeEndMark(const LineChunk& chunk) const noexcept;

  // The open file's size in bytes, or 0 when the system cannot tell.
  std::uint64_t FileSize() const noexcept { return opened_.size; }

  // Closes the file.
  void Close() noexcept;

  // The most bytes of a pipe a reader copies: far more than any list, and a bound for input
  // that never ends.
  static constexpr std::uint64_t kMostPiped = std::uint64_t{1} << 30;

  // How many bytes a chunk reader reads at a time, unless told otherwise.
  static constexpr std::size_t kDefaultChunk = 256 * 1024;
  // The least a list is read in at a time, unless the reader is told less.
  static constexpr std::size_t kSmallestChunk = 64 * 1024;

 private:
  FileSystem& files_;
  std::size_t largest_;
  std::size_t chunk_ = 1;
  // Reads up to most next bytes of the list into bytes after its first before, UTF-16 as UTF-8,
  // the mark left out; returns how many it added, 0 only at the end.
  std::size_t ReadText(GrowingBuffer& bytes, std::size_t before, std::size_t most);
  // Finds the list's byte-order mark in its first bytes.
  void DetectMark();
  // Finds whether a list without a mark is UTF-8, from all of its bytes.
  void ScanUtf8();
  // Throws IoError(kInputChanged) where the list, read to its end, held fewer bytes than it
  // had when it was opened.
  void ThrowIfCutShort() const;
  // Starts a reading at the list's first byte.
  void Restart();
  // Adds the bytes of the file from offset up to end to bytes; throws IoError(kInputChanged)
  // where the file ends before.
  void ReadPlace(GrowingBuffer& bytes, std::uint64_t offset, std::uint64_t end) const;

  File file_;
  FileState opened_;        // the file as it was when opened
  std::uint64_t read_ = 0;  // the bytes read from it so far
  ListEncoding encoding_ = ListEncoding::kWindows1252;
  std::size_t mark_ = 0;      // the byte-order mark's length
  bool utf8Pending_ = false;  // opened with kMark: DetectUtf8 has yet to look through the list
  std::size_t markLeft_ = 0;  // the bytes of the mark this reading has still to leave out
  std::optional<Utf8FromUtf16> wide_;
  bool droppedOddByte_ = false;
  std::string converted_;
  GrowingBuffer carry_;  // the start of a line that the last chunk did not end
  bool stopped_ = true;
  bool sawEndMark_ = false;   // Next met an end mark
  bool endedWithCr_ = false;  // the last chunk's last byte was a CR
  bool atPlaces_ = false;     // NextPart marks out places for Load
  std::uint64_t nextPlace_ = 0;
  // The place of the first end mark found in the file, or kNoEndMark.
  static constexpr std::uint64_t kNoEndMark = ~std::uint64_t{0};
  std::atomic<std::uint64_t> endMark_ = kNoEndMark;
};

}  // namespace kalvora
