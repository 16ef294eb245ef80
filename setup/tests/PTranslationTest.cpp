/*
 * Checks how the setup's page and dialog texts are chosen, read, written and formatted. A
 * translation object starts with built-in English texts, and Load lays the fields of an XML
 * document over them, so most tests load a small document and compare single fields with either
 * the document or the built-in text. AllTexts flattens an object into a list, which lets whole
 * translations be compared in one step. The tables of language names and the locale variables are
 * process-wide state, so the tests that use them set them up before they read a result.
 */
#include "setup/PTranslation.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/System.h"
#include "setup/SafeFormat.h"
#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

// Every text of the object, in the document's order, line breaks shown as "|".
std::vector<std::string> AllTexts(const TPTranslationCommon& t) {
  const auto& d = t.DialogMessages;
  const auto& c = t.Common;
  const auto& b = t.ButtonCaptions;
  const auto& i = t.Installation;
  const auto& w = t.WelcomePageTranslation;
  const auto& l = t.LocationPageTranslation;
  const auto& p = t.ProgressPageTranslation;
  // The position in this list is the only name a text has in the tests: field f of one translation
  // is compared with field f of another, and a failure prints just that number. A text left out
  // here goes unnoticed by the round-trip and shipped-document checks.
  std::vector<std::string> texts = {d.ConfirmCancel,
                                    d.ConfirmCancelUN,
                                    d.CanNotUninstall,
                                    d.ErrorWithProcess,
                                    d.ConfirmTerminate,
                                    d.ConfirmRestartUN,
                                    d.ErrorTitle,
                                    d.InvalidInstallPath,
                                    d.NoSpace,
                                    d.UpdateInstalling,
                                    c.OK,
                                    c.Cancel,
                                    c.Yes,
                                    c.NO,
                                    c.Retry,
                                    c.ResultOK,
                                    c.ResultFailed,
                                    b.Prev,
                                    b.Next,
                                    b.Install,
                                    b.Uninstall,
                                    b.Finish,
                                    i.InstallFile,
                                    i.RegisterDLL,
                                    i.UnRegisterDLL,
                                    i.OverwriteFile,
                                    i.ExtractFile,
                                    i.CreateShortcut,
                                    i.WriteToReg,
                                    i.CreateDir,
                                    i.DirNotFound,
                                    i.DeleteFile,
                                    i.DeleteFromReg,
                                    i.DeleteDir,
                                    i.CollectData,
                                    i.LaunchFile,
                                    w.LabelPolicy,
                                    w.LabelTerms,
                                    w.LabelDescription,
                                    w.LabelTitle,
                                    w.LabelDescriptionUN,
                                    w.LabelTitleUN,
                                    w.DH_User,
                                    w.DH_HelloUser,
                                    w.DH_RequestFile,
                                    t.LicencePageTranslation.LabelLicence,
                                    t.LicencePageTranslation.CB_Agreed,
                                    t.ComponentsPageTranslation.RB_Custom,
                                    t.ComponentsPageTranslation.RB_Default,
                                    t.ToolbarPageTranslation.CB_InstallAll,
                                    t.ToolbarPageTranslation.CB_ChangeHomepage,
                                    t.ToolbarPageTranslation.CB_ChangeSearch,
                                    t.AddonPageTranslation.CB_Addon1,
                                    t.AddonPageTranslation.CB_Addon2,
                                    t.AddonPageTranslation.CB_Addon3,
                                    l.LabelLocationHint,
                                    l.LabelLocation,
                                    l.DialogTitle,
                                    l.DialogCreateButton,
                                    t.ReportPageTranslation.LabelReport,
                                    p.LabelProgressDownload,
                                    p.LabelProgressInstall,
                                    p.LabelProgressUnInstall,
                                    p.ButtonDetails,
                                    t.FinishPageTranslation.CB_Finish,
                                    t.FinishPageTranslation.LabelFinish};
  // The list holds copies, so replacing the breaks here leaves the translation object as it was.
  // Both "\n\r" and "\r\n" become "|", so two texts that differ only in the order of those two
  // characters compare equal.
  for (std::string& text : texts) {
    text = PutNewLine(text, "|");
  }
  return texts;
}

