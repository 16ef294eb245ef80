/*
 * Checks the in-memory text table: its built-in English defaults, access by record and field name,
 * the string helpers, and its role as the source of translated texts for the rest of the program.
 * Constructing a TTranslation installs it, after which TranslatedText, exceptions and file-type
 * lists take their wording from it; destroying it uninstalls it. Because that installation is
 * shared by the whole process, a test must not leave a table alive for the next one. Several tests
 * overwrite the texts with a mark such as "translated" and then see which ones a reset has
 * changed.
 */
#include "localization/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/FileTypes.h"
#include "localization/TextRecords.h"

namespace vexil {
namespace {

// Calls `visit(record, field)` for every text of the table.
template <class Visit>
void ForEachText(Visit visit) {
  // The walk goes over the field names and not over the texts, so a visitor may call SetText while
  // it runs.
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) visit(record.name, field.name);
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, and the
  // UTF-8 bytes of a name such as one with U+00F1 are negative where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return lower;
}

// Covers the state before, during and after a table's life. Outside it a lookup answers "" and
// does not fail, the same answer as for an unknown key.
TEST(TranslationTest, InstallsItselfAsTheTextTableWhileItLives) {
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "");
  {
    TTranslation table;
    EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "File in use");
    EXPECT_EQ(TranslatedText("Errors", "noSuchKey"), "");
  }
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "");
}

// The colon is added to the current text at each call and is not stored, so it follows a change of
// language. An unknown key leaves just ":".
TEST(TranslationTest, ACaptionWithAColonIsTheCurrentTextFollowedByAColon) {
  TTranslation table;
  EXPECT_EQ(TranslatedTextWithColon("AccountForm", "State"), "State:");
  table.SetText("AccountForm", "State", "Zustand");
  EXPECT_EQ(TranslatedTextWithColon("AccountForm", "State"), "Zustand:");
  EXPECT_EQ(TranslatedTextWithColon("AccountForm", "noSuchKey"), ":");
}

// The message is looked up when the exception is constructed, so three exceptions of one type can
// carry different texts. Load with an empty path counts as success and brings English back.
TEST(TranslationTest, ExceptionsReadTheTextsCurrentAtTheRaise) {
  TTranslation table;
  EXPECT_EQ(TFileBusyException("/a").Message(), "File in use");
  table.SetText("Errors", "fileBusy", "Datei in Benutzung");
  EXPECT_EQ(TFileBusyException("/a").Message(), "Datei in Benutzung");
  EXPECT_TRUE(table.Load(""));
  EXPECT_EQ(TFileBusyException("/a").Message(), "File in use");
}

TEST(TranslationTest, HoldsTheFortyFourRecordsWithTheirTexts) {
  const struct {
    const char* record;
    size_t texts;
  } expected[] = {
      {"ServerMessages", 3},
      {"SyncMenuLang", 12},
      {"SyncTranslation", 79},
      {"SelectFolderForm", 11},
      {"FormSearchFiles", 14},
      {"TaskForm", 7},
      {"AccountForm", 27},
      {"MainForm", 49},
      {"MainMenu", 24},
      {"LoginForm", 69},
      {"PopupMenus", 53},
      {"Common", 68},
      {"Toolbars", 34},
      {"SiteFolderDialogForm", 10},
      {"AboutForm", 5},
      {"CreateFolderForm", 4},
      {"DefaultDirectoryForm", 2},
      {"HistoryForm", 40},
      {"DTaskPropertiesForm", 8},
      {"FilePropertiesForm", 73},
      {"FolderPropertiesForm", 122},
      {"IEForm", 5},
      {"LinksForm", 12},
      {"OptionsForm", 63},
      {"RenameForm", 2},
      {"SendEmailForm", 7},
      {"STaskPropertiesForm", 16},
      {"URLsDownloadForm", 8},
      {"ViewLogForm", 4},
      {"WelcomeForm", 12},
      {"Messages", 6},
      {"Captions", 85},
      {"Confirms", 27},
      {"Errors", 195},
      {"Infos", 71},
      {"Questions", 22},
      {"ProcessingStatus", 69},
      {"StatusBars", 2},
      {"TaskHint", 51},
      {"UpdateDialogForm", 8},
      {"ReportAbuseForm", 14},
      {"RecycleForm", 20},
      {"CongratulationForm", 3},
      {"ChangePasswordForm", 8},
  };
  const auto records = TextRecords();
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(records.size(), std::size(expected));
  size_t total = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].name, expected[i].record);
    EXPECT_EQ(records[i].fields.size(), expected[i].texts) << expected[i].record;
    total += records[i].fields.size();
    // A language file finds a field by name, also when it writes it in other case.
    std::set<std::string> folded;
    // insert reports false when the lower-case name is already in the set. Two fields of one
    // record named "Create" and "create" would clash here, while the same name in two records is
    // fine.
    for (const auto& field : records[i].fields) {
      EXPECT_TRUE(folded.insert(Lower(field.name)).second) << records[i].name << "." << field.name;
    }
  }
  // The sum of the 44 counts above. Adding or removing a field changes its record's row, this
  // total and the count in the next test.
  EXPECT_EQ(total, 1424u);
}

