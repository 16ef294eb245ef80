/*
 * Checks the XML file that Save writes from the text table: the order and spelling of its
 * elements, the escaping of its texts, and what happens when a save fails. A test changes texts
 * through SetText, saves into a sandbox folder, then judges the result either as raw bytes or as a
 * tree parsed by pugixml. One test loads the saved file into a second table to prove the round
 * trip. The failure tests also count the entries naming TTranslation.Save in the log, so they
 * depend on the fixture having set the log file before the save.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "foundation/tests/LogTestSupport.h"
#include "localization/TextRecords.h"
#include "localization/Translation.h"
#include "tests/support/SmallDisk.h"

namespace vexil {
namespace {

// Nodes that the helpers return point into the fixture's own document, while Bytes reads a file
// independently of any XML parser. Use Bytes where escaping or layout matters, because parsing
// hides both.
class TranslationSaveTest : public test::LogTest {
 protected:
  // The log name is set in the constructor, before a test body runs, so that an error logged by
  // the first save already lands in the file that LogUpToNow reads.
  TranslationSaveTest() { Log().SetLogFileName(logFile); }
  // Saves the table and reads the file back as an XML reader does.
  pugi::xml_node SaveAndRead() {
    const std::string path = (sandbox.Dir("lang") / "English.xml").string();
    // ASSERT macros cannot be used in a function that returns a value, so a failed save or parse
    // is only recorded here and the test goes on with whatever node results.
    EXPECT_TRUE(translation.Save(path));
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    return doc.document_element();
  }
  // pugixml answers a missing section or key with a null node, whose text is "". A test that must
  // tell an empty text from a missing element has to ask for the element itself.
  static std::string KeyText(pugi::xml_node root, const char* section, const char* key) {
    return root.child(section).child(key).text().get();
  }

  // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an
  // empty string.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The key names of a section in the file's order.
  static std::vector<std::string> Keys(pugi::xml_node section) {
    std::vector<std::string> keys;
    for (const pugi::xml_node key : section.children()) keys.emplace_back(key.name());
    return keys;
  }
  // Every text of the table, by record and field.
  std::map<std::string, std::string> AllTexts() const {
    // The map keys look like "Errors.fileBusy"; the failure test uses that form to fetch a single
    // old text from its snapshot.
    std::map<std::string, std::string> all;
    for (const auto& record : TextRecords()) {
      for (const auto& field : record.fields) {
        const std::string name = std::string(record.name) + "." + std::string(field.name);
        all[name] = translation.Text(record.name, field.name);
      }
    }
    return all;
  }

  // Owns the tree behind the nodes that SaveAndRead returns. Loading again discards that tree, so
  // nodes from an earlier call must not be used after a second one.
  pugi::xml_document doc;
};

// Where `run` stands in `keys`, consecutive and in its order; -1 when not.
long RunAt(const std::vector<std::string>& keys, const std::vector<std::string>& run) {
  // The run must match as one unbroken block with equal case: {"b", "c"} in {"a", "b", "c"} gives
  // 1, while {"a", "c"} gives -1.
  const auto at = std::search(keys.begin(), keys.end(), run.begin(), run.end());
  return at == keys.end() ? -1 : at - keys.begin();
}

TEST_F(TranslationSaveTest, TheFileHoldsOnlyTheElementsInTheirWrittenOrder) {
  const std::string path = (sandbox.Dir("lang") / "English.xml").string();
  ASSERT_TRUE(translation.Save(path));
  const std::string bytes = Bytes(path);
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // the file starts with this text. Even a declaration or byte order mark in front would fail.
  EXPECT_EQ(bytes.rfind("<XMLTranslation><Language>English</Language><LanguageKey>en</LanguageKey>"
                        "<ServerMessagesTranslation><",
                        0),
            0u)
      << bytes.substr(0, 200);
  // The element name starts with U+00F1, which must appear in the file as the two UTF-8 bytes C3
  // B1.
  EXPECT_NE(bytes.find("<\u00f1anNotSyncThisFile>Can't sync this file</"), std::string::npos)
      << "UTF-8 key names";

  // No white space between elements, no comments, declarations or attributes.
  pugi::xml_document raw;
  // By default pugixml drops comments, declarations and text made only of white space. These flags
  // keep them as nodes, so that the type checks below can notice them.
  ASSERT_TRUE(raw.load_file(path.c_str(), pugi::parse_full | pugi::parse_ws_pcdata));
  // The root element must be the document's sole child; a declaration or comment beside it would
  // raise the count to 2.
  ASSERT_EQ(std::distance(raw.children().begin(), raw.children().end()), 1);
  const pugi::xml_node root = raw.document_element();
  std::vector<std::string> sections;
  for (const pugi::xml_node section : root.children()) {
    ASSERT_EQ(section.type(), pugi::node_element);
    EXPECT_FALSE(section.first_attribute()) << section.name();
    sections.emplace_back(section.name());
    // The name was added just before, so sizes 1 and 2 stand for Language and LanguageKey. They
    // hold text directly and have no keys to walk.
    if (sections.size() <= 2) {
      EXPECT_EQ(section.first_child().type(), pugi::node_pcdata);
      continue;
    }
    for (const pugi::xml_node key : section.children()) {
      ASSERT_EQ(key.type(), pugi::node_element) << section.name();
      EXPECT_FALSE(key.first_attribute()) << key.name();
      // A key with an empty text has no children, so this loop passes it without a check.
      for (const pugi::xml_node text : key.children()) EXPECT_EQ(text.type(), pugi::node_pcdata);
    }
  }
  // The two language elements are followed by 44 sections, one for each text record. Their order
  // is not that of TextRecords: CommonTranslation, for instance, comes directly after AccountForm
  // here.
  const std::vector<std::string> expected = {"Language",
                                             "LanguageKey",
                                             "ServerMessagesTranslation",
                                             "SyncMenuLang",
                                             "SyncTranslation",
                                             "SelectFolderForm",
                                             "FormSearchFiles",
                                             "TaskForm",
                                             "AccountForm",
                                             "CommonTranslation",
                                             "MainMenuTranslation",
                                             "PopupMenuTranslation",
                                             "ToolbarTranslation",
                                             "MainFormTranslation",
                                             "LoginFormTranslation",
                                             "SiteFolderDialogFormTranslation",
                                             "AboutFormTranslation",
                                             "CreateFolderFormTranslation",
                                             "DefaultDirectoryFormTranslation",
                                             "HistoryFormTranslation",
                                             "DTaskPropertiesFormTranslation",
                                             "FilePropertiesFormTranslation",
                                             "FolderPropertiesFormTranslation",
                                             "IEFormTranslation",
                                             "LinksFormTranslation",
                                             "OptionsFormTranslation",
                                             "RenameFormTranslation",
                                             "SendEmailFormTranslation",
                                             "STaskPropertiesFormTranslation",
                                             "URLsDownloadFormTranslation",
                                             "ViewLogFormTranslation",
                                             "WelcomeFormTranslation",
                                             "UpdateDialogFormTranslation",
                                             "ReportAbuseFormTranslation",
                                             "CaptionsTranslation",
                                             "ConfirmsTranslation",
                                             "ErrorsTranslation",
                                             "InfosTranslation",
                                             "QuestionsTranslation",
                                             "ProcessingStatusTranslation",
                                             "StatusBarsTranslation",
                                             "TaskHintTranslation",
                                             "CongratulationFormTranslation",
                                             "RecycleFormTranslation",
                                             "ChangePasswordFormTranslation",
                                             "MessagesTranslation"};
  // Comparing whole lists catches a missing, added, renamed or moved section at once.
  EXPECT_EQ(sections, expected);

  // Each key once, but "create"; the places that differ from the reading
  // order, as runs of neighbours (`last`: the section ends with the run).
  const struct {
    const char* section;
    std::vector<std::string> run;
    bool last;
  } places[] = {
      {"MainMenuTranslation", {"viewHistory", "preferences", "GetMoreSpace", "miTHelp"}, true},
      {"MainMenuTranslation", {"language", "options"}, false},
      {"MainMenuTranslation", {"dropcopy", "dropmove"}, false},
      {"MainFormTranslation",
       {"UploadQueue", "DownloadQueue", "apply", "bandwidth", "about", "openFolder_",
        "launchCorvane_", "advanced"},
       true},
      {"LoginFormTranslation", {"usedpercent", "notenoughspace"}, false},
      {"LoginFormTranslation",
       {"resendConfirmation", "SignUpBtn", "LoginBtn", "NoAcc1", "NoAccLink", "NoAcc2",
        "NoAcc1Split", "NoAccLinkSplit"},
       false},
      {"HistoryFormTranslation", {"predhint", "nexthint"}, false},
      {"FolderPropertiesFormTranslation", {"invitedMembersHint", "inviteMembers"}, false},
      {"FolderPropertiesFormTranslation",
       {"owner", "UploadFilesHint", "WebGrabHint", "ViewOnlyPublicHint", "ViewAllHint",
        "CreateSubfoldersHint", "ViewSubfoldersHint", "OneClickDownloadHint", "ModeratorHint",
        "DeleteOrRenameHint", "SearchHint", "disableanonymusuploadhint", "updatefileshint",
        "showfileshint", "folderwasshared"},
       false},
      {"ErrorsTranslation", {"methodisntsupported", "saveToDBs"}, false},
      {"CommonTranslation", {"getmorespace", "create"}, false},
      {"CommonTranslation", {"onlypremiumusers", "create"}, false},
      {"SyncTranslation", {"syncWarn", "syncFolder"}, false},
      {"CaptionsTranslation", {"renameItem", "reanalyzeFolderErr"}, false},
  };
  // A section may appear in several rows, since each row pins down just one stretch of neighbours.
  // Keys outside the runs are not checked for order here.
  for (const auto& place : places) {
    const std::vector<std::string> keys = Keys(root.child(place.section));
    const long at = RunAt(keys, place.run);
    EXPECT_NE(at, -1) << place.section << " " << place.run.front();
    // A run that closes its section ends exactly at the key count: four names found at index 20
    // need a section of 24 keys.
    if (place.last) {
      EXPECT_EQ(at + place.run.size(), keys.size()) << place.run.front();
    }
  }
  // Language and LanguageKey pass through this loop too: their text node has an empty name, which
  // is counted once.
  for (const pugi::xml_node section : root.children()) {
    std::map<std::string, int> seen;
    for (const pugi::xml_node key : section.children()) ++seen[key.name()];
    for (const auto& [key, count] : seen) {
      const bool twice = std::string(section.name()) == "CommonTranslation" && key == "create";
      EXPECT_EQ(count, twice ? 2 : 1) << section.name() << "." << key;
    }
  }
  // Both "create" elements are filled from the one field Common.Create, so a translator's change
  // to that field has to show up in both places.
  std::vector<std::string> creates;
  for (const pugi::xml_node key : root.child("CommonTranslation").children("create"))
    creates.emplace_back(key.text().get());
  EXPECT_EQ(creates, std::vector<std::string>(2, translation.Text("Common", "Create")));
}

TEST_F(TranslationSaveTest, TextsAreWrittenAsTheFieldsHoldThemUnderTheirExactKeys) {
  // Mixes characters that must be escaped in element text with ones that must stay raw: <, > and &
  // become entities, while quotes, the UTF-8 bytes C3 A9, %s and the $NEW_LINE$ marker are written
  // unchanged.
  translation.SetText("Errors", "fileBusy", "%s <in> use & $NEW_LINE$ \"kept\" '\xc3\xa9'");
  const std::string path = (sandbox.Dir("lang") / "English.xml").string();
  ASSERT_TRUE(translation.Save(path));
  EXPECT_NE(Bytes(path).find("<fileBusy>%s &lt;in&gt; use &amp; $NEW_LINE$ \"kept\" '\xc3\xa9'"
                             "</fileBusy>"),
            std::string::npos);

  ASSERT_TRUE(doc.load_file(path.c_str()));
  const pugi::xml_node root = doc.document_element();
  // Keys whose spelling cannot be worked out from the field name by a simple rule, next to some
  // that match it exactly. The file key hanstcreatefileright, for example, carries the field
  // hasntCreateFileRight, so correcting a key's spelling would break the file format.
  const struct {
    const char* section;
    const char* key;
    const char* record;
    const char* field;
  } irregular[] = {
      {"MainFormTranslation", "veiwingoogleplay", "MainForm", "ViewInGooglePlay"},
      {"ErrorsTranslation", "hanstcreatefileright", "Errors", "hasntCreateFileRight"},
      {"FilePropertiesFormTranslation", "deteledesc", "FilePropertiesForm", "deleteDesc"},
      {"SyncTranslation", "deleteSharedFolderbyuser", "SyncTranslation",
       "deleteSharedFolderByUser"},
      {"LoginFormTranslation", "NoAcc1Split", "LoginForm", "NoAcc1Split"},
      {"FilePropertiesFormTranslation", "captionshare", "FilePropertiesForm", "captionShare"},
      {"LoginFormTranslation", "wPage3Text1_v2", "LoginForm", "wPage3Text1_v2"},
      {"STaskPropertiesFormTranslation", "\u00f1anNotSyncThisFolder", "STaskPropertiesForm",
       "\u00f1anNotSyncThisFolder"},
      {"SyncTranslation", "syncFolder", "SyncTranslation", "SyncFolder"},
      {"CaptionsTranslation", "reanalyzeFolderErr", "Captions", "reanalyzeFolderErr"},
  };
  for (const auto& key : irregular) {
    // Lookup by name is case-sensitive, so finding the element already proves the exact spelling
    // of its key.
    const pugi::xml_node element = root.child(key.section).child(key.key);
    ASSERT_TRUE(element) << key.key;
    EXPECT_EQ(element.text().get(), translation.Text(key.record, key.field)) << key.key;
    // Without this, an empty field and an empty element would compare equal and prove nothing
    // about the pairing.
    EXPECT_NE(translation.Text(key.record, key.field), "") << key.key;
  }
  // An empty plain text is an element without content.
  const pugi::xml_node empty = root.child("SyncTranslation").child("statusToUpdate");
  // A null node has no first child either, so the element must be known to exist before the next
  // check means anything.
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty.first_child());
}

TEST_F(TranslationSaveTest, EveryTextReadsBackAndAnEmptyOneKeepsTheReadersText) {
  // The running number makes the texts distinct. Two fields with the same English wording could
  // otherwise be swapped on the way through the file without being noticed.
  int n = 0;
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) {
      // Numbered in front, so that the placeholders stay those of the text.
      if (field.kind != TTextKeyKind::tkNotRead) {
        translation.SetText(
            record.name, field.name,
            "#" + std::to_string(++n) + " " + translation.Text(record.name, field.name));
      }
    }
  }
  // These two are emptied after the numbering loop, which would otherwise put a number in front of
  // them again.
  translation.SetText("SyncTranslation", "statusToUpdate", "");
  translation.SetText("Errors", "alreadySync", "");
  const std::string path = (sandbox.Dir("lang") / "Numbers.xml").string();
  ASSERT_TRUE(translation.Save(path));

  TTranslation loaded;
  // statusToUpdate has no built-in default, so the reset to English at the start of Load leaves
  // this text alone, and the empty element in the file must not overwrite it either.
  loaded.SetText("SyncTranslation", "statusToUpdate", "the reader's own");
  ASSERT_TRUE(loaded.Load(path));
  // The names of differing fields are gathered into one string, so a single failure lists them
  // together instead of stopping at the first.
  std::string differing;
  for (const auto& record : TextRecords()) {
    for (const auto& field : record.fields) {
      // Fields that are not filled from a file cannot be expected to match, and statusToUpdate is
      // left out because it keeps a different text on purpose.
      if (!IsReadFromFile(field.kind) || field.name == "statusToUpdate") continue;
      if (loaded.Text(record.name, field.name) != translation.Text(record.name, field.name))
        differing += std::string(record.name) + "." + std::string(field.name) + " ";
    }
  }
  EXPECT_EQ(differing, "");
  EXPECT_EQ(loaded.Text("SyncTranslation", "statusToUpdate"), "the reader's own");
  // Here the emptiness does survive the round trip, unlike for statusToUpdate, because this kind
  // of field is saved with a marker instead of an empty element.
  EXPECT_EQ(loaded.Text("Errors", "alreadySync"), "");
}

TEST_F(TranslationSaveTest, AnotherLanguageIsStillWrittenAsEnglish) {
  const std::string german = (sandbox.Dir("lang") / "Deutsch.xml").string();
  // The temporary stream closes its file at the end of this statement, so the content is complete
  // on disk before Load opens it.
  std::ofstream(german) << "<XMLTranslation><Language>Deutsch</Language><LanguageKey>de"
                           "</LanguageKey><ErrorsTranslation><fileBusy>Belegt</fileBusy>"
                           "</ErrorsTranslation></XMLTranslation>";
  ASSERT_TRUE(translation.Load(german));
  const pugi::xml_node root = SaveAndRead();
  // The two heading elements are fixed and do not follow the loaded file, while the texts below
  // them come from the table as it is now.
  EXPECT_STREQ(root.child("Language").text().get(), "English");
  EXPECT_STREQ(root.child("LanguageKey").text().get(), "en");
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "fileBusy"), "Belegt");
}

// A failed save leaves the table and any old file as they were, writes
// nothing and is logged once.
TEST_F(TranslationSaveTest, AFailedSaveChangesNothingAndIsLogged) {
  const std::filesystem::path lang = sandbox.Dir("lang");
  const std::string old = "<XMLTranslation><Language>Old</Language></XMLTranslation>";
  std::ofstream(lang / "Old.xml") << old;
  // Gives a folder the name of an XML file, so that the second case saves to a path that exists
  // but cannot be a file.
  std::filesystem::create_directories(lang / "Folder.xml");
  // Taken before the first failing save and compared at the end, so a change to any text by a
  // failed save is found.
  const auto before = AllTexts();

  const struct {
    const char* what;
    std::string path;
    const char* badText;
  } cases[] = {
      {"a folder that does not exist", (lang / "missing" / "English.xml").string(), nullptr},
      {"a path that is a folder", (lang / "Folder.xml").string(), nullptr},
      {"a control character", (lang / "Old.xml").string(), "bell \x07 here"},
  };
  int logged = 0;
  for (const auto& c : cases) {
    // The bad text is set for its own case and removed straight after the save, since the final
    // comparison expects the table of the snapshot.
    if (c.badText) translation.SetText("Errors", "fileBusy", c.badText);
    EXPECT_FALSE(translation.Save(c.path)) << c.what;
    if (c.badText) translation.SetText("Errors", "fileBusy", before.at("Errors.fileBusy"));
    // The log keeps growing, so the expected count rises with it: 1, 2, then 3 after the last
    // case. EXPECT_EQ evaluates its arguments once, which makes the increment inside it
    // dependable.
    EXPECT_EQ(CountOf(LogUpToNow("after " + std::string(c.what)), "TTranslation.Save"), ++logged)
        << c.what;
  }
  // Save must not create the missing parent folder.
  EXPECT_FALSE(std::filesystem::exists(lang / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(lang / "Folder.xml"));
  EXPECT_EQ(Bytes((lang / "Old.xml").string()), old);
  // The two entries are Old.xml and Folder.xml; a temporary file left behind by a failed save
  // would make three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lang), {}), 2) << "no leftovers";
  EXPECT_EQ(AllTexts(), before);
}

TEST_F(TranslationSaveTest, AFileThatCannotBeReplacedStaysAsItWas) {
  // The disk is given a limit of 1 << 20, or 1048576, so that it can be filled up. Where it cannot
  // be mounted the test is skipped, not failed.
  test::SmallDisk disk(sandbox.Dir("small"), 1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string path = (disk.Path() / "English.xml").string();
  const std::string old = "<XMLTranslation><Language>Old</Language></XMLTranslation>";
  std::ofstream(path) << old;
  // Filling has to follow the writing of the old file, which needs room itself.
  disk.Fill();
  EXPECT_FALSE(translation.Save(path));
  EXPECT_EQ(Bytes(path), old);
  EXPECT_EQ(CountOf(LogUpToNow(), "TTranslation.Save"), 1);
  disk.Unfill();
  // The same call succeeds once there is space again, which shows that the failure came from the
  // full disk and not from the path or the texts.
  EXPECT_TRUE(translation.Save(path));
  EXPECT_NE(Bytes(path), old);
}

TEST_F(TranslationSaveTest, WritesTheTextsAsALanguageFile) {
  const pugi::xml_node root = SaveAndRead();
  EXPECT_STREQ(root.name(), "XMLTranslation");
  EXPECT_STREQ(root.first_child().name(), "Language");
  EXPECT_STREQ(root.first_child().text().get(), "English");
  EXPECT_STREQ(root.first_child().next_sibling().name(), "LanguageKey");
  EXPECT_STREQ(root.first_child().next_sibling().text().get(), "en");

  size_t sections = 0;
  size_t keys = 0;
  for (const pugi::xml_node section : root.children()) {
    // Language and LanguageKey start with a text node and are passed over. A section without any
    // key would be passed over as well, and so lower the count.
    if (section.first_child().type() != pugi::node_element) continue;
    ++sections;
    // The comparison yields true or false, which adds 1 or 0.
    for (const pugi::xml_node key : section.children()) keys += key.type() == pugi::node_element;
  }
  EXPECT_EQ(sections, 44u);
  // Every text but the 30 that no key fills, and "create" twice.
  EXPECT_EQ(keys, 1395u);

  // The row with \r\n is the delicate one: an XML reader turns a raw CR LF into a plain LF, so the
  // carriage return comes back only if it was written in a form that survives parsing, such as a
  // character reference.
  const struct {
    const char* section;
    const char* key;
    const char* text;
  } cases[] = {
      {"CommonTranslation", "exit", "Exit"},
      {"CommonTranslation", "file", "File"},
      {"RecycleFormTranslation", "type", "Type"},
      {"ErrorsTranslation", "hanstcreatefileright",
       "You do not have permission to create files in this folder."},
      {"STaskPropertiesFormTranslation", "\u00f1anNotSyncThisFile", "Can't sync this file"},
      {"SyncTranslation", "mesBox3_1",
       "There is already a file with the same name in this location.\r\nWould you like to "
       "replace the existing file?"},
      {"LoginFormTranslation", "wPage3Text1_", ""},
      {"MessagesTranslation", "FirstScreenshotCaption", "Save screenshot to %s!"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyText(root, c.section, c.key), c.text) << c.key;
  // Element existence is asked for directly, as KeyText would give "" for a missing key. The last
  // check shows that the key is spelled "exit" and not also written as "Exit".
  EXPECT_TRUE(root.child("ServerMessagesTranslation").child("userExists"));
  EXPECT_FALSE(root.child("ServerMessagesTranslation").child("DowntimeMessageDef"));
  EXPECT_FALSE(root.child("CommonTranslation").child("Exit"));
}

TEST_F(TranslationSaveTest, AnEmptiedFragmentIsWrittenSoThatItReadsBackEmpty) {
  // Two fields of the same record are emptied but written differently: alreadySync gets the marker
  // [EMPTY], while FileNotFound becomes a plain empty text under the key fileNotFound.
  translation.SetText("Errors", "alreadySync", "");
  translation.SetText("Errors", "FileNotFound", "");
  translation.SetText("Errors", "fileBusy", "Datei <in> Benutzung & \"gesperrt\"");
  const pugi::xml_node root = SaveAndRead();
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "alreadySync"), "[EMPTY]");
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "fileNotFound"), "");
  // Parsing undoes the escaping, so the text compares equal to what was set, markup characters
  // included.
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "fileBusy"), "Datei <in> Benutzung & \"gesperrt\"");
}

// On its own table and log, one failed save gives exactly one log entry and leaves no file at the
// target path.
TEST_F(TranslationSaveTest, AFileThatCannotBeWrittenAnswersFalseAndIsLogged) {
  const std::string path = (sandbox.Dir("lang") / "missing" / "English.xml").string();
  EXPECT_FALSE(translation.Save(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(CountOf(LogUpToNow(), "TTranslation.Save"), 1);
}

}  // namespace
}  // namespace vexil
