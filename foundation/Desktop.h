#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/LockedValue.h"
#include "foundation/MyObjects.h"
#include "foundation/MyProcVersions.h"
#include "foundation/Seam.h"
#include "foundation/ServiceSlot.h"
#include "platform/MessageBus.h"

namespace vexil {

class IFonts;
class IRegistry;
class TShellIcon;
class TThreadState;

// Command-line switches of the running program.
struct TDesktopParams {
  bool debugMode = false;  // "-debug"
  std::string login;
  std::string password;
  std::string syncFolder;
  bool afterInstall = false;  // "-install" or "-update"
  bool noHistory = false;     // "-noHistory": no server history is fetched
  bool OnWinStartup = false;
  bool afterUpdate = false;   // "-update"
  bool addToStartup = false;  // "-runOnStartup"
  std::string runLanguage;    // "-lng"
  bool crash = false;
  bool testMode = false;  // "-test"
  bool signUp = false;    // "-signup"
  bool freeze = false;
};

// What the application state needs of the layers above it; the program's
// start-up fills them. A service still empty when it is needed answers its
// safe default and says so once in the log.
struct TDesktopServices {
  // The state a request for asNormal stands for: not connected, waiting for
  // login, paused, low free space, or asNormal (the default).
  Seam<std::function<TApplicationStatus()>> StatusThatApplies{"TDesktopServices.StatusThatApplies"};
  // The connection gate's paused flag (which reports back through
  // SetAppStatus).
  Seam<std::function<void(bool)>> SetPausedFlag{"TDesktopServices.SetPausedFlag"};
  // Installs (true) or removes (false) the application's database error handler.
  Seam<std::function<void(bool)>> SetDBErrorHandler{"TDesktopServices.SetDBErrorHandler"};
  // Shows the signed-in state in the main window; called on the main thread.
  Seam<std::function<void(bool)>> ShowAccountStatus{"TDesktopServices.ShowAccountStatus"};
  // Writes an event of the file-based test interface.
  Seam<std::function<void(const std::string&)>> SendTestEvent{"TDesktopServices.SendTestEvent"};

  // The services found empty once (one bit each), so each says it only once.
  std::atomic<unsigned> reportedEmpty{0};
};

// The fixed formats of dates and times in the log, the history files and
// file dates, whatever the user's locale says.
struct TFormatSettings {
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd.MM.yyyy";
  std::string LongDateFormat = "d MMMM yyyy";
  std::string TimeAMString;  // no AM/PM marks
  std::string TimePMString;
  std::string ShortTimeFormat = "h:mm";
  std::string LongTimeFormat = "h:mm:ss";
  int TwoDigitYearCenturyWindow = 0;
};

struct TDesktopPath {
  std::string userDir;         // the per-user application folder
  std::string logFile;         // errors.log in it
  std::string logFileSession;  // session.log in it
  std::string tempDir;         // the client's temp folder
  std::string partsDir;        // the client's folder of transfer parts
  std::string myUserDir;       // the signed-in user's data folder
};

enum class TWSDLType { wtAxis, wtAxis2, wtJax };

// The state of the last known program update (stored as its ordinal).
enum class TUpdateStatus : int { usNone, usAvailable, usDownloading, usDownloaded, usUpdated };

// The program update: what sync.ini remembers of it between runs, and the
// 24-hour check. The main thread, the sign-in threads and the transfer
// threads change it: every change of the record (Status, id, directory,
// name, Version) and the save of the section that follows it happen under
// Lock, and so do reads of its texts and of the version; Status and id may
// also be read alone without it. The settings page's values are written and
// read under Lock too.
struct TUpdate {
  TUpdate() = default;
  TUpdate(const TUpdate&) = delete;
  TUpdate& operator=(const TUpdate&) = delete;

  // Recursive: a change may call code that saves, which takes it again.
  mutable std::recursive_mutex Lock;
  std::atomic<TUpdateStatus> Status{TUpdateStatus::usNone};
  std::atomic<std::int64_t> id{0};  // the installer's file on the server
  std::string directory;            // folder of the downloaded installer
  std::string name;                 // its file name
  TProgramVersion Version;
  bool showMessage = true;
  std::atomic<bool> updateOnStart{false};
  // From the service's settings page.
  std::atomic<bool> oldUpdate{false};
  std::string link;
  std::atomic<bool> criticalUpdate{false};
  // The 24-hour check now running (its shared state), under Lock; how many
  // of its threads are alive.
  std::shared_ptr<TThreadState> UpdateRegularThread;
  std::atomic<int> UpdateRegularThreadCount{0};
};

// The application state: one object for the program's run, reached through
// Desktop(). Worker threads read the process-state flags without a lock.
// Every layer reads these fields, so the data lives here; the operations that
// reach higher layers belong to the application controller in app/.
class TDesktop {
 public:
  TDesktop();
  ~TDesktop();
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

