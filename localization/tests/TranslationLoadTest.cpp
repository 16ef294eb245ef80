/*
 * Loads small language files into a table and checks which texts change, which keep their English
 * and what is logged. A test usually wraps its sections with Write, calls Load and reads single
 * texts back. Load starts from the English texts each time, so one test can load several files in
 * a row and judge each on its own. The last tests go the other way round: they change the table,
 * save it and load the result into a second table.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/tests/LogTestSupport.h"
#include "localization/TextRecords.h"
#include "localization/Translation.h"

namespace vexil {
namespace {

// The LogTest base supplies the sandbox folder, the log file and the means to stop and read the
// log. As a base it is built before the constructor and the table below make use of it.
class TranslationLoadTest : public test::LogTest {
 protected:
  // The log has to go to logFile before the first Load, since LoggedLoads counts the lines of that
  // file.
  TranslationLoadTest() { Log().SetLogFileName(logFile); }

  // A language file of the given sections, written as `bytes` exactly.
  std::string WriteRaw(const std::string& bytes, const std::string& name = "Deutsch.xml") {
    // Files written under the default name share one path and opening the stream empties the old
    // content, so a later call replaces the file of an earlier one.
    const std::string path = (sandbox.Dir("language") / name).string();
    // Binary mode keeps line breaks and UTF-16 bytes untouched. The stream is a temporary that
    // closes at the end of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Write(const std::string& sections) {
    // The sections go in without escaping or checking, which is what lets a test hand in malformed
    // XML.
    return WriteRaw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation>"
        "<Language>Deutsch</Language><LanguageKey>de</LanguageKey>" +
        sections + "</XMLTranslation>");
  }
  std::string Text(const char* record, const char* field) const {
    // Asks the fixture's own table directly, so the temporary tables that some tests create have
    // no say in the answer.
    return table.Text(record, field);
  }
  int LoggedLoads() {
    // The log is stopped before its file is read, so a test calls this last, after all its loads.
    StopLog();
    int count = 0;
    for (const auto& line : ReadLines(logFile)) {
      // Counts a line once, whatever its cause: a load that failed and a single text that was
      // rejected are both logged under this name.
      count += line.find("TTranslation.Load") != std::string::npos ? 1 : 0;
    }
    return count;
  }

  TTranslation table;
};

// A German text goes in before the empty path and the missing file are tried, because finding
// English proves a reset only in a table that held something else.
TEST_F(TranslationLoadTest, NoFileOrAnEmptyOneGivesTheEnglishTexts) {
  ASSERT_TRUE(
      table.Load(Write("<ErrorsTranslation><fileBusy>Belegt</fileBusy>"
                       "</ErrorsTranslation>")));
  EXPECT_EQ(Text("Errors", "fileBusy"), "Belegt");
  EXPECT_TRUE(table.Load(""));
  EXPECT_EQ(Text("Errors", "fileBusy"), "File in use");

  table.SetText("Errors", "fileBusy", "Belegt");
  // A missing file gives false, yet the table is back to English and nothing is logged, as the
  // count of 0 at the end shows.
  EXPECT_FALSE(table.Load((sandbox.Dir("language") / "missing.xml").string()));
  EXPECT_EQ(Text("Errors", "fileBusy"), "File in use");

  EXPECT_TRUE(table.Load(Write("")));
  EXPECT_EQ(Text("Common", "Exit"), "Exit");
  EXPECT_EQ(LoggedLoads(), 0);
}

// Names match by exact case for sections and keys alike, and an element that matches nothing is
// passed over without making Load fail.
TEST_F(TranslationLoadTest, KeysAreReadUnderTheirExactNamesAndTheFirstCounts) {
  ASSERT_TRUE(table.Load(
      Write("<CommonTranslation><Exit>Beenden</Exit><create>Anlegen</create>"
            "<file>Datei</file></CommonTranslation>"
            "<commontranslation><exit>falsch</exit></commontranslation>"
            "<ErrorsTranslation><fileBusy>Belegt</fileBusy><fileBusy>zweiter</fileBusy>"
            "<sourceFileNotExists/><fileNotFound>[EMPTY]</fileNotFound></ErrorsTranslation>"
            "<ErrorsTranslation><FileNotFound>falsch</FileNotFound><openFile>zweiter"
            "</openFile></ErrorsTranslation>"
            "<STaskPropertiesFormTranslation><\u00f1anNotSyncThisFile>Nicht synchron</"
            "\u00f1anNotSyncThisFile></STaskPropertiesFormTranslation>"
            "<SiteFolderDialogFormTranslation><selectCorvaneDirectory>%s-Ordner w\u00e4hlen</"
            "selectCorvaneDirectory></SiteFolderDialogFormTranslation>")));
  // The field name and the key in the file can differ: Common.Create is read from "create" and
  // Common.file1 from "file". In the first ErrorsTranslation the earlier fileBusy wins over the
  // later one, and the second ErrorsTranslation is not looked at, so neither of its two texts
  // arrives.
  const struct {
    const char* record;
    const char* field;
    const char* text;
  } cases[] = {
      {"Common", "Exit", "Exit"},  // its key is "exit"
      {"Common", "Create", "Anlegen"},
      {"Common", "file1", "Datei"},
      {"Errors", "fileBusy", "Belegt"},
      {"Errors", "sourceFileNotExists", "Source file does not exist"},  // written empty
      {"Errors", "FileNotFound", "[EMPTY]"},                            // no fragment
      {"Errors", "OpenFile", "Error while opening file"},  // only the first section counts
      {"STaskPropertiesForm", "\u00f1anNotSyncThisFile", "Nicht synchron"},
      {"SiteFolderDialogForm", "selectCorvaneDirectory", "%s-Ordner w\u00e4hlen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.record, c.field), c.text) << c.record << "." << c.field;
  }
}

// Two keys that a written file carries are never read back: a file that
// holds them loads as if they were absent.
TEST_F(TranslationLoadTest, TheKeysOnlyWrittenFillNothing) {
  // The English is taken from the table before loading, so the test holds whatever the wording of
  // these two defaults is.
  const std::string folder = Text("SyncTranslation", "SyncFolder");
  const std::string reanalyze = Text("Captions", "reanalyzeFolderErr");
  ASSERT_TRUE(table.Load(
      Write("<SyncTranslation><syncFolder>Ordner wird synchronisiert</syncFolder>"
            "<syncWarn>Warnung</syncWarn></SyncTranslation>"
            "<CaptionsTranslation><reanalyzeFolderErr>Neu analysieren fehlgeschlagen"
            "</reanalyzeFolderErr><renameItem>Umbenennen</renameItem></CaptionsTranslation>")));
  EXPECT_EQ(Text("SyncTranslation", "SyncFolder"), folder);
  EXPECT_EQ(Text("Captions", "reanalyzeFolderErr"), reanalyze);
  EXPECT_EQ(Text("SyncTranslation", "syncWarn"), "Warnung") << "their neighbours are read";
  EXPECT_EQ(Text("Captions", "RenameItem"), "Umbenennen");
}

TEST_F(TranslationLoadTest, TheEmptyMarkEmptiesOnlySentenceFragments) {
  // The mark is recognised in any letter case. The English of selectCorvaneDirectory holds a %s,
  // yet the emptied text is accepted, so a text emptied by the mark is not turned back for its
  // missing placeholder.
  ASSERT_TRUE(table.Load(
      Write("<SiteFolderDialogFormTranslation>"
            "<selectCorvaneDirectory> [empty]\t</selectCorvaneDirectory>"
            "<selectWhereToPut>[Empty]</selectWhereToPut></SiteFolderDialogFormTranslation>"
            "<ConfirmsTranslation><deleteItemFinal1>[EMPTY]</deleteItemFinal1>"
            "<deleteItemFinal2> [EMPTY] </deleteItemFinal2></ConfirmsTranslation>"
            "<InfosTranslation><emptyFolder1>[eMpTy]</emptyFolder1></InfosTranslation>")));
  EXPECT_EQ(Text("SiteFolderDialogForm", "selectCorvaneDirectory"), "");  // trimmed
  EXPECT_EQ(Text("SiteFolderDialogForm", "selectWhereToPut"), "");
  EXPECT_EQ(Text("Confirms", "DeleteItemFinal1"), "");
  EXPECT_EQ(Text("Confirms", "deleteItemFinal2"), " [EMPTY] ");  // kept as written
  EXPECT_EQ(Text("Infos", "emptyFolder1"), "");
}

// The first two faults are found while the sections are being read: a comment or a nested element
// means that the key does not hold one single text. The third breaks the XML itself, so parsing
// fails before any section is read.
TEST_F(TranslationLoadTest, AFaultKeepsWhatWasReadBeforeAndIsLogged) {
  const struct {
    const char* name;
    std::string errors;
  } cases[] = {
      {"comment beside a text", "<fileBusy>Belegt<!-- alt --></fileBusy>"},
      {"element inside a key", "<fileBusy><b>Belegt</b></fileBusy>"},
      {"not well-formed", "<fileBusy>Belegt</fileBusy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from English again, so the "Gibt es schon" of the first two rounds cannot
    // linger into the third.
    EXPECT_FALSE(
        table.Load(Write("<ServerMessagesTranslation><userExists>Gibt es schon"
                         "</userExists></ServerMessagesTranslation>"
                         "<ErrorsTranslation>" +
                         c.errors +
                         "</ErrorsTranslation>"
                         "<InfosTranslation><emptyFolder1>Ordner</emptyFolder1>"
                         "</InfosTranslation>")));
    // Turned into a std::string so that the characters are compared and not two pointers.
    const bool parsed = std::string(c.name) != "not well-formed";
    EXPECT_EQ(Text("ServerMessages", "userExists"),
              parsed ? "Gibt es schon" : "User already exists");
    EXPECT_EQ(Text("Errors", "fileBusy"), "File in use");
    EXPECT_EQ(Text("Infos", "emptyFolder1"), "This folder");  // after the fault
  }
  // One line for each of the three failed loads.
  EXPECT_EQ(LoggedLoads(), 3);
}

// The sections are read in their fixed order, which is not the order in the
// file nor the table's: a fault keeps exactly the sections read before it.
TEST_F(TranslationLoadTest, AFaultKeepsTheSectionsThatAreReadBeforeItsOwn) {
  // A template for the fault: "key" is replaced by a real key name, and the comment beside the
  // text is what makes the reading fail.
  const std::string bad = "<key>text<!-- note --></key>";
  const struct {
    const char* faulty;  // the section with the fault
    const char* key;     // the key of the fault (the first of its section)
    // Taken together the rows fix this reading order: Common, MainMenu, MainForm, Captions,
    // Recycle, ChangePassword, Messages, with UpdateDialogForm somewhere before Captions.
    std::vector<std::pair<const char*, const char*>> read, notRead;  // record, field
  } cases[] = {
      {"MainMenuTranslation", "main", {{"Common", "Exit"}}, {{"MainForm", "Account"}}},
      {"CaptionsTranslation",
       "programErr",
       {{"UpdateDialogForm", "eula"}, {"MainForm", "Account"}},
       {{"Messages", "ScreenshotHeaderMsg"}, {"RecycleForm", "Close"}}},
      {"ChangePasswordFormTranslation",
       "formCaption",
       {{"RecycleForm", "Close"}},
       {{"Messages", "ScreenshotHeaderMsg"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faulty);
    // Written in the table's order, the faulty section among them.
    std::string sections =
        "<MainFormTranslation><account>Konto</account></MainFormTranslation>"
        "<CommonTranslation><exit>Beenden</exit></CommonTranslation>"
        "<MessagesTranslation><ScreenshotHeaderMsg>Bild in %s:</ScreenshotHeaderMsg>"
        "</MessagesTranslation>"
        "<UpdateDialogFormTranslation><eula>Lizenz</eula></UpdateDialogFormTranslation>"
        "<RecycleFormTranslation><close>Zu</close></RecycleFormTranslation>";
    std::string fault = bad;
    // The first replacement is complete before rfind runs, so rfind searches the changed string
    // and finds the closing tag although the new name has another length. With "main" the result
    // is "<main>text<!-- note --></main>".
    fault.replace(fault.find("key"), 3, c.key).replace(fault.rfind("key"), 3, c.key);
    // The faulty section goes in front of all the others, so a section found to be read was taken
    // in although it stands behind the fault in the file.
    sections = "<" + std::string(c.faulty) + ">" + fault + "</" + c.faulty + ">" + sections;
    EXPECT_FALSE(table.Load(Write(sections)));
    for (const auto& [record, field] : c.read) {
      // A new table serves as the English reference: a text that differs from it must have come
      // from the file.
      EXPECT_NE(Text(record, field), TTranslation().Text(record, field)) << record << "." << field;
    }
    for (const auto& [record, field] : c.notRead) {
      EXPECT_EQ(Text(record, field), TTranslation().Text(record, field)) << record << "." << field;
    }
  }
}

TEST_F(TranslationLoadTest, ATextWithOtherPlaceholdersKeepsItsEnglish) {
  // CopyTo changes %s to %d, so it stays English, while "%%" in GetLink is no placeholder and
  // mes1_ keeps its %s. The rejected text costs one log line, but Load still returns true.
  ASSERT_TRUE(
      table.Load(Write("<SyncMenuLang><CopyTo>Nach %d kopieren</CopyTo>"
                       "<GetLink>100%% Links</GetLink></SyncMenuLang>"
                       "<SyncTranslation><mes1_>Konto %s:</mes1_></SyncTranslation>")));
  EXPECT_EQ(Text("SyncMenuLang", "CopyTo"), "Copy to %s");
  EXPECT_EQ(Text("SyncMenuLang", "GetLink"), "100%% Links");
  EXPECT_EQ(Text("SyncTranslation", "mes1_"), "Konto %s:");
  EXPECT_EQ(LoggedLoads(), 1);
}

// iconv moves the pointers and lowers the remaining counts as it converts, so the result is
// measured by what is left of the buffer. Ten ASCII letters to UTF-16LE get 48 bytes, use 20 and
// leave 28.
std::string Encode(const std::string& utf8, const char* encoding) {
  const iconv_t converter = iconv_open(encoding, "UTF-8");
  std::string out(utf8.size() * 4 + 8, '\0');
  // iconv takes a pointer to non-const characters but only reads the input, so the cast does not
  // alter utf8.
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = out.data();
  size_t outLeft = out.size();
  iconv(converter, &in, &inLeft, &to, &outLeft);
  iconv_close(converter);
  // The buffer may change its size only now, because iconv wrote through a pointer into it.
  out.resize(out.size() - outLeft);
  return out;
}

TEST_F(TranslationLoadTest, TheDeclaredEncodingIsRead) {
  const struct {
    const char* encoding;
    const char* text;
    const char* mark;
  } cases[] = {
      {"windows-1251", "\u0417\u0430\u043d\u044f\u0442", ""},
      {"KOI8-R", "\u0417\u0430\u043d\u044f\u0442", ""},
      {"ISO-8859-1", "Occup\u00e9", ""},
      {"UTF-16LE", "\u0417\u0430\u043d\u044f\u0442 \u00e9", "\xFF\xFE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // The declaration names the same encoding that Encode converts to, and it is converted along
    // with the rest. The root is called X here, so its name plays no part in the reading.
    const std::string document = "<?xml version=\"1.0\" encoding=\"" + std::string(c.encoding) +
                                 "\"?><X><ErrorsTranslation><fileBusy>" + c.text +
                                 "</fileBusy></ErrorsTranslation></X>";
    // Encoding to UTF-16LE by that name writes no byte order mark, so the row supplies it and it
    // is put in front unconverted. The text read back is compared as UTF-8.
    ASSERT_TRUE(table.Load(WriteRaw(c.mark + Encode(document, c.encoding))));
    EXPECT_EQ(Text("Errors", "fileBusy"), c.text);
  }
  // An unknown encoding is a logged failure. The table held the UTF-16 row's text just before, so
  // finding English afterwards shows that it was reset.
  EXPECT_FALSE(
      table.Load(WriteRaw("<?xml version=\"1.0\" encoding=\"x-klingon\"?>"
                          "<X><ErrorsTranslation><fileBusy>Q</fileBusy>"
                          "</ErrorsTranslation></X>")));
  EXPECT_EQ(Text("Errors", "fileBusy"), "File in use");
  EXPECT_EQ(LoggedLoads(), 1);
}

TEST_F(TranslationLoadTest, ASavedTableLoadsBackToTheSameTexts) {
  // Reading XML turns a raw CR LF into a single LF, so this text comes back equal only if Save
  // writes the CR in another form.
  table.SetText("Errors", "fileBusy", "Belegt\r\nweiter");
  // A key element without content would leave the English "permanently" in place, so the empty
  // text has to be carried by the file in a way that Load can tell from a missing one.
  table.SetText("Confirms", "deleteItemFinal2", "");
  table.SetText("Common", "Exit", "Beenden & <Ende>");
  const std::string path = (sandbox.Dir("language") / "Saved.xml").string();
  ASSERT_TRUE(table.Save(path));
  // The second table starts out English, so the changed texts can only have reached it through the
  // file.
  TTranslation loaded;
  ASSERT_TRUE(loaded.Load(path));
  for (const auto& [record, field] : {std::pair{"Errors", "fileBusy"},
                                      {"Confirms", "deleteItemFinal2"},
                                      {"Common", "Exit"},
                                      {"Errors", "openFile"}}) {
    EXPECT_EQ(loaded.Text(record, field), table.Text(record, field)) << record << "." << field;
  }
}

TEST_F(TranslationLoadTest, EverySectionOfASavedTableIsReadBack) {
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) {
      // The suffix makes each text differ from its English, so one that Load did not pick up is
      // noticed. It contains no percent sign, so the placeholders still match and no text is
      // rejected for them.
      table.SetText(record.name, field.name, table.Text(record.name, field.name) + " (de)");
    }
  }
  const std::string path = (sandbox.Dir("language") / "Saved.xml").string();
  ASSERT_TRUE(table.Save(path));
  TTranslation loaded;
  ASSERT_TRUE(loaded.Load(path));
  std::string notRead;
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) {
      // Fields whose kind is written but not read back are left out, as they are bound to keep
      // their English.
      if (!IsReadFromFile(field.kind) ||
          loaded.Text(record.name, field.name) == table.Text(record.name, field.name))
        continue;
      // Gathers the names and compares once at the end, so a single failure lists all the texts
      // that were lost.
      notRead += std::string(record.name) + "." + std::string(field.name) + " ";
    }
  }
  EXPECT_EQ(notRead, "");
}

}  // namespace
}  // namespace vexil
