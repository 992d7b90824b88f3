#include "xml_list_text.h"

#include <algorithm>
#include <cstring>

#include "byte_scan.h"
#include "io_error.h"
#include "path_names.h"

namespace kalvora {
namespace {

// The bytes read at a time: about what the parser is handed at a time, so that a piece is still
// in the processor's cache when it is checked, copied and parsed.
constexpr std::size_t kPieceBytes = 64 * 1024;

// The encoding the declaration at the start of head names, its letters as written; empty where
// there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view head) {
  if (!head.starts_with("<?xml")) return {};
  const std::string_view declaration = head.substr(0, head.find("?>"));
  const std::size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return {};
  const std::size_t open = declaration.find_first_of("\"'", name);
  if (open == std::string_view::npos) return {};
  const std::size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  std::string encoding;
  // Only the letters an encoding's name may have, so that the name can be shown as it is.
  for (const char c : declaration.substr(open + 1, close - open - 1)) {
    const bool named = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == ':';
    encoding += named ? c : '?';
  }
  return encoding;
}

// True for the names of the code page a list in Windows-1252 declares: browsers read
// ISO-8859-1 and US-ASCII as it too.
bool IsWindows1252(std::string_view encoding) noexcept {
  for (const std::string_view name : {"windows-1252", "cp1252", "iso-8859-1", "iso8859-1",
                                      "iso_8859-1", "latin1", "l1", "us-ascii", "ascii"}) {
    if (EqualNoCase(encoding, name)) return true;
  }
  return false;
}

}  // namespace

std::size_t XmlListText::Read(char* data, std::size_t size) {
  while (next_ == piece_.size()) {
    if (ended_) return 0;
    text_.clear();
    next_ = 0;
    bytes_.Clear();
    const bool first = !started_;
    // A UTF-8 sequence that the last piece cut off goes on in front of the next bytes.
    if (!carry_.empty()) {
      bytes_.Append(carry_.data(), carry_.size());
      carry_.clear();
    }
    bool final = reader_.ReadBytes(bytes_, kPieceBytes) == 0;
    // Where the reader had to look through the list first, it reads it again from its start.
    if (first && Start()) {
      bytes_.Clear();
      final = reader_.ReadBytes(bytes_, kPieceBytes) == 0;
    }
    // After the start, UTF-8 is checked where it was read: most of a list is copied once, into
    // the parser's buffer.
    if (!first && source_ == Source::kUtf8) {
      piece_ = bytes_.View().substr(0, CheckUtf8(final));
    } else {
      Decode(final);
      if (first) PrepareStart();
      piece_ = text_;
    }
    ended_ = final;
  }
  const std::size_t n = std::min(size, piece_.size() - next_);
  std::memcpy(data, piece_.data() + next_, n);
  next_ += n;
  return n;
}

bool XmlListText::Start() {
  started_ = true;
  const std::string_view head = bytes_.View();
  const ListEncoding read = reader_.Encoding();
  if (read == ListEncoding::kUtf16Le || read == ListEncoding::kUtf16Be) {
    // The reader found the byte-order mark and gives the text as UTF-8.
    reading_.encoding = read;
    return false;
  }
  using namespace std::string_view_literals;
  if (head.starts_with("<\0?\0"sv) || head.starts_with("\0<\0?"sv)) {
    reading_.encoding = head[0] == '<' ? ListEncoding::kUtf16Le : ListEncoding::kUtf16Be;
    wide_.emplace(reading_.encoding);
    source_ = Source::kUtf16;
    return false;
  }
  const std::string declared = DeclaredEncoding(head);
  // A list in UTF-8 is known as such by its byte-order mark, else by its first character beyond
  // ASCII.
  if (declared.empty() || EqualNoCase(declared, "utf-8") || EqualNoCase(declared, "utf8")) {
    if (read == ListEncoding::kUtf8) reading_.encoding = read;
    return false;
  }
  bool restarted = false;
  if (IsWindows1252(declared)) {
    // A writer that declares Latin-1 but writes UTF-8 meant UTF-8: the whole list says so.
    restarted = reader_.DetectUtf8();
    if (reader_.Encoding() == ListEncoding::kUtf8) {
      reading_.encoding = ListEncoding::kUtf8;
      reading_.utf8Despite = declared;
      return restarted;
    }
    for (int b = 0; b < 256; ++b) table_[b] = Cp1252Character(static_cast<unsigned char>(b));
  } else if (const std::optional<CodePageTable> table = SingleByteCodePage(declared)) {
    table_ = *table;
    reading_.codePage = declared;
  } else {
    throw IoError(kUnknownEncoding, IoErrorText(kUnknownEncoding) + ": " + declared);
  }
  source_ = Source::kTable;
  return restarted;
}