// Writing everything first and reading in a second pass exposes two names that share one storage
// place: the later write, say "Errors/fileBusy", would show up under the other name.
TEST(TranslationTest, EveryTextCanBeSetAndReadBackUnderItsExactNames) {
  TTranslation table;
  size_t count = 0;
  ForEachText([&](std::string_view record, std::string_view field) {
    const std::string text = std::string(record) + "/" + std::string(field);
    EXPECT_TRUE(table.SetText(record, field, text));
    ++count;
  });
  ForEachText([&](std::string_view record, std::string_view field) {
    EXPECT_EQ(table.Text(record, field), std::string(record) + "/" + std::string(field));
  });
  EXPECT_EQ(count, 1424u);
}

// Names must match exactly, including case, even though a language file may spell a key in another
// case. A refused SetText returns false, which is how a caller learns of a misspelt name.
TEST(TranslationTest, UnknownNamesReadEmptyAndCannotBeSet) {
  TTranslation table;
  const struct {
    const char* record;
    const char* field;
  } unknown[] = {
      {"Errors", "noSuchKey"},
      {"NoSuchRecord", "fileBusy"},
      {"errors", "fileBusy"},  // names keep their case
      {"Errors", "filebusy"},
      {"Errors", ""},
      {"", ""},
      // The field begins with U+00F1, not with a Latin "c".
      {"STaskPropertiesForm", "canNotSyncThisFile"},
      {"STaskPropertiesForm", "cañNotSyncThisFile"},
  };
  for (const auto& u : unknown) {
    EXPECT_EQ(table.Text(u.record, u.field), "") << u.record << "." << u.field;
    EXPECT_FALSE(table.SetText(u.record, u.field, "x")) << u.record << "." << u.field;
  }
  EXPECT_EQ(table.Text("STaskPropertiesForm", "\u00f1anNotSyncThisFile"), "Can't sync this file");
  EXPECT_TRUE(table.SetText("STaskPropertiesForm", "\u00f1anNotSyncThisFolder", "Nicht"));
  EXPECT_EQ(table.Text("STaskPropertiesForm", "\u00f1anNotSyncThisFolder"), "Nicht");
}

TEST(TranslationTest, LoadDefaultRestoresEnglishAndKeepsTheTextsWithoutADefault) {
  TTranslation table;
  // Eight fields that the English defaults never assign. They start out empty, and whatever is put
  // into them later outlives a reset.
  const struct {
    const char* record;
    const char* field;
  } withoutDefault[] = {
      {"SyncTranslation", "statusToUpdate"},
      {"SyncTranslation", "mes15_"},
      {"SyncTranslation", "mes16_"},
      {"SyncTranslation", "mes17_"},
      {"SyncTranslation", "mes18_"},
      {"LoginForm", "mes3_"},
      {"FolderPropertiesForm", "lCopyForumsCode"},
      {"FolderPropertiesForm", "lCopyHTMLCode"},
  };
  for (const auto& t : withoutDefault) EXPECT_EQ(table.Text(t.record, t.field), "");
  ForEachText([&](std::string_view record, std::string_view field) {
    table.SetText(record, field, "translated");
  });
  table.Path = "/home/u/.local/share/Vexil/u";
  table.LoadDefault();

  size_t kept = 0;
  // Counts the texts that still carry the mark, so 1424 - 8 = 1416 must have been reset.
  ForEachText([&](std::string_view record, std::string_view field) {
    kept += table.Text(record, field) == "translated";
  });
  // The count and the loop after it work together: eight texts were kept and these eight are among
  // them, so no other was.
  EXPECT_EQ(kept, std::size(withoutDefault));
  for (const auto& t : withoutDefault) EXPECT_EQ(table.Text(t.record, t.field), "translated");
  EXPECT_EQ(table.Text("Errors", "fileBusy"), "File in use");
  // An empty default is still a default: this text was reset to "", unlike those in the list,
  // which kept the mark.
  EXPECT_EQ(table.Text("LoginForm", "wPage3Text1_"), "");
  EXPECT_NE(table.Text("LoginForm", "wPage3Text1_v2"), "");
  // Path is not a text, so the reset leaves it alone.
  EXPECT_EQ(table.Path, "/home/u/.local/share/Vexil/u");
}

