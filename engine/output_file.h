#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_buffers.h"
#include "byte_sink.h"
#include "file_system.h"
#include "platform_files.h"

namespace kalvora {

class SyncBeside;

// Writes an output file through a buffer without ever exposing half a file: the bytes go to a
// fresh temporary file beside the output, and only Close puts it in the output's place. Until
// then, and after any failure, a file already at the output path stays exactly as it was.
class OutputWriter final : public PlacingSink {
 public:
  // A writer into files.
  explicit OutputWriter(FileSystem& files = platform::SystemFiles()) noexcept;
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  // Abandons an output that was not closed.
  ~OutputWriter();

  // Starts the output that Close will put at path, or at what a link there leads to; throws
  // IoError when it cannot, and OutputExistsError when a file is there that must not be
  // replaced.
  void Create(const std::string& path, Replace replace = Replace::kAllowed);

  // Whether the writer may sync what it wrote on a thread of its own while it writes on; a
  // writer starts with threads allowed.
  void AllowThreads(bool allowed) noexcept { threads_ = allowed; }

  // Writes the bytes of s and nothing else.
  void WriteRaw(std::string_view s) { Append(s); }

  // Whether the file system writes at places on several threads at once.
  bool PlacesBeside() const noexcept override { return files_.WritesAtPlaces(); }
  // Leaves room for size bytes and goes on after it; the bytes written from then on go to
  // their places too. Returns where the room starts.
  std::uint64_t Reserve(std::uint64_t size) override;
  // Writes bytes at offset inside a room that Skip left; where PlacesBeside, on any thread.
  void PlaceAt(std::uint64_t offset, std::string_view bytes) override;

  // Writes what is buffered, makes it durable and puts the complete file at the output path;
  // on failure throws IoError and leaves the path as it was.
  void Close();

  // Drops the unfinished output and its temporary file; the output path stays as it was.
  void Abandon() noexcept;

 private:
  void Overflow(std::string_view bytes) override;
  // Create, Overflow and Close, whose failures those name as the output's.
  void CreateAt(const std::string& path, Replace replace);
  void OverflowHere(std::string_view bytes);
  void CloseHere();
  void Flush();
  // Writes size bytes of data where the output goes on.
  void WriteHere(const char* data, std::size_t size);
  // Starts the thread that syncs beside the writing unless it runs already; false where the
  // system allows none or has no thread to spare.
  bool HasSyncBeside() noexcept;
  // Has what was written so far made durable on another thread, where the system allows it,
  // so that little is left for Close to wait for.
  void SyncSoFar() noexcept;
  std::string TemporaryPathBeside(const std::string& path);

  FileSystem& files_;
  File file_;
  // The output as the caller named it, and the file it stands for, behind any link.
  std::string namedPath_;
  std::string path_;
  std::string tempPath_;
  Replace replace_ = Replace::kAllowed;
  ByteBuffer buffer_;
  std::uint64_t written_ = 0;
  std::uint64_t writtenBack_ = 0;
  std::uint64_t syncedTo_ = 0;  // where the last sync beside was asked for
  bool threads_ = true;
  bool atPlaces_ = false;                 // since a Skip, every write goes to its place
  std::atomic<std::uint64_t> placed_{0};  // the bytes PlaceAt wrote
  std::unique_ptr<SyncBeside> syncBeside_;
};

}  // namespace kalvora
