// The preferences as a user meets them: the real main window of the started
// program, shown from the tray menu and driven with the mouse and the
// keyboard through OK, Apply, Cancel and the language list; a proxy tried
// against the stand-in service through a test proxy.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <gmock/gmock.h>

#include <memory>
#include <string>

#include "app/controls/BalloonHint.h"
#include "app/tests/MainFormTestSupport.h"
#include "app/tests/RecordingHints.h"
#include "foundation/Globals.h"
#include "foundation/LanguageOptions.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "platform/Registry.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TestProxy.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PreferencesWindowTest : public MainFormTest {
 public:
  PreferencesWindowTest() {
    Link();
    SetHintManager(hints);
  }
  ~PreferencesWindowTest() override { SetHintManager(nullptr); }

  // The tray menu's preferences item.
  void OpenPreferences() {
    auto* menu = dynamic_cast<QMenu*>(window->GetTrayPopupMenu());
    menu->findChild<QAction*>("miTPreferences")->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
  }
  void Click(const char* name) {
    QWidget* control = Find(name);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    QApplication::processEvents();
  }
  // The user selects the edit's text and types over it.
  void Type(const char* name, const std::string& text) {
    auto* edit = Find<QLineEdit>(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QApplication::processEvents();
  }
  void Choose(const char* name, int index) {
    auto* list = Find<QComboBox>(name);
    list->setCurrentIndex(index);
    emit list->activated(index);
    MainLoop().ProcessPending();
    QApplication::processEvents();
  }
  // The options as options.xml holds them now.
  std::unique_ptr<TUserOptions> Stored() const {
    auto stored = std::make_unique<TUserOptions>();
    stored->Path = UserOptions().Path;
    stored->Load();
    return stored;
  }
  bool Checked(const char* name) const { return Find<QAbstractButton>(name)->isChecked(); }

  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
};

TEST_F(PreferencesWindowTest, ApplyOkAndCancelTakeOverOrDropWhatTheUserChanged) {
  OpenPreferences();
  const bool balloons = UserOptions().General.ShowBalloonHint;
  EXPECT_FALSE(Find("bApply")->isEnabled()) << "each showing starts unchanged";

  // General page: a box, then Apply.
  Click("tbGeneral");
  Click("cbShowBalloonHint");
  EXPECT_TRUE(Find("bApply")->isEnabled());
  Click("bApply");
  EXPECT_FALSE(Find("bApply")->isEnabled());
  EXPECT_EQ(Stored()->General.ShowBalloonHint, !balloons);
  EXPECT_TRUE(window->isVisible()) << "Apply keeps the window";

  // Bandwidth page: a speed out of range is refused at its edit.
  Click("tbBandwidth");
  Click("cbUToLimitSpeed");
  EXPECT_TRUE(Find("eUMaxSpeed")->isEnabled());
  Type("eUMaxSpeed", "4");
  Click("tbAccount");
  Click("bApply");
  EXPECT_EQ(Find<QTabWidget>("pcMain")->currentIndex(), 2) << "the page of the entry";
  auto* balloon = window->findChild<TBalloonHint*>("bhErrorHint");
  ASSERT_NE(balloon, nullptr);
  EXPECT_TRUE(balloon->isVisible());
  EXPECT_EQ(balloon->Description().toStdString(),
            TranslatedText("Infos", "enterIntegerBetween1") + " 5 " +
                TranslatedText("Infos", "enterIntegerBetween2") + " 32767");
  EXPECT_FALSE(Stored()->Upload.ToLimitSpeed) << "nothing taken over";
  EXPECT_TRUE(SaveScreen(*window, "TfMain", GrabState("bandwidth-error")));
  // The check goes once the value is corrected, and with the page it was on.
  Type("eUMaxSpeed", "128");
  EXPECT_FALSE(balloon->isVisible()) << "a corrected value";
  Type("eUMaxSpeed", "4");
  Click("bApply");
  ASSERT_TRUE(balloon->isVisible());
  Click("tbGeneral");
  EXPECT_FALSE(balloon->isVisible()) << "another page";
  Click("tbBandwidth");
  Type("eUMaxSpeed", "128");
  Click("bApply");
  EXPECT_FALSE(balloon->isVisible());
  EXPECT_TRUE(Stored()->Upload.ToLimitSpeed);
  EXPECT_EQ(Stored()->Upload.MaxSpeed, 128 * 1024);

  // Cancel drops the delete choice and hides the window to the tray.
  Click("tbGeneral");
  const int choice = Find<QComboBox>("cbSync")->currentIndex();
  Choose("cbSync", choice == 1 ? 2 : 1);
  Click("bCancel");
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(window->IsHideInTray());
  EXPECT_EQ(Find<QComboBox>("cbSync")->currentIndex(), choice);

  // OK takes over, saves and hides.
  OpenPreferences();
  Click("tbGeneral");
  Choose("cbSync", 1);
  Click("bOk");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Stored()->Sync.DeleteOnLocal, TSyncDeleteLocal::sdlYes);
}