// Each step of the defaults assigns exactly the texts of its area.
TEST(TranslationTest, EachAreaStepAssignsTheDefaultsOfItsArea) {
  // Some counts are below the size of the record. LoginForm has 69 texts but mes3_ has no default,
  // which leaves 68; SyncTranslation loses five of its 79 that way, leaving 74. The hints step
  // covers 14 of the 122 folder texts.
  const struct {
    void (TTranslation::*step)();
    const char* record;
    size_t assigned;
  } steps[] = {
      {&TTranslation::LoadServerMessages, "ServerMessages", 3},
      {&TTranslation::LoadCongratulationForm, "CongratulationForm", 3},
      {&TTranslation::LoadFolderPropertiesFormHints, "FolderPropertiesForm", 14},
      {&TTranslation::LoadFormSearchFiles, "FormSearchFiles", 14},
      {&TTranslation::LoadLoginFormTranslation, "LoginForm", 68},
      {&TTranslation::LoadTaskHintTranslation, "TaskHint", 51},
      {&TTranslation::LoadChangePasswordFormTranslation, "ChangePasswordForm", 8},
      {&TTranslation::LoadCommon, "Common", 68},
      {&TTranslation::LoadRecycle, "RecycleForm", 20},
      {&TTranslation::LoadSyncTranslation, "SyncTranslation", 74},
      {&TTranslation::LoadMainFormTranslation, "MainForm", 49},
      {&TTranslation::LoadMessagesTranslation, "Messages", 6},
      {&TTranslation::LoadProcessingStatus, "ProcessingStatus", 69},
  };
  TTranslation table;
  for (const auto& s : steps) {
    // The mark is set again for each step, so that texts assigned by the previous step are not
    // counted twice.
    ForEachText([&](std::string_view record, std::string_view field) {
      table.SetText(record, field, "translated");
    });
    (table.*s.step)();
    size_t assigned = 0;
    ForEachText([&](std::string_view record, std::string_view field) {
      if (table.Text(record, field) == "translated") return;
      // A text without the mark was assigned by the step just run, and must belong to that step's
      // record.
      EXPECT_EQ(record, s.record) << field;
      ++assigned;
    });
    EXPECT_EQ(assigned, s.assigned) << s.record;
  }
  // Builds on the state after the loop, whose last step touched ProcessingStatus alone, so Caption
  // still carries the mark and can show that the hints step passes it by.
  table.SetText("FolderPropertiesForm", "folderwasshared", "translated");
  table.LoadFolderPropertiesFormHints();
  EXPECT_EQ(table.Text("FolderPropertiesForm", "folderwasshared"), "The folder was shared");
  EXPECT_EQ(table.Text("FolderPropertiesForm", "Caption"), "translated");
}

// The sequence needs both dollar signs and capital letters; anything else stays as it is. Two
// sequences side by side give two line breaks, and an existing CR LF is not doubled.
TEST(TranslationTest, ReplaceNewLineTurnsEverySequenceIntoCrLf) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"", ""},
      {"no break", "no break"},
      {"one$NEW_LINE$two", "one\r\ntwo"},
      {"$NEW_LINE$a$NEW_LINE$b$NEW_LINE$", "\r\na\r\nb\r\n"},
      {"$NEW_LINE$$NEW_LINE$", "\r\n\r\n"},
      {"$NEW_LINE", "$NEW_LINE"},
      {"$new_line$", "$new_line$"},
      {"a\r\nb", "a\r\nb"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTranslation::ReplaceNewLine(c.text), c.result) << c.text;
}

