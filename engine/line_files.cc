#include "line_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "io_error.h"

namespace kalvora {
namespace {

constexpr std::size_t kWriteBuffer = 128 * 1024;
// The disk takes the output while the run goes on, so little is left for the final flush.
constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;
constexpr int kTempNameAttempts = 64;

// A byte string that the system would silently cut at its first NUL names another file.
void RejectEmbeddedNul(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw IoError(kPathNotFound);
}

// A name in the output's folder that nobody can guess, so that the temporary file is never one
// somebody placed there.
std::string TempPathBeside(const std::string& path) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned char random[12];
  platform::FillRandom(random, sizeof random);
  std::string name = path.substr(0, platform::FileNameStart(path)) + ".kalvora-";
  for (unsigned char byte : random) name += kDigits[byte & 31];
  return name + ".tmp";
}

platform::File OpenInput(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw InputOpenError(IoError(kPathNotFound));
  return platform::OpenForReading(path);
}

}  // namespace

void SpillBuffer::Append(const char* data, std::size_t size) {
  if (size == 0) return;
  std::memcpy(Room(size), data, size);
  size_ += size;
}

char* SpillBuffer::Room(std::size_t more) {
  if (more > capacity_ - size_) {
    const std::size_t needed = size_ + more;
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{4096}});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  return data_ + size_;
}

void MarkLineEnds(const char* data, std::size_t size, std::uint64_t* words) noexcept {
  for (std::size_t group = 0; group * kMarkGroup < size; ++group) {
    const char* bytes = data + group * kMarkGroup;
    // The last group is looked at in a copy, so that nothing is read beyond the data; what
    // fills it up is neither CR nor LF.
    char copy[kMarkGroup];
    const std::size_t left = size - group * kMarkGroup;
    if (left < kMarkGroup) {
      std::memset(copy, 'x', kMarkGroup);
      std::memcpy(copy, bytes, left);
      bytes = copy;
    }
    std::uint64_t ends = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    for (std::size_t i = 0; i < kMarkGroup / 16; ++i) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const __m128i end = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
      ends |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(end))} << (16 * i);
    }
#else
    for (std::size_t i = 0; i < kMarkGroup; ++i) {
      if (bytes[i] == kCr || bytes[i] == kLf) ends |= std::uint64_t{1} << i;
    }
#endif
    words[group] = ends;
  }
}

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

// The filter's lines are found in the bytes as read: an LF read as CR LF ends a line with CR
// LF, and a CR ends one alone, since the byte after it is never an LF (an LF read after it is
// read as CR LF). So only the rare NUL bytes make the buffer differ from the file.
void LineChunkReader::Open(const std::string& path) {
  Close();
  file_ = OpenInput(path);
  carry_.Clear();
  stopped_ = false;
  endedWithCr_ = false;
  chunk_ = ChunkFor(FileSize(), largest_);
}

std::size_t LineChunkReader::ChunkFor(std::uint64_t size, std::size_t chunk) noexcept {
  // A list in about 64 chunks keeps both threads busy and hands over seldom.
  constexpr std::uint64_t kChunksPerList = 64;
  if (size == 0) return chunk;
  const std::uint64_t share = std::max<std::uint64_t>(size / kChunksPerList, kSmallestChunk);
  return static_cast<std::size_t>(std::min<std::uint64_t>(share, chunk));
}

void LineChunkReader::Close() noexcept {
  file_ = platform::File();
  stopped_ = true;
}

bool LineChunkReader::Next(LineChunk& chunk) {
  SpillBuffer& bytes = chunk.bytes_;
  bytes.Clear();
  chunk.afterCr_ = endedWithCr_;
  bytes.Append(carry_.View().data(), carry_.View().size());
  carry_.Clear();
  while (!stopped_) {
    const std::size_t before = bytes.View().size();
    char* const room = bytes.Room(chunk_);
    const std::size_t read = platform::ReadSome(file_, room, chunk_);
    if (read == 0) {
      stopped_ = true;
      break;
    }
    const std::size_t kept = FilterRead(room, read, stopped_);
    bytes.Keep(before + kept);
    if (stopped_) break;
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

// A second thread that works on slots while the caller works on another and does the reading
// and the taking. Both claim the slots of a round one at a time, so that neither waits long
// for the other however their shares of the work differ.
class RoundHelper {
 public:
  explicit RoundHelper(const std::function<void(std::size_t, bool)>& work)
      : work_(work), thread_([this] { Work(); }) {}
  RoundHelper(const RoundHelper&) = delete;
  RoundHelper& operator=(const RoundHelper&) = delete;
  // Lets the work in hand finish first.
  ~RoundHelper() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Offers the slots from first up to end; the caller leaves them alone until Wait, but for
  // those it claims itself.
  void Start(std::size_t first, std::size_t end) {
    {
      const std::lock_guard lock(mutex_);
      next_.store(first, std::memory_order_relaxed);
      end_ = end;
      busy_ = true;
    }
    wake_.notify_all();
  }

  // Takes the next slot offered, if one is left.
  bool Claim(std::size_t& slot) noexcept {
    slot = next_.fetch_add(1, std::memory_order_relaxed);
    return slot < end_;
  }

  // Waits until the helper is done with what Start offered; rethrows what it threw.
  void Wait() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return busy_ || stop_; });
      if (!busy_) return;
      lock.unlock();
      std::exception_ptr error;
      try {
        for (std::size_t slot = 0; Claim(slot);) work_(slot, false);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      busy_ = false;
      wake_.notify_all();
    }
  }

  const std::function<void(std::size_t, bool)>& work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<std::size_t> next_ = 0;
  std::size_t end_ = 0;  // set before the helper wakes and left alone until it is done
  bool busy_ = false;
  std::exception_ptr error_;
  bool stop_ = false;
  std::thread thread_;
};

