/*
 * Turns the special folders into Linux paths and hands folders and files over to the desktop to be
 * opened. A folder is looked up first in a table of known folders, then built from the documents,
 * data and system folders, and last replaced by the program's own folder. Opening a folder runs on
 * a separate thread that frees itself, while selecting an item and launching a file run on the
 * caller's thread.
 */
#include "foundation/LocalProcShell.h"

#include <filesystem>

#include "foundation/CatchAndLog.h"
#include "foundation/DesktopOpen.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "platform/Folders.h"
#include "platform/Opener.h"
#include "platform/ShellNotify.h"
#include "platform/System.h"
#include "platform/Thread.h"

namespace vexil::TLocalProc {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSystemFolder = "/usr/bin";
// The programs that stand where the shell names explorer.exe and cmd.exe.
constexpr const char* kFileManagerProgram = "xdg-open";
constexpr const char* kCommandProgram = "sh";

std::string FontsFolder() {
  return AppDataFolder() + "/fonts";
}

// The path is a function, not a text, so the folder is worked out at each request.
struct TKnownFolder {
  const char* id;
  std::string (*path)();
};

// In the order of TMySpecialFolder.
const TKnownFolder kKnownFolders[] = {
    {"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}",
     [] { return KnownFolderPath(KnownFolder::Documents); }},
    {"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", [] { return AppDataFolder(); }},
    {"{BFB9D5E0-C6A9-404C-B2B2-AE6DB6AF4968}", [] { return std::string(); }},
    {"{1777F761-68AD-4D8A-87BD-30B759FA33DD}", [] { return std::string(); }},
    {"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", [] { return std::string(kSystemFolder); }},
    {"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", [] { return std::string(kSystemFolder); }},
    {"{FD228CB7-AE11-4AE3-864C-16F3910AB8FE}", [] { return FontsFolder(); }},
    {"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", [] { return std::string(kSystemFolder); }},
};

// The enum value is the row number: a new TMySpecialFolder member needs a row at the same place,
// or this reads the wrong row or past the end.
const TKnownFolder& Known(TMySpecialFolder folder) {
  return kKnownFolders[static_cast<int>(folder)];
}

std::string WithDelimiter(const std::string& path) {
  return path.empty() || path.back() == '/' ? path : path + "/";
}

// The folder beside the documents folder: the old desktops' Links and Favorites.
std::string BesideDocuments(const char* name) {
  // With documents in /home/u/Documents, the name "Links" gives /home/u/Links.
  const fs::path documents = KnownFolderPath(KnownFolder::Documents);
  return WithDelimiter(documents.parent_path().string()) + name;
}

// The second choice of GetSystemDir. Unlike the table it has an answer for Links and Favorites,
// and its font folder ends with a slash.
std::string FolderPathOf(TMySpecialFolder folder) {
  switch (folder) {
    case TMySpecialFolder::mcfPersonal:
      return KnownFolderPath(KnownFolder::Documents);
    case TMySpecialFolder::mcfAppData:
      return AppDataFolder();
    case TMySpecialFolder::mcfLinks:
      return BesideDocuments("Links");
    case TMySpecialFolder::mcfFavorites:
      return BesideDocuments("Favorites");
    case TMySpecialFolder::mcfExplorer:
      return WithDelimiter(kSystemFolder) + kFileManagerProgram;
    case TMySpecialFolder::mcfCommand:
      return WithDelimiter(kSystemFolder) + kCommandProgram;
    case TMySpecialFolder::mcfFont:
      return WithDelimiter(FontsFolder());
    case TMySpecialFolder::mcfSystem:
      return WithDelimiter(kSystemFolder);
  }
  return {};
}

bool NewerDesktop() {
  const TOSVersion version = TInterfaceController::GetOSVersion();
  return version == TOSVersion::vwVista || version == TOSVersion::vwWin7 ||
         version == TOSVersion::vwWin8;
}

// Carries its own copies of the arguments, because BrowseFolder returns before the thread has used
// them.
class TBrowseFolderThread : public TThread {
 public:
  TBrowseFolderThread(std::string path, bool checkOpened, bool minimized)
      : path_(std::move(path)), checkOpened_(checkOpened), minimized_(minimized) {}

