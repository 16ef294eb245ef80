/*
 * Checks how TLanguageOptions lists the translation files of a folder, finds entries by path or
 * key, and switches language. The fixture points Path at a sandbox folder; a test writes files
 * there and calls LoadList before looking anything up. Switching is watched from three sides: the
 * text table that loads the file, the registry value that keeps the key, and the message that
 * windows receive.
 */
#include "foundation/LanguageOptions.h"

#include <gtest/gtest.h>

#include "foundation/TextTable.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "platform/MessageBus.h"
#include "platform/Registry.h"

namespace vexil {
namespace {

// A text table that loads the files the test names and records every load.
class FakeTextTable : public ITextTable {
 public:
  // Installs itself as the program's text table for as long as it lives, so SetLanguage loads
  // through it and the real table is left alone.
  FakeTextTable() { SetTextTable(this); }
  ~FakeTextTable() override { SetTextTable(nullptr); }
  std::string Text(std::string_view, std::string_view) const override { return {}; }
  bool Load(const std::string& path) override {
    loads.push_back(path);
    // Success depends only on the path: a file with "broken" in it fails, though the file itself
    // is never opened here.
    return path.empty() || path.find("broken") == std::string::npos;
  }
  void LoadDefault() override { loads.push_back("<default>"); }

  std::vector<std::string> loads;
};

class LanguageOptionsTest : public test::OptionsTest {
 protected:
  LanguageOptionsTest() { languages.Path = sandbox.Dir("program/language").string(); }

  std::string AddFile(const std::string& name, const std::string& content) const {
    return sandbox.WriteFile("program/language/" + name, content).string();
  }
  static std::string LanguageFile(const std::string& name, const std::string& key) {
    return "<?xml version=\"1.0\"?><Translation><Language>" + name + "</Language><LanguageKey>" +
           key + "</LanguageKey><Captions/></Translation>";
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < languages.List.Count(); ++i)
      names.push_back(languages.List.GetItems(i)->name);
    return names;
  }