// A language chosen in the list shows at once; closing without OK or Apply
// goes back to the language of the start until one of them was used.
TEST_F(PreferencesWindowTest, TheLanguageListSwitchesAtOnceAndCancelGoesBack) {
  Registry machine(RegRoot::LocalMachine);
  ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
  ASSERT_TRUE(machine.WriteString("Software\\Vexil", "MultiLanguage", "True"));
  TLanguageOptions& languages = *UserOptions().Language;
  languages.Path = sandbox.Dir("program/language").string();
  sandbox.WriteFile("program/language/de.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation>"
                    "<Language>Deutsch</Language><LanguageKey>de</LanguageKey>"
                    "<CommonTranslation><cancel>Abbrechen</cancel></CommonTranslation>"
                    "<MainFormTranslation><apply>Anwenden</apply></MainFormTranslation>"
                    "</XMLTranslation>");
  languages.Current.clear();
  languages.List.ClearItems();
  languages.LoadList();
  MainController().ProcLangs();  // the language of the start
  OpenPreferences();
  Click("tbGeneral");
  ASSERT_FALSE(Find("gbLanguage")->isHidden());
  auto* list = Find<QComboBox>("cbLanguage");
  const int german = list->findText("Deutsch");
  ASSERT_GE(german, 0);
  QImage english, deutsch;
  ASSERT_TRUE(SaveScreen(*window, "TfMain", "english", &english));

  Choose("cbLanguage", german);
  EXPECT_EQ(Text("bCancel"), "Abbrechen");
  EXPECT_EQ(Text("bApply"), "Anwenden");
  EXPECT_TRUE(Find("bApply")->isEnabled());
  ASSERT_TRUE(SaveScreen(*window, "TfMain", "german", &deutsch));
  EXPECT_NE(english, deutsch) << "the open window shows its new texts";

  Click("bCancel");
  MainLoop().ProcessPending();
  EXPECT_EQ(Text("bCancel"), "Cancel") << "back to the language of the start";

  OpenPreferences();
  Choose("cbLanguage", Find<QComboBox>("cbLanguage")->findText("Deutsch"));
  Click("bApply");
  Click("bCancel");
  MainLoop().ProcessPending();
  EXPECT_EQ(Text("bCancel"), "Abbrechen") << "applied: closing keeps it";
  EXPECT_EQ(Stored()->Language->Current, languages.GetLangByKey("de")->path);
}

// A new user tries a proxy: one that forwards is kept without a word, one
// that refuses is switched off with a notice, and the edits keep what was
// typed.
TEST_F(PreferencesWindowTest, AProxyTriedFromTheProxyPageIsKeptOnlyWhenItWorks) {
  LocalServiceLauncher service;
  Desktop().SetApiAddr(service.ApiUrl());
  Desktop().apiAddrDefault = service.ApiUrl();
  TestProxy working;
  RefusingPort refusing;
  // The sync controller's long-lived server object for the history.
  Sync().HistoryMyWeb = std::make_shared<TMyWeb>(TWSDLType::wtJax);
  const auto historyProxy = [] { return Sync().HistoryMyWeb->HTTPRIO->Settings().Proxy; };
  const auto checked = [&] {
    return Eventually(
        [&] {
          clock.Advance(200ms);
          MainLoop().ProcessPending();
          QApplication::processEvents();
          return gThreadCount.CheckProxy.load() == 0;
        },
        60s);
  };

  OpenPreferences();
  Click("tbProxy");
  Click("cbUseProxy");
  EXPECT_TRUE(Find("eProxyServer")->isEnabled());
  Type("eProxyServer", "127.0.0.1");
  Type("eProxyPort", std::to_string(working.Port()));
  Click("bApply");
  ASSERT_TRUE(checked());
  EXPECT_THAT(hints->hints, IsEmpty());
  TProxyOptions stored = Stored()->Proxy;
  EXPECT_TRUE(stored.UseProxy);
  EXPECT_EQ(stored.Server, "127.0.0.1");
  EXPECT_EQ(stored.Port, working.Port());
  EXPECT_TRUE(Checked("cbUseProxy"));
  EXPECT_THAT(working.Requests(), ::testing::Contains(::testing::HasSubstr("/dev/ping.jsp")));
  EXPECT_EQ(historyProxy(), "127.0.0.1:" + std::to_string(working.Port()))
      << "the history's server object takes the new settings";

  Type("eProxyPort", std::to_string(refusing.Port()));
  const TDumpedAs port(std::to_string(refusing.Port()), "<port>");
  Click("bApply");
  ASSERT_TRUE(checked());
  EXPECT_THAT(hints->hints,
              ElementsAre(std::pair(TranslatedText("Infos", "ProxyConnectionFailed"), htError)));
  stored = Stored()->Proxy;
  EXPECT_FALSE(stored.UseProxy) << "switched off in options.xml";
  EXPECT_FALSE(Checked("cbUseProxy"));
  EXPECT_EQ(historyProxy(), "") << "no proxy for the history's calls any more";
  EXPECT_EQ(Text("eProxyServer"), "127.0.0.1") << "the edits keep what was typed";
  EXPECT_EQ(Text("eProxyPort"), std::to_string(refusing.Port()));
  EXPECT_TRUE(SaveScreen(*window, "TfMain", "proxy-failed"));
}

}  // namespace
}  // namespace vexil::test