 protected:
  void Execute() override {
    try {
      // Not through the global controller: nothing waits for this thread, so
      // the program may have freed the controller by the time it runs.
      TInterfaceController::BrowseFolder(path_, checkOpened_, minimized_);
    } catch (...) {
      // The call that started the thread has already returned, so an error can only be logged
      // here.
      LogCurrentException("TBrowseFolderThread.Execute");
    }
  }

 private:
  // Lives as long as the thread object, and so does its hold on the ExplorerRun count.
  TThreadCounter counter_{&TThreadCount::ExplorerRun};
  std::string path_;
  bool checkOpened_;
  bool minimized_;
};

}  // namespace

std::string KnownFolderId(TMySpecialFolder specialFolder) {
  return Known(specialFolder).id;
}

std::string GetSystemDirEx(TMySpecialFolder specialFolder) {
  return CatchAndLog("TLocalProc.GetSystemDirEx", std::string(), [&] {
    const std::string path = Known(specialFolder).path();
    // An empty path must leave before the switch, where a slash or program name would make it look
    // like a real folder.
    if (path.empty()) return path;
    switch (specialFolder) {
      case TMySpecialFolder::mcfExplorer:
        return WithDelimiter(path) + kFileManagerProgram;
      case TMySpecialFolder::mcfCommand:
        return WithDelimiter(path) + kCommandProgram;
      case TMySpecialFolder::mcfSystem:
        return WithDelimiter(path);
      default:
        return path;
    }
  });
}

// Each step runs only while the path is still empty. For mcfLinks the table gives an empty text,
// so FolderPathOf supplies the folder beside the documents; an exception in either step ends at
// the program's folder.
std::string GetSystemDir(TMySpecialFolder specialFolder) {
  std::string path;
  try {
    if (NewerDesktop()) path = GetSystemDirEx(specialFolder);
    if (path.empty()) path = FolderPathOf(specialFolder);
  } catch (...) {
    LogCurrentException("TLocalProc.GetSystemDir");
  }
  return path.empty() ? WithDelimiter(fs::path(ExecutablePath()).parent_path().string()) : path;
}

void BrowseFolder(const std::string& path, bool checkOpened, bool minimized) {
  CatchAndLog("TLocalProc.BrowseFolder", 0, [&] {
    auto* thread = new TBrowseFolderThread(path, checkOpened, minimized);
    // Must be set before Start: a started thread may finish and free itself at once, so the
    // pointer is not touched after that.
    thread->SetFreeOnTerminate(true);
    thread->Start();
    return 0;
  });
}

void BrowseFolderAndSelectItem(const std::string& Path) {
  CatchAndLog("TLocalProc.BrowseFolderAndSelectItem", 0, [&] {
    std::string path = TMyProc::ExtFileName(Path);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // True from ShowItemInFileManager ends the work; otherwise the parent folder is opened,
    // without a selection. An empty path does nothing.
    if (path.empty() || ShowItemInFileManager(path)) return 0;
    OpenOnDesktop(TMyProc::MyExtractFileDir(path), "browseFolderErr", "BrowseFolder");
    return 0;
  });
}

void LaunchFile(const std::string& path) {
  CatchAndLog("TLocalProc.LaunchFile", 0, [&] {
    const std::string file = TMyProc::ExtFileName(path);
    std::error_code failed;
    // With the error code, exists does not throw: a path that cannot be examined counts as missing
    // and leads to the message box.
    const bool exists = !file.empty() && fs::exists(file, failed);
    if (exists) {
      OpenOnDesktop(file, "openFileErr", "OpenFile");
      return 0;
    }
    TMyProc::MessageBox(TranslatedText("Errors", "openMissingFile") + ":\n" + file,
                        TranslatedText("Captions", "openMissingFileErr"), mtError, {mbOK});
    return 0;
  });
}

void GetOpenFolder(WindowHandle Handle, WindowHandle AppHandle, std::vector<std::string>& List) {
  (void)Handle;
  (void)AppHandle;
  // Earlier contents of the list are dropped, so it holds just the windows known now.
  List.clear();
  for (const WindowHandle window : ShellNotify::FolderWindows()) {
    List.push_back(std::to_string(window));
  }
}

void GetOpenFolders(std::vector<std::string>& FolderList) {
  FolderList.clear();
}

}  // namespace vexil::TLocalProc