class PTranslationTest : public SetupTest {
 protected:
  // Returns the path as a string because Load takes it that way. A second call with the same name
  // is meant to replace the document, as the loop over broken documents reuses "case.xml".
  std::string Document(const std::string& name, const std::string& body) {
    return sandbox.WriteFile("lang/" + name, body).string();
  }
};

// An unknown key or name gives English rather than an error, so a caller cannot tell "xx" from a
// real "En" by the result. The key must match as a whole: "pt" is Portuguese but "pt-BR" falls
// back, and Chinese is found under "cn", not "zh".
TEST(LangTablesTest, KeysAndNamesAreFoundWithoutRegardToCaseAndFallBackToEnglish) {
  const struct {
    const char* key;
    TLang lang;
  } keys[] = {{"En", TLang::lEnglish}, {"zh", TLang::lEnglish},    {"cn", TLang::lChinese},
              {"CN", TLang::lChinese}, {"pt", TLang::lPortuguese}, {"pt-BR", TLang::lEnglish},
              {"xx", TLang::lEnglish}, {"", TLang::lEnglish},      {"vi", TLang::lVietnamese}};
  for (const auto& k : keys) {
    EXPECT_EQ(GetLangByKey(k.key), k.lang) << k.key;
  }
  EXPECT_EQ(GetLangByName("german"), TLang::lGerman);
  EXPECT_EQ(GetLangByName("РУССКИЙ"), TLang::lRussian);
  EXPECT_EQ(GetLangByName("Deutsch"), TLang::lEnglish) << "display names are no names";

  // Both arrays are indexed by the number behind TLang, so their order must follow the
  // enumeration. A language inserted in the middle shifts the entries after it.
  const char* const display[kLangCount] = {"English",  "Русский",       "العربية",  "中文",
                                           "Français", "Deutsch",       "Italiano", "日本語",
                                           "한국어",   "Bahasa Melayu", "Polski",   "Português",
                                           "Español",  "ไทย",           "Türkçe",   "Tiếng Việt"};
  const char* const resources[kLangCount] = {
      "LNG_English", "LNG_Russian",  "LNG_Arabic",  "LNG_Chinese",   "LNG_French", "LNG_German",
      "LNG_Italian", "LNG_Japanese", "LNG_Korean",  "LNG_Malay",     "LNG_Polish", "LNG_Portuguese",
      "LNG_Spanish", "LNG_Thai",     "LNG_Turkish", "LNG_Vietnamese"};
  // Fills the global LangDisplayNames, which another test loads with different contents. It has to
  // run before the loop, or the display names would depend on which test ran earlier.
  LoadLanguageNames(true);
  for (int i = 0; i < kLangCount; ++i) {
    const auto lang = static_cast<TLang>(i);
    EXPECT_EQ(GetLangByKey(LangKeys[i]), lang) << LangKeys[i];
    EXPECT_EQ(GetLangByName(LangNames[i]), lang) << LangNames[i];
    // Dropping the four characters of "LNG_" ties the two tables together: "LNG_German" gives
    // "German", and so the file "German.xml".
    EXPECT_EQ(std::string(LangFiles[i]), std::string(resources[i]).substr(4) + ".xml");
    EXPECT_EQ(LangResourceName(lang), resources[i]);
    EXPECT_EQ(LangDisplayNames[i], display[i]) << resources[i];
  }
}

// LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset: "", ""
// and "it_IT" give Italian. Only the part before "_", "." or "@" decides. So "zh_CN" is looked up
// as "zh" and ends in English, and "DE_de" does too, although the key lookup itself accepts "CN"
// for "cn".
TEST_F(PTranslationTest, TheSystemLanguageIsTheLocalesLanguagePart) {
  const struct {
    const char* all;
    const char* messages;
    const char* lang;
    TLang expected;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", TLang::lGerman},
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", TLang::lFrench},
      {"ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", TLang::lJapanese},
      {nullptr, nullptr, "zh_CN.UTF-8", TLang::lEnglish},
      {nullptr, nullptr, "pt_BR.UTF-8", TLang::lPortuguese},
      {nullptr, nullptr, "ru", TLang::lRussian},
      {nullptr, nullptr, "tr_TR@euro", TLang::lTurkish},
      {nullptr, nullptr, "C", TLang::lEnglish},
      {nullptr, nullptr, "POSIX", TLang::lEnglish},
      {nullptr, nullptr, "C.UTF-8", TLang::lEnglish},
      {nullptr, nullptr, "_DE", TLang::lEnglish},
      {nullptr, nullptr, "DE_de", TLang::lEnglish},
      {nullptr, nullptr, nullptr, TLang::lEnglish},
      {"", "", "it_IT", TLang::lItalian},
  };
  for (const auto& c : cases) {
    // All three are cleared for each case, since a value left from the case before, or from the
    // shell that started the tests, would take precedence. In the table a null pointer means
    // unset, while "" is really set to an empty string.
    sandbox.UnsetEnv("LC_ALL");
    sandbox.UnsetEnv("LC_MESSAGES");
    sandbox.UnsetEnv("LANG");
    if (c.all) setenv("LC_ALL", c.all, 1);
    if (c.messages) setenv("LC_MESSAGES", c.messages, 1);
    if (c.lang) setenv("LANG", c.lang, 1);
    EXPECT_EQ(DetectSystemLang(), c.expected) << (c.lang ? c.lang : "(unset)");
  }
}

TEST_F(PTranslationTest, EveryShippedDocumentTranslatesAllButTheFieldsItLacks) {
  const TPTranslation english(TLang::lEnglish);
  const auto builtIn = AllTexts(english);
  for (int i = 0; i < kLangCount; ++i) {
    const auto lang = static_cast<TLang>(i);
    const auto t = CreateTranslation(lang);
    const auto texts = AllTexts(*t);
    EXPECT_EQ(t->Lang(), lang);
    // These texts read the same in each language, because the built-in English stands in for a
    // field the document lacks. The "%s" must survive loading, as it is filled in later.
    EXPECT_EQ(t->DialogMessages.ErrorTitle, "Error") << LangNames[i];
    EXPECT_EQ(t->DialogMessages.InvalidInstallPath, "Vexil can be installed to a hard drive only.");
    EXPECT_EQ(t->DialogMessages.NoSpace, english.DialogMessages.NoSpace);
    EXPECT_EQ(t->DialogMessages.UpdateInstalling, "Updating %s. Please wait");
    EXPECT_EQ(t->WelcomePageTranslation.DH_HelloUser, "Dear %s!");
    for (std::size_t f = 0; f < texts.size(); ++f) {
      // A "$" left over means a marker such as $NEW_LINE$ or $PROGNAME$ was misspelt or not
      // replaced. A document that wants a real dollar sign in a text would fail here as well.
      EXPECT_EQ(texts[f].find('$'), std::string::npos) << LangNames[i] << " field " << f;
      // Works in both directions: a document may not blank a text that has built-in words, nor
      // fill one that is empty by default.
      EXPECT_EQ(texts[f].empty(), builtIn[f].empty()) << LangNames[i] << " field " << f;
    }
    if (lang == TLang::lEnglish) {
      EXPECT_EQ(texts, builtIn) << "the English document says what the built-in texts say";
    } else {
      // Without these two samples, a document that failed to load would pass the checks above,
      // since the object would simply hold the English texts.
      EXPECT_NE(t->DialogMessages.ConfirmCancel, english.DialogMessages.ConfirmCancel);
      EXPECT_NE(t->WelcomePageTranslation.LabelDescription.find("Vexil"), std::string::npos);
    }
  }
}

