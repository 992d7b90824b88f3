#include "output_file.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "path_names.h"
#include "platform_threads.h"

namespace kalvora {
namespace {

constexpr std::size_t kWriteBuffer = 128 * 1024;
// The disk takes the output while the run goes on, so little is left for the final flush.
constexpr std::uint64_t kWriteBackStep = 8 * 1024 * 1024;
// Making the output durable costs about as much for every byte written, so a large output is
// synced every so often beside the writing, and the last sync waits only for the rest.
constexpr std::uint64_t kSyncStep = 8 * 1024 * 1024;
constexpr int kTempNameAttempts = 64;

// Runs work, naming path in a failure it throws: one of the output, not of the list read.
template <typename Work>
auto NamingOutput(const std::string& path, Work work) {
  try {
    return work();
  } catch (const OutputExistsError&) {
    throw;
  } catch (const FolderNotSyncedError&) {
    throw;
  } catch (const OutputError&) {
    throw;
  } catch (const IoError& e) {
    throw OutputError(path, e);
  }
}

}  // namespace

// A thread that syncs an output whenever asked to, while the output is written on.
class SyncBeside {
 public:
  // Starts the thread for file; throws where the system has no thread to spare.
  SyncBeside(FileSystem& files, const File& file)
      : files_(files), file_(file), thread_(std::in_place, [this] { Work(); }) {}
  SyncBeside(const SyncBeside&) = delete;
  SyncBeside& operator=(const SyncBeside&) = delete;
  // Lets a sync in hand finish; what it threw is dropped.
  ~SyncBeside() { Stop(); }

  // Asks for a sync of what was written so far, unless one is waiting to start.
  void Ask() {
    {
      const std::lock_guard lock(mutex_);
      asked_ = true;
    }
    wake_.notify_one();
  }

  // Waits for the sync in hand and rethrows the first failure of any sync, which a later
  // sync of the same file might not report again.
  void Finish() {
    Stop();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void Stop() noexcept {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.reset();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return asked_ || stop_; });
      if (stop_) return;
      asked_ = false;
      lock.unlock();
      std::exception_ptr error;
      try {
        while (files_.Sync(file_) == Outcome::kInterrupted) {
        }
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      if (error && !error_) error_ = error;
    }
  }

  FileSystem& files_;
  const File& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
  std::optional<platform::WorkerThread> thread_;  // last, so that it is joined first
};

// A name in the output's folder that nobody can guess, so that the temporary file is never one
// somebody placed there.
std::string OutputWriter::TemporaryPathBeside(const std::string& path) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  unsigned char random[12];
  files_.FillRandom(random, sizeof random);
  std::string name = path.substr(0, FileNameStart(path)) + ".kalvora-";
  for (unsigned char byte : random) name += kDigits[byte & 31];
  return name + ".tmp";
}

OutputWriter::OutputWriter(FileSystem& files) noexcept : files_(files) {}

OutputWriter::~OutputWriter() { Abandon(); }

void OutputWriter::Create(const std::string& path, Replace replace) {
  NamingOutput(path, [&] { CreateAt(path, replace); });
}

void OutputWriter::CreateAt(const std::string& path, Replace replace) {
  Abandon();
  // A byte string that the system would silently cut at its first NUL names another file.
  if (path.find('\0') != std::string::npos) throw IoError(kPathNotFound);
  ExistingOutput existing = files_.InspectOutput(path);
  // Refused as a plain write would refuse it, although a rename could replace it.
  // Only a plain file is ever replaced: a link to a device or a FIFO must not make the node
  // itself give way to a list.
  if (existing.exists && (!existing.regular || !existing.writable)) throw IoError(kAccessDenied);
  if (existing.exists && replace == Replace::kRefused) throw OutputExistsError(path);
  for (int attempt = 0; !file_.IsOpen(); ++attempt) {
    if (attempt == kTempNameAttempts) throw IoError(kAccessDenied);
    std::string candidate = TemporaryPathBeside(existing.target);
    file_ = files_.CreateTemporary(candidate, existing);
    if (file_.IsOpen()) tempPath_ = std::move(candidate);
  }
  namedPath_ = path;
  path_ = std::move(existing.target);
  replace_ = replace;
  buffer_.Resize(kWriteBuffer);
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
  written_ = writtenBack_ = syncedTo_ = 0;
  atPlaces_ = false;
  placed_ = 0;
}

