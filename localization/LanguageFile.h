#pragma once

#include <pugixml.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexil {

// Reading of a language file: the XML document in the encoding it declares,
// and the rules for the texts of its key elements. Any thread; the functions
// keep no state. Failures raise std::runtime_error naming the cause.
class TLanguageFile {
 public:
  // The parsed document of the file at `path`. A byte-order mark or a UTF-8,
  // UTF-16, UTF-32 or Latin-1 declaration is read as is; any other declared
  // encoding is converted to UTF-8 first. Raises when the file cannot be
  // read, the encoding is unknown or the XML is not well-formed.
  static std::unique_ptr<pugi::xml_document> Read(const std::string& path);

  // The text of a key element: none when it was written empty; raises when
  // it holds anything but one text or CDATA node (an element, a comment,
  // several nodes).
  static std::optional<std::string> KeyText(pugi::xml_node key);

  // The conversion letters of a text's placeholders in order ("%s of %d"
  // gives "sd"); "%%" is no placeholder.
  static std::string Placeholders(std::string_view text);

  // Whether `text` is the mark that empties a sentence fragment: "[EMPTY]"
  // in any case, and with `trimmed` also with blanks and control characters
  // around it.
  static bool IsEmptyMark(std::string_view text, bool trimmed);
};

}  // namespace vexil
