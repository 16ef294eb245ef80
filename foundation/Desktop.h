#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/MyProcVersions.h"

namespace vexil {

class IRegistry;

// Command-line switches of the running program.
struct TDesktopParams {
  bool debugMode = false;  // "-debug"
  std::string login;
  std::string password;
  std::string syncFolder;
};

// The fixed formats of dates and times in the log, the history files and
// file dates.
struct TFormatSettings {
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd.MM.yyyy";
  std::string LongTimeFormat = "h:mm:ss";
};

struct TDesktopPath {
  std::string userDir;    // the per-user application folder
  std::string logFile;    // errors.log in it
  std::string tempDir;    // the client's temp folder
  std::string partsDir;   // the client's folder of transfer parts
  std::string myUserDir;  // the signed-in user's data folder
};

enum class TWSDLType { wtAxis, wtAxis2, wtJax };

// The state of the last known program update (stored as its ordinal).
enum class TUpdateStatus : int { usNone, usAvailable, usDownloading, usDownloaded, usUpdated };

// The program update: what sync.ini remembers of it between runs.
struct TUpdate {
  TUpdateStatus Status = TUpdateStatus::usNone;
  std::int64_t id = 0;    // the installer's file on the server
  std::string directory;  // folder of the downloaded installer
  std::string name;       // its file name
  TProgramVersion Version;
  bool showMessage = true;
  bool updateOnStart = false;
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
  std::atomic<bool> FLoggedIn{false};    // an account is signed in
  std::atomic<bool> lockResume{false};
  std::atomic<int> previewThreadCount{0};
  bool Downtime = false;
  std::string DowntimeMessage;
  std::vector<std::string> OpenWindowList;

  // Set at start-up.
  TDesktopParams Params;
  TFormatSettings FormatSettings;
  TProgramVersion Version = TMyProc::GetAppVersionEx();  // the running program's version
  std::string volumeSN;
  std::string volumeSNMD5;
  std::string macAddress;
  TDesktopPath Path;
  std::shared_ptr<IRegistry> Registry;  // the application registry
  TUpdate Update;

  // Server settings.
  std::string Server;
  std::string Port;
  std::string apiAddrDefault;
  std::string apiAddr;  // read and replaced through ApiAddr and SetApiAddr by worker threads
  bool AllowSSLFromAPI = false;
  TWSDLType wsdlType = TWSDLType::wtJax;
  std::string signUpParam;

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

 private:
  mutable std::mutex serverLock_;
};

}  // namespace vexil
