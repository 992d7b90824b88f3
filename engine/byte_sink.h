#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kalvora {

// Where a transform puts the line it makes, piece by piece, so that a run writes the pieces
// straight into its output buffer and no line is ever held twice. A piece that fits the space
// the sink has made ready is copied there without a call; only the others go to Overflow.
class ByteSink {
 public:
  // Takes bytes after those it already has.
  void Append(std::string_view bytes) {
    if (bytes.size() <= static_cast<std::size_t>(end_ - next_)) {
      if (!bytes.empty()) std::memcpy(next_, bytes.data(), bytes.size());
      next_ += bytes.size();
      return;
    }
    Overflow(bytes);
  }

 protected:
  ~ByteSink() = default;

  // Takes bytes that do not fit the space made ready.
  virtual void Overflow(std::string_view bytes) = 0;
  // Makes the bytes from next up to end ready for Append to fill.
  void SetSpace(char* next, char* end) noexcept {
    next_ = next;
    end_ = end;
  }
  // Where Append puts its next byte.
  char* Next() const noexcept { return next_; }
  // For a sink whose buffer of size bytes at buffer was just written out: keeps bytes at the
  // buffer's start and makes the rest ready, or returns false for bytes that would fill it,
  // which the sink then writes out itself.
  bool KeepInBuffer(std::string_view bytes, char* buffer, std::size_t size) noexcept {
    if (bytes.size() >= size) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    SetSpace(buffer + bytes.size(), buffer + size);
    return true;
  }

 private:
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// A sink that can also leave room for bytes that other threads put in later, each at its own
// place, while the sink goes on after the room.
class PlacingSink : public ByteSink {
 public:
  // Whether PlaceAt may be called on several threads at once.
  virtual bool PlacesBeside() const noexcept = 0;
  // Leaves the next size bytes to PlaceAt and goes on after them; returns where they start.
  virtual std::uint64_t Reserve(std::uint64_t size) = 0;
  // Puts bytes at offset, inside the room that Skip left.
  virtual void PlaceAt(std::uint64_t offset, std::string_view bytes) = 0;

 protected:
  ~PlacingSink() = default;
};

// A sink that collects the bytes in a string.
class StringSink final : public ByteSink {
 public:
  // Appends to out, which must outlive the sink.
  explicit StringSink(std::string& out) : out_(out) {}

 private:
  void Overflow(std::string_view bytes) override { out_.append(bytes); }

  std::string& out_;
};

}  // namespace kalvora
