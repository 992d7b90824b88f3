/*
 * Collects bytes in memory that is filled directly through the space a ByteSink was given, and
 * steps in when that space runs out. GrowingSink then enlarges its GrowingBuffer, while
 * PlacingBuffer hands its bytes to a PlacingSink and moves offset_ on. What was written is
 * measured from Next, so size_ and offset_ lag behind until View or Finish catches up.
 */
#include "byte_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kalvora {

GrowingBuffer::~GrowingBuffer() { std::free(data_); }

void GrowingBuffer::Append(const char* data, std::size_t size) {
  if (size == 0) return;
  std::memcpy(Room(size), data, size);
  size_ += size;
}

char* GrowingBuffer::Room(std::size_t more) {
  if (more > capacity_ - size_) {
    const std::size_t needed = size_ + more;
    // At least doubles, so that many small appends cost few moves: 4000 bytes held of 4096 and 200
    // more give 8192.
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{4096}});
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  return data_ + size_;
}

PlacingBuffer::PlacingBuffer(PlacingSink& out, std::uint64_t offset, std::size_t size)
    : out_(out), offset_(offset) {
  buffer_.Resize(std::max<std::size_t>(size, 1));
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
}

void PlacingBuffer::Finish() {
  const auto size = static_cast<std::size_t>(Next() - buffer_.data());
  SetSpace(buffer_.data(), buffer_.data() + buffer_.size());
  if (size == 0) return;
  out_.PlaceAt(offset_, std::string_view(buffer_.data(), size));
  offset_ += size;
}

void PlacingBuffer::Overflow(std::string_view bytes) {
  Finish();
  if (KeepInBuffer(bytes, buffer_.data(), buffer_.size())) return;
  out_.PlaceAt(offset_, bytes);
  offset_ += bytes.size();
}

void GrowingSink::Clear(std::size_t room) {
  bytes_.Clear();
  char* next = bytes_.Room(room);
  SetSpace(next, next + bytes_.Capacity());
}

std::string_view GrowingSink::View() noexcept {
  bytes_.Keep(static_cast<std::size_t>(Next() - bytes_.data()));
  return bytes_.View();
}

void GrowingSink::Overflow(std::string_view bytes) {
  const auto size = static_cast<std::size_t>(Next() - bytes_.data());
  // Room counts from size_, so this must come first; Room may also move the block, which is why
  // the space is set anew below.
  bytes_.Keep(size);
  char* room = bytes_.Room(std::max(bytes.size(), size));
  std::memcpy(room, bytes.data(), bytes.size());
  SetSpace(room + bytes.size(), bytes_.data() + bytes_.Capacity());
}

}  // namespace kalvora