// A round's slots: the caller works on the first; the helper and then the caller too claim the
// others.
constexpr std::size_t kRoundSize = kRoundSlots / 2;

}  // namespace

// While the helper works on the next round, the caller takes this one and then works on the
// next round's first slot.
void RunInRounds(const std::function<bool(std::size_t)>& fill,
                 const std::function<void(std::size_t, bool)>& work,
                 const std::function<void(std::size_t, bool)>& take) {
  const auto fillRound = [&fill](std::size_t first) {
    std::size_t filled = 0;
    while (filled < kRoundSize && fill(first + filled)) ++filled;
    return filled;
  };
  std::array<std::size_t, 2> filled = {fillRound(0), 0};
  // A single item is worked on without a second thread.
  std::unique_ptr<RoundHelper> helper;
  const auto startHelper = [&](std::size_t first, std::size_t count) {
    if (count < 2) return;
    if (helper == nullptr) helper = std::make_unique<RoundHelper>(work);
    helper->Start(first + 1, first + count);
  };
  startHelper(0, filled[0]);
  for (std::size_t now = 0; filled[now] > 0; now = 1 - now) {
    const std::size_t first = now * kRoundSize;
    const bool helped = filled[now] > 1;
    std::exception_ptr error;
    try {
      work(first, true);
      for (std::size_t slot = 0; helped && helper->Claim(slot);) work(slot, false);
    } catch (...) {
      error = std::current_exception();
    }
    if (helped) helper->Wait();
    if (error) std::rethrow_exception(error);
    const std::size_t next = 1 - now;
    filled[next] = fillRound(next * kRoundSize);
    startHelper(next * kRoundSize, filled[next]);
    for (std::size_t i = 0; i < filled[now]; ++i) take(first + i, i == 0);
  }
}

// The caller's chunk goes straight into the writer, since the chunks before it are written by
// then.
void ConvertChunks(LineChunkReader& reader, LineWriter& writer,
                   const std::function<void(LineChunk&, ByteSink&)>& convert) {
  std::array<ChunkWork, kRoundSlots> slots;
  RunInRounds([&](std::size_t slot) { return reader.Next(slots[slot].chunk); },
              [&](std::size_t slot, bool inOrder) {
                ChunkWork& w = slots[slot];
                if (inOrder) {
                  convert(w.chunk, writer);
                  return;
                }
                w.out.Clear();
                convert(w.chunk, w.out);
              },
              [&](std::size_t slot, bool inOrder) {
                if (!inOrder) writer.WriteRaw(slots[slot].out.View());
              });
}

LineWriter::~LineWriter() { Abandon(); }

void LineWriter::Create(const std::string& path, Replace replace) {
  Abandon();
  RejectEmbeddedNul(path);
  platform::ExistingOutput existing = platform::InspectOutput(path);
  // Refused as a plain write would refuse it, although a rename could replace it.
  if (existing.isFolder || (existing.exists && !existing.writable)) throw IoError(kAccessDenied);
  if (existing.exists && replace == Replace::kRefused) throw OutputExistsError(path);
  for (int attempt = 0; !file_.IsOpen(); ++attempt) {
    if (attempt == kTempNameAttempts) throw IoError(kAccessDenied);
    std::string candidate = TempPathBeside(existing.target);
    file_ = platform::CreateTemporary(candidate, existing);
    if (file_.IsOpen()) tempPath_ = std::move(candidate);
  }
  namedPath_ = path;
  path_ = std::move(existing.target);
  replace_ = replace;
  buffer_.Resize(kWriteBuffer);
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
  written_ = writtenBack_ = 0;
}

void LineWriter::WriteRaw(std::string_view s) { Append(s); }

void LineWriter::Overflow(std::string_view bytes) {
  Flush();
  if (bytes.size() >= buffer_.size()) {
    platform::WriteAll(file_, bytes.data(), bytes.size());
    written_ += bytes.size();
    return;
  }
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  SetSpace(buffer_.data() + bytes.size(), buffer_.data() + buffer_.size());
}

void LineWriter::Flush() {
  const auto size = static_cast<std::size_t>(Next() - buffer_.data());
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
  platform::WriteAll(file_, buffer_.data(), size);
  written_ += size;
  if (written_ - writtenBack_ >= kWriteBackStep) {
    platform::StartWriteBack(file_, writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
}

void LineWriter::Close() {
  if (!file_.IsOpen()) return;
  try {
    Flush();
    platform::CloseDurably(file_);
    platform::PutInPlace(tempPath_, path_, replace_);
  } catch (const OutputExistsError&) {
    // A file that appeared meanwhile is refused under the name the caller gave.
    Abandon();
    throw OutputExistsError(namedPath_);
  } catch (...) {
    Abandon();
    throw;
  }
  tempPath_.clear();
}

void LineWriter::Abandon() noexcept {
  file_ = platform::File();
  if (!tempPath_.empty()) platform::RemoveTemporary(tempPath_);
  tempPath_.clear();
  SetSpace(buffer_.data(), buffer_.data());
}

}  // namespace kalvora
