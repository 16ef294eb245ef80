// The main controller's commands of the tray menu and the tray window.
#include "app/controller/DesktopOperations.h"
#include "app/controller/MainController.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Http.h"
#include "serverapi/Account.h"
#include "serverapi/ServiceSettings.h"

namespace vexil {
namespace {

// The signed-in user signs in on the page itself: the address names the
// login only, since a browser keeps addresses in its history and an opener's
// arguments are visible to every user of the machine.
std::string PageAddress(const std::string& path) {
  // A path starts with a slash, as in "/index.jsp", and is joined to the site without a separator
  // of its own.
  std::string url = TMainController::AccountSite() + path;
  const std::string login = Account().Login();
  // The login is encoded so that one holding "&" or "=" stays a single value. With no login the
  // address goes out without a query.
  if (!login.empty()) url += "?login=" + UrlEncode(login);
  return url;
}

void OpenInBrowser(const std::string& url) {
  InterfaceController()->OpenInternetExplorer(url, true, false);
}

void ShowTasksOf(TMainController& controller, TSyncHistoryTaskAction action) {
  // CheckExit(false) returning true drops the click, so no task window opens then. The action
  // travels as a WParam because ShowTasksForm takes the same raw value that the window message
  // carries.
  if (!CheckExit(false)) controller.ShowTasksForm(static_cast<WParam>(action));
}

}  // namespace

std::string TMainController::AccountSite() {
  const TDesktop& desktop = Desktop();
  // The server is compared with the service's API host regardless of case. A different server
  // supplies its own pages, port included, and SyncUser then plays no part; it chooses between the
  // two built-in sites only when the hosts match.
  if (!SameText(desktop.Server(), ServiceSettings().apiHost))
    return "http://" + ServerWithPort(desktop);
  return Account().SyncUser ? build::kProductSite : build::kWebSite;
}

void TMainController::OnOpenFolderMenuClick() {
  try {
    if (CheckExit(false)) return;
    const TSyncFolderRef active = Sync().GetActiveSFolderRef();
    // Without an active sync folder the click does nothing.
    if (active.get()) TLocalProc::BrowseFolder(active.get()->PCFolder, true, false);
  } catch (...) {
    LogCaught("TfMain.miTOpenFolderClick");
  }
}

void TMainController::OnLaunchCorvaneMenuClick() {
  try {
    if (!CheckExit(false)) OpenInBrowser(PageAddress("/index.jsp"));
  } catch (...) {
    LogCaught("TMainController.OnLaunchCorvaneMenuClick");
  }
}

void TMainController::OnHelpMenuClick() {
  try {
    if (!CheckExit(false)) OpenInBrowser(std::string(build::kProductSite) + "/help.jsp");
  } catch (...) {
    LogCaught("TMainController.OnHelpMenuClick");
  }
}

void TMainController::OnUploadStatusClick() {
  ShowTasksOf(*this, TSyncHistoryTaskAction::shtaUploaded);
}

void TMainController::OnDownloadStatusClick() {
  ShowTasksOf(*this, TSyncHistoryTaskAction::shtaDownloaded);
}

void TMainController::OnErrorStatusClick() {
  ShowTasksOf(*this, TSyncHistoryTaskAction::shtaNone);
}

void TMainController::OnOtherStatusClick() {
  const std::string moving = TranslatedText("SyncTranslation", "moving");
  // This line can show different texts, so the click is decided by what it says now: only a text
  // containing the translated "moving" word opens the moved tasks. The word is looked up at each
  // click, and any other text leaves the click without effect.
  if (Form().GetOtherStatusText().find(moving) != std::string::npos) {
    ShowTasksOf(*this, TSyncHistoryTaskAction::shtaMoved);
  }
}

}  // namespace vexil
