#include "line_chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "byte_scan.h"

namespace kalvora {
namespace {

// The reading rules on bytes as read: drops their NUL bytes and cuts them at the first end mark,
// setting stopped there. Returns how many bytes are left. Lines then end at each CR and LF.
std::size_t FilterRead(char* data, std::size_t size, bool& stopped) noexcept {
  if (std::memchr(data, kNul, size) != nullptr) {
    size = static_cast<std::size_t>(std::remove(data, data + size, kNul) - data);
  }
  // Nothing after the first end mark is ever part of the list.
  if (const void* mark = std::memchr(data, kEndMark, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    stopped = true;
  }
  return size;
}

// The first place from at least 1 on where a line starts in bytes, which a whole list holds
// after the byte before bytes: after an LF, or after a CR that no LF follows. Only a byte that
// no NUL can stand for decides, so that dropping the NUL bytes moves no such place. bytes.size()
// where the last byte is an LF; npos where no such place is known within bytes.
std::size_t LineStartIn(std::string_view bytes, std::size_t from) noexcept {
  for (std::size_t at = from - 1; at < bytes.size(); ++at) {
    at = bytes.find_first_of("\r\n", at);
    if (at == std::string_view::npos) return at;
    if (bytes[at] == kLf) return at + 1;
    if (at + 1 == bytes.size()) return std::string_view::npos;
    if (bytes[at + 1] != kLf && bytes[at + 1] != kNul) return at + 1;
  }
  return std::string_view::npos;
}

}  // namespace

void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) noexcept {
  const std::string_view bytes(data, size);
  for (std::size_t group = 0; group * kMarkGroup < size; ++group) {
    words[group] = LineEndMask64(bytes.substr(group * kMarkGroup));
  }
}

// The lines are found in the bytes as read, each CR LF, CR and LF ending one, so only the rare
// NUL bytes make the buffer differ from the file.
void LineChunkReader::Open(const std::string& path, Decoding decoding) {
  Close();
  // A byte string that the system would silently cut at its first NUL names another file.
  if (path.find('\0') != std::string::npos) throw InputOpenError(IoError(kPathNotFound));
  if (files_.IsFolder(path)) throw FolderAsListError(path);
  file_ = files_.OpenForReading(path);
  opened_ = files_.StateOf(file_);
  chunk_ = ChunkFor(FileSize(), largest_);
  // A device such as /dev/zero would fill the scratch folder for ever.
  if (opened_.device) {
    file_ = File();
    throw InputOpenError(FileIsError(kDevice, path));
  }
  if (!opened_.regular) {
    File scratch = files_.CreateScratch();
    ByteBuffer buffer;
    buffer.Resize(chunk_);
    std::uint64_t copied = 0;
    for (std::size_t got; (got = ReadSome(files_, file_, buffer.data(), buffer.size())) > 0;) {
      copied += got;
      if (copied > kMostPiped) {
        file_ = File();
        throw IoError(kPipeTooLarge);
      }
      // A scratch folder that runs full is named, not the list.
      try {
        WriteAll(files_, scratch, buffer.data(), got);
      } catch (const IoError& e) {
        throw ScratchError(files_.ScratchFolder(), e);
      }
    }
    file_ = std::move(scratch);
    opened_ = files_.StateOf(file_);
    chunk_ = ChunkFor(FileSize(), largest_);
  }
  encoding_ = ListEncoding::kWindows1252;
  mark_ = 0;
  utf8Pending_ = false;
  if (decoding != Decoding::kBytes) DetectMark();
  if (mark_ == 0 && decoding == Decoding::kDetect) ScanUtf8();
  utf8Pending_ = mark_ == 0 && decoding == Decoding::kMark;
  Restart();
}

bool LineChunkReader::DetectUtf8() {
  if (!utf8Pending_) return false;
  utf8Pending_ = false;
  ScanUtf8();
  Restart();
  return true;
}

void LineChunkReader::DetectMark() {
  // A scratch copy of a pipe stands at its end once written.
  files_.Rewind(file_);
  char head[3];
  std::size_t got = 0;
  for (std::size_t n = 1; got < sizeof head && n > 0; got += n) {
    n = ReadSome(files_, file_, head + got, sizeof head - got);
  }
  const ListMark mark = MarkOf({head, got});
  if (mark.length > 0) {
    encoding_ = mark.encoding;
    mark_ = mark.length;
  }
}

void LineChunkReader::ScanUtf8() {
  // A list is UTF-8 only when all of it is, up to its end mark; one that is not mostly shows
  // so early.
  files_.Rewind(file_);
  Utf8Scan scan;
  bool ended = false;
  ByteBuffer buffer;
  buffer.Resize(chunk_);
  for (std::size_t n;
       !ended && !scan.Broken() && (n = ReadSome(files_, file_, buffer.data(), chunk_)) > 0;) {
    const std::string_view bytes(buffer.data(), n);
    const std::size_t mark = bytes.find(kEndMark);
    ended = mark != std::string_view::npos;
    scan.Feed(bytes.substr(0, mark));
  }
  if (scan.IsUtf8()) encoding_ = ListEncoding::kUtf8;
}

void LineChunkReader::Restart() {
  files_.Rewind(file_);
  carry_.Clear();
  read_ = 0;
  markLeft_ = mark_;
  if (encoding_ == ListEncoding::kUtf16Le || encoding_ == ListEncoding::kUtf16Be) {
    wide_.emplace(encoding_);
  } else {
    wide_.reset();
  }
  stopped_ = false;
  sawEndMark_ = false;
  endedWithCr_ = false;
  droppedOddByte_ = false;
  // UTF-16 is turned into UTF-8 as it comes, and one part would be too few to share.
  atPlaces_ = files_.ReadsAtPlaces() && opened_.regular && !wide_ && opened_.size > mark_ + chunk_;
  nextPlace_ = mark_;
  endMark_ = kNoEndMark;
}

void LineChunkReader::Rewind() { Restart(); }

void LineChunkReader::ThrowIfCutShort() const {
  // A list cut short while it was read ends before the size it had.
  if (opened_.regular && opened_.size != 0 && read_ != opened_.size) throw IoError(kInputChanged);
}

void LineChunkReader::ThrowIfChanged() const {
  if (opened_.regular && files_.StateOf(file_) != opened_) throw IoError(kInputChanged);
}

std::size_t LineChunkReader::ChunkFor(std::uint64_t size, std::size_t chunk) noexcept {
  // A list in about 64 chunks keeps both threads busy and hands over seldom.
  constexpr std::uint64_t kChunksPerList = 64;
  if (size == 0) return chunk;
  const std::uint64_t share = std::max<std::uint64_t>(size / kChunksPerList, kSmallestChunk);
  return static_cast<std::size_t>(std::min<std::uint64_t>(share, chunk));
}

void LineChunkReader::Close() noexcept {
  file_ = File();
  stopped_ = true;
}

std::size_t LineChunkReader::ReadText(GrowingBuffer& bytes, std::size_t before, std::size_t most) {
  for (;;) {
    char* room = bytes.Room(most);
    std::size_t read = ReadSome(files_, file_, room, most);
    read_ += read;
    if (markLeft_ > 0 && read > 0) {
      const std::size_t dropped = std::min(markLeft_, read);
      std::memmove(room, room + dropped, read - dropped);
      markLeft_ -= dropped;
      read -= dropped;
      if (read == 0) continue;
    }
    if (!wide_) {
      bytes.Keep(before + read);
      return read;
    }
    converted_.clear();
    if (read == 0) {
      droppedOddByte_ = wide_->Finish(converted_);
      wide_.reset();
    } else {
      wide_->Convert({room, read}, converted_);
    }
    bytes.Keep(before);
    if (!converted_.empty())
      std::memcpy(bytes.Room(converted_.size()), converted_.data(), converted_.size());
    bytes.Keep(before + converted_.size());
    // A piece of UTF-16 that is half a character gives nothing yet; the list goes on.
    if (converted_.empty() && read > 0) continue;
    return converted_.size();
  }
}

std::size_t LineChunkReader::ReadBytes(GrowingBuffer& bytes, std::size_t most) {
  if (stopped_) return 0;
  const std::size_t read = ReadText(bytes, bytes.View().size(), most > 0 ? most : chunk_);
  if (read == 0) {
    stopped_ = true;
    ThrowIfCutShort();
  }
  return read;
}

std::uint64_t LineChunkReader::LineStoppedBeforeData() {
  const bool marked = sawEndMark_ || endMark_.load(std::memory_order_relaxed) != kNoEndMark;
  if (!marked || encoding_ == ListEncoding::kUtf16Le || encoding_ == ListEncoding::kUtf16Be) {
    return 0;
  }
  files_.Rewind(file_);
  ByteBuffer buffer;
  buffer.Resize(kSmallestChunk);
  std::uint64_t ends = 0;
  bool afterCr = false;
  bool stopped = false;
  for (std::size_t n; (n = ReadSome(files_, file_, buffer.data(), buffer.size())) > 0;) {
    std::string_view bytes(buffer.data(), n);
    if (!stopped) {
      const std::size_t mark = bytes.find(kEndMark);
      for (const char c : bytes.substr(0, mark)) {
        if (c == kLf && afterCr) {
          afterCr = false;
          continue;
        }
        afterCr = c == kCr;
        if (c == kLf || c == kCr) ++ends;
      }
      if (mark == std::string_view::npos) continue;
      stopped = true;
      bytes.remove_prefix(mark + 1);
    }
    // Blanks, line ends, NUL bytes and more end marks after the first are no data.
    if (bytes.find_first_not_of(std::string_view(" \t\r\n\x1A\0", 6)) != std::string_view::npos) {
      return ends + 1;
    }
  }
  return 0;
}

std::string LineChunkReader::Head(std::size_t most) {
  GrowingBuffer head;
  while (head.View().size() < most && ReadBytes(head) > 0) {
  }
  std::string bytes(head.View().substr(0, most));
  Rewind();
  return bytes;
}

bool LineChunkReader::Next(LineChunk& chunk) {
  GrowingBuffer& bytes = chunk.bytes_;
  bytes.Clear();
  chunk.first_ = 0;
  chunk.afterCr_ = endedWithCr_;
  bytes.Append(carry_.View().data(), carry_.View().size());
  carry_.Clear();
  while (!stopped_) {
    const std::size_t before = bytes.View().size();
    const std::size_t read = ReadText(bytes, before, chunk_);
    if (read == 0) {
      stopped_ = true;
      ThrowIfCutShort();
      ThrowIfChanged();
      break;
    }
    const std::size_t kept = FilterRead(bytes.data() + before, read, stopped_);
    bytes.Keep(before + kept);
    if (stopped_) {
      sawEndMark_ = true;
      ThrowIfChanged();
      break;
    }
    // The chunk ends after the last line end it holds; the line after it goes on in the next.
    std::size_t end = before + kept;
    while (end > before && bytes.data()[end - 1] != kCr && bytes.data()[end - 1] != kLf) --end;
    if (end > before) {
      const std::string_view all = bytes.View();
      carry_.Append(all.data() + end, all.size() - end);
      bytes.Keep(end);
      break;
    }
  }
  const std::string_view held = bytes.View();
  endedWithCr_ = !held.empty() && held.back() == kCr;
  return !held.empty();
}

bool LineChunkReader::NextPart(LineChunk& chunk) {
  if (!atPlaces_) {
    chunk.place_ = LineChunk::kRead;
    return Next(chunk);
  }
  // A part that starts after an end mark holds nothing of the list.
  if (nextPlace_ >= opened_.size || nextPlace_ > endMark_.load(std::memory_order_relaxed)) {
    ThrowIfChanged();
    return false;
  }
  chunk.place_ = nextPlace_;
  chunk.bytes_.Clear();
  chunk.first_ = 0;
  chunk.afterCr_ = false;
  nextPlace_ += chunk_;
  return true;
}

void LineChunkReader::ReadPlace(GrowingBuffer& bytes, std::uint64_t offset,
                                std::uint64_t end) const {
  while (offset < end) {
    const auto size = static_cast<std::size_t>(end - offset);
    char* room = bytes.Room(size);
    const std::size_t got = ReadSomeAt(files_, file_, offset, room, size);
    // The file is shorter than when it was opened.
    if (got == 0) throw IoError(kInputChanged);
    bytes.Keep(bytes.View().size() + got);
    offset += got;
  }
}

// The parts cut the list where lines start after an LF or a lone CR, which no NUL and no end
// mark can move: a part holds the lines that start from its first such place up to the next
// part's, so that each loads its own lines and none of another's, and never starts between a
// CR and its LF.
void LineChunkReader::Load(LineChunk& chunk) {
  if (chunk.place_ == LineChunk::kRead) return;
  GrowingBuffer& bytes = chunk.bytes_;
  bytes.Clear();
  chunk.first_ = 0;
  const std::uint64_t size = opened_.size;
  const std::uint64_t from = chunk.place_;
  const std::uint64_t to = std::min<std::uint64_t>(from + chunk_, size);
  chunk.start_ = size;
  // The byte before the part tells whether a line starts at its first.
  const std::uint64_t readFrom = from > mark_ ? from - 1 : from;
  // Past the part, the rest of its last line is read a little at a time, in room made with the
  // part's: lines are short, and a whole part more would read each byte of the list twice.
  constexpr std::size_t kLineAhead = 4 * 1024;
  const std::size_t lineAhead = std::min(kLineAhead, chunk_);
  bytes.Room(static_cast<std::size_t>(to - readFrom) + lineAhead);
  ReadPlace(bytes, readFrom, to);
  std::size_t start = 0;
  if (from > mark_) {
    start = LineStartIn(bytes.View(), 1);
    // No line starts in the part: the one before holds its bytes.
    if (start > static_cast<std::size_t>(to - readFrom - 1)) {
      bytes.Clear();
      return;
    }
  }
  chunk.start_ = readFrom + start;
  if (chunk.start_ > endMark_.load(std::memory_order_relaxed)) {
    bytes.Clear();
    return;
  }
  // The last line goes on up to the first line start at or after the part's end.
  std::size_t end = bytes.View().size();
  if (to < size) {
    const auto partEnd = static_cast<std::size_t>(to - readFrom);
    std::uint64_t more = lineAhead;
    for (;;) {
      const std::size_t held = bytes.View().size();
      end = LineStartIn(bytes.View(), partEnd);
      if (end != std::string_view::npos) break;
      if (readFrom + held >= size) {
        end = held;
        break;
      }
      ReadPlace(bytes, readFrom + held, std::min(readFrom + held + more, size));
      more *= 2;
    }
  }
  // Nothing after the first end mark is part of the list, in this chunk or after it.
  if (const void* mark = std::memchr(bytes.data() + start, kEndMark, end - start)) {
    end = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data());
    const std::uint64_t at = readFrom + end;
    std::uint64_t first = endMark_.load(std::memory_order_relaxed);
    while (at < first && !endMark_.compare_exchange_weak(first, at, std::memory_order_relaxed)) {
    }
  }
  // The lines stay where they were read, after the byte before the part.
  bool stopped = false;
  bytes.Keep(start + FilterRead(bytes.data() + start, end - start, stopped));
  chunk.first_ = start;
}

bool LineChunkReader::IsBeforeEndMark(const LineChunk& chunk) const noexcept {
  return chunk.place_ == LineChunk::kRead ||
         chunk.start_ <= endMark_.load(std::memory_order_relaxed);
}

}  // namespace kalvora