void OutputWriter::Overflow(std::string_view bytes) {
  NamingOutput(namedPath_, [&] { OverflowHere(bytes); });
}

void OutputWriter::OverflowHere(std::string_view bytes) {
  Flush();
  if (KeepInBuffer(bytes, buffer_.data(), buffer_.size())) return;
  WriteHere(bytes.data(), bytes.size());
  written_ += bytes.size();
}

void OutputWriter::Flush() {
  const auto size = static_cast<std::size_t>(Next() - buffer_.data());
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
  WriteHere(buffer_.data(), size);
  written_ += size;
  if (written_ - writtenBack_ >= kWriteBackStep) {
    files_.StartWriteBack(file_, writtenBack_, written_ - writtenBack_);
    writtenBack_ = written_;
  }
  if (written_ - syncedTo_ >= kSyncStep) SyncSoFar();
}

void OutputWriter::WriteHere(const char* data, std::size_t size) {
  if (atPlaces_) {
    WriteAllAt(files_, file_, written_, data, size);
  } else {
    WriteAll(files_, file_, data, size);
  }
}

std::uint64_t OutputWriter::Reserve(std::uint64_t size) {
  NamingOutput(namedPath_, [&] { Flush(); });
  // The thread that syncs beside is there before any other thread places bytes.
  HasSyncBeside();
  const std::uint64_t start = written_;
  written_ += size;
  // The room is the placing threads' to write back and to count for the syncs.
  writtenBack_ += size;
  syncedTo_ += size;
  atPlaces_ = true;
  return start;
}

void OutputWriter::PlaceAt(std::uint64_t offset, std::string_view bytes) {
  NamingOutput(namedPath_, [&] { WriteAllAt(files_, file_, offset, bytes.data(), bytes.size()); });
  // The disk takes each piece at once, so that a sync beside has little left to wait for.
  files_.StartWriteBack(file_, offset, bytes.size());
  const std::uint64_t before = placed_.fetch_add(bytes.size(), std::memory_order_relaxed);
  if (syncBeside_ != nullptr && (before + bytes.size()) / kSyncStep != before / kSyncStep) {
    syncBeside_->Ask();
  }
}

bool OutputWriter::HasSyncBeside() noexcept {
  if (syncBeside_ != nullptr) return true;
  if (!threads_ || !files_.SyncsBeside()) return false;
  try {
    syncBeside_ = std::make_unique<SyncBeside>(files_, file_);
  } catch (const std::exception&) {
    // Without a thread for it, Close makes all of the output durable.
  }
  return syncBeside_ != nullptr;
}

void OutputWriter::SyncSoFar() noexcept {
  syncedTo_ = written_;
  if (!HasSyncBeside()) return;
  try {
    syncBeside_->Ask();
  } catch (const std::exception&) {
    // A sync not asked for is left to Close.
  }
}

void OutputWriter::Close() {
  if (!file_.IsOpen()) return;
  NamingOutput(namedPath_, [&] { CloseHere(); });
}

void OutputWriter::CloseHere() {
  try {
    Flush();
    if (syncBeside_ != nullptr) std::exchange(syncBeside_, nullptr)->Finish();
    CloseDurably(files_, file_);
    PutInPlace(files_, tempPath_, path_, replace_);
  } catch (const FolderNotSyncedError& e) {
    // The output is in place: only its name may not be durable yet.
    file_ = File();
    tempPath_.clear();
    throw FolderNotSyncedError(namedPath_, e.Cause());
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

void OutputWriter::Abandon() noexcept {
  syncBeside_.reset();
  atPlaces_ = false;
  file_ = File();
  if (!tempPath_.empty()) files_.RemoveTemporary(tempPath_);
  tempPath_.clear();
  SetSpace(buffer_.data(), buffer_.data());
}

}  // namespace kalvora
