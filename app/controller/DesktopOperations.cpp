/*
 * Prepares the program's surroundings for sign-in: the single-instance check, the API server's
 * address, the settings read from that server, and the account's folder and database. Order
 * matters: ReadHostOverride fixes the server that GetWSDLType builds its addresses from, and the
 * account must carry its login before SetUserPath names a folder after it. GetWSDLType makes
 * several attempts to get settings in force; once they are, later calls return at once or refresh
 * them during a maintenance period. Results go into the shared desktop state, and one lock keeps
 * the GetWSDLType calls apart.
 */
#include "app/controller/DesktopOperations.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "database/DB.h"
#include "explorer/OverIcon.h"
#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/NamedMutex.h"
#include "platform/Opener.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ServiceSettings.h"
#include "sync/SyncHistory.h"
#include "transfer/DownloadPage.h"

namespace vexil {
namespace fs = std::filesystem;

const char* const kInstanceMutexName = "Sync_183CA2F8-008E-4897-A4C3-B46E9BF98233";

namespace {

constexpr int kSettingsAttempts = 5;
constexpr int kSettingsPauseMs = 10000;
constexpr auto kDowntimeReload = std::chrono::seconds(10);

std::unique_ptr<NamedMutex>& InstanceMutex() {
  static std::unique_ptr<NamedMutex> mutex;
  return mutex;
}

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

void LogText(const std::string& text, const std::string& method = "<no>") {
  if (TLog* log = gLog.Get()) log->AddText(text, method);
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string MutexNameFromText(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '_';
  }
  return text;
}

}  // namespace

std::string ExeFolder() {
  return fs::path(ExecutablePath()).parent_path().string();
}

void ReadHostOverride(TDesktop& desktop, const std::string& exeDir) {
  std::string server = ServiceSettings().apiHost;
  std::string port;
  std::ifstream file(exeDir + "/host.txt", std::ios::binary);
  if (!file) {
    desktop.SetServer(server, port);
    return;
  }
  std::string lines[2];
  // Line one is the server, line two the port. A line that is blank or no UTF-8 keeps its default:
  // a blank first line with 8080 below it gives the service's own host with port 8080.
  for (std::string& line : lines) {
    if (!std::getline(file, line)) break;
    if (!IsValidUtf8(line)) {
      LogText("host.txt: a line that is no UTF-8 text is skipped");
      line.clear();
    }
  }
  if (!Trim(lines[0]).empty()) server = Trim(lines[0]);
  if (!Trim(lines[1]).empty()) port = Trim(lines[1]);
  desktop.SetServer(server, port);
  LogText("API Server: " + desktop.ServerWithPort());
}

std::string ServerWithPort(const TDesktop& desktop) {
  return desktop.ServerWithPort();
}

bool CheckIfRun() {
  try {
    std::unique_ptr<NamedMutex> mutex = NamedMutex::Create(MutexNameFromText(kInstanceMutexName));
    // Owning the mutex makes this the first instance. It moves into the static holder, since
    // letting it go out of scope here would free the name for the next start.
    if (mutex && mutex->Owned()) {
      InstanceMutex() = std::move(mutex);
      return false;
    }
    if (!mutex) LogText("The single-instance mutex cannot be made", "TDesktop.CheckIfRun");
    const std::string folder = Desktop().Registry ? Desktop().Registry->GetSyncFolderPath(0) : "";
    std::error_code failed;
    if (!folder.empty() && fs::is_directory(folder, failed)) {
      OpenWithDesktop(folder);
    }
    return true;
  } catch (...) {
    LogCaught("TDesktop.CheckIfRun");
    return false;
  }
}

void ReleaseInstanceMutex() noexcept {
  InstanceMutex().reset();
}

std::string VersionTag(const TProgramVersion& version) {
  return std::to_string(version.MajorVer) + std::to_string(version.MinorVer) +
         std::to_string(version.Release);
}

namespace {

// When the page was last read this run (under the settings lock).
std::optional<IClock::SteadyTime>& LastSettingsLoad() {
  static std::optional<IClock::SteadyTime> last;
  return last;
}

std::string SettingsPageUrl(const TDesktop& desktop) {
  return "http://" + ServerWithPort(desktop) + "/dev/desktopapi.jsp";
}

// A maintenance period is watched for its end, at the sign-in's pace.
bool DowntimeReloadDue(const TDesktop& desktop) {
  // With the page read at second 100, a call at 109 is not yet due and one at 110 is; outside a
  // maintenance period none is.
  return desktop.Downtime && LastSettingsLoad() &&
         Clock().SteadyNow() - *LastSettingsLoad() >= kDowntimeReload;
}

// Reads the page again; a fetch that fails keeps the settings of the last one.
void ReloadSettingsPage(TDesktop& desktop) {
  // Noted before the fetch, so a failing server is asked again after 10 s at the earliest, not by
  // each call.
  LastSettingsLoad() = Clock().SteadyNow();
  try {
    ApplySettingsPage(desktop, DownloadPage(SettingsPageUrl(desktop)));
  } catch (...) {
    LogCaught("TDesktop.GetWSDLType");
  }
}

// Steps b to g of one attempt.
void LoadSettingsAttempt(TDesktop& desktop, int attempt) {
  desktop.wsdlType = TWSDLType::wtJax;
  CheckAllConnectionFlags(attempt, desktop.apiAddrDefault, false, true, false);
  std::string page;
  try {
    page = DownloadPage(SettingsPageUrl(desktop));
  } catch (...) {
    // Without the page every setting keeps its default.
  }
  LastSettingsLoad() = Clock().SteadyNow();
  ApplySettingsPage(desktop, page);
  // Set only once the settings are applied; from then on GetWSDLType skips the attempts.
  desktop.FAPISettingsLoaded = true;
  InitMyWebPool();
  if (desktop.Params.afterInstall) {
    CallService(AccountServices().SendUsageEvent,
                std::string(desktop.Params.afterUpdate ? "Update" : "Install"));
  }
}

}  // namespace

bool GetWSDLType() {
  // Held through the attempts and their pauses: a second caller waits, then finds the settings
  // loaded or starts its own attempts.
  std::lock_guard guard(SettingsLock());
  TDesktop& desktop = Desktop();
  if (desktop.FAPISettingsLoaded) {
    if (DowntimeReloadDue(desktop)) ReloadSettingsPage(desktop);
    return true;
  }
  const std::string base = "http://" + ServerWithPort(desktop) + "/";
  desktop.apiAddrDefault = base + "jax3/DesktopApp";
  desktop.SetApiAddr(desktop.apiAddrDefault);
  InetStatus().SetOnChangeState(OnChangeInetState);
  InetStatus().SetApiServer(base + "dev/ping.jsp");
  for (int attempt = 1; attempt <= kSettingsAttempts; ++attempt) {
    try {
      LoadSettingsAttempt(desktop, attempt);
      return true;
    } catch (const TEmptyException&) {
      return false;  // the program stops: no attempt would get further
    } catch (std::exception& E) {
      if (TLog* log = gLog.Get()) {
        log->AddException("TDesktop.GetWSDLType", E, "attempt=" + std::to_string(attempt));
      }
      // Class 0 ends the attempts at once; other failures are tried again.
      if (ClassifyApiException(E) == 0) return false;
      // No pause follows the last attempt: five failures wait four times 10 s, 40 s in all.
      if (attempt < kSettingsAttempts) TMyProc::MySleep(kSettingsPauseMs, 50);
    }
  }
  return false;
}

// Turns the login into a single folder name, so that a slash or a dot name does not lead to
// another folder: a/b becomes a_b, an empty login becomes _ and .. becomes _.. instead.
std::string UserFolderName(const std::string& login) {
  std::string name = login;
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

bool RemoveTreeInside(const std::string& path, const std::string& root) {
  // The path must lie strictly below the root: the root itself and an empty root are refused, so a
  // wrongly built path does not take the whole tree with it.
  if (root.empty() || path == root || !TMyProc::PathIsAtOrBelow(path, root)) {
    LogText("Not removed, it lies outside " + root + ": " + path, "RemoveTreeInside");
    return false;
  }
  std::error_code failed;
  if (const int fault = LocalDisk::Fault("delete", path)) {
    failed = std::error_code(fault, std::generic_category());
  } else {
    fs::remove_all(path, failed);
  }
  if (failed) LogText("Not removed: " + path + ": " + failed.message(), "RemoveTreeInside");
  // A path that does not exist is no failure to remove_all, so it gives true.
  return !failed;
}

void SetUserPath() {
  try {
    TDesktop& desktop = Desktop();
    desktop.Path.myUserDir =
        (fs::path(desktop.Path.userDir) / UserFolderName(Account().Login())).string();
    // The outer folder comes first, as the account's folder lies inside it; the second is not
    // tried when the first fails.
    if (!EnsurePrivateFolder(desktop.Path.userDir, "TDesktop.SetUserPath") ||
        !EnsurePrivateFolder(desktop.Path.myUserDir, "TDesktop.SetUserPath")) {
      throw TMyException("The user folder cannot be made: " + desktop.Path.myUserDir);
    }
    desktop.Path.partsDir = (fs::path(desktop.Path.myUserDir) / "incompleted").string();
    std::error_code failed;
    if (fs::exists(desktop.Path.partsDir, failed)) {
      // Parts left from before are dropped here; a removal that fails is logged and does not stop
      // the rest.
      RemoveTreeInside(desktop.Path.partsDir, desktop.Path.userDir);
    }
    if (gSync.Get() != nullptr) {
      const std::shared_ptr<TSyncHistory> history = SyncHistory();
      history->Path = desktop.Path.myUserDir;
      history->FileName = "shistory.xml";
    }
    // Needs the folder made above, and names the same file as GetFullDBName, on which CheckDB
    // works.
    CreateGlobalDB((fs::path(desktop.Path.myUserDir) / "sync.db").string());
    if (!desktop.ShellIcon.Get()) desktop.ShellIcon.Set(std::make_shared<TShellIcon>());
  } catch (...) {
    LogCaught("TDesktop.SetUserPath");
  }
}

}  // namespace vexil