  // Process state.
  std::atomic<bool> stopProcess{false};  // set once when the application begins to stop
  std::atomic<bool> exitProgram{false};  // the user chose to leave the program
  std::atomic<bool> openMain{false};     // flag of the login wizard
  std::atomic<bool> InProcess{false};    // a long operation is running
  // The long operation being shown.
  std::atomic<TProcessingFormStatus> ProcessingFormStatus{TProcessingFormStatus::pfsNone};
  std::atomic<bool> FLoggedIn{false};  // an account is signed in
  std::atomic<bool> lockResume{false};
  std::atomic<int> previewThreadCount{0};
  bool Downtime = false;
  std::string DowntimeMessage;
  std::vector<std::string> OpenWindowList;
  std::atomic<WindowHandle> processingHandle{0};  // the open processing window, 0 when none
  std::atomic<int> ProcessingAbortFlag{0};        // 1: close the processing window not shown yet
  // The local path of the previous top-level sync folder, remembered when
  // its database was made anew (empty: none).
  TLockedValue<std::string> FOldFolderPath;

  // Set at start-up.
  TDesktopParams Params;
  TFormatSettings FormatSettings;
  TProgramVersion Version = TMyProc::GetAppVersionEx();  // the running program's version
  TOSVersion OSType = TOSVersion::vwUnknown;
  std::string volumeSN;
  std::string volumeSNMD5;
  std::string macAddress;
  TDesktopPath Path;
  std::shared_ptr<IRegistry> Registry;  // the application registry
  std::shared_ptr<IFonts> Fonts;        // the windows' font set
  TUpdate Update;
  // Empty at start-up: the overlay-icon holder is made at sign-in.
  TServiceSlot<TShellIcon> ShellIcon;
  TDesktopServices Services;

  // Server settings.
  std::string apiAddrDefault;
  std::string apiAddr;  // read and replaced through ApiAddr and SetApiAddr by worker threads
  bool AllowSSLFromAPI = false;
  TWSDLType wsdlType = TWSDLType::wtJax;
  std::string signUpParam;
  bool FAPISettingsLoaded = false;  // the service's settings page was read this run
  bool GASendEvent = false;
  bool GASendException = false;
  std::string GASendEventTrackingID;
  std::string GASendExceptionTrackingID;
  std::string GASendAppName;
  std::string GASendFilter;

  // The application's status. Any thread.
  TApplicationStatus AppStatus() const { return FAppStatus.load(); }
  // Stores the status (a request for asNormal becomes the state that
  // applies) and tells the main window when it changed: 1025 with the
  // operation being shown and InProcess, then 1051 (0, 0).
  void SetAppStatus(TApplicationStatus Value);
  // Whenever the status is not asNormal.
  bool GetPaused() const { return AppStatus() != TApplicationStatus::asNormal; }
  // Blocks the calling worker while paused, 2000 ms a round in abortable
  // 50 ms slices; TExitException once the application stops.
  void WaitIfPaused();
  // Pauses through the connection gate unless already paused or waiting for
  // login, and records whether the user may resume (not when FLockResume).
  void Pause(bool FLockResume);
  // Clears the gate's paused flag and lockResume whatever the status; the
  // gate then asks for asNormal and restarts the server-history check.
  void Resume();
  bool loggedIn() const { return FLoggedIn.load(); }
  // Stores the flag and has the main window show it (on the main thread).
  // Main thread.
  void SetLoggedIn(bool Value);
  bool Linked() const { return FLinked.load(); }
  // A change installs or removes the database error handler and refreshes
  // the main window's folder status (1051).
  void SetLinked(bool Value);
  // An event of the file-based test interface ("STATUS_SYNC_START", ...).
  void SendTestEvent(const std::string& Msg);
  // A service download address without its file name: the lower-cased part
  // through "/download/", the next path segment with its "/", and the query;
  // other addresses (and the download helper's) unchanged.
  static std::string DeleteFileNameFromUrl(const std::string& AAddr);
  // The address up to "/download/" (found without regard to case), or all of it.
  static std::string ExtractServerFromUrl(const std::string& AAddr);

  // The SOAP address in use; worker threads read it and the failure
  // classifier resets it, so it goes through the lock.
  std::string ApiAddr() const {
    std::lock_guard guard(serverLock_);
    return apiAddr;
  }
  void SetApiAddr(const std::string& value) {
    std::lock_guard guard(serverLock_);
    apiAddr = value;
  }
  // The service's host (and port, "" for the scheme's own): set at start-up
  // from host.txt, read by worker threads for every address they build, so
  // they go through the same lock.
  std::string Server() const {
    std::lock_guard guard(serverLock_);
    return server_;
  }
  std::string Port() const {
    std::lock_guard guard(serverLock_);
    return port_;
  }
  // "host" or "host:port", both read at once.
  std::string ServerWithPort() const {
    std::lock_guard guard(serverLock_);
    return port_.empty() ? server_ : server_ + ":" + port_;
  }
  void SetServer(const std::string& server, const std::string& port = "") {
    std::lock_guard guard(serverLock_);
    server_ = server;
    port_ = port;
  }

 private:
  mutable std::mutex serverLock_;
  std::string server_;
  std::string port_;
  std::atomic<TApplicationStatus> FAppStatus{TApplicationStatus::asNormal};
  std::atomic<bool> FLinked{false};
};

// Transfers may use https: the user option General.UseSSL is on and the
// account is premium; false on any error. Defined by the server API client
// (serverapi/ApiEndpoint.cpp).
bool CanUseSSL();

}  // namespace vexil
