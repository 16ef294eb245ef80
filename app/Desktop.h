#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace vexil {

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

// The application state: one object for the program's run, reached through
// Desktop(). Worker threads read the process-state flags without a lock.
// The foundation reads these fields knowing only this header, so the class
// stays free of virtual members.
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
  std::string volumeSN;
  std::string volumeSNMD5;
  std::string macAddress;
  TDesktopPath Path;

  // Server settings.
  std::string Server;
  std::string Port;
  std::string apiAddrDefault;
  std::string apiAddr;
  bool AllowSSLFromAPI = false;
  TWSDLType wsdlType = TWSDLType::wtJax;
  std::string signUpParam;
};

}  // namespace vexil
