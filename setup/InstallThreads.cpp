/*
 * Runs an installation or an uninstallation on a thread of its own and reports to the progress
 * page and the wizard's window. RunInstallThread starts either kind; in an update TInstallThread
 * calls it again to walk the previous product away before its own actions run, and gets back the
 * digests of the removed modules. The threads touch the page only through Synchronize, which
 * InstallSetupSynchronizer leads to the main thread, so that has to be set up first. While the
 * install thread's journal is active, the walk records its removals there too.
 */
#include "setup/InstallThreads.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "setup/InstallActions.h"
#include "setup/InstallJournal.h"
#include "setup/PTranslation.h"
#include "setup/PayloadArchive.h"
#include "setup/SetupFiles.h"
#include "setup/SetupLeftovers.h"
#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupResources.h"
#include "setup/SetupUserFiles.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPayloadResource = "LZMADATA";
constexpr const char* kUninstallEntryKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil";
constexpr std::uint32_t WM_SETUP_SYNCHRONIZE = WM_USER + 0x1A0;

std::atomic<bool> gSilent{false};
// Written by InstallSetupSynchronizer and read without a lock by the threads, so it has to be set
// before they start.
std::thread::id gMainThread;
std::atomic<WindowHandle> gSyncWindow{0};

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string FileNamePart(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LastKeySegment(const std::string& key) {
  const std::string path = SetupKeyPath(key);
  const std::size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Line(const std::string& prefix, const std::string& subject, bool ok) {
  const TPTranslation& texts = Texts();
  return prefix + ": " + subject + " - " + (ok ? texts.Common.ResultOK : texts.Common.ResultFailed);
}

// Ignores case in ASCII, so that "SOFTWARE" and "Software" name the same key. The casts are needed
// because tolower must not get a negative character value.
bool SameTextAscii(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A mask's files (links count as files, none is followed), sorted.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& mask) {
  std::vector<std::string> files;
  std::error_code failed;
  // The folder itself must not be a link; one that leads elsewhere yields no files.
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, failed))) return files;
  for (const auto& entry : fs::directory_iterator(folder, failed)) {
    const std::string name = entry.path().filename().string();
    // FNM_PERIOD keeps a leading "*" from taking hidden files. A mask without wildcards matches
    // just its own name, so plain paths go the same way.
    if (fnmatch(mask.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
    if (fs::is_directory(entry.symlink_status(failed))) continue;
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

void SetSilentRun(bool silent) {
  gSilent = silent;
}

bool SilentRun() {
  return gSilent;
}

namespace {
std::mutex gFailureLock;
std::string gFailure;
}  // namespace

void SetInstallFailure(const std::string& step) {
  std::lock_guard lock(gFailureLock);
  gFailure = step;
}

std::string InstallFailure() {
  std::lock_guard lock(gFailureLock);
  return gFailure;
}

// Has to be called on the main thread, whose id it notes. A later call notes the id anew but keeps
// the window.
void InstallSetupSynchronizer() {
  gMainThread = std::this_thread::get_id();
  if (!gSyncWindow) {
    gSyncWindow = Bus().CreateWindow(MainLoop(), [](Message& message) -> LResult {
      if (message.msg == WM_SETUP_SYNCHRONIZE) {
        if (const auto* work = std::any_cast<std::function<void()>>(&message.payload)) (*work)();
      }
      return 0;
    });
  }
  SetThreadSynchronizer([](const std::function<void()>& work) {
    if (std::this_thread::get_id() == gMainThread) {
      work();
      return;
    }
    // The work may refer to the caller's locals (AddToDetails hands over `line` by reference), so
    // SendMessage must return only after the work has run.
    Bus().SendMessage(gSyncWindow, WM_SETUP_SYNCHRONIZE, 0, 0, std::function<void()>(work));
  });
}

// --- common -----------------------------------------------------------------

TCommonInstallThread::TCommonInstallThread(IProgressPage* form, TInstallProc toolbar,
                                           TInstallProc addon, WindowHandle handleMes,
                                           std::vector<std::string>* verList, bool freeOnTerminate,
                                           bool isUpdating)
    : HandleMes(handleMes),
      IsUpdating(isUpdating),
      Form(form),
      InstallToolbarProc(std::move(toolbar)),
      InstallAddonProc(std::move(addon)),
      VerList(verList) {
  SetFreeOnTerminate(freeOnTerminate);
}

void TCommonInstallThread::AddToDetails(const std::string& line) {
  if (!Form) return;
  Synchronize([this, &line] { Form->AddDetailsLine(line); });
}

void TCommonInstallThread::SyncPosition() {
  if (!Form) return;
  const int done = Done;
  Synchronize([this, done] { Form->SetInstallPosition(done); });
}

void TCommonInstallThread::SyncMax(int max) {
  if (!Form) return;
  Synchronize([this, max] { Form->SetInstallMax(max); });
}

void TCommonInstallThread::NotifyFinished() {
  const bool ok = OK;
  // Bit 0 says not to restart, bit 16 that it was an update: both set give 0x10001.
  const LParam flags = (DoNotRestartExplorer ? 1 : 0) | ((IsUpdating ? 1 : 0) << 16);
  const int resultFlag = ResultFlag;
  const WindowHandle window = HandleMes;
  if (!Form && !window) return;
  Synchronize([this, ok, flags, resultFlag, window] {
    // The run may have stopped early, so the bar is brought to its end here whatever the count.
    if (Form) Form->SetInstallPosition(Form->InstallMax());
    if (window) {
      // The result is sent and the page change posted after it, so the window has the result
      // before it changes the page.
      Bus().SendMessage(window, WM_SETUP_SETRESULT, ok ? 1 : 0, flags);
      Bus().PostMessage(window, WM_SETUP_CHANGEPAGE, 1, resultFlag);
    }
  });
}

// --- install ----------------------------------------------------------------

void TInstallThread::Execute() {
  // Filled by the walk with "name*digest" for the modules it unregisters, and handed to the copy
  // actions.
  std::vector<std::string> verList;
  bool payloadWritten = false;
  SetInstallFailure({});
  // Every change of the run is journaled: a run that fails at any step is
  // undone whole, an update's walk over the previous product included.
  TInstallJournal journal(Folders().temp.empty() ? std::string() : Folders().temp + "Undo/");
  const TPTranslation& texts = Texts();
  const std::string failedSuffix = " - " + texts.Common.ResultFailed;
  std::string failure;
  // Keeps the first line that ends in the failed text as the run's reason, and passes each line on
  // to the page.
  const TAddToLog sink = [this, &failure, &failedSuffix](const std::string& line) {
    if (failure.empty() && line.ends_with(failedSuffix)) failure = line;
    AddToDetails(line);
  };
  try {
    DoNotRestartExplorer = true;
    const std::string previous = Folders().prevInstallDir;
    IsUpdating = !previous.empty();
    // The payload first: an update that cannot be written must not have
    // removed the product it would replace.
    const std::string payload = Folders().temp + "Data.dat";
    payloadWritten = !Folders().temp.empty() && ResourceToFile(kPayloadResource, payload);
    if (payloadWritten && PayloadReadable(payload, Folders().temp)) {
      // Set before the walk, which runs on another thread and finds the journal through
      // ActiveJournal.
      SetActiveJournal(&journal);
      std::error_code ignored;
      if (IsUpdating && fs::is_directory(previous, ignored)) {
        bool ignoredFlag = false;
        // No page and no window, so the walk neither shows progress nor reports its end;
        // synchronous, so the actions start only once it is through.
        RunInstallThread(true, nullptr, 0, ignoredFlag, &verList, true, true);
        if (SilentRun()) Folders().installDir = previous;
      }
      bool anyFailed = false;
      TInstallActionList& actions = InstallActionList();
      for (int i = 0; i < actions.Count() && !anyFailed; ++i) {
        Done = i + 1;
        TCommonAction* action = actions.GetAction(i);
        // Types 16 to 20 are the rows an update leaves as they are. A skipped row still moves the
        // progress on.
        const bool skipped =
            !action || (IsUpdating && action->ActionType() >= 16 && action->ActionType() <= 20);
        if (!skipped) {
          action->AddToDetails = sink;
          auto* copy = dynamic_cast<TCopyFileAction*>(action);
          // Each copy action gets its own copy of the list, so that what one changes the next does
          // not see. The pointer is cleared after the run, because the copy ends with this block.
          std::vector<std::string> copyOfVersions = verList;
          if (copy) copy->FileVerList = &copyOfVersions;
          action->Execute();
          if (copy) copy->FileVerList = nullptr;
          if (action->NeedRestartExplorer) DoNotRestartExplorer = false;
          anyFailed = anyFailed || action->Failed;
        }
        SyncPosition();
      }
      if (InstallToolbarProc) InstallToolbarProc(sink);
      if (InstallAddonProc) InstallAddonProc(sink);
      OK = !anyFailed;
    } else {
      failure = texts.Installation.ExtractFile + ": Data.dat" + failedSuffix;
      sink(failure);
    }
  } catch (...) {
    OK = false;
  }
  try {
    // Taken out of use before Commit or Undo, so that nothing that follows is recorded.
    SetActiveJournal(nullptr);
    if (OK) {
      journal.Commit();
      RefreshDesktopCaches();
    } else {
      journal.Undo();
      DoNotRestartExplorer = true;
      // Still empty when the run ended by an exception or by an action that logged no failed line.
      if (failure.empty()) failure = texts.DialogMessages.ErrorWithProcess;
      SetInstallFailure(failure);
    }
  } catch (...) {
  }
  try {
    // Has to come after Commit or Undo, since the kept files lie in "Undo/" below the temporary
    // folder.
    if (payloadWritten) RemoveWorkingFolder();
  } catch (...) {
  }
  // Finished after the notification: a synchronous starter reads the flags
  // only once the page and the wizard have them.
  try {
    NotifyFinished();
  } catch (...) {
  }
  Finished = true;
}

// --- uninstall --------------------------------------------------------------

void TUninstallThread::Execute() {
  try {
    Done = 0;
    AddToDetails(Texts().Installation.CollectData + "...");
    std::list<std::string> dirs;
    std::list<std::string> files;
    // In an update both lists stay empty, so DeleteFilesAndDirs touches neither the user's data
    // nor the menu folder.
    if (!IsUpdating) {
      CollectDirTreeAndRoot(Folders().appData + "Vexil", dirs);
      CollectDirTreeAndRoot(Folders().smProgramsAll + "Vexil", dirs);
      files.push_front(ShortcutFilePath(Folders().desktopAll + "Vexil.lnk"));
      // The client's locks and sockets in the user's runtime folder; an
      // elevated run does not know that user's session.
      if (!IsElevatedRun())
        CollectDirTreeAndRoot(RuntimeFolderFor([](const char* name) {
                                const char* value = std::getenv(name);
                                return std::string(value ? value : "");
                              }),
                              dirs);
    }
    for (const std::string& dir : dirs) {
      std::error_code ignored;
      if (fs::is_directory(fs::symlink_status(dir, ignored))) CollectFilesRecursive(files, dir);
    }
    std::vector<std::string> keys;
    if (!IsUpdating) keys.push_back("Software\\Vexil");
    keys.push_back(kUninstallEntryKey);
    std::vector<std::string>& list = UninstallList();
    Max = static_cast<int>(list.size() + files.size() + keys.size());
    SyncMax(Max);
    // `false`, because the total for all parts has been set above. A ResultFlag of 1, for
    // something that stayed in use, travels with the page change.
    if (ProcessUninstallList(list, false) > 0) ResultFlag = 1;
    if (DeleteFilesAndDirs({dirs.begin(), dirs.end()}, {files.begin(), files.end()}) > 0)
      ResultFlag = 1;
    DeleteRegKeys(keys);
    if (!IsUpdating) {
      // What only held the product's items goes with them.
      std::vector<std::string> removed(dirs.begin(), dirs.end());
      removed.insert(removed.end(), files.begin(), files.end());
      for (const std::string& entry : list) {
        // ProcessUninstallList has by now rewritten the codes 16 to 20 in `list`, so comparing
        // with the plain codes finds those entries as well.
        const std::string code = entry.substr(0, 2);
        if (code != "11" && code != "12" && code != "14" && code != std::to_string(kActionShortcut))
          continue;
        std::string path;
        if (!IsFlaggedForUnregister(entry.substr(2), path)) path = entry.substr(2);
        removed.push_back(ExpandMacros(path));
      }
      RemoveEmptiedFolders(removed);
      for (const std::uint32_t root : {kHkeyLocalMachine, kHkeyClassesRoot, kHkeyCurrentUser})
        RemoveEmptyKeys(root);
      RefreshDesktopCaches();
    }
    OK = true;
  } catch (...) {
    OK = false;
  }
  // Finished after the notification: a synchronous starter reads the flags
  // only once the page and the wizard have them.
  try {
    NotifyFinished();
  } catch (...) {
  }
  Finished = true;
}

// Returns how many files and folders stayed. It changes the entries of `list` in place, and each
// entry has its own try, so one that raises does not stop the rest.
int TUninstallThread::ProcessUninstallList(std::vector<std::string>& list, bool setMax) {
  FInUse = 0;
  if (setMax) {
    Max = static_cast<int>(list.size());
    SyncMax(Max);
  }
  for (std::string& entry : list) {
    ++Done;
    try {
      int code = -1;
      // "11/opt/x" gives 1 * 10 + 1 = 11 and the path "/opt/x". An entry that is too short or
      // lacks the two leading digits keeps -1 and is passed over.
      if (entry.size() >= 3 && std::isdigit(static_cast<unsigned char>(entry[0])) &&
          std::isdigit(static_cast<unsigned char>(entry[1]))) {
        code = (entry[0] - '0') * 10 + (entry[1] - '0');
      }
      if (code >= 16 && code <= 20) {
        if (IsUpdating)
          code = -1;  // left for the update
        else {
          code -= kActionNoUpdateOffset;
          entry = std::to_string(code) + entry.substr(2);
        }
      }
      const std::string payload = code >= 11 && code <= 15 ? entry.substr(2) : std::string();
      if (code == 11 || code == 12) DeleteFileEntry(payload);
      if (code == 13 || code == 15) DeleteRegEntry(payload);
      if (code == 14) {
        const std::string dir = ExpandMacros(payload);
        std::error_code ignored;
        // Looked at before and after, so that only a folder that was there and went is recorded;
        // Undo would otherwise make one that never existed.
        const bool was = fs::is_directory(fs::symlink_status(dir, ignored));
        RemoveDirOrDelay(dir);
        const bool stays = fs::exists(fs::symlink_status(dir, ignored));
        if (was && !stays) JournalDirRemoved(dir);
        if (stays) ++FInUse;
        AddToDetails(Line(Texts().Installation.DeleteDir, FileNamePart(dir), !stays));
      }
    } catch (...) {
    }
    SyncPosition();
  }
  return FInUse;
}

// Removes the files of one entry: a plain path, a mask, or a shortcut, which stands for two files.
// A flagged module is unregistered before it is removed, since the registrar needs the file. A
// matched file that cannot be removed is counted in FInUse and handed to RenameAndDeleteAtReboot.
void TUninstallThread::DeleteFileEntry(const std::string& payload) {
  std::string path;
  const bool unregister = IsFlaggedForUnregister(payload, path);
  if (!unregister) path = payload;
  path = ExpandMacros(path);
  // A shortcut of the list is the menu entry beside it, and also the
  // shortcut file of that name that the client writes.
  if (path.size() > 4 && SameTextAscii(path.substr(path.size() - 4), ".lnk")) {
    const std::string shortcut = path;
    path = ShortcutFilePath(path);
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(shortcut, ignored))) {
      const TSetupUserFiles asUser(InSetupUserHome(shortcut));
      const bool gone = JournalRemove(shortcut);
      if (!gone) ++FInUse;
      AddToDetails(Line(Texts().Installation.DeleteFile, FileNamePart(shortcut), gone));
    }
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash);
  const std::string mask = path.substr(slash + 1);
  // A mask never sweeps a root.
  if (mask.find_first_of("*?[") != std::string::npos && !IsDeletableDir(folder)) return;
  const TPTranslation& texts = Texts();
  for (const std::string& file : MatchingFiles(folder, mask)) {
    if (unregister) {
      if (VerList) {
        // Taken while the file is still there. The name is put in lower case: "Osmira.so" is
        // listed as "osmira.so*" and its digest.
        const std::string digest = GetFileMD5Hex(file);
        if (!digest.empty()) {
          std::string name = FileNamePart(file);
          std::transform(name.begin(), name.end(), name.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
          VerList->push_back(name + "*" + digest);
        }
      }
      if (!JournalUnregisterDll(file, true))
        AddToDetails(Line(texts.Installation.UnRegisterDLL, FileNamePart(file), false));
    }
    bool gone = JournalRemove(file);
    if (!gone) {
      ++FInUse;
      RenameAndDeleteAtReboot(file);
    }
    AddToDetails(Line(texts.Installation.DeleteFile, FileNamePart(file), gone));
  }
}

void TUninstallThread::DeleteRegEntry(const std::string& payload) {
  // Decoded as written, so that a macro in the value name (whose length the
  // entry counts unexpanded) still decodes; then expanded.
  std::uint32_t root = 0;
  std::string key;
  std::string name;
  if (!DecodeRegEntry(payload, root, key, name)) return;
  key = ExpandMacros(key);
  // Judged before the expansion: a name macro that expands to nothing must not turn the entry for
  // one value into one for a whole key.
  const bool wholeKey = name.empty();
  name = ExpandMacros(name);
  const std::string path = SetupKeyPath(key);
  {
    // Read first: a hive that does not hold the key is not made by looking.
    const TSetupHive reader = OpenSetupHive(root, RegAccess::ReadOnly);
    if (!reader || path.empty() || !reader->KeyExists(path)) return;
  }
  const TSetupHive hive = OpenSetupHive(root, RegAccess::ReadWrite);
  if (!hive || !hive->KeyExists(path)) return;
  const TPTranslation& texts = Texts();
  if (wholeKey) {
    // Only the keys of the walk's own list are removed as a whole.
    AddToDetails(Line(texts.Installation.DeleteFromReg, LastKeySegment(key), false));
    return;
  }
  // The login start of this system is also its autostart entry.
  if (SameTextAscii(path, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run")) {
    // Goes through the journal first, so that an undone update gets the file back; only then does
    // RemoveAutostartEntry run. Both stand before the check of the value, so they happen even when
    // the value is already gone.
    JournalRemove(AutostartEntryPath(name));
    RemoveAutostartEntry(name);
  }
  if (!hive->ValueExists(path, name)) return;
  // Has to come before the deletion, while the old contents can still be read.
  JournalValueChanging(*hive, root, path, name);
  const bool deleted = hive->DeleteValue(path, name) && !hive->ValueExists(path, name);
  AddToDetails(Line(texts.Installation.DeleteFromReg, name, deleted));
}

// Removes what Execute collected, the files first so that the folders can be empty. Nothing is
// recorded here: an update, whose walk runs under a journal, passes both lists empty. The answer
// counts only files that stayed, not folders.
int TUninstallThread::DeleteFilesAndDirs(const std::vector<std::string>& dirs,
                                         const std::vector<std::string>& files) {
  int inUse = 0;
  const TPTranslation& texts = Texts();
  try {
    for (const std::string& file : files) {
      ++Done;
      if (Exists(file)) {
        if (IsDllOrOcx(file) && UnregisterDll(file, true)) {
          AddToDetails(Line(texts.Installation.UnRegisterDLL, FileNamePart(file), true));
        }
        bool gone = false;
        {
          // In the user's home with the user's rights: a folder the user
          // swapped for a link leads only where the user may go.
          const TSetupUserFiles asUser(InSetupUserHome(file));
          std::error_code ignored;
          fs::remove(file, ignored);
          gone = !Exists(file);
        }
        if (!gone) {
          ++inUse;
          RenameAndDeleteAtReboot(file);
        }
        AddToDetails(Line(texts.Installation.DeleteFile, FileNamePart(file), gone));
      }
      SyncPosition();
    }
  } catch (...) {
  }
  try {
    for (const std::string& dir : dirs) {
      ++Done;
      RemoveDirOrDelay(dir);
      std::error_code ignored;
      const bool stays = fs::exists(fs::symlink_status(dir, ignored));
      if (stays) DeleteAtReboot(dir, false);
      AddToDetails(Line(texts.Installation.DeleteDir, FileNamePart(dir), !stays));
      SyncPosition();
    }
  } catch (...) {
  }
  return inUse;
}

void TUninstallThread::DeleteRegKeys(const std::vector<std::string>& keys) {
  try {
    Registry hive(RegRoot::LocalMachine);
    for (const std::string& key : keys) {
      ++Done;
      if (hive.KeyExists(key)) {
        // The whole tree is recorded first, because after DeleteKey there is nothing left to read.
        JournalKeyDeleting(hive, kHkeyLocalMachine, key);
        hive.DeleteKey(key);
      }
      SyncPosition();
    }
  } catch (...) {
  }
}

// --- run --------------------------------------------------------------------

bool RunInstallThread(bool uninstall, IProgressPage* form, WindowHandle handleMes,
                      bool& doNotRestartExplorer, std::vector<std::string>* verList, bool update,
                      bool synchronous, TInstallProc toolbar, TInstallProc addon) {
  doNotRestartExplorer = false;
  std::unique_ptr<TCommonInstallThread> thread;
  if (uninstall) {
    thread = std::make_unique<TUninstallThread>(form, TInstallProc(), TInstallProc(), handleMes,
                                                verList, !synchronous, update);
  } else {
    // `update` is not passed on: an installation finds out for itself, from the previous folder,
    // whether it is an update.
    thread = std::make_unique<TInstallThread>(form, std::move(toolbar), std::move(addon), handleMes,
                                              verList, !synchronous, false);
  }
  if (!synchronous) {
    // From here the caller holds nothing, and the thread was told to free itself. True means only
    // that it was started; the outcome comes through the window's messages.
    thread.release()->Start();
    return true;
  }
  thread->Start();
  // The worker's Synchronize waits for the main thread, so a wait on that thread has to handle
  // messages, or both would wait for ever. An update's walk is waited for on the install thread,
  // and has no page that would need it.
  const bool pump = std::this_thread::get_id() == gMainThread;
  while (!thread->Finished) {
    Clock().Sleep(std::chrono::milliseconds(50));
    if (pump) MainLoop().ProcessPending();
  }
  // Finished is set at the end of Execute; the thread itself must have ended too before `thread`
  // is destroyed.
  thread->WaitFor();
  doNotRestartExplorer = thread->DoNotRestartExplorer;
  return thread->OK;
}

}  // namespace vexil::setup
