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
};

// Installs `table` (not owned); nullptr removes it.
void SetTextTable(const ITextTable* table);
// The installed table's text; empty when no table is installed yet.
std::string TranslatedText(std::string_view group, std::string_view key);

}  // namespace vexil
