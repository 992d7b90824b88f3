/*
 * Drives a reader through a whole document, and words errors with their position.
 */
#include "xml_reader.h"

#include <string>

namespace kalvora {

void ReadXml(XmlSource& source, XmlHandler& handler) {
  XmlReader reader(source, handler);
  // ReadMore itself calls handler, so the body stays empty.
  while (reader.ReadMore()) {
  }
}

IoError XmlError(IoErrorKind kind, std::uint64_t line, std::uint64_t column) {
  return IoError(kind, IoErrorText(kind) + " (Zeile " + std::to_string(line) + ", Spalte " +
                           std::to_string(column) + ")");
}

}  // namespace kalvora