TEST_F(PTranslationTest, LoadStartsFromTheBuiltInTextsAndReadsOnlyTheFieldsItHas) {
  TPTranslation t(TLang::lGerman);
  // Element names are matched with their case, and two differ from the field names: "No" fills the
  // field NO, and "CreateShortCut" fills CreateShortcut. The decoys "NO" and "CreateShortcut"
  // carry other words, so reading the wrong element shows at once.
  const std::string file =
      Document("German.xml",
               "<XMLTranslation><Common><No>Nein</No><NO>NEIN</NO><OK></OK></Common>"
               "<WelcomePageTranslation><LabelTitle>Willkommen bei $PROGNAME$</LabelTitle>"
               "<LabelDescription>eins$NEW_LINE$zwei</LabelDescription></WelcomePageTranslation>"
               "<Installation><CreateShortCut>Verknüpfung</CreateShortCut>"
               "<CreateShortcut>nicht gelesen</CreateShortcut></Installation></XMLTranslation>");
  ASSERT_TRUE(t.Load(file, false));
  EXPECT_EQ(t.Common.NO, "Nein") << "the element \"No\", not \"NO\"";
  EXPECT_EQ(t.Common.OK, "OK") << "an empty element keeps the built-in text";
  EXPECT_EQ(t.WelcomePageTranslation.LabelTitle, "Willkommen bei Vexil");
  // The marker becomes line feed then carriage return, the reverse of the usual order. PutNewLine
  // turns that pair into whatever the display needs.
  EXPECT_EQ(t.WelcomePageTranslation.LabelDescription, "eins\n\rzwei");
  EXPECT_EQ(t.Installation.CreateShortcut, "Verknüpfung");
  EXPECT_EQ(PutNewLine(t.WelcomePageTranslation.LabelDescription, "<p>"), "eins<p>zwei");

  // An empty file name reads no document and still succeeds, which makes it a way to reset the
  // object to the built-in texts.
  ASSERT_TRUE(t.Load("", false));
  EXPECT_EQ(t.Common.NO, "No") << "every load starts from the built-in texts";
  EXPECT_FALSE(t.Load((sandbox.Root() / "missing.xml").string(), false));
  EXPECT_FALSE(t.Load("LNG_Klingon", true));
  // The object already held the built-in texts before the two failing loads, so this shows that a
  // failure leaves them usable.
  EXPECT_EQ(t.WelcomePageTranslation.LabelTitle, "Welcome to the Vexil Setup");
}

TEST_F(PTranslationTest, ABrokenOrForeignDocumentKeepsWhatItCouldRead) {
  const struct {
    const char* body;
    const char* ok;
    const char* cancel;
  } cases[] = {
      // Broken off in the middle: what came before the break is read.
      {"<XMLTranslation><Common><OK>Ja gut</OK><Cancel>Abbre", "Ja gut", "Cancel"},
      {"<Other><Common><OK>Fremd</OK></Common></Other>", "Fremd", "Cancel"},
      {"not xml at all", "OK", "Cancel"},
      {"", "OK", "Cancel"},
      {"<XMLTranslation><Common><OK>\xff\xfe</OK><Cancel>Abbrechen</Cancel></Common>"
       "</XMLTranslation>",
       "OK", "Abbrechen"},
  };
  for (const auto& c : cases) {
    TPTranslation t(TLang::lGerman);
    // The result of Load is not looked at, only the texts. The cut-off "Abbre" is not taken over,
    // a root element of another name is accepted, and invalid UTF-8 costs just its own field: OK
    // stays built-in while the Cancel after it is read.
    t.Load(Document("case.xml", c.body), false);
    EXPECT_EQ(t.Common.OK, c.ok) << c.body;
    EXPECT_EQ(t.Common.Cancel, c.cancel) << c.body;
    EXPECT_EQ(t.Common.Yes, "Yes") << c.body;
  }
  TPTranslation t(TLang::lEnglish);
  // A long text must arrive whole, without being cut to a fixed buffer size.
  t.Load(Document("long.xml", "<X><Common><OK>" + std::string(100000, 'x') + "</OK></Common></X>"),
         false);
  EXPECT_EQ(t.Common.OK.size(), 100000u);
}