  TLanguageOptions languages;
};

TEST_F(LanguageOptionsTest, BuiltInEnglishComesFirstThenTheNamedLanguageFiles) {
  // The built-in entry is there even before the first LoadList.
  EXPECT_EQ(Names(), std::vector<std::string>{"English (default)"});
  const std::string german = AddFile("de.xml", LanguageFile("Deutsch", "de"));
  // The capital extension is deliberate: the ending has to match without regard to case. The text
  // file and the one in the subfolder must be passed over without a log line.
  const std::string french = AddFile("fr.XML", LanguageFile("Français", "fr"));
  const std::string nameless = AddFile("nameless.xml", LanguageFile("", "xx"));
  AddFile("no-language.xml", "<Translation><LanguageKey>it</LanguageKey></Translation>");
  AddFile("not-xml.xml", "this is no XML");
  AddFile("readme.txt", LanguageFile("Text", "tx"));
  sandbox.WriteFile("program/language/sub/es.xml", LanguageFile("Español", "es"));

  languages.LoadList();
  languages.LoadList();  // a reload replaces the list
  // Français stands before Deutsch, so the entries are in ascending order neither of file name nor
  // of language name. The lookups at index 2 rely on this.
  EXPECT_EQ(Names(), (std::vector<std::string>{"English (default)", "Français", "Deutsch"}));
  const TLanguage* first = languages.List.GetItems(0);
  EXPECT_EQ(first->key + first->path, "");
  EXPECT_EQ(languages.List.GetItems(2)->key, "de");
  EXPECT_EQ(languages.List.GetItems(2)->path, german);

  const auto lines = LoggedLines();
  // Each load turns down the nameless file, the one without a Language element and the one that is
  // no XML: three lines, twice, makes six.
  EXPECT_EQ(CountContaining(lines, "TLanguageOptions.LoadList"), 6) << "three files, twice";
  EXPECT_EQ(CountContaining(lines, "Cannot init language file " + nameless + "."), 2);
  EXPECT_EQ(CountContaining(lines, "GetLanguageNameKey"), 2) << "the file that is no XML";
  (void)french;
}

TEST_F(LanguageOptionsTest, CurrentEntryAndKeysAsTheChoiceRulesGiveThem) {
  const std::string english = AddFile("en.xml", LanguageFile("English (UK)", "en"));
  const std::string german = AddFile("de.xml", LanguageFile("Deutsch", "DE"));
  languages.LoadList();

  languages.Current = "";
  EXPECT_EQ(languages.GetCurrent(), languages.List.GetItems(0));
  EXPECT_FALSE(languages.IsEnglish()) << "the built-in entry has no key";
  languages.Current = german;
  // Upper-cases the whole path, folders included, so that only a comparison that ignores case can
  // still find the entry.
  for (char& c : languages.Current) c = static_cast<char>(std::toupper(c));
  ASSERT_NE(languages.GetCurrent(), nullptr) << "paths compare without case";
  EXPECT_EQ(languages.GetCurrent()->name, "Deutsch");
  EXPECT_FALSE(languages.IsEnglish());
  languages.Current = english;
  EXPECT_TRUE(languages.IsEnglish());
  // A path that matches no entry gives no current language, and IsEnglish then answers true,
  // unlike for the built-in entry.
  languages.Current = "/gone/xx.xml";
  EXPECT_EQ(languages.GetCurrent(), nullptr);
  EXPECT_TRUE(languages.IsEnglish());

  EXPECT_EQ(languages.GetLangByKey("de")->name, "Deutsch");
  EXPECT_EQ(languages.GetLangByKey("EN")->name, "English (UK)") << "a file keyed en wins";
  EXPECT_EQ(languages.GetLangByKey("it"), nullptr);

  TLanguageOptions builtInOnly;
  builtInOnly.Path = languages.Path + "/none";
  builtInOnly.LoadList();
  // Without language files the key EN falls back to the built-in entry, even though that entry's
  // own key is empty.
  EXPECT_EQ(builtInOnly.GetLangByKey("EN"), builtInOnly.List.GetItems(0));
}

TEST_F(LanguageOptionsTest, SetLanguageLoadsTellsEveryWindowUnlessAtStartAndStoresTheKey) {
  FakeTextTable table;
  const std::string german = AddFile("de.xml", LanguageFile("Deutsch", "de"));
  const std::string broken = AddFile("broken.xml", LanguageFile("Kaputt", "kp"));
  languages.LoadList();
  MessageLoop loop;
  int changes = 0;
  const WindowHandle window = Bus().CreateWindow(loop, [&](Message& m) -> LResult {
    // Counts the message only when both parameters are zero, so the tests fix its contents as well
    // as its arrival.
    changes += m.msg == WM_CHANGE_LANGUAGE && m.wParam == 0 && m.lParam == 0 ? 1 : 0;
    return 0;
  });

  Registry machine(RegRoot::LocalMachine);
  ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
  const auto installerKey = [&] {
    return machine.ReadString("Software\\Vexil", "Install_Lang_Key");
  };

  EXPECT_TRUE(languages.SetLanguage(languages.GetLangByKey("de"), true));
  // Handles whatever was posted before the count is read; without it a count of 0 would prove
  // nothing.
  loop.ProcessPending();
  EXPECT_EQ(installerKey(), "de");
  EXPECT_EQ(languages.Current, german);
  EXPECT_EQ(changes, 0) << "not at start";

  // The file fails to load, so Current becomes empty, yet the windows are told and the key "kp" is
  // still stored.
  EXPECT_TRUE(languages.SetLanguage(languages.GetLangByKey("kp"), false));
  loop.ProcessPending();
  EXPECT_EQ(languages.Current, "") << "a file that does not load gives the built-in texts";
  EXPECT_EQ(changes, 1);

  // No language means the default texts. Windows are told again, but the stored key is left as it
  // was.
  EXPECT_TRUE(languages.SetLanguage(nullptr, false));
  loop.ProcessPending();
  EXPECT_EQ(changes, 2);
  // The exact list also shows that the failed load is not followed by a LoadDefault call from
  // SetLanguage.
  EXPECT_EQ(table.loads, (std::vector<std::string>{german, broken, "<default>"}));
  EXPECT_EQ(installerKey(), "kp") << "kept from the last language given";
  Bus().DestroyWindow(window);
  (void)broken;
}

}  // namespace
}  // namespace vexil
