/*
 * Renames, moves, deletes, copies and creates files and folders, and tells the sync folder
 * concerned which changes to ignore. The usual path through an operation is to normalise the
 * names, check the disk, add ignore events, then run one LocalDisk step and withdraw the events if
 * it fails. Guarded turns a failure into a log entry and a text result, where an empty text means
 * success. The overloads that take a folder id look the folder up, hold it and pass it to the
 * pointer versions. A null folder means that no events are registered.
 */
#include "model/LocalProcFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "platform/Trash.h"

namespace vexil::TLocalProc {
namespace {
namespace fs = std::filesystem;
using A = TSyncHistoryTaskAction;

[[noreturn]] void Fail(int code) {
  throw TLocalException(LocalDisk::ErrorText(code));
}

// A relative path stays as it is, for the file layer to refuse: it never
// names an item of the working folder.
bool Relative(const std::string& path) {
  return path.empty() || path.front() != '/';
}

// Brings a path to one spelling, because the code below compares paths and cuts prefixes as plain
// text: "/a/b/" becomes "/a/b", while the root "/" keeps its slash.
std::string Normal(const std::string& path) {
  if (Relative(path)) return path;
  std::string normal = TMyProc::ExtFileName(path);
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string Parent(const std::string& path) {
  return TMyProc::MyExtractFileDir(path);
}

// The item itself, a link not followed.
bool FileExists(const std::string& path) {
  // lstat describes a link itself, so a link to a folder counts as a file here and not as a folder
  // in DirExists.
  struct stat info {};
  return !Relative(path) && lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}
bool DirExists(const std::string& path) {
  struct stat info {};
  return !Relative(path) && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
// A folder to put things in, which may be reached through a link.
bool FolderReachable(const std::string& path) {
  struct stat info {};
  return !Relative(path) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Component by component: "/a/Sync2" is not inside "/a/Sync".
bool IsInside(const std::string& path, const std::string& root) {
  // An empty root has no components to compare and would match every path.
  if (root.empty()) return false;
  // Only the root is normalised; the path is compared as given, so a ".." in it is not resolved.
  const fs::path p(path), r = fs::path(root).lexically_normal();
  auto pi = p.begin();
  for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // the trailing "/" of a root
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

// The ignore events of one call, withdrawn together when its disk step fails.
class TEvents {
 public:
  // A null folder or a path outside its root adds nothing, so callers need not test for either. A
  // move from "/a/Sync/x" to "/b/x" with the root "/a/Sync" therefore registers the source side
  // only.
  void Add(TSyncFolder* folder, const std::string& path, A action) {
    if (folder == nullptr || !IsInside(path, folder->PCFolder)) return;
    auto* event = new TIgnoreEvent(path, action);
    folder->IgnoreEvents.Add(event);
    added_.emplace_back(folder, event);
  }
  // Takes the events back, newest first. No destructor does this, so after a successful step the
  // events stay in the folder's list.
  void Withdraw() {
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) {
      it->first->IgnoreEvents.Withdraw(it->second);
    }
    added_.clear();
  }

 private:
  // These are bare pointers: the calling function must hold a TSyncFolderRef for each folder as
  // long as this object is in use.
  std::vector<std::pair<TSyncFolder*, const TIgnoreEvent*>> added_;
};

// The events of one move or rename (see the table in the header).
void AddMoveEvents(TEvents& events, const std::string& from, const std::string& to,
                   TSyncFolder* fromFolder, TSyncFolder* toFolder, bool isFile) {
  // The target need not exist yet, so its parent stands for its file system. Between two file
  // systems the move counts as a copy.
  const bool copied = !LocalDisk::SameFileSystem(from, Parent(to));
  // Only a change of name within one directory is a rename: "/s/x" to "/s/y" gives the renamed
  // pair, "/s/x" to "/s/sub/x" gives a deletion and an addition. A copied file also gets an
  // update, as its contents are written anew.
  if (!copied && fromFolder == toFolder && Parent(from) == Parent(to)) {
    events.Add(fromFolder, from, A::shtaRenamedOld);
    events.Add(fromFolder, to, A::shtaRenamedNew);
    return;
  }
  events.Add(fromFolder, from, A::shtaDeleted);
  events.Add(toFolder, to, A::shtaAdded);
  if (copied && isFile) events.Add(toFolder, to, A::shtaUpdated);
}

// Runs one step of `events`: a failure withdraws them and raises.
void Step(TEvents& events, int code) {
  // The disk step has already run as the argument of this call, so the events must be added before
  // the statement that calls Step.
  if (code != 0) {
    events.Withdraw();
    Fail(code);
  }
}

// An operation's rule: its failure is logged under `context` and its
// message becomes the result. The silent exceptions pass.
template <class F>
std::string Guarded(const char* context, F&& body, const std::string& addOn = "") {
  // Callers test the result with empty(), so the body reports trouble by raising and a plain
  // return inside it counts as success.
  try {
    body();
    return {};
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& e) {
    LogCaught(context, addOn);
    return e.what();
  }
}

// Id 0 and a missing sync controller both give an empty ref, which the operations take as "no
// events".
TSyncFolderRef FolderById(std::int64_t id) {
  if (id == 0) return {};
  TSync* sync = gSync.Get();
  return sync ? sync->List.GetSFolderRef(id) : TSyncFolderRef();
}

// The place of `source` (inside `from`) below `to`.
std::string Rebased(const std::string& source, const std::string& from, const std::string& to) {
  // Needs a source that begins with `from` in the same spelling: "/a/x/f" with "/a/x" and "/b/y"
  // keeps "/f" and gives "/b/y/f".
  return to + source.substr(from.size());
}

// Moves the contents of one folder into another that already exists, then removes the emptied
// source. The first failure raises and ends the merge; items moved before it stay at the target.
void Merge(const std::string& from, const std::string& to, TSyncFolder* fromFolder) {
  const auto list = GetAllFiles(from, true, false, 0, "*.*", false);
  if (!list) throw TLocalException(ErrorsText("getFolderContent"));
  // Runs backwards so that a folder's contents are gone before the folder is removed, which relies
  // on the listing naming a folder ahead of its contents.
  for (int i = list->Count() - 1; i >= 0; --i) {
    const TLocalItem& item = *list->GetItems(i);
    const std::string source = item.directory + "/" + item.name;
    const std::string target = Rebased(source, from, to);
    if (item.isFile) {
      // In this backward order a file comes up before the folder it lies in, so the target folder
      // may still have to be made.
      if (const int failed = LocalDisk::MakeDirs(Parent(target))) Fail(failed);
      if (!MyMoveFile(source, target, nullptr, nullptr).empty()) {
        throw TMoveFileException(source);
      }
      continue;
    }
    // Succeeds if a file handled earlier has already made this folder; an empty folder is created
    // here.
    if (!MyCreateDir(target, nullptr).empty()) throw TCreateFolderException(target);
    TEvents events;
    events.Add(fromFolder, source, A::shtaDeleted);
    Step(events, LocalDisk::RemoveDir(source));
  }
  // The listing holds only what lies below `from`, so the folder itself is removed separately at
  // the end.
  TEvents events;
  events.Add(fromFolder, from, A::shtaDeleted);
  Step(events, LocalDisk::RemoveDir(from));
}

void CopyFolderIcon(const std::string& source, const std::string& target) {
  std::string iconFile;
  int index = -1;
  bool warn = false;
  if (GetFolderIcon(source, iconFile, index, warn))
    SetFolderIcon(target, index, index, warn, iconFile);
}

// Window 0 means that nobody wants the progress; without an interface controller the message is
// dropped as well.
void PostProgress(WindowHandle window, int done, int count) {
  const auto controller = window != 0 ? gInterfaceController.Get() : nullptr;
  if (controller) {
    controller->PostMessage(window, WM_SET_MOVE_PROGRESS, static_cast<WParam>(done), count);
  }
}

}  // namespace

std::string MyRenameFile(const std::string& oldName, const std::string& newName,
                         TSyncFolder* SFolder) {
  if (oldName == newName) return {};
  const TSyncFolderRef hold(SFolder);
  return Guarded("TLocalProc.MyRenameFile", [&] {
    const std::string from = Normal(oldName), to = Normal(newName);
    if (!FileExists(from)) throw TFileExistsException(from);
    // A rename refuses a taken name, whereas MyMoveFile sends the existing file to the Trash and
    // goes on.
    if (FileExists(to)) throw TLocalException(ErrorsText("FileExists"));
    TEvents events;
    AddMoveEvents(events, from, to, SFolder, SFolder, true);
    Step(events, LocalDisk::Move(from, to));
  });
}

std::string MyRenameFile(const std::string& oldName, const std::string& newName,
                         std::int64_t SFolder_Id) {
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyRenameFile(oldName, newName, folder.get());
}

std::string MyRenameDir(const std::string& oldName, const std::string& newName,
                        TSyncFolder* SFolder) {
  const TSyncFolderRef hold(SFolder);
  return Guarded("TLocalProc.MyRenameDir", [&] {
    const std::string from = Normal(oldName), to = Normal(newName);
    if (DirExists(to)) throw TLocalException(ErrorsText("folderExists"));
    TEvents events;
    AddMoveEvents(events, from, to, SFolder, SFolder, false);
    // A missing source is not tested for beforehand: it shows up as the error code of this step,
    // which also withdraws the events.
    Step(events, LocalDisk::Rename(from, to));
  });
}

std::string MyRenameDir(const std::string& oldName, const std::string& newName,
                        std::int64_t SFolder_Id) {
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyRenameDir(oldName, newName, folder.get());
}

std::string MyDeleteFile(const std::string& name, TSyncFolder* SFolder, bool toRecycle) {
  if (name.empty()) return {};
  const TSyncFolderRef hold(SFolder);
  return Guarded("TLocalProc.MyDeleteFile", [&] {
    const std::string path = Normal(name);
    // A missing file, a folder or a relative path counts as nothing to do, so the result is empty
    // as after a deletion.
    if (!FileExists(path)) return;
    TEvents events;
    events.Add(SFolder, path, A::shtaDeleted);
    // Step is not used here because the result is to name the path and not the text of the error
    // code.
    if (LocalDisk::Delete(path, toRecycle) != 0) {
      events.Withdraw();
      throw TLocalException(ErrorsText("deleteItemFromFavorites1") + " " + path);
    }
  });
}

std::string MyDeleteFile(const std::string& name, std::int64_t SFolder_Id, bool toRecycle) {
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyDeleteFile(name, folder.get(), toRecycle);
}

std::string MyDeleteDir(const std::string& name, TSyncFolder* SFolder, bool toRecycleBin) {
  const TSyncFolderRef hold(SFolder);
  return Guarded("TLocalProc.MyDeleteDir2", [&] {
    if (name.empty()) throw TLocalException("Name is empty");
    const std::string path = Normal(name);
    if (!DirExists(path)) return;
    TEvents events;
    events.Add(SFolder, path, A::shtaDeleted);
    // Only a rename into a Trash on the same file system removes the tree
    // in one step; otherwise every item below is reported as removed.
    if (SFolder && (!toRecycleBin || !LocalDisk::SameFileSystem(path, TrashFolder()))) {
      std::error_code failed;
      // Has to run while the tree still exists. An error only ends the walk: the events gathered
      // so far stay, and the deletion is still tried.
      for (fs::recursive_directory_iterator it(path, failed), end; !failed && it != end;
           it.increment(failed)) {
        events.Add(SFolder, it->path().string(), A::shtaDeleted);
      }
    }
    if (LocalDisk::Delete(path, toRecycleBin) != 0) {
      events.Withdraw();
      throw TLocalException(ErrorsText("deleteItemFromFavorites1") + " " + path);
    }
  });
}

std::string MyDeleteDir(const std::string& name, std::int64_t SFolder_Id, bool toRecycleBin) {
  // Tested before the folder lookup and logged under a context of its own, which tells the two
  // overloads apart in the log.
  if (name.empty()) {
    return Guarded("TLocalProc.MyDeleteDir1", [] { throw TLocalException("Name is empty"); });
  }
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyDeleteDir(name, folder.get(), toRecycleBin);
}

std::string MyMoveFile(const std::string& oldName, const std::string& newName,
                       TSyncFolder* OldSFolder, TSyncFolder* NewSFolder) {
  if (oldName == newName) return {};
  const TSyncFolderRef holdOld(OldSFolder), holdNew(NewSFolder);
  return Guarded("TLocalProc.MyMoveFile", [&] {
    const std::string from = Normal(oldName), to = Normal(newName);
    if (!FileExists(from)) throw TFileExistsException(from);
    // Two spellings of one path: the "existing target" is the source itself.
    if (from == to) return;
    // Without a source folder the caller wants no events at all.
    TSyncFolder* const source = OldSFolder;
    // Without a target folder the move is taken to stay in the source's folder. A target folder
    // given without a source folder is ignored.
    TSyncFolder* const target = OldSFolder ? (NewSFolder ? NewSFolder : OldSFolder) : nullptr;
    if (FileExists(to)) {
      // The replaced file has its own event set: once it is deleted, a later failure of the move
      // must not withdraw that event.
      TEvents replaced;
      replaced.Add(target, to, A::shtaDeleted);
      if (LocalDisk::Delete(to, true) != 0) {
        replaced.Withdraw();
        throw TLocalException(ErrorsText("overwriteExistingFile"));
      }
    }
    if (!FolderReachable(Parent(to))) throw TDestinationDirNoFound(Parent(to));
    TEvents events;
    AddMoveEvents(events, from, to, source, target, true);
    Step(events, LocalDisk::Move(from, to));
  });
}

std::string MyMoveFile(const std::string& oldName, const std::string& newName,
                       std::int64_t OldSFolder_Id, std::int64_t NewSFolder_Id) {
  const TSyncFolderRef oldFolder = FolderById(OldSFolder_Id);
  // Source id 0 switches the events off, so the target folder is not looked up either.
  const TSyncFolderRef newFolder = FolderById(OldSFolder_Id == 0 ? 0 : NewSFolder_Id);
  return MyMoveFile(oldName, newName, oldFolder.get(), newFolder.get());
}

std::string MyMoveDir(const std::string& oldName, const std::string& newName,
                      TSyncFolder* OldSFolder, TSyncFolder* NewSFolder) {
  const std::string from = Normal(oldName), to = Normal(newName);
  // Raised outside Guarded, so a missing source reaches the caller as an exception, while the
  // failures below come back as text.
  if (!DirExists(from)) throw TLocalException(ErrorsText("sourceFolderNotExists"));
  const TSyncFolderRef holdOld(OldSFolder), holdNew(NewSFolder);
  return Guarded("TLocalProc.MyMoveDir", [&] {
    if (DirExists(to)) {
      Merge(from, to, OldSFolder);
      return;
    }
    TEvents events;
    if (OldSFolder) {
      AddMoveEvents(events, from, to, OldSFolder, NewSFolder ? NewSFolder : OldSFolder, false);
    }
    // MyMoveDir2 registers no events and returns its failure as text, so the events are withdrawn
    // by hand and the text is raised again to become this function's result.
    const std::string failed = MyMoveDir2(from, to);
    if (!failed.empty()) {
      events.Withdraw();
      throw TLocalException(failed);
    }
  });
}

std::string MyMoveDir(const std::string& oldName, const std::string& newName,
                      std::int64_t OldSFolder_Id, std::int64_t NewSFolder_Id) {
  const TSyncFolderRef oldFolder = FolderById(OldSFolder_Id);
  const TSyncFolderRef newFolder = FolderById(OldSFolder_Id == 0 ? 0 : NewSFolder_Id);
  return MyMoveDir(oldName, newName, oldFolder.get(), newFolder.get());
}

std::string MyMoveDir2(const std::string& oldPath, const std::string& newPath) {
  return Guarded("TLocalProc.MyMoveDir2", [&] {
    if (const int failed = LocalDisk::Move(Normal(oldPath), Normal(newPath))) Fail(failed);
  });
}

// Differs from MyMoveDir2 in its log entry, which names the source folder; the caller still gets
// the text of the error code.
std::string MyMoveDir3(const std::string& oldPath, const std::string& newPath) {
  const std::string from = Normal(oldPath);
  const int failed = LocalDisk::Move(from, Normal(newPath));
  if (failed == 0) return {};
  if (TLog* log = gLog.Get()) {
    log->AddException("TLocalProc.MyMoveDir3",
                      TLocalException(ErrorsText("moveFolder") + " " + from));
  }
  return LocalDisk::ErrorText(failed);
}

std::string MyCreateDir(const std::string& name, TSyncFolder* SFolder) {
  const std::string path = Normal(name);
  // A folder freed meanwhile is left alone.
  TSyncFolder* const live = SFolder && CheckObject(SFolder) ? SFolder : nullptr;
  const TSyncFolderRef hold(live);
  return Guarded(
      "TLocalProc.MyCreateDir",
      [&] {
        // An existing folder, even one reached through a link, is a success. Merge and MyCopyDir
        // rely on this when the target is already there.
        if (FolderReachable(path)) return;
        if (LocalDisk::Absolute(path) != 0) throw TLocalException(LocalDisk::RefusalText(path));
        // Creates one level only: a missing parent is an error and is not made on the way.
        if (!FolderReachable(Parent(path))) throw TDestinationDirNoFound(Parent(path));
        TEvents events;
        events.Add(live, path, A::shtaAdded);
        Step(events, LocalDisk::MakeDir(path));
      },
      path);
}

std::string MyCreateDir(const std::string& name, std::int64_t SFolder_Id) {
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyCreateDir(name, folder.get());
}

bool MyCopyFile(const std::string& sourceName, const std::string& newName, TSyncFolder* SFolder) {
  if (sourceName == newName) return true;
  const TSyncFolderRef hold(SFolder);
  return Guarded("TLocalProc.MyCopyFile",
                 [&] {
                   const std::string from = Normal(sourceName), to = Normal(newName);
                   if (from == to) return;
                   TEvents events;
                   // A new file is reported as added and then updated, an overwritten one as
                   // updated only. This must be decided before the copy, after which the target
                   // exists in both cases.
                   if (!FileExists(to)) events.Add(SFolder, to, A::shtaAdded);
                   events.Add(SFolder, to, A::shtaUpdated);
                   Step(events, LocalDisk::CopyFile(from, to));
                 })
      .empty();
}

bool MyCopyFile(const std::string& sourceName, const std::string& newName,
                std::int64_t SFolder_Id) {
  const TSyncFolderRef folder = FolderById(SFolder_Id);
  return MyCopyFile(sourceName, newName, folder.get());
}

std::string MyCopyDir(const std::string& sourceName, const std::string& NewName,
                      WindowHandle sourceHandle, bool getTempFiles, bool KeepFolderIcons) {
  if (sourceName == NewName) return {};
  return Guarded("TLocalProc.MyCopyDir", [&] {
    const std::string from = Normal(sourceName), to = Normal(NewName);
    if (!DirExists(from)) throw TLocalException(ErrorsText("sourceFolderNotExists"));
    if (!MyCreateDir(to, nullptr).empty()) throw TCreateFolderException(to);
    const auto list = GetAllFiles(from, getTempFiles, false, 0, "*.*", false);
    if (!list) throw TLocalException(ErrorsText("getFolderContent"));
    const int count = list->Count();
    PostProgress(sourceHandle, 0, count);
    // Runs forwards, unlike Merge, because a folder must be made before its contents are copied
    // into it. The first failure ends the copy and leaves what was copied so far.
    for (int i = 0; i < count; ++i) {
      const TLocalItem& item = *list->GetItems(i);
      const std::string source = item.directory + "/" + item.name;
      const std::string target = Rebased(source, from, to);
      if (!item.isFile) {
        if (!MyCreateDir(target, nullptr).empty()) throw TCreateFolderException(target);
        if (KeepFolderIcons) CopyFolderIcon(source, target);
      } else if (!MyCopyFile(source, target, nullptr)) {
        throw TCopyFileException(source);
      }
      // With three items the window receives 0, 1, 2 and 3 of 3, counting the message sent before
      // the loop.
      PostProgress(sourceHandle, i + 1, count);
    }
  });
}

int LockMyFile(const std::string& FileName, TSyncFolder* SFolder) {
  try {
    const TSyncFolderRef hold(SFolder);
    const std::string path = Normal(FileName);
    TEvents events;
    events.Add(SFolder, path, A::shtaAdded);
    int error = 0;
    // The error code goes no further: a caller learns of a failure only through
    // INVALID_HANDLE_VALUE. On success the file stays open until the handle is given to
    // UnLockMyFile.
    const int handle = LocalDisk::CreateNew(path, error);
    if (handle < 0) events.Withdraw();
    return handle < 0 ? INVALID_HANDLE_VALUE : handle;
  } catch (...) {
    LogCaught("TLocalProc.LockMyFile");
    // Unlike the operations under Guarded, this one passes the exception on after logging it.
    throw;
  }
}

void UnLockMyFile(const std::string& FileName, int Handle, TSyncFolder* SFolder) {
  if (Handle == INVALID_HANDLE_VALUE) return;
  const TSyncFolderRef hold(SFolder);
  TEvents closing;
  // The handle was open for writing: its close is reported as a change.
  closing.Add(SFolder, Normal(FileName), A::shtaUpdated);
  // The event is in place before the close that causes the change, and the file is deleted only
  // after its handle is closed. MyDeleteFile adds the deletion event itself, and as its result is
  // dropped, a failure there is only logged.
  close(Handle);
  MyDeleteFile(FileName, SFolder, false);
}

}  // namespace vexil::TLocalProc
