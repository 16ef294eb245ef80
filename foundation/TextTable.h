#pragma once

#include <string>
#include <string_view>

namespace vexil {

// The program's translated texts, named by group and key ("Errors",
// "fileBusy"). The localization table installs itself here when it is made,
// so that layers below it (exceptions, the log) read the texts current at
// the moment they ask.
class ITextTable {
 public:
  virtual ~ITextTable() = default;
  // The text, or empty when the table has none.
  virtual std::string Text(std::string_view group, std::string_view key) const = 0;
  // Replaces the texts with those of a language file; true when loaded. A
  // table of fixed texts loads none.
  virtual bool Load(const std::string& /*path*/) { return false; }
  // Restores the built-in English texts.
  virtual void LoadDefault() {}
};

// Installs `table` (not owned); nullptr removes it.
void SetTextTable(ITextTable* table);
// Removes `table` when it is the installed one (a table going away).
void RemoveTextTable(const ITextTable* table);
// The installed table's text; empty when no table is installed yet. This is
// the one lookup of a text by its group and key for every layer and window.
std::string TranslatedText(std::string_view group, std::string_view key);
// The same text followed by ":", as a caption before its value shows it
// (the text "and a colon"); ":" alone when the table has no such text.
inline std::string TranslatedTextWithColon(std::string_view group, std::string_view key) {
  return TranslatedText(group, key) + ":";
}
// The text of that key of the "Errors" group.
inline std::string ErrorsText(std::string_view key) {
  return TranslatedText("Errors", key);
}
// Load and LoadDefault of the installed table; false (nothing done) without one.
bool LoadTextTable(const std::string& path);
bool LoadDefaultTextTable();

}  // namespace vexil
