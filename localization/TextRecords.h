#pragma once

#include <span>
#include <string_view>

namespace vexil {

// How a language file fills a text.
enum class TTextKeyKind {
  tkPlain,            // the key's text replaces the default
  tkFragment,         // a sentence fragment: "[EMPTY]" (any case) empties it
  tkTrimmedFragment,  // as tkFragment, blanks around "[EMPTY]" allowed
  tkNotRead,          // no key fills it; it keeps what LoadDefault gives
  tkWrittenOnly,      // a written file carries its key, but reading it fills nothing
};

// Whether a language file's key fills the text.
constexpr bool IsReadFromFile(TTextKeyKind kind) {
  return kind != TTextKeyKind::tkNotRead && kind != TTextKeyKind::tkWrittenOnly;
}

// One text of a record: its field name and the key element a language file
// gives it under (empty: the field name itself).
struct TTextField {
  std::string_view name;
  std::string_view key = {};
  TTextKeyKind kind = TTextKeyKind::tkPlain;

  std::string_view Key() const { return key.empty() ? name : key; }
};

// One area of the user interface: the record name texts are read under
// ("Errors"), the section element of a language file and the record's texts.
struct TTextRecord {
  std::string_view name;
  std::string_view section;
  std::span<const TTextField> fields;
};

// The 44 records of the text table in their fixed order; a text's position
// in this order (records, then fields) is its index in the table. Static
// data, safe on every thread.
std::span<const TTextRecord> TextRecords();

}  // namespace vexil
