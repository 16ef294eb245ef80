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
#include "model/SyncController.h"
#include "platform/Clock.h"

namespace vexil {
namespace {

using namespace main_form;

// The year the product first appeared, the first year of its copyright.
constexpr int kFirstCopyrightYear = 2009;
// The room the page buttons keep for their pictures on each side.
constexpr int kPageButtonImageMargin = 32;

std::string T(const char* group, const char* key) {
  return TranslatedText(group, key);
}

std::string Colon(const char* group, const char* key) {
  return T(group, key) + ":";
}

std::string Dots(const char* group, const char* key) {
  return T(group, key) + "...";
}

// The text as a format whose one argument is the product name.
std::string WithProduct(const char* group, const char* key) {
  return TMyProc::Format2(T(group, key), {kProductName});
}

std::string ActiveRootName() {
  const TSync* sync = gSync.Get();
  return sync ? sync->activeRootName.Get() : std::string("Vexil");
}

int CurrentYear() {
  const std::time_t now = std::chrono::system_clock::to_time_t(Clock().WallNow());
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

void SetText(QAbstractButton* control, const std::string& text) {
  control->setText(Q(text));
  if (qobject_cast<QCheckBox*>(control)) control->adjustSize();
}

}  // namespace

void TfMain::SetTranslation() {
  try {
    setWindowTitle(kProductName);
    SetText(bApply, T("MainForm", "Apply"));
    SetText(bOk, T("Common", "OK"));
    SetText(bCancel, T("Common", "Cancel"));
    SetCaption(gbAccount.title, T("MainForm", "Account"));
    SetCaption(lName, T("MainForm", "Name"));
    SetCaption(wlChangePassword, T("MainForm", "changePassword"));
    SetCaption(lLastLogin, T("MainForm", "lastLogin"));
    SetCaption(lExpirationDate, T("MainForm", "expirationDate"));
    SetCaption(lAccountType, T("MainForm", "accountType"));
    SetCaption(lFormCaption, T("MainMenu", "preferences"));
    SetCaption(lViewLog, T("MainMenu", "viewLog"));
    const std::pair<const char*, const char*> pages[kPageCount] = {
        {"MainForm", "Account"},  {"OptionsForm", "General"}, {"MainForm", "bandwidth"},
        {"OptionsForm", "Proxy"}, {"MainForm", "About"},      {"MainForm", "MobileApps"}};
    for (int tag = 0; tag < kPageCount; ++tag) {
      SetLongCaption(pageButtons[tag], T(pages[tag].first, pages[tag].second),
                     kPageButtonImageMargin);
    }
    const TMainController* controller = MainControllerExists() ? &MainController() : nullptr;
    const std::string expand = controller && controller->showGetMoreSpaceCaption
                                   ? T("Common", "getMoreSpace")
                                   : TMyProc::Format2(T("SyncTranslation", "get5GbFree"), {5});
    tbExpandFreeSpace->SetCaption(Q(expand));
    pmTray_->SetTranslation(ActiveRootName());
    pmTray_->SetCaption("mitGet5GB", expand);
    bSelectFolders->setText(Q(Dots("Common", "Select")));
    bChange->setText(Q(Dots("Common", "Change")));
    bOpenRecycle->setText(Q(Dots("PopupMenus", "Open")));
    SetLongCaption(lLinked, WithProduct("AccountForm", "linked_"), tsAccount->width() - 5);
    SetCaption(lUnlink, T("AccountForm", "unlink"));
    SetCaption(lFolderLocationCaption,
               TMyProc::Format2(T("AccountForm", "folderLocationCaption_"), {ActiveRootName()}));
    SetCaption(lState, Colon("AccountForm", "State"));
    SetCaption(lFromComputer, Colon("AccountForm", "fromComputer"));
    SetCaption(lHistory, T("Toolbars", "sHistoryHint"));
    SetCaption(lSelectFoldersCaption, T("AccountForm", "selectFoldersCaption"));
    SetLongCaption(lSelectFolders, T("AccountForm", "selectFolders"), bChange->x() - 5);
    SetLongCaption(lRecycleDesc, T("Common", "recycleDesc"), bChange->x() - 5);
    SetCaption(gbAdvanced.title, T("MainForm", "advanced"));
    SetCaption(lRecycle, T("RecycleForm", "Caption"));
    SetText(cbShowBalloonHint, T("OptionsForm", "showBalloonHint"));
    SetText(cbRunOnWinStartup, WithProduct("OptionsForm", "runOnWinStartup_"));
    SetText(cbUseSSL, T("OptionsForm", "UseSSL"));
    SetText(cbHandleScreenshots, T("OptionsForm", "HandleScreenshots"));
    SetText(cbOpenFolderOnStartup, WithProduct("OptionsForm", "openFolderOnStartup_"));
    SetCaption(gbSync.title, T("MainMenu", "syncsettings"));
    SetCaption(gbGeneral.title, T("OptionsForm", "generalSettings"));
    SetCaption(gbLanguage.title, T("MainMenu", "Language"));
    SetCaption(lWhendeleted, T("OptionsForm", "whenDeletedOnLocal"));
    cbSync->clear();
    for (const char* key : {"ask", "deleteThemOnLocal", "restoreThemOnServer"}) {
      cbSync->addItem(Q(T("OptionsForm", key)));
    }
    cbSync->setCurrentIndex(0);
    SetCaption(lUSegmentSize, Colon("OptionsForm", "uSegmentSize"));
    SetCaption(lDSegmentSize, Colon("OptionsForm", "dSegmentSize"));
    SetText(cbUToLimitSpeed, T("OptionsForm", "uToLimitSpeed"));
    SetText(cbDToLimitSpeed, T("OptionsForm", "dToLimitSpeed"));
    gbUpload->setTitle(Q(T("SyncTranslation", "uploading")));
    gbDownload->setTitle(Q(T("SyncTranslation", "downloading")));
    for (QLabel* unit : {lUMaxSpeed, lDMaxSpeed}) SetCaption(unit, T("SyncTranslation", "kbsec"));
    for (QLabel* unit : {lUSegmentKB, lDSegmentKB}) SetCaption(unit, T("SyncTranslation", "kb"));
    SetText(cbUseProxy, T("OptionsForm", "UseProxy"));
    SetCaption(lProxyServer, Colon("OptionsForm", "server"));
    SetCaption(lProxyPort, Colon("OptionsForm", "Port"));
    SetText(cbUseIESettings, T("OptionsForm", "useIESettings"));
    SetText(cbAuthenticate, T("OptionsForm", "authenticate"));
    SetCaption(lProxyUser, Colon("OptionsForm", "User"));
    SetCaption(lProxyPassword, Colon("OptionsForm", "Password"));
    const TDesktop* desktop = gDesktop.Get();
    SetCaption(lAboutVersion,
               TMyProc::VersionToStr(desktop ? desktop->Version : TMyProc::GetAppVersionEx(), true,
                                     true, true));
    SetCaption(lCopyright, TMyProc::Format2(T("AboutForm", "copyright_"),
                                            {"\u00A9", kFirstCopyrightYear, CurrentYear()}));
    SetCaption(lHttp, build::kProductSite);
    SetCaption(lCheckForUpdates, T("MainMenu", "checkForUpdates"));
    SetCaption(lFeatures, T("AboutForm", "features"));
    SetCaption(lBlog, T("AboutForm", "blog"));
    SetCaption(lUpgradeToGet100, TMyProc::Format2(T("AboutForm", "lGetGB_"), {100}));
    SetCaption(mobileLabels[0], WithProduct("MainForm", "wlApple"));
    SetCaption(mobileLabels[1], WithProduct("MainForm", "wlAndroid"));
    // The file manager's context menu reads its captions from the file
    // beside the options, in the current language.
    if (const TUserOptions* options = gUserOptions.Get();
        options && options->Language && !options->Path.empty()) {
      SetMenuLang((std::filesystem::path(options->Path) / "MenuLang.lng").string(),
                  options->Language->GetCurrent());
    }
  } catch (...) {
  }
}

}  // namespace vexil
