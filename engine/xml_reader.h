#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "io_error.h"

// The one XML reader of each platform (expat on Linux, XmlLite on Windows), behind the same
// calls: it reads a document in UTF-8 from a source piece by piece and hands its elements,
// attributes and text on. No DTD is ever read and no entity beyond XML's own is ever expanded,
// so that no document can load a file or grow without bound.
namespace kalvora {

// XML's white space: a space, a TAB, a CR and an LF.
inline constexpr std::string_view kXmlSpace = " \t\r\n";

// True for a byte of kXmlSpace.
constexpr bool IsXmlSpace(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where a reader takes the document's bytes from, in UTF-8.
class XmlSource {
 public:
  // Puts up to size of the next bytes into data and returns how many; 0 only at the end.
  // Throws IoError.
  virtual std::size_t Read(char* data, std::size_t size) = 0;

 protected:
  ~XmlSource() = default;
};

// One attribute of an element, both texts in UTF-8 as the document means them.
struct XmlAttribute {
  std::string_view name;  // without its namespace prefix
  std::string_view value;
};

// Where in the document the element that starts now stands, found only where a handler asks:
// a reader may have to go over every byte since it last found a line.
class XmlPlace {
 public:
  // The line the element starts at, from 1.
  virtual std::uint64_t Line() const = 0;

 protected:
  ~XmlPlace() = default;
};

// What a reader hands on of a document, in its order.
class XmlHandler {
 public:
  // An element starts at place; name is without its namespace prefix. Both stay valid only
  // during the call. A handler may throw to stop the reading.
  virtual void StartElement(std::string_view name, std::span<const XmlAttribute> attributes,
                            const XmlPlace& place) = 0;
  // Whether StartElement is given the attributes of the elements named name (without prefix);
  // the others come without any, and the reader spends no time on them.
  virtual bool WantsAttributes(std::string_view name) const noexcept = 0;
  // The element opened last ends.
  virtual void EndElement() = 0;
  // Text of the element open now, its entities and character references decoded, CDATA as
  // it stands; the text between two tags may come in several pieces.
  virtual void Text(std::string_view utf8) = 0;

 protected:
  ~XmlHandler() = default;
};

// Reads the document of source step by step, handing it to handler in its order, so that the
// handler can pass on what it has between two steps.
class XmlReader {
 public:
  // A reader of source for handler, both of which must outlive it.
  XmlReader(XmlSource& source, XmlHandler& handler);
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;
  ~XmlReader();

  // Reads on, about one piece of the source; false once the document is read to its end. Throws
  // as ReadXml does, and the reader is done with then.
  bool ReadMore();

 private:
  class Steps;  // the platform's own reader
  std::unique_ptr<Steps> steps_;
};

// Reads the document of source to its end, handing it to handler. Throws IoError of kind
// kXmlNotWellFormed, kXmlCutShort (the document ends inside an element or before one) or
// kXmlRefused (a DTD), with the line and column in its text; whatever source or handler throw
// goes through unchanged.
void ReadXml(XmlSource& source, XmlHandler& handler);

// The failure of kind for a document whose reading broke at line and column (both from 1):
// the kind's text with "(Zeile L, Spalte C)" after it.
IoError XmlError(IoErrorKind kind, std::uint64_t line, std::uint64_t column);

// name without the namespace prefix before its colon.
constexpr std::string_view LocalName(std::string_view name) noexcept {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace kalvora
