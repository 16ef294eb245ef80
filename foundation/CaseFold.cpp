#include "foundation/CaseFold.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vexil {

std::string CaseFold(std::string_view text) {
  // Plain ASCII needs no trip through ICU: fold and upper agree on it.
  bool ascii = true;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out;
  if (ascii) {
    out.assign(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
    return out;
  }
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase(U_FOLD_CASE_DEFAULT).toUpper(icu::Locale::getRoot());
  unicode.toUTF8String(out);
  return out;
}

namespace {

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int CaseCompare(std::string_view a, std::string_view b) {
  // Two ASCII texts compare as their folded copies would, without making
  // them: this is the database's collation, called for every index step.
  if (IsAscii(a) && IsAscii(b)) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      const char x = AsciiUpper(a[i]);
      const char y = AsciiUpper(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  // UTF-8 byte order is code point order, so comparing the folded bytes
  // gives a stable, total order.
  return CaseFold(a).compare(CaseFold(b));
}

}  // namespace vexil
