#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "byte_buffers.h"
#include "code_page.h"
#include "line_chunk_reader.h"
#include "list_reading.h"
#include "xml_reader.h"

namespace kalvora {

// The text of an XML list in UTF-8, in the encoding the XML itself says, as appendix F of the
// XML 1.0 recommendation finds it: a byte-order mark; else UTF-16 by its first bytes "<?" in either
// byte order; else the declaration's encoding, UTF-8 where it names none. A declared single-byte
// code page is read through its table (SingleByteCodePage), ISO-8859-1 as the Windows-1252 that
// browsers read for it; one that no table serves is refused with IoError(kUnknownEncoding)
// naming it. A byte that is no UTF-8 becomes "?", and its line is noted in reading. Only a list
// that declares ISO-8859-1 or windows-1252 and is all valid UTF-8 beyond ASCII is read as UTF-8,
// as its writer meant it, which reading notes too. The declaration then names no encoding, and
// white space before the root element, which XmlLite may not take, becomes a comment of the
// same lines, so that both readers read the text alike.
class XmlListText final : public XmlSource {
 public:
  // The text of the list reader has open, from its start; reading learns what was decoded.
  XmlListText(LineChunkReader& reader, ListReading& reading) : reader_(reader), reading_(reading) {}

  std::size_t Read(char* data, std::size_t size) override;

 private:
  // How the list's bytes become UTF-8.
  enum class Source { kUtf8, kUtf16, kTable };

  // Finds the encoding from the first bytes, read into bytes_; true where the reader then had to
  // look through the whole list, which starts it again from the list's first byte.
  bool Start();
  // Appends the UTF-8 of bytes_ to text_; final says that no bytes follow.
  void Decode(bool final);
  // Makes each byte of bytes_ that is no UTF-8 a "?" where it is, and returns how many of them
  // go on: all but a sequence that their end cuts, which carry_ keeps for the next bytes.
  std::size_t CheckUtf8(bool final);
  // Counts the line ends of bytes, for the lines that notes name.
  void CountLines(std::string_view bytes) noexcept;
  // Makes the start of text_ one that both parsers read alike.
  void PrepareStart();

  LineChunkReader& reader_;
  ListReading& reading_;
  bool started_ = false;
  bool ended_ = false;
  Source source_ = Source::kUtf8;
  std::optional<Utf8FromUtf16> wide_;
  CodePageTable table_{};
  GrowingBuffer bytes_;
  std::string text_;        // the UTF-8 of bytes_ where it is decoded into a copy
  std::string_view piece_;  // the UTF-8 of the bytes read last, in text_ or in bytes_
  std::size_t next_ = 0;    // the first byte of piece_ not yet handed on
  std::string carry_;       // the start of a UTF-8 sequence that the last piece cut off
  std::uint64_t line_ = 1;
  std::uint64_t badLine_ = 0;  // the last line noted for a byte that is no UTF-8
  bool afterCr_ = false;
};

}  // namespace kalvora