// Breaks are taken as pairs from left to right, and each pair is used up. Replacing first one
// order and then the other would go wrong: in "\r\n\r\n" the middle "\n\r" would match first and
// leave "\r|\n" instead of "||". A single "\n" or "\r" stays, so "\r\n\r" gives "|\r".
TEST(NewLineTest, BothOrdersOfABreakBecomeTheSymbolOnce) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"a\n\rb", "a|b"},  {"a\r\nb", "a|b"},  {"\r\n\r\n", "||"},     {"\n\r\n\r", "||"},
      {"\r\n\n\r", "||"}, {"\n\r\r\n", "||"}, {"a\nb\rc", "a\nb\rc"}, {"\n\n", "\n\n"},
      {"\r\n\r", "|\r"},  {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PutNewLine(c.text, "|"), c.expected);
  }
  // Neighbouring markers do not share a "$", and the last one, lacking its closing "$", is kept as
  // plain text.
  EXPECT_EQ(ReplaceNewLine("a$NEW_LINE$$NEW_LINE$b$NEW_LINE", "\n\r"), "a\n\r\n\rb$NEW_LINE");
}

TEST_F(PTranslationTest, SaveThenLoadGivesTheSameTexts) {
  const auto german = CreateTranslation(TLang::lGerman);
  const std::string file = (sandbox.Root() / "saved.xml").string();
  ASSERT_TRUE(german->Save(file));
  // Starts as English so that the German texts can only have come from the saved file.
  TPTranslation again(TLang::lEnglish);
  ASSERT_TRUE(again.Load(file, false));
  EXPECT_EQ(AllTexts(again), AllTexts(*german));

  const TPTranslation builtIn(TLang::lEnglish);
  ASSERT_TRUE(builtIn.Save(file));
  const std::string saved = vexil::test::Sandbox::ReadFile(file);
  EXPECT_TRUE(saved.starts_with("<XMLTranslation>")) << "no declaration";
  // Save has to use the element names Load looks for, "No" and "CreateShortCut" included, and must
  // write breaks as markers. Otherwise a saved text would not come back the same.
  EXPECT_NE(saved.find("<Language>English</Language>"), std::string::npos);
  EXPECT_NE(saved.find("<No>No</No>"), std::string::npos);
  EXPECT_NE(saved.find("<CreateShortCut>Creating shortcut</CreateShortCut>"), std::string::npos);
  EXPECT_NE(saved.find("web.$NEW_LINE$$NEW_LINE$Setup"), std::string::npos);
  EXPECT_FALSE(builtIn.Save((sandbox.Root() / "no/folder/x.xml").string()));
}

TEST_F(PTranslationTest, ADocumentWithoutALanguageElementKeepsTheEnglishName) {
  // LoadLanguageNames(false) reads from the folder beside the running program, which here is the
  // test program and not the sandbox. The test therefore removes the folder itself.
  const fs::path folder = fs::path(ExecutablePath()).parent_path() / "Language";
  fs::create_directories(folder);
  {
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before the names are loaded.
    std::ofstream(folder / "Thai.xml")
        << "<XMLTranslation><LanguageKey>th</LanguageKey></XMLTranslation>";
    std::ofstream(folder / "German.xml")
        << "<XMLTranslation><Language>Deutsch</Language></XMLTranslation>";
  }
  LoadLanguageNames(false);
  fs::remove_all(folder);
  EXPECT_EQ(LangDisplayNames[static_cast<int>(TLang::lThai)], "Thai");
  EXPECT_EQ(LangDisplayNames[static_cast<int>(TLang::lGerman)], "Deutsch");
  // If an earlier test in this process loaded "Français", this also requires that loading resets
  // names for which it finds no document.
  EXPECT_EQ(LangDisplayNames[static_cast<int>(TLang::lFrench)], "French") << "no document";
}

TEST(SafeFormatTest, AFormatThatDoesNotFitShowsAsItStands) {
  EXPECT_EQ(SafeFormat("Updating %s. Please wait", {"Vexil"}), "Updating Vexil. Please wait");
  // "% d" is itself a printf conversion, a number with the space flag, so "100% done %s" asks for
  // two arguments and the first is not a text.
  EXPECT_EQ(SafeFormat("100% done %s", {"x"}), "100% done %s");
  EXPECT_EQ(SafeFormat("%d files", {"x"}), "%d files");
  // It is all or nothing: with one argument for two places, the result is not "one and %s" but the
  // untouched format.
  EXPECT_EQ(SafeFormat("%s and %s", {"one"}), "%s and %s");
}

}  // namespace
}  // namespace vexil::setup::test
