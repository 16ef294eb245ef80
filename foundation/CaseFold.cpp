#include "foundation/CaseFold.h"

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

int CaseCompare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order, so comparing the folded bytes
  // gives a stable, total order.
  return CaseFold(a).compare(CaseFold(b));
}

}  // namespace vexil
