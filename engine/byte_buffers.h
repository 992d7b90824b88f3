#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "byte_sink.h"

namespace kalvora {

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
  // The first byte.
  char* data() noexcept { return data_.get(); }
  // The first byte.
  const char* data() const noexcept { return data_.get(); }
  // How many bytes there are.
  std::size_t size() const noexcept { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
};

// The bytes of a line that runs past the read buffer. It grows with realloc, which moves a
// large block by remapping its pages instead of copying them, so that a line of any length is
// held about once.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;
  // Takes the bytes and memory of other, which is left empty.
  GrowingBuffer(GrowingBuffer&& other) noexcept { Swap(other); }
  // Trades bytes and memory with other.
  GrowingBuffer& operator=(GrowingBuffer&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~GrowingBuffer();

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
  // The first byte.
  char* data() noexcept { return data_; }
  // The first byte.
  const char* data() const noexcept { return data_; }
  // Trades bytes and memory with other.
  void Swap(GrowingBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  // How many bytes fit before the buffer must grow.
  std::size_t Capacity() const noexcept { return capacity_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A sink that collects bytes in memory of its own, growing as needed, so that most pieces are
// copied without a call.
class GrowingSink final : public ByteSink {
 public:
  // Forgets the bytes and keeps the memory, with room for at least room bytes; throws
  // std::bad_alloc.
  void Clear(std::size_t room = kFirstRoom);
  // The bytes so far.
  std::string_view View() noexcept;

 private:
  static constexpr std::size_t kFirstRoom = 64 * 1024;

  void Overflow(std::string_view bytes) override;

  GrowingBuffer bytes_;
};

// A sink that puts its bytes into the room a PlacingSink left, from a place on, a buffer at a
// time.
class PlacingBuffer final : public ByteSink {
 public:
  // Puts bytes into out from offset on, through a buffer of size bytes (at least 1).
  PlacingBuffer(PlacingSink& out, std::uint64_t offset, std::size_t size);
  // Puts the bytes still held into their place.
  void Finish();

 private:
  void Overflow(std::string_view bytes) override;

  PlacingSink& out_;
  std::uint64_t offset_;
  ByteBuffer buffer_;
};

}  // namespace kalvora
