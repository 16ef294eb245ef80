/*
 * Reads an XML file into a pugixml document whatever its character encoding. The raw bytes are
 * first checked for a byte order mark; without one, the encoding named in the XML declaration
 * decides whether pugixml decodes the bytes itself or iconv turns them into UTF-8 beforehand.
 * Failures to open, convert or parse surface as std::runtime_error, so a caller gets either a
 * parsed document or an exception.
 */
#include "foundation/XmlFile.h"

#include <iconv.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace vexil {
namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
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
  // The last mark needs its explicit length, because its leading zero bytes would otherwise end
  // the string at once. The two-byte FF FE also matches the UTF-32 little-endian mark, which
  // begins with it.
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
  // Searches for the same quote character that opened the value, so encoding='Windows-1251' and
  // encoding="Windows-1251" both give windows-1251.
  const size_t close = declaration.find(declaration[open], open + 1);
  if (close == std::string_view::npos) return {};
  return Lower(declaration.substr(open + 1, close - open - 1));
}

std::string ToUtf8(const std::string& bytes, const std::string& encoding) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("Unknown encoding \"" + encoding + "\"");
  }
  // Reserves four bytes, the longest UTF-8 sequence, per input byte plus 16: 100 bytes get a
  // buffer of 416.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* to = out.data();
  size_t outLeft = out.size();
  const size_t done = iconv(converter, &in, &inLeft, &to, &outLeft);
  // Closed before the result is tested, so the failure path releases the converter too.
  iconv_close(converter);
  if (done == static_cast<size_t>(-1)) {
    throw std::runtime_error("The file is not valid " + encoding + " text");
  }
  // outLeft is the unused tail; cutting it keeps padding zeros out of the parser's input.
  out.resize(out.size() - outLeft);
  return out;
}

pugi::xml_encoding EncodingOf(const std::string& declared) {
  if (declared.empty() || declared == "utf-8" || declared == "utf8") return pugi::encoding_utf8;
  if (declared == "iso-8859-1" || declared == "latin1" || declared == "iso_8859-1" ||
      declared == "latin-1") {
    return pugi::encoding_latin1;
  }
  // Here auto means "not handled directly"; Read then chooses between iconv and pugixml's own
  // detection.
  return pugi::encoding_auto;
}

bool IsUnicodeName(const std::string& declared) {
  return declared.starts_with("utf-16") || declared.starts_with("utf-32") ||
         declared.starts_with("ucs");
}

}  // namespace

std::unique_ptr<pugi::xml_document> TXmlFile::Read(const std::string& path, unsigned options) {
  std::string bytes = ReadBytes(path);
  pugi::xml_encoding encoding = pugi::encoding_auto;
  if (!HasByteOrderMark(bytes)) {
    const std::string declared = DeclaredEncoding(bytes);
    encoding = EncodingOf(declared);
    // A declaration readable as 8-bit text contradicts a UTF-16, UTF-32 or UCS name, so such files
    // are left to pugixml's detection instead of being converted by that name.
    if (encoding == pugi::encoding_auto && !IsUnicodeName(declared)) {
      bytes = ToUtf8(bytes, declared);
      encoding = pugi::encoding_utf8;
    }
  }
  auto document = std::make_unique<pugi::xml_document>();
  // load_buffer parses its own copy, so the document outlives bytes. After a conversion, the
  // reported offset counts in the UTF-8 text, not in the file.
  const pugi::xml_parse_result parsed =
      document->load_buffer(bytes.data(), bytes.size(), options, encoding);
  if (!parsed) {
    throw std::runtime_error(std::string("Not a well-formed XML file ") + path + ": " +
                             parsed.description() + " at offset " + std::to_string(parsed.offset));
  }
  return document;
}

}  // namespace vexil
