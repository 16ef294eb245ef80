/*
 * Parses a language file and applies the text rules that loading a translation needs: one text
 * node per key, placeholder kinds to compare with the English text, and the mark for an emptied
 * fragment.
 */
#include "localization/LanguageFile.h"

#include "foundation/CaseFold.h"
#include "foundation/XmlFile.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vexil {

std::unique_ptr<pugi::xml_document> TLanguageFile::Read(const std::string& path) {
  // Comments and processing instructions are kept, so that one beside a
  // key's text shows as a second node instead of vanishing.
  return TXmlFile::Read(path, pugi::parse_default | pugi::parse_comments | pugi::parse_pi);
}

std::optional<std::string> TLanguageFile::KeyText(pugi::xml_node key) {
  const pugi::xml_node first = key.first_child();
  // An element holding only blanks also ends here, since the parse flags in Read drop such text;
  // an empty CDATA section gives an empty string instead.
  if (!first) return std::nullopt;
  const bool text = first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata;
  if (!text || first.next_sibling()) {
    throw std::runtime_error(std::string("The element \"") + key.name() +
                             "\" holds more than one text");
  }
  return std::string(first.value());
}

std::string TLanguageFile::Placeholders(std::string_view text) {
  std::string kinds;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == '%') {
      i = j;
      continue;
    }
    // Skips index, width and precision: "%1:s" gives "s" and "%-8.2F" gives "f", while a "%" at
    // the very end adds nothing.
    while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                               std::string_view(":-.*").find(text[j]) != std::string_view::npos)) {
      ++j;
    }
    if (j < text.size())
      kinds += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
    i = j;
  }
  return kinds;
}

bool TLanguageFile::IsEmptyMark(std::string_view text, bool trimmed) {
  if (trimmed) {
    // Without the cast, UTF-8 bytes above 0x7F could be negative and count as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  }
  return SameText(text, "[EMPTY]");
}

}  // namespace vexil
