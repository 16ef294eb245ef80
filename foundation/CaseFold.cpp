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

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int CaseCompare(std::string_view a, std::string_view b) {
  // This is the database's collation, called for every index step, so the
  // ASCII head of both texts is compared in place, without folded copies.
  // Where either text leaves ASCII, both heads were equal and end on a
  // character boundary; folding is per character, so the folded tails order
  // the texts as their folded wholes would. UTF-8 byte order is code point
  // order, so comparing the folded bytes gives a stable, total order.
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (static_cast<unsigned char>(a[i]) >= 0x80 || static_cast<unsigned char>(b[i]) >= 0x80) {
      return CaseFold(a.substr(i)).compare(CaseFold(b.substr(i)));
    }
    const char x = AsciiUpper(a[i]);
    const char y = AsciiUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // One text is the other's head: a non-empty tail never folds to nothing.
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace vexil
