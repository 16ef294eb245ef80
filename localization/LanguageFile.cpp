#include "localization/LanguageFile.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vexil {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Unable to open the file " + path);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("Unable to read the file " + path);
  return bytes;
}

bool HasByteOrderMark(std::string_view bytes) {
  for (const std::string_view mark :
       {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFE\xFF"),
        std::string_view("\xFF\xFE"), std::string_view("\x00\x00\xFE\xFF", 4)}) {
    if (bytes.starts_with(mark)) return true;
  }
  return false;
}

// The encoding named by an 8-bit XML declaration, lower case; empty when
// there is none.
std::string DeclaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return {};
  const size_t open = declaration.find_first_of("\"'", name);
  if (open == std::string_view::npos) return {};
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  return Lower(declaration.substr(open + 1, close - open - 1));
}

std::string ToUtf8(const std::string& bytes, const std::string& encoding) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("Unknown encoding \"" + encoding + "\"");
  }
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &in, &inLeft, &to, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) {
    throw std::runtime_error("The file is not valid " + encoding + " text");
  }
  out.resize(out.size() - outLeft);
  return out;
}

pugi::xml_encoding EncodingOf(const std::string& declared) {
  if (declared.empty() || declared == "utf-8" || declared == "utf8") return pugi::encoding_utf8;
  if (declared == "iso-8859-1" || declared == "latin1" || declared == "iso_8859-1" ||
      declared == "latin-1") {
    return pugi::encoding_latin1;
  }
  return pugi::encoding_auto;
}

bool IsUnicodeName(const std::string& declared) {
  return declared.starts_with("utf-16") || declared.starts_with("utf-32") ||
         declared.starts_with("ucs");
}

}  // namespace

std::unique_ptr<pugi::xml_document> TLanguageFile::Read(const std::string& path) {
  std::string bytes = ReadBytes(path);
  pugi::xml_encoding encoding = pugi::encoding_auto;
  if (!HasByteOrderMark(bytes)) {
    const std::string declared = DeclaredEncoding(bytes);
    encoding = EncodingOf(declared);
    if (encoding == pugi::encoding_auto && !IsUnicodeName(declared)) {
      bytes = ToUtf8(bytes, declared);
      encoding = pugi::encoding_utf8;
    }
  }
  auto document = std::make_unique<pugi::xml_document>();
  // Comments and processing instructions are kept, so that one beside a
  // key's text shows as a second node instead of vanishing.
  const pugi::xml_parse_result parsed =
      document->load_buffer(bytes.data(), bytes.size(),
                            pugi::parse_default | pugi::parse_comments | pugi::parse_pi, encoding);
  if (!parsed) {
    throw std::runtime_error(std::string("Not a well-formed language file: ") +
                             parsed.description() + " at offset " + std::to_string(parsed.offset));
  }
  return document;
}

std::optional<std::string> TLanguageFile::KeyText(pugi::xml_node key) {
  const pugi::xml_node first = key.first_child();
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
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  }
  return Lower(text) == "[empty]";
}

}  // namespace vexil
