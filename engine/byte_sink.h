#pragma once

#include <string>
#include <string_view>

namespace kalvora {

// Where a transform puts the line it makes, piece by piece, so that a run writes the pieces
// straight into its output buffer and no line is ever held twice.
class ByteSink {
 public:
  // Takes bytes after those it already has.
  virtual void Append(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// A sink that collects the bytes in a string.
class StringSink final : public ByteSink {
 public:
  // Appends to out, which must outlive the sink.
  explicit StringSink(std::string& out) : out_(out) {}
  void Append(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string& out_;
};

// What transform makes of line, as a string.
template <typename Transform>
std::string Collected(Transform transform, std::string_view line) {
  std::string out;
  StringSink sink(out);
  transform(line, sink);
  return out;
}

}  // namespace kalvora
