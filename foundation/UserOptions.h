#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/LanguageOptions.h"
#include "foundation/LockedValue.h"
#include "foundation/MyObjects.h"

namespace vexil {

// The ordinals of these enumerations are stored in options.xml.
enum class TCreateSubDirs : int { csdYes, csdAsk, csdNo };
enum class TStartDownload : int { sdImmediately, sdManually };

struct TProxyOptions {
  bool Authenticate = false;
  bool UseProxy = false;
  bool UseIESettings = false;  // server and port from the system's proxy setting
  std::string User;
  std::string Password;
  std::string Server;
  int Port = 8080;
};

struct TDownloadOptions {
  bool AutoParams = true;
  int JobsCount = 3;
  int SegmentsCount = 5;
  std::string DefaultDirectory;  // the documents folder with a trailing "/"
  int RetriesNumber = 10;
  int RetryDelay = 5;
  int DataToDisk = 5120000;
  TCreateSubDirs CreateSubDirs = TCreateSubDirs::csdAsk;
  TIfFileExists IfFileExists = TIfFileExists::ifeRename;
  bool ToLimitSpeed = false;
  int MaxSpeed = 65536;
  TStartDownload StartDownload = TStartDownload::sdImmediately;
  bool AlwaysDirRequest = false;
  std::string currentDirectory;  // not saved
};

struct TUploadOptions {
  int maxThreads = 0;  // not saved
  bool AutoParams = true;
  int JobsCount = 3;
  int SegmentsCount = 5;
  int RetriesNumber = 10;
  int RetryDelay = 5;
  std::int64_t segmentSize = 5120000;
  TCreateSubDirs CreateSubDirs = TCreateSubDirs::csdAsk;
  TIfFileExists IfFileExists = TIfFileExists::ifeRename;
  bool ToLimitSpeed = false;
  int MaxSpeed = 65536;
  TStartDownload StartUpload = TStartDownload::sdImmediately;
  bool AlwaysDirRequest = false;
  std::string currentDirectory;  // not saved
};

struct TSyncOptions {
  int RepeatAnalyze = 10;
  int SyncJobsCount = 3;
  int AnalyzeJobsCount = 1;
  bool AutomaticSync = true;
  TSyncDeleteLocal DeleteOnLocal = TSyncDeleteLocal::sdlAsk;
};

struct TGeneralOptions {
  bool AutoLogin = true;
  bool MinimizeToTray = true;
  bool RunOnWinStartup = false;  // set from the registry when the options are made
  bool UseSSL = false;
  bool ShowBalloonHint = true;
  bool MinimizeOnStartup = true;
  bool OpenFolderOnStartup = true;
  bool HandleScreenshots = true;
};

// The signed-in account's flag that options.xml keeps as UploaderLoggedIn;
// the account object reads and sets it here.
bool AccountUploaderLoggedIn();
void SetAccountUploaderLoggedIn(bool value);

// The user's settings, kept in options.xml in the per-user application
// folder. Values are read without a lock from any thread; Save serializes the
// writers of the file. Load and Save never raise: errors are logged and the
// values keep what they had.
class TUserOptions {
 public:
  TUserOptions();
  ~TUserOptions();
  TUserOptions(const TUserOptions&) = delete;
  TUserOptions& operator=(const TUserOptions&) = delete;

  // Takes the command-line login, password and sync folder, then the file's
  // values. Each value is read on its own: a bad one keeps its default and is
  // logged, the others are still read. A file that is no XML document is
  // moved aside (options.xml.bad) so that the next save loses nothing.
  void Load();
  // Writes the file whole (mode 0600 in a 0700 folder); the proxy password
  // is stored protected for this user.
  void Save();

  // Copies: server calls read the name on their threads while sign-up or the
  // login window sets it on the main thread.
  std::string ComputerNameExt() const { return FComputerNameExt.Get(); }
  std::string ComputerName() const { return FComputerName.Get(); }
  // Also makes ComputerNameExt: the name, "||" and the MD5 of the volume
  // serial number, once the application state exists.
  void SetComputerName(const std::string& Value);

  std::string Path;                      // the folder of the file
  std::string FileName = "options.xml";  // not saved
  bool loginInParamUsed = false;
  std::string loginInParam;
  std::string Login;
  std::string Password;
  bool RememberMe = false;
  std::string SyncFolder;
  TProxyOptions Proxy;
  TDownloadOptions Download;
  TUploadOptions Upload;
  TSyncOptions Sync;
  TGeneralOptions General;
  bool NewSyncOnStartup = true;
  bool NewSearchedMediaOnStartup = true;
  std::unique_ptr<TLanguageOptions> Language;
  bool FirstUploadDone = false;
  bool FirstNoSpaceFreeAccDone = false;

 private:
  friend struct TUserOptionsFormat;
  TLockedValue<std::string> FComputerNameExt;
  TLockedValue<std::string> FComputerName;
  std::mutex csFile;
};

}  // namespace vexil