// The first and last characters must form a matching pair, so "a) is left alone. A single quote
// mark is not its own partner, only the outermost pair goes, and a blank outside the parentheses
// prevents the trimming.
TEST(TranslationTest, TrimDelimsDropsOnePairOfEnclosingQuotesOrParentheses) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"", ""},         {"a", "a"},           {"\"", "\""},       {"\"\"", ""},
      {"()", ""},       {"(a)", "a"},         {"\"a b\"", "a b"}, {"\"a)", "\"a)"},
      {"(a\"", "(a\""}, {"(\"a\")", "\"a\""}, {"((a))", "(a)"},   {" (a) ", " (a) "},
      {"a)", "a)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TTranslation::TrimDelims(c.text), c.result) << c.text;
}

// The reset to English comes before the file is read. A failed Load therefore returns false and
// still drops the previous language.
TEST(TranslationTest, LoadOfAPathStartsFromEnglish) {
  TTranslation table;
  table.SetText("Errors", "fileBusy", "Datei in Benutzung");
  EXPECT_FALSE(table.Load("/no/such/language.xml"));
  EXPECT_EQ(table.Text("Errors", "fileBusy"), "File in use");
}

TEST(TranslationTest, TheGlobalTableLivesFromStartToEnd) {
  // Requires that no earlier test left the global table behind, as CreateTranslation would then
  // keep the old one.
  ASSERT_EQ(gTranslation.Get(), nullptr);
  CreateTranslation();
  TTranslation* table = gTranslation.Get();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "File in use");
  // A second call keeps the existing table, so pointers to it and texts set in it stay valid.
  CreateTranslation();
  EXPECT_EQ(gTranslation.Get(), table);
  FreeTranslation();
  EXPECT_EQ(gTranslation.Get(), nullptr);
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "");
  // Freeing when there is no table must do nothing.
  FreeTranslation();
}

TEST(TranslationTest, AReplacedTableDoesNotRemoveItsSuccessor) {
  auto first = std::make_unique<TTranslation>();
  TTranslation second;
  second.SetText("Errors", "fileBusy", "second");
  // The second table took over as the installed one when it was constructed. Destroying the first
  // may uninstall only itself, or lookups would now give "".
  first.reset();
  EXPECT_EQ(TranslatedText("Errors", "fileBusy"), "second");
}

// Readers on other threads see one whole text or the other while the main
// thread swaps languages.
TEST(TranslationTest, ReadersSeeOnlyWholeTextsDuringLanguageSwaps) {
  TTranslation table;
  const std::string english = "File in use";
  const std::string german(200, 'D');  // long enough to live on the heap
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  // Odd readers use the installed table through TranslatedText and even ones ask the object
  // directly, four threads for each way. The index is captured by value because it changes while
  // the threads run.
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&, i] {
      while (!done.load()) {
        const std::string text =
            i % 2 ? TranslatedText("Errors", "fileBusy") : table.Text("Errors", "fileBusy");
        // The readers just count, and the main thread judges the totals after joining them.
        if (text != english && text != german) ++bad;
        ++reads;
      }
    });
  }
  // Alternates between a long and a short text, so a read that overlaps a write would be likely to
  // show a mixture of both.
  for (int swap = 0; swap < 1000; ++swap) {
    table.SetText("Errors", "fileBusy", german);
    table.LoadDefault();
  }
  // The flag has to be set before joining, as the readers loop until they see it. They use local
  // variables by reference, so they must all have ended before this function returns.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  // Without any completed read, the check for bad texts would pass without having tested anything.
  EXPECT_GT(reads.load(), 0);
}

// The built-in table holds the English file-type descriptions; a language
// changes them for a file-type table built after it.
TEST(TranslationTest, FileTypeDescriptionsAreTextsOfTheTable) {
  TTranslation table;
  const std::pair<const char*, const char*> english[] = {{".txt", "Text File"},
                                                         {".zip", "ZIP File"},
                                                         {".wav", "Microsoft Wave Sound Format"},
                                                         {".exe", "Program"},
                                                         {".unknown", "File"}};
  // Declared after the table on purpose, since the descriptions are taken from the table installed
  // at that moment. An extension that is not known, such as .unknown, gets the general "File".
  const TFileTypesList types;
  for (const auto& [ext, text] : english) {
    EXPECT_EQ(types.GetTypeByExt(ext)->description, text) << ext;
  }
  table.SetText("Common", "zipFile", "ZIP-Datei");
  // A fresh list is built here to pick up the changed text. The temporary lives until the
  // comparison is done, so the entry it returns can still be read.
  EXPECT_EQ(TFileTypesList().GetTypeByExt(".zip")->description, "ZIP-Datei");
}

}  // namespace
}  // namespace vexil
