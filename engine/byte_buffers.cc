#include "byte_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kalvora {

SpillBuffer::~SpillBuffer() { std::free(data_); }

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

}  // namespace kalvora
