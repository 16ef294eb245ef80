// The main window's captions from the text table, at creation and after
// every change of the language.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <filesystem>

#include "app/controller/MainController.h"
#include "app/controller/ProgramReaders.h"
#include "app/controls/PNGButton.h"
#include "app/controls/WebLabel.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "app/mainwindow/TrayMenu.h"
#include "explorer/MenuLang.h"
#include "foundation/BuildSettings.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcVersions.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

using namespace main_form;

// The year the product first appeared, the first year of its copyright.
constexpr int kFirstCopyrightYear = 2009;
// The room the page buttons keep for their pictures on each side.
constexpr int kPageButtonImageMargin = 32;

std::string Dots(const char* group, const char* key) {
  return TranslatedText(group, key) + "...";
}

// The year in local time. tm_year counts from 1900, so 2024 arrives as 124.
int CurrentYear() {
  const std::time_t now = std::chrono::system_clock::to_time_t(Clock().WallNow());
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// A check box is resized to its new text, since a longer translation would otherwise be cut off at
// the old width. Other buttons keep the size the layout gave them.
void SetText(QAbstractButton* control, const std::string& text) {
  control->setText(Q(text));
  if (qobject_cast<QCheckBox*>(control)) control->adjustSize();
}

}  // namespace

// Sets the texts anew on each call, so it can run again after a change of language. An exception
// ends the pass: captions set before it stay, and later ones keep their former text. The order
// matters in places, as the tray menu and the width limits show.
void TfMain::SetTranslation() {
  try {
    setWindowTitle(kProductName);
    SetText(bApply, TranslatedText("MainForm", "Apply"));
    SetText(bOk, TranslatedText("Common", "OK"));
    SetText(bCancel, TranslatedText("Common", "Cancel"));
    SetCaption(gbAccount.title, TranslatedText("MainForm", "Account"));
    SetCaption(lName, TranslatedText("MainForm", "Name"));
    SetCaption(wlChangePassword, TranslatedText("MainForm", "changePassword"));
    SetCaption(lLastLogin, TranslatedText("MainForm", "lastLogin"));
    SetCaption(lExpirationDate, TranslatedText("MainForm", "expirationDate"));
    SetCaption(lAccountType, TranslatedText("MainForm", "accountType"));
    SetCaption(lFormCaption, TranslatedText("MainMenu", "preferences"));
    SetCaption(lViewLog, TranslatedText("MainMenu", "viewLog"));
    // Group and key of each page's caption, in the order of pageButtons: index 0 is the account
    // page, index 3 the proxy page. A page that is added or moved has to take the same place in
    // both arrays.
    const std::pair<const char*, const char*> pages[kPageCount] = {
        {"MainForm", "Account"},  {"OptionsForm", "General"}, {"MainForm", "bandwidth"},
        {"OptionsForm", "Proxy"}, {"MainForm", "About"},      {"MainForm", "MobileApps"}};
    for (int tag = 0; tag < kPageCount; ++tag) {
      SetLongCaption(pageButtons[tag], TranslatedText(pages[tag].first, pages[tag].second),
                     kPageButtonImageMargin);
    }
    // The window can be translated before the controller exists. The pointer is then null and the
    // offer below takes its get5GbFree text.
    const TMainController* controller = MainControllerExists() ? &MainController() : nullptr;
    // One text serves both the window's button and the tray item: getMoreSpace when the controller
    // asks for it, otherwise get5GbFree with the number 5 filled in.
    const std::string expand =
        controller && controller->showGetMoreSpaceCaption
            ? TranslatedText("Common", "getMoreSpace")
            : TMyProc::Format2(TranslatedText("SyncTranslation", "get5GbFree"), {5});
    tbExpandFreeSpace->SetCaption(Q(expand));
    // Has to come before the next line: the menu's own SetTranslation gives mitGet5GB the
    // get5GbFree text, which would overwrite the choice made above.
    pmTray_->SetTranslation(ActiveRootName());
    pmTray_->SetCaption("mitGet5GB", expand);
    bSelectFolders->setText(Q(Dots("Common", "Select")));
    bChange->setText(Q(Dots("Common", "Change")));
    bOpenRecycle->setText(Q(Dots("PopupMenus", "Open")));
    // The limit comes from the page's present width: 400 pixels leave 395 for the text. The page
    // needs its size before this runs.
    SetLongCaption(lLinked, WithProduct("AccountForm", "linked_"), tsAccount->width() - 5);
    SetCaption(lUnlink, TranslatedText("AccountForm", "unlink"));
    SetCaption(lFolderLocationCaption,
               TMyProc::Format2(TranslatedText("AccountForm", "folderLocationCaption_"),
                                {ActiveRootName()}));
    SetCaption(lState, TranslatedTextWithColon("AccountForm", "State"));
    SetCaption(lFromComputer, TranslatedTextWithColon("AccountForm", "fromComputer"));
    SetCaption(lHistory, TranslatedText("Toolbars", "sHistoryHint"));
    SetCaption(lSelectFoldersCaption, TranslatedText("AccountForm", "selectFoldersCaption"));
    // The limit follows the left edge of bChange, so the text ends short of the button: at x 300
    // it gets 295 pixels. Moving the button changes the limit of this caption and of lRecycleDesc.
    SetLongCaption(lSelectFolders, TranslatedText("AccountForm", "selectFolders"),
                   bChange->x() - 5);
    SetLongCaption(lRecycleDesc, TranslatedText("Common", "recycleDesc"), bChange->x() - 5);
    SetCaption(gbAdvanced.title, TranslatedText("MainForm", "advanced"));
    SetCaption(lRecycle, TranslatedText("RecycleForm", "Caption"));
    SetText(cbShowBalloonHint, TranslatedText("OptionsForm", "showBalloonHint"));
    SetText(cbRunOnWinStartup, WithProduct("OptionsForm", "runOnWinStartup_"));
    SetText(cbUseSSL, TranslatedText("OptionsForm", "UseSSL"));
    SetText(cbHandleScreenshots, TranslatedText("OptionsForm", "HandleScreenshots"));
    SetText(cbOpenFolderOnStartup, WithProduct("OptionsForm", "openFolderOnStartup_"));
    SetCaption(gbSync.title, TranslatedText("MainMenu", "syncsettings"));
    SetCaption(gbGeneral.title, TranslatedText("OptionsForm", "generalSettings"));
    SetCaption(gbLanguage.title, TranslatedText("MainMenu", "Language"));
    SetCaption(lWhendeleted, TranslatedText("OptionsForm", "whenDeletedOnLocal"));
    // The box is emptied first, or a second pass would append the three entries again. Their order
    // is the meaning of the index in GetDeleteActionIndex and SetDeleteActionIndex, so a new entry
    // belongs at the end.
    cbSync->clear();
    for (const char* key : {"ask", "deleteThemOnLocal", "restoreThemOnServer"}) {
      cbSync->addItem(Q(TranslatedText("OptionsForm", key)));
    }
    // The earlier choice is lost with the old entries; whoever knows it has to set it again
    // through SetDeleteActionIndex. Signals are not blocked here, so handlers of the box see the
    // index change during the refill.
    cbSync->setCurrentIndex(0);
    SetCaption(lUSegmentSize, TranslatedTextWithColon("OptionsForm", "uSegmentSize"));
    SetCaption(lDSegmentSize, TranslatedTextWithColon("OptionsForm", "dSegmentSize"));
    SetText(cbUToLimitSpeed, TranslatedText("OptionsForm", "uToLimitSpeed"));
    SetText(cbDToLimitSpeed, TranslatedText("OptionsForm", "dToLimitSpeed"));
    gbUpload->setTitle(Q(TranslatedText("SyncTranslation", "uploading")));
    gbDownload->setTitle(Q(TranslatedText("SyncTranslation", "downloading")));
    for (QLabel* unit : {lUMaxSpeed, lDMaxSpeed})
      SetCaption(unit, TranslatedText("SyncTranslation", "kbsec"));
    for (QLabel* unit : {lUSegmentKB, lDSegmentKB})
      SetCaption(unit, TranslatedText("SyncTranslation", "kb"));
    // The proxy controls get their texts from the builder, not from a list of captions here.
    builder_->ApplyTexts(ProxyControls());
    const TDesktop* desktop = gDesktop.Get();
    // Without the desktop object the version is read from the program itself, so the label is
    // filled in either case.
    SetCaption(lAboutVersion,
               TMyProc::VersionToStr(desktop ? desktop->Version : TMyProc::GetAppVersionEx(), true,
                                     true, true));
    // The values fill the text in this order: sign, first year, current year, for example 2009 and
    // 2024. The year is taken at each pass, so a program that runs over New Year shows the old one
    // until the next pass.
    SetCaption(lCopyright, TMyProc::Format2(TranslatedText("AboutForm", "copyright_"),
                                            {"\u00A9", kFirstCopyrightYear, CurrentYear()}));
    SetCaption(lHttp, build::kProductSite);
    SetCaption(lCheckForUpdates, TranslatedText("MainMenu", "checkForUpdates"));
    SetCaption(lFeatures, TranslatedText("AboutForm", "features"));
    SetCaption(lBlog, TranslatedText("AboutForm", "blog"));
    SetCaption(lUpgradeToGet100, TMyProc::Format2(TranslatedText("AboutForm", "lGetGB_"), {100}));
    SetCaption(mobileLabels[0], WithProduct("MainForm", "wlApple"));
    SetCaption(mobileLabels[1], WithProduct("MainForm", "wlAndroid"));
    // The file manager's context menu reads its captions from the file
    // beside the options, in the current language.
    if (const TUserOptions* options = gUserOptions.Get();
        options && options->Language && !options->Path.empty()) {
      // Stands last, so a failure here costs the window none of its captions. Path must not be
      // empty: the name would then be a bare "MenuLang.lng", looked up in the working directory.
      SetMenuLang((std::filesystem::path(options->Path) / "MenuLang.lng").string(),
                  options->Language->GetCurrent());
    }
  } catch (...) {
  }
}

}  // namespace vexil
