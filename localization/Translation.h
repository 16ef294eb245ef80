#pragma once

#include <pugixml.hpp>

#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/TextTable.h"

namespace vexil {

// The program's table of user-visible texts: the 1424 texts of the records
// of TextRecords(), read by record and field ("Errors", "fileBusy"). It
// starts with the built-in English texts; while it exists it is the text
// table every layer reads (TranslatedText).
//
// Threads: the main thread changes texts (LoadDefault, Load, SetText); any
// thread reads them. A reader copies its text under a short lock; a change of
// many texts builds the new set aside and swaps it in, and a replaced text is
// freed outside the lock, so a reader never sees a half-replaced or freed
// text. Nothing here raises; an unknown record or field reads as the empty
// text.
class TTranslation : public ITextTable {
 public:
  // Made with the English texts and installed as the text table.
  TTranslation();
  ~TTranslation() override;
  TTranslation(const TTranslation&) = delete;
  TTranslation& operator=(const TTranslation&) = delete;

  // The signed-in user's data folder, kept for the sign-in code, and the
  // language's name; main thread only, not read by the table itself.
  std::string Path;
  std::string Language;

  // Restores the English default of every text that has one, in place: the
  // texts without a default keep what they hold.
  void LoadDefault() override;
  // The same for one area each.
  void LoadServerMessages();
  void LoadCongratulationForm();
  void LoadFolderPropertiesFormHints();
  void LoadFormSearchFiles();
  void LoadLoginFormTranslation();
  void LoadTaskHintTranslation();
  void LoadChangePasswordFormTranslation();
  void LoadCommon();
  void LoadRecycle();
  void LoadSyncTranslation();
  void LoadMainFormTranslation();
  void LoadMessagesTranslation();
  void LoadProcessingStatus();

  // Starts from the English texts, then takes every text the language file
  // at `path` gives (an empty path: none, and true). False for a missing
  // file, and false, logged under "TTranslation.Load", when the file cannot
  // be read: the table then holds what was read before the fault. A text
  // whose placeholders differ from its English one keeps the English (logged).
  bool Load(const std::string& path) override;
  // Writes the current texts as a language file that Load reads back: the
  // language "English" ("en") whatever the texts are, the sections in the
  // order Load reads them, every key Load reads, as UTF-8 without
  // declaration or formatting. The file is replaced whole: False, logged
  // under "TTranslation.Save", when it cannot be written (the old file
  // stays) or a text holds a character XML cannot carry.
  bool Save(const std::string& path) const;
  // `text` with every "$NEW_LINE$" turned into CR LF.
  static std::string ReplaceNewLine(std::string_view text);
  // `text` without one pair of enclosing double quotes or parentheses.
  static std::string TrimDelims(std::string_view text);

  std::string Text(std::string_view group, std::string_view key) const override;
  // Changes one text (as a language file does); false for an unknown record
  // or field.
  bool SetText(std::string_view group, std::string_view key, std::string text);

 private:
  // Assigns the defaults of `record` (all records when empty), limited to
  // `fields` when given.
  void AssignDefaults(std::string_view record, std::span<const std::string_view> fields = {});
  using TTexts = std::vector<std::string>;  // by the index of TextRecords()
  // Reads the sections of a language file into `texts`; raises at a key
  // element that holds no single text.
  static void ReadSections(pugi::xml_node root, TTexts& texts);
  // The text of the section's first element named `key` into `field` when
  // that element has content; a missing or empty one leaves `field` as it
  // is (false). Raises as TLanguageFile::KeyText.
  static bool ReadTranslationKey(pugi::xml_node section, std::string_view key, std::string& field);
  TTexts Copy() const;
  void Replace(TTexts texts);

  std::mutex writer_;         // one change at a time, from copy to swap
  mutable std::mutex mutex_;  // held only to copy or swap texts
  TTexts texts_;
};

// The one text table of the program.
inline TGlobal<TTranslation> gTranslation;

// The program's start: makes the table, filled with English, before any other
// code reads a text; keeps the table when it exists already.
void CreateTranslation();
// The program's end: frees the table through the logging free; texts read
// empty afterwards.
void FreeTranslation() noexcept;

}  // namespace vexil
