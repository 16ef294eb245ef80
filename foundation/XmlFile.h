#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>

namespace vexil {

// Reading of an XML file in the encoding it declares. Any thread; keeps no
// state. Failures raise std::runtime_error naming the cause.
class TXmlFile {
 public:
  // The parsed document of the file at `path`. A byte-order mark or a UTF-8,
  // UTF-16, UTF-32 or Latin-1 declaration is read as is; any other declared
  // encoding is converted to UTF-8 first (iconv). Raises when the file
  // cannot be read, the encoding is unknown or the XML is not well-formed.
  // `options` are pugixml's parse options.
  static std::unique_ptr<pugi::xml_document> Read(const std::string& path,
                                                  unsigned options = pugi::parse_default);
};

}  // namespace vexil
