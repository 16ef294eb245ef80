#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>

#include "foundation/tests/LogTestSupport.h"
#include "localization/Translation.h"

namespace vexil {
namespace {

class TranslationSaveTest : public test::LogTest {
 protected:
  TranslationSaveTest() { Log().SetLogFileName(logFile); }
  // Saves the table and reads the file back as an XML reader does.
  pugi::xml_node SaveAndRead() {
    const std::string path = (sandbox.Dir("lang") / "English.xml").string();
    EXPECT_TRUE(translation.Save(path));
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    EXPECT_TRUE(parsed) << parsed.description();
    return doc.document_element();
  }
  static std::string KeyText(pugi::xml_node root, const char* section, const char* key) {
    return root.child(section).child(key).text().get();
  }

  pugi::xml_document doc;
};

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
    if (section.first_child().type() != pugi::node_element) continue;
    ++sections;
    for (const pugi::xml_node key : section.children()) keys += key.type() == pugi::node_element;
  }
  EXPECT_EQ(sections, 44u);
  // Every text but the 32 that no key fills.
  EXPECT_EQ(keys, 1392u);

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
  EXPECT_TRUE(root.child("ServerMessagesTranslation").child("userExists"));
  EXPECT_FALSE(root.child("ServerMessagesTranslation").child("DowntimeMessageDef"));
  EXPECT_FALSE(root.child("CommonTranslation").child("Exit"));
}

TEST_F(TranslationSaveTest, AnEmptiedFragmentIsWrittenSoThatItReadsBackEmpty) {
  translation.SetText("Errors", "alreadySync", "");
  translation.SetText("Errors", "FileNotFound", "");
  translation.SetText("Errors", "fileBusy", "Datei <in> Benutzung & \"gesperrt\"");
  const pugi::xml_node root = SaveAndRead();
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "alreadySync"), "[EMPTY]");
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "fileNotFound"), "");
  EXPECT_EQ(KeyText(root, "ErrorsTranslation", "fileBusy"), "Datei <in> Benutzung & \"gesperrt\"");
}

TEST_F(TranslationSaveTest, AFileThatCannotBeWrittenAnswersFalseAndIsLogged) {
  const std::string path = (sandbox.Dir("lang") / "missing" / "English.xml").string();
  EXPECT_FALSE(translation.Save(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(CountOf(LogUpToNow(), "TTranslation.Save"), 1);
}

}  // namespace
}  // namespace vexil