void XmlListText::Decode(bool final) {
  const std::string_view bytes = bytes_.View();
  switch (source_) {
    case Source::kUtf8:
      text_.append(bytes.substr(0, CheckUtf8(final)));
      return;
    case Source::kUtf16:
      wide_->Convert(bytes, text_);
      if (final) wide_->Finish(text_);
      return;
    case Source::kTable:
      break;
  }
  for (const unsigned char b : bytes) {
    if (b < 0x80) {
      text_ += static_cast<char>(b);
    } else {
      // A byte the code page leaves empty is no character: the fold writes "?" for it.
      AppendUtf8(table_[b] != 0 ? table_[b] : 0xFFFD, text_);
    }
  }
}

std::size_t XmlListText::CheckUtf8(bool final) {
  char* const bytes = bytes_.data();
  std::size_t size = bytes_.View().size();
  std::size_t counted = 0;
  std::size_t i = 0;
  while (i < size) {
    i = AsciiEnd(std::string_view(bytes, size), i);
    if (i == size) break;
    const std::size_t length = Utf8SequenceLength(std::string_view(bytes + i, size - i));
    if (length > 0 && length != kCutUtf8Sequence) {
      if (reading_.encoding == ListEncoding::kWindows1252) reading_.encoding = ListEncoding::kUtf8;
      i += length;
      continue;
    }
    if (length == kCutUtf8Sequence && !final) {
      carry_.assign(bytes + i, size - i);
      size = i;
      break;
    }
    CountLines(std::string_view(bytes + counted, i - counted));
    counted = i;
    if (badLine_ != line_) reading_.notUtf8.Add(line_);
    badLine_ = line_;
    bytes[i] = '?';
    ++i;
  }
  CountLines(std::string_view(bytes + counted, size - counted));
  return size;
}

void XmlListText::CountLines(std::string_view bytes) noexcept {
  // A CR LF is one line end, a lone CR or LF one each: every CR and LF, less each LF that a CR
  // comes before, also across the pieces.
  if (bytes.empty()) return;
  if (afterCr_ && bytes.front() == '\n') --line_;
  for (std::size_t at = 0; at < bytes.size(); at += 64) {
    const std::string_view block = bytes.substr(at);
    const std::uint64_t cr = ByteMask64(block, '\r');
    const std::uint64_t lf = ByteMask64(block, '\n');
    // Line ends are few in 64 bytes: each set bit is counted by clearing it.
    for (std::uint64_t ends = cr | lf; ends != 0; ends &= ends - 1) ++line_;
    for (std::uint64_t pairs = cr & (lf >> 1); pairs != 0; pairs &= pairs - 1) --line_;
    if (block.size() > 64 && (cr >> 63) != 0 && block[64] == '\n') --line_;
  }
  afterCr_ = bytes.back() == '\r';
}

void XmlListText::PrepareStart() {
  const std::string_view text = text_;
  std::string start;
  const std::size_t white = std::min(text.find_first_not_of(kXmlSpace), text.size());
  if (white > 0) {
    start.append("<!--").append(text.substr(0, white)).append("-->").append(text.substr(white));
  } else if (text.starts_with("<?xml")) {
    const std::size_t end = text.find("?>");
    const std::size_t name = text.substr(0, end).find("encoding");
    if (end == std::string_view::npos || name == std::string_view::npos) return;
    const std::size_t open = text.find_first_of("\"'", name);
    const std::size_t close = open < end ? text.find(text[open], open + 1) : end;
    if (close >= end) return;
    std::size_t from = name;
    while (from > 0 && IsXmlSpace(text[from - 1])) --from;
    start.append(text.substr(0, from)).append(text.substr(close + 1));
  } else {
    return;
  }
  text_ = std::move(start);
}

}  // namespace kalvora
