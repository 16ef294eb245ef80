// The main window's real tray menu under the offscreen platform, prepared by
// the main controller and read item by item; the shown menu is kept as
// TrayMenu.png.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/TrayMenu.h"
#include "app/tests/StatusTestSupport.h"
#include "app/tests/WindowStandIns.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "sync/SyncHistory.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAreArray;

// An item as the user meets it.
struct TShownItem {
  // The defaults describe an ordinary item, so an expected entry gives name and caption alone
  // unless it is disabled or checked.
  std::string name, caption;
  bool enabled = true, checked = false;
  bool operator==(const TShownItem&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print a mismatch
// readably; the flags appear when they differ from the defaults.
void PrintTo(const TShownItem& item, std::ostream* os) {
  *os << item.name << " \"" << item.caption << "\"" << (item.enabled ? "" : " disabled")
      << (item.checked ? " checked" : "");
}

// Has to equal what ShownItems stores for a separator, where caption and state of the action are
// not read.
TShownItem Separator(const char* name) {
  return {name, "", true, false};
}

std::string Text(const QAction* action) {
  return action->text().toStdString();
}

class TrayMenuWindowTest : public SyncedItemTest {
 protected:
  // Qt needs its application object before the first widget, and the fixture's constructor already
  // makes one.
  static void SetUpTestSuite() { EnsureQtApplication(); }

  // Account, options and link state are in place before the window is built on the main
  // controller. The captions come from SetTranslation, so it runs before a test reads the menu.
  TrayMenuWindowTest() {
    auto account = std::make_unique<TAccount>();
    account->Verified = false;
    gAccount.Set(std::move(account));
    gUserOptions.Set(std::make_unique<TUserOptions>());
    desktop->SetLinked(true);
    SetCommandLine({});
    window = new TfMain(&MainController());
    window->SetTranslation();
    menu = dynamic_cast<TTrayMenu*>(window->GetTrayPopupMenu());
  }
  // Taken down from the outside in: the menu is hidden in case it is still popped up, then the
  // window goes before the controller it was built on, and the options and the account go last.
  // The menu is not deleted separately.
  ~TrayMenuWindowTest() override {
    menu->hide();
    delete window;
    if (IsPausedFlag()) SetPausedFlag(false);
    FreeMainController();
    gUserOptions.Free();
    gAccount.Free();
  }

  // What the tray window's menu button does: the menu prepared, then
  // popped up.
  void PopUp() {
    // Visibility and enabled state are decided here and not by the popup, so a test that changes
    // the state has to call PopUp again to see it. popup returns at once, and the event loop is
    // run by hand to let the menu appear.
    PrepareTrayMenu(MainController());
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
  }
  // The visible items of the menu, separators as their names only.
  std::vector<TShownItem> ShownItems() const {
    std::vector<TShownItem> shown;
    for (const QAction* action : menu->actions()) {
      if (!action->isVisible()) continue;
      const std::string name = action->objectName().toStdString();
      if (action->isSeparator()) {
        shown.push_back(Separator(name.c_str()));
      } else {
        shown.push_back({name, Text(action), action->isEnabled(), action->isChecked()});
      }
    }
    return shown;
  }

  TfMain* window = nullptr;
  TTrayMenu* menu = nullptr;
};

TEST_F(TrayMenuWindowTest, AFreeUnverifiedLinkedAccountMeetsTheseItems) {
  PopUp();
  // The captions are looked up in the text table, so the list holds in whatever language is
  // loaded. miTFreeSpace is empty here because no gauge text has been set.
  const std::vector<TShownItem> expected = {
      {"miTVerifyAcc", TranslatedText("MainForm", "VerifyAccount")},
      Separator("miTVerifyDelim"),
      {"miTFreeSpace", "", false, false},
      Separator("miN4"),
      {"miTPremiumFeatures", TranslatedText("MainMenu", "GetMoreSpace")},
      Separator("miN5"),
      {"miPauseSync", TranslatedText("PopupMenus", "PauseSync")},
      Separator("miN3"),
      {"miTPreferences", TranslatedText("MainMenu", "preferences") + "..."},
      {"miTHelp", TranslatedText("MainMenu", "Help")},
      Separator("miN1"),
      {"miTExit", TranslatedText("Common", "Exit")},
  };
  EXPECT_THAT(ShownItems(), ElementsAreArray(expected));
  EXPECT_FALSE(menu->Item("mitGet5GB")->isVisible()) << "hidden each time the menu pops up";
  // grab renders the menu into a picture; a failure to write the file fails the test as well.
  ASSERT_TRUE(menu->grab().save("TrayMenu.png"));

  desktop->lockResume = true;
  PopUp();
  EXPECT_FALSE(menu->Item("miPauseSync")->isEnabled());
}

TEST_F(TrayMenuWindowTest, TheItemsCarryTheirPicturesTagsAndShortenedStatusCaptions) {
  EXPECT_EQ(menu->Item("miTVerifyAcc")->property("imageIndex").toInt(), 75);
  // Tags count from 1, and the items under an entry end in the same number: tag 3 belongs to
  // miLastUpdateFileShare3.
  for (int tag = 1; tag <= TTrayMenu::kRecentFiles; ++tag) {
    const std::string n = std::to_string(tag);
    EXPECT_EQ(menu->RecentFile(tag)->property("tag").toInt(), tag);
    EXPECT_EQ(menu->Item("miLastUpdateFileOpenFolder" + n)->property("imageIndex").toInt(), 64);
    EXPECT_EQ(Text(menu->Item("miLastUpdateFileShare" + n)), "Share");
  }
  EXPECT_EQ(menu->defaultAction(), menu->Item("miTOpenFolder"));

  // 200 characters are far wider than the allowed width, so the caption has to be cut. The start
  // stays readable and the end becomes three dots.
  const std::string longName(200, 'x');
  window->SetUploadStatusCaption("Uploading ", longName + ".txt");
  // The menu takes the caption of a visible line; with the line hidden there would be nothing to
  // measure.
  window->SetUploadStatusVisible(true);
  PopUp();
  const QAction* upload = menu->Item("miTUploadStatus");
  EXPECT_FALSE(upload->isVisible());
  EXPECT_THAT(Text(upload), ::testing::StartsWith("Uploading xxx"));
  EXPECT_THAT(Text(upload), ::testing::EndsWith("..."));
  // Measured in pixels with the window's font, as a limit on the number of characters would not
  // hold for a proportional font.
  EXPECT_LT(QFontMetrics(window->font()).horizontalAdvance(upload->text()),
            TfMain::kMenuCaptionWidth);
}

// The menu's own toggle of a checkable item is not a second flip.
TEST_F(TrayMenuWindowTest, ThePauseItemPausesOnceAndResumesOnTheNextClick) {
  PopUp();
  QAction* pause = menu->Item("miPauseSync");
  // QAction::trigger switches the check mark of a checkable item before it emits triggered. A
  // handler that flipped the mark again would leave it unchecked while the program is paused.
  pause->trigger();
  EXPECT_TRUE(pause->isChecked());
  EXPECT_TRUE(IsPausedFlag());
  pause->trigger();
  EXPECT_FALSE(pause->isChecked());
  EXPECT_FALSE(IsPausedFlag());
}

// The entry's share command finds the synced file of the record the entry
// carries; an empty entry shares nothing, and a sender that is no menu item
// is logged.
TEST_F(TrayMenuWindowTest, ARecentFileEntrySharesTheFileOfItsRecord) {
  TRecord shared;
  gInterfaceController.Get()->Forms.Bind<IFileShareOpener>(
      kFileShareForm, [&shared] { return std::make_shared<ShareStandIn>(shared); });
  File(5, kRootId, "a.txt");
  // The owning reference takes over the count from new, which is the test's own share; the list
  // needs a second one.
  TOwnedRef<TSyncHistoryTask> record(new TSyncHistoryTask);
  record->directory = rootPath;
  record->name = "a.txt";
  SyncHistory()->LastUpdates.Add(record.get());
  record->AddRef();  // the list's reference
  // The entry carries the bare address as a number, which holds no share of the record; the record
  // variable keeps it alive until the click. Slot 3 is filled by hand here, without a preparation
  // of the menu.
  menu->RecentFile(3)->setProperty("record",
                                   QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
  menu->Item("miLastUpdateFileShare3")->trigger();
  // Entry 4 was given no record, so the single line in shared comes from entry 3.
  menu->Item("miLastUpdateFileShare4")->trigger();
  EXPECT_THAT(shared, ::testing::ElementsAre("share a.txt"));

  QObject notAnItem;
  window->OnLastUpdateMenuClick(&notAnItem, true);
  WaitForText("TMainController.OnLastUpdateShareMenuClick");
  EXPECT_THAT(shared, ::testing::ElementsAre("share a.txt"));
}

}  // namespace
}  // namespace vexil::test
