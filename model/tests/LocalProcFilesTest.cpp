/*
 * Runs the sync engine's file operations on a real folder tree and checks what is left on the
 * disk, what text or error comes back, and which ignore events stand in the sync folder's list. An
 * operation registers its events before it touches the disk; the monitor's change records then
 * consume them, or a failed step withdraws them. Failures and races are brought about through the
 * hook given to LocalDisk::SetDiskFault. The tests with linked folders run once for each way of
 * resolving a path below the root.
 */
#include "model/LocalProcFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/LocalProcFolderIcons.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "model/LocalProcLinks.h"
#include "model/tests/InotifyMonitor.h"
#include "platform/PathBeneath.h"
#include "platform/Trash.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace TLocalProc;
using A = TSyncHistoryTaskAction;

// Adds an optional folder on a second file system to the sync folder of the base fixture. The
// folder is made only when a test asks for it, and the destructor removes it with its content.
class FileOpsTest : public LocalFilesTest {
 public:
  // A file outside every sync folder, on another file system when one is at hand.
  std::string OtherFileSystem() {
    std::error_code failed;
    // A rename works only within one file system, so the shared memory mount is of use only when
    // it differs from the one holding the root. The empty result tells the caller to skip the
    // case.
    if (!fs::is_directory("/dev/shm", failed) || LocalDisk::SameFileSystem("/dev/shm", root)) {
      return {};
    }
    // The process id and the test's name keep test processes that run side by side out of each
    // other's folder.
    other_ = "/dev/shm/vexil-test-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterized test contains a slash, as in "Name/Walk", so the parent folder
    // has to be made as well.
    fs::create_directories(other_);
    return other_;
  }
  ~FileOpsTest() override {
    // The overload with an error code is used because an exception must not leave a destructor.
    std::error_code failed;
    if (!other_.empty()) fs::remove_all(other_, failed);
  }

  // Empty until OtherFileSystem has made the folder; the destructor takes empty as nothing to
  // remove.
  std::string other_;
};

// One operation with the tree it needs. The preparation runs before the monitor exists and the
// operation after, and the operation returns an empty text for success, as the file functions
// themselves do.
struct MonitoredCase {
  const char* name;
  std::function<void(FileOpsTest&)> prepare;
  std::function<std::string(FileOpsTest&)> run;
};

// Each operation's own records are all dropped by the monitor and no entry
// is left waiting for a record that never comes.
TEST_F(FileOpsTest, EveryOperationRegistersWhatTheMonitorReports) {
  // The table mixes calls that name the sync folder by pointer with calls that name it by its id,
  // 7, so that both overloads register the same events. Functions that return a flag or a handle
  // are wrapped to give the empty text on success.
  const std::vector<MonitoredCase> cases = {
      {"rename file", [](auto& t) { t.Write("a.txt"); },
       [](auto& t) { return MyRenameFile(t.In("a.txt"), t.In("b.txt"), t.folder); }},
      {"rename file into a sub-folder", [](auto& t) { t.Write("a.txt"), t.Write("sub/k"); },
       [](auto& t) { return MyRenameFile(t.In("a.txt"), t.In("sub/a.txt"), int64_t{7}); }},
      {"rename folder", [](auto& t) { t.Write("d/f.txt"); },
       [](auto& t) { return MyRenameDir(t.In("d"), t.In("e"), t.folder); }},
      {"delete file to trash", [](auto& t) { t.Write("a.txt"); },
       [](auto& t) { return MyDeleteFile(t.In("a.txt"), t.folder, true); }},
      {"delete file", [](auto& t) { t.Write("a.txt"); },
       [](auto& t) { return MyDeleteFile(t.In("a.txt"), t.folder, false); }},
      {"delete tree", [](auto& t) { t.Write("d/e/f.txt"), t.Write("d/.hidden"); },
       [](auto& t) { return MyDeleteDir(t.In("d"), t.folder, false); }},
      {"delete tree to trash", [](auto& t) { t.Write("d/e/f.txt"); },
       [](auto& t) { return MyDeleteDir(t.In("d/"), t.folder, true); }},
      {"create folder", [](auto&) {}, [](auto& t) { return MyCreateDir(t.In("new"), t.folder); }},
      {"copy to a new file", [](auto& t) { t.Write("a.txt", "abc"); },
       [](auto& t) { return MyCopyFile(t.In("a.txt"), t.In("c.txt"), t.folder) ? "" : "failed"; }},
      {"copy over a file", [](auto& t) { t.Write("a.txt", "abc"), t.Write("c.txt"); },
       [](auto& t) { return MyCopyFile(t.In("a.txt"), t.In("c.txt"), t.folder) ? "" : "failed"; }},
      {"move onto a file", [](auto& t) { t.Write("a.txt", "new"), t.Write("s/a.txt", "old"); },
       [](auto& t) { return MyMoveFile(t.In("a.txt"), t.In("s/a.txt"), t.folder, nullptr); }},
      {"move folder", [](auto& t) { t.Write("d/f.txt"), t.Write("s/k"); },
       [](auto& t) { return MyMoveDir(t.In("d"), t.In("s/d"), t.folder, t.folder); }},
      {"merge folders", [](auto& t) { t.Write("d/e/f.txt"), t.Write("s/d/g.txt"); },
       [](auto& t) { return MyMoveDir(t.In("d"), t.In("s/d"), t.folder, nullptr); }},
      {"reserve a name", [](auto&) {},
       [](auto& t) {
         // Reserving creates the file and releasing removes it, so this one case covers the
         // records of both.
         const int handle = LockMyFile(t.In("r.tmp"), t.folder);
         UnLockMyFile(t.In("r.tmp"), handle, t.folder);
         return std::string(handle < 0 ? "failed" : "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root; leftovers such as b.txt would turn a later rename into
    // a refusal.
    fs::remove_all(root);
    fs::create_directories(root);
    c.prepare(*this);
    // The monitor is made after the preparation, because records of the test's own writes have no
    // ignore event and would come back as unmatched.
    InotifyMonitor monitor(*folder);
    EXPECT_EQ(c.run(*this), "");
    // Draining has to come before the list is checked: it is the drain that consumes the entries,
    // so what remains afterwards is an event no record answered.
    const auto unmatched = monitor.Drain();
    EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
    // A merge moves files without events: they reach the sync engine as changes.
    if (std::string(c.name) != "merge folders") {
      EXPECT_EQ(unmatched, std::vector<std::string>{});
    }
  }
}

TEST_F(FileOpsTest, MovesBetweenSyncFoldersRegisterOnBothSides) {
  TSyncFolder* second = AddFolder(8, sandbox.Dir("second").string());
  Write("a.txt");
  Write("d/f.txt");
  // Each monitor consumes from its own folder's list, so an event registered on the wrong side
  // shows twice: as an unmatched record in one folder and as a leftover entry in the other.
  InotifyMonitor first(*folder), target(*second);
  // The file goes by folder ids and the directory by folder pointers, which covers both forms of
  // the call across two folders.
  EXPECT_EQ(MyMoveFile(In("a.txt"), second->PCFolder + "/a.txt", int64_t{7}, int64_t{8}), "");
  EXPECT_EQ(MyMoveDir(In("d"), second->PCFolder + "/d", folder, second), "");
  EXPECT_EQ(first.Drain(), std::vector<std::string>{});
  EXPECT_EQ(target.Drain(), std::vector<std::string>{});
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  EXPECT_EQ(Entries(*second), std::vector<std::string>{});
  EXPECT_EQ(Read(second->PCFolder + "/d/f.txt"), "x");
}

TEST_F(FileOpsTest, MovesAcrossFileSystemsCopyThenDelete) {
  const std::string other = OtherFileSystem();
  if (other.empty()) GTEST_SKIP() << "no second file system";
  TSyncFolder* far = AddFolder(9, other);
  const std::string file = Write("a.txt", "content");
  Write("d/e/f.txt", "deep");
  // The time is set five hours back so that a copy stamped with the current time can't pass for
  // one that kept the source's time.
  const auto written = fs::last_write_time(file) - std::chrono::hours(5);
  fs::last_write_time(file, written);
  InotifyMonitor near(*folder), remote(*far);

  EXPECT_EQ(MyMoveFile(file, other + "/a.txt", folder, far), "");
  EXPECT_EQ(MyMoveDir(In("d"), other + "/d", folder, far), "");

  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(In("d")));
  EXPECT_EQ(Read(other + "/a.txt"), "content");
  EXPECT_EQ(fs::last_write_time(other + "/a.txt"), written);
  EXPECT_EQ(Read(other + "/d/e/f.txt"), "deep");
  // The unmatched records are not compared here. The drains only consume the events, and the check
  // is that neither folder keeps an entry that would later swallow a real change.
  near.Drain();
  remote.Drain();
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  EXPECT_EQ(Entries(*far), std::vector<std::string>{});
}

// An operation made to fail at one named disk step, with the events that must already be
// registered at that moment. The paths in the last field are relative to the sync folder's root.
struct FailingCase {
  const char* name;
  const char* step;  // the disk step that fails
  std::function<void(FileOpsTest&)> prepare;
  std::function<std::string(FileOpsTest&)> run;
  std::vector<std::pair<A, const char*>> registered;  // in place when the step runs
};

// The events stand before the disk is touched, and a failed step takes back
// exactly those, leaving an older entry for the same path in place.
TEST_F(FileOpsTest, FailedDiskStepsWithdrawTheirEventsAndReportTheSystemError) {
  // The table also shows how events are chosen: a change of name within one parent gives a pair of
  // renamed events, such as d to e, while a.txt moved to s/a.txt gives a deletion and an addition.
  const std::vector<FailingCase> cases = {
      {"rename file",
       "rename",
       [](auto& t) { t.Write("a.txt"); },
       [](auto& t) { return MyRenameFile(t.In("a.txt"), t.In("b.txt"), t.folder); },
       {{A::shtaRenamedOld, "a.txt"}, {A::shtaRenamedNew, "b.txt"}}},
      {"rename folder",
       "rename",
       [](auto& t) { t.Write("d/f"); },
       [](auto& t) { return MyRenameDir(t.In("d"), t.In("e"), int64_t{7}); },
       {{A::shtaRenamedOld, "d"}, {A::shtaRenamedNew, "e"}}},
      {"move file",
       "rename",
       [](auto& t) { t.Write("a.txt"), t.Write("s/k"); },
       [](auto& t) { return MyMoveFile(t.In("a.txt"), t.In("s/a.txt"), int64_t{7}, int64_t{0}); },
       {{A::shtaDeleted, "a.txt"}, {A::shtaAdded, "s/a.txt"}}},
      {"create folder",
       "mkdir",
       [](auto&) {},
       [](auto& t) { return MyCreateDir(t.In("n"), t.folder); },
       {{A::shtaAdded, "n"}}},
      {"copy file",
       "copy",
       [](auto& t) { t.Write("a.txt"); },
       [](auto& t) {
         // MyCopyFile reports only success or failure, so the case supplies the text that the
         // shared check below expects.
         return MyCopyFile(t.In("a.txt"), t.In("c.txt"), t.folder) ? "" : "[13]: Permission denied";
       },
       {{A::shtaAdded, "c.txt"}, {A::shtaUpdated, "c.txt"}}},
      {"move folder",
       "rename",
       [](auto& t) { t.Write("d/f"); },
       [](auto& t) { return MyMoveDir(t.In("d"), t.In("e"), t.folder, nullptr); },
       {{A::shtaRenamedOld, "d"}, {A::shtaRenamedNew, "e"}}},
      {"merge: emptied folder",
       "rmdir",
       [](auto& t) { t.Write("d/f"), t.Write("e/g"); },
       [](auto& t) { return MyMoveDir(t.In("d"), t.In("e"), t.folder, nullptr); },
       {{A::shtaDeleted, "d"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    c.prepare(*this);
    // This equals the event the first case registers for a.txt. That case then has two equal
    // entries in the list, and taking back both, instead of just one, would fail the comparison
    // with the earlier list.
    folder->IgnoreEvents.Add(new TIgnoreEvent(In("a.txt"), A::shtaRenamedOld));
    const auto before = Entries(*folder);
    std::vector<std::string> seen;
    int refs = -1;
    // The hook is called with the name of a disk step before it is done; 0 lets the step go on and
    // an errno value makes it fail. The list is captured here because the events are gone again
    // once the operation returns.
    LocalDisk::SetDiskFault([&](std::string_view step, const std::string&) {
      if (step != c.step) return 0;
      seen = Entries(*folder);
      refs = folder->RefCount();
      return EACCES;
    });
    // EACCES is 13 on Linux, and the text after the number is the system's own message for it.
    EXPECT_EQ(c.run(*this), "[13]: Permission denied");
    // The hook refers to local variables of this round, so it has to be taken out before they go
    // out of scope.
    LocalDisk::SetDiskFault(nullptr);
    std::vector<std::string> expected = before;
    for (const auto& [action, path] : c.registered) expected.push_back(E(action, In(path)));
    // Both lists are sorted since only the set of entries matters, not the order in which they
    // were added.
    EXPECT_EQ(Sorted(seen), Sorted(expected));
    // The count starts at -1, so this check also fails when the named step was not reached and the
    // hook captured nothing. Afterwards the count must be back at 0, which shows that the failure
    // path releases its reference too.
    EXPECT_GE(refs, 1) << "the folder is held while its files change";
    EXPECT_EQ(folder->RefCount(), 0);
    EXPECT_EQ(Entries(*folder), before);
    // The older entry is planted anew in each round, so the list is emptied to keep the rounds
    // apart.
    folder->IgnoreEvents.ClearItems();
  }
}

TEST_F(FileOpsTest, RefusalsCarryTheirTextsAndTouchNothing) {
  Write("a.txt");
  Write("b.txt");
  Write("d/f");
  Write("e/g");
  const std::string missing = In("none.txt");
  EXPECT_EQ(MyRenameFile(missing, In("x"), folder), "Source file does not exist");
  EXPECT_EQ(MyRenameFile(In("a.txt"), In("b.txt"), folder), "Such file already exists");
  EXPECT_EQ(MyRenameDir(In("d"), In("e"), folder), "Such folder already exists");
  EXPECT_EQ(MyMoveFile(missing, In("x"), folder, nullptr), "Source file does not exist");
  EXPECT_EQ(MyMoveFile(In("a.txt"), In("no/a.txt"), folder, nullptr),
            "Destination directory not found");
  EXPECT_EQ(MyCreateDir(In("no/deeper"), folder), "Destination directory not found");
  EXPECT_EQ(MyDeleteDir("", folder, false), "Name is empty");
  EXPECT_EQ(MyDeleteDir("", int64_t{7}, false), "Name is empty");
  // The folder argument is missing in this call because a copied tree registers no events; the 0
  // stands where the progress window would go.
  EXPECT_EQ(MyCopyDir(In("none"), In("copy"), 0, false, false), "Source folder does not exist");
  // Unlike the other refusals, a missing source folder is raised as an exception, so a caller of
  // MyMoveDir has to be ready for both a text and a throw.
  EXPECT_THROW(MyMoveDir(In("none"), In("x"), folder, nullptr), TLocalException);
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  EXPECT_EQ(Read(In("b.txt")), "x");

  const auto lines = LoggedLines();
  // Two renames of files were refused above, so two lines are expected. The two overloads of
  // MyDeleteDir log under names of their own, one line each.
  EXPECT_EQ(CountContaining(lines, "TLocalProc.MyRenameFile"), 2);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.MyDeleteDir1"), 1);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.MyDeleteDir2"), 1);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.MyMoveDir|"), 0) << "raised, not logged";
}

// An item whose folder was never known has only its name for a path. No
// step takes it from the working folder: each is refused with its reason in
// the log, and the working folder, which holds items of those names, keeps
// them as they were.
TEST_F(FileOpsTest, ARelativePathIsRefusedAndNeverTakenFromTheWorkingFolder) {
  // The working folder gets a file and a folder with the names used below, so that a relative path
  // taken from there would find something to damage.
  const fs::path working = sandbox.Dir("working");
  fs::create_directories(working / "d");
  std::ofstream(working / "a.txt") << "kept";
  Write("inside.txt");
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. The loop below uses only checks that let the
  // test run on, so a failing case can't skip the line that restores it.
  fs::current_path(working);
  struct Case {
    const char* name;
    std::function<bool(FileOpsTest&)> refused;
  };
  const std::vector<Case> cases = {
      {"create a folder", [](auto& t) { return !MyCreateDir("deep", t.folder).empty(); }},
      {"create folders", [](auto&) { return LocalDisk::MakeDirs("deep/deeper") == EINVAL; }},
      {"rename a file", [](auto& t) { return !MyRenameFile("a.txt", "b.txt", t.folder).empty(); }},
      {"rename a folder", [](auto& t) { return !MyRenameDir("d", "e", t.folder).empty(); }},
      {"move in a file",
       [](auto& t) { return !MyMoveFile("a.txt", t.In("a.txt"), nullptr, t.folder).empty(); }},
      {"move out a file",
       [](auto& t) {
         return !MyMoveFile(t.In("inside.txt"), "inside.txt", t.folder, t.folder).empty();
       }},
      {"copy a file",
       [](auto& t) { return !MyCopyFile(t.In("inside.txt"), "copy.txt", t.folder); }},
      {"delete a file", [](auto&) { return LocalDisk::Delete("a.txt", false) == EINVAL; }},
      {"delete a folder", [](auto&) { return LocalDisk::RemoveDir("d") == EINVAL; }},
      {"open a file for writing",
       [](auto&) {
         // With these flags an accepted open would empty a.txt at once, so the content check after
         // the loop would catch it.
         return LocalDisk::Open("a.txt", O_WRONLY | O_TRUNC | O_CREAT, 0644) < 0 && errno == EINVAL;
       }},
      {"create a file",
       [](auto&) {
         int error = 0;
         return LocalDisk::CreateNew("new.txt", error) < 0 && error == EINVAL;
       }},
      {"set read-only", [](auto&) { return LocalDisk::SetReadOnly("a.txt", true) == EINVAL; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.refused(*this));
  }
  // The old working folder is restored before the results are examined, so the tests that follow
  // don't inherit this one.
  fs::current_path(before);

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(working)) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  // The exact listing covers both directions: a name such as deep, b.txt, copy.txt or new.txt
  // would show a write, and a missing a.txt or d a removal or rename.
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "d"}));
  EXPECT_EQ(Read((working / "a.txt").string()), "kept");
  EXPECT_TRUE(fs::is_empty(working / "d"));
  EXPECT_EQ(Read(In("inside.txt")), "x") << "the item below the root stays";
  EXPECT_FALSE(Exists(In("a.txt")));
  const auto lines = LoggedLines();
  EXPECT_GE(CountContaining(lines, "Refused the local path \"deep\": it is not absolute"), 1);
  EXPECT_GE(CountContaining(lines, "Refused the local path \"a.txt\": it is not absolute"), 1);
}

TEST_F(FileOpsTest, NothingToDoIsSuccessWithoutEvents) {
  Write("a.txt");
  EXPECT_EQ(MyRenameFile(In("a.txt"), In("a.txt"), folder), "");
  EXPECT_EQ(MyMoveFile(In("a.txt"), In("a.txt"), folder, folder), "");
  EXPECT_TRUE(MyCopyFile(In("a.txt"), In("a.txt"), folder));
  // Deleting what is not there counts as done, with or without the Trash, since the wanted state
  // is reached already. Creating a folder that exists, here the root itself, is treated the same
  // way.
  EXPECT_EQ(MyDeleteFile(In("none"), folder, true), "");
  EXPECT_EQ(MyDeleteDir(In("none"), folder, true), "");
  EXPECT_EQ(MyCreateDir(root, folder), "");
  // Another spelling of the same path is the same file, not a target to replace.
  EXPECT_EQ(MyMoveFile(In("a.txt"), root + "/./a.txt", folder, folder), "");
  EXPECT_TRUE(MyCopyFile(In("a.txt"), root + "//a.txt", folder));
  EXPECT_EQ(Read(In("a.txt")), "x");
  // Had the other spelling been taken for an existing target, a.txt would have been moved to the
  // Trash to make room for itself.
  EXPECT_FALSE(Exists(TrashFolder() + "/files/a.txt"));
  // The list is checked before the next rename, which is a real one and registers events.
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  // A name that differs in case only is another name here.
  EXPECT_EQ(MyRenameFile(In("a.txt"), In("A.txt"), folder), "");
  EXPECT_TRUE(Exists(In("A.txt")));
}

TEST_F(FileOpsTest, FolderIdsThatFindNoLiveFolderRegisterNothing) {
  // The second folder has the same root as the first, so the paths alone would fit either. Its
  // deleted status is what makes id 11 find no live folder.
  TSyncFolder* gone = AddFolder(11, root);
  gone->SetStatus(TSyncFolderStatus::sfsDeleted);
  Write("a.txt");
  EXPECT_EQ(MyRenameFile(In("a.txt"), In("b.txt"), int64_t{0}), "");
  EXPECT_EQ(MyRenameFile(In("b.txt"), In("c.txt"), int64_t{11}), "");
  // Only the target's id finds a folder here. Both paths lie in that folder, yet the move
  // registers nothing.
  EXPECT_EQ(MyMoveFile(In("c.txt"), In("d.txt"), int64_t{0}, int64_t{7}), "");
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  EXPECT_EQ(Entries(*gone), std::vector<std::string>{});
}

TEST_F(FileOpsTest, AnExistingTargetGoesToTheTrashOrTheSourceStays) {
  Write("a.txt", "new");
  Write("s/a.txt", "old");
  // Putting the old target in the Trash passes through the step named "delete", so failing that
  // step stops the move before the source is touched.
  LocalDisk::SetDiskFault(
      [](std::string_view step, const std::string&) { return step == "delete" ? EIO : 0; });
  EXPECT_EQ(MyMoveFile(In("a.txt"), In("s/a.txt"), folder, nullptr),
            "Unable to overwrite existing file");
  EXPECT_EQ(Read(In("a.txt")), "new");
  EXPECT_EQ(Read(In("s/a.txt")), "old");
  // The events of the refused move are withdrawn, so the second attempt below starts from a clean
  // list and must succeed by itself.
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});

  LocalDisk::SetDiskFault(nullptr);
  EXPECT_EQ(MyMoveFile(In("a.txt"), In("s/a.txt"), folder, nullptr), "");
  EXPECT_EQ(Read(In("s/a.txt")), "new");
  // The replaced file is kept under its own name in the Trash, so its content can still be
  // recovered.
  EXPECT_EQ(Read(TrashFolder() + "/files/a.txt"), "old");
}

TEST_F(FileOpsTest, DeleteFailuresNameThePath) {
  Write("a.txt");
  Write("d/f");
  LocalDisk::SetDiskFault(
      [](std::string_view step, const std::string&) { return step == "delete" ? EIO : 0; });
  // A failed deletion is reported with the path instead of the system's error number, both for the
  // Trash and for a direct removal.
  EXPECT_EQ(MyDeleteFile(In("a.txt"), folder, true), "Unable to delete " + In("a.txt"));
  EXPECT_EQ(MyDeleteDir(In("d"), folder, false), "Unable to delete " + In("d"));
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  // The deletion of the tree fails before its content is touched: the file inside is still there.
  EXPECT_TRUE(Exists(In("d/f")));
}

TEST_F(FileOpsTest, MergeLeavesNoEmptySourceFoldersAndOverwritesNothingSilently) {
  Write("src/a.txt", "a");
  Write("src/sub/b.txt", "b");
  Write("src/sub/deeper/c.txt", "c");
  Write("dst/a.txt", "older a");
  Write("dst/keep.txt", "k");
  // The target folder exists, so the source is merged into it file by file. The one clash, a.txt,
  // sends the older file to the Trash, and the emptied source folders are removed on the way back
  // up.
  EXPECT_EQ(MyMoveDir(In("src"), In("dst"), folder, nullptr), "");
  EXPECT_FALSE(Exists(In("src")));
  EXPECT_EQ(Read(In("dst/a.txt")), "a");
  EXPECT_EQ(Read(In("dst/sub/deeper/c.txt")), "c");
  EXPECT_EQ(Read(In("dst/keep.txt")), "k");
  EXPECT_EQ(Read(TrashFolder() + "/files/a.txt"), "older a");
}

TEST_F(FileOpsTest, MergeStopsAtWhatItMayNotMove) {
  Write("src/sub/b.txt");
  // Hidden items are not carried over by a merge, so src/sub can't be emptied and its removal
  // fails with ENOTEMPTY, which is 39 on Linux.
  Write("src/sub/.hidden", "h");
  Write("dst/k");
  EXPECT_EQ(MyMoveDir(In("src"), In("dst"), folder, nullptr), "[39]: Directory not empty");
  EXPECT_EQ(Read(In("src/sub/.hidden")), "h");
  // A merge that stops is not undone: files moved before the failure stay at the target.
  EXPECT_TRUE(Exists(In("dst/sub/b.txt")));
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});

  // The source root that cannot go is a failure, not a success.
  fs::remove(In("src/sub/.hidden"));
  Write("src/x.txt");
  // The hook refuses only the removal of src itself, so src/sub is removed first and the failure
  // comes at the very last step.
  LocalDisk::SetDiskFault([this](std::string_view step, const std::string& path) {
    return step == "rmdir" && path == In("src") ? EBUSY : 0;
  });
  EXPECT_EQ(MyMoveDir(In("src"), In("dst"), folder, nullptr), "[16]: Device or resource busy");
  EXPECT_TRUE(Exists(In("dst/x.txt")));
  // The deletion of src/sub took place, and its event must wait for the monitor's record; no
  // monitor runs in this test to consume it. The event for src was withdrawn with the failed step.
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{E(A::shtaDeleted, In("src/sub"))})
      << "only the removed sub-folder keeps its event";
}

TEST_F(FileOpsTest, AFileVanishingDuringAMergeEndsItWithTheMoveFailure) {
  Write("src/a.txt");
  Write("src/b.txt");
  Write("dst/k");
  bool vanished = false;
  // The file is removed just before its rename, and the hook still returns 0, so the failure comes
  // from the disk as it would when a user deletes the file. The flag limits this to the first
  // file.
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    if (step == "rename" && !vanished && path.ends_with(".txt")) {
      vanished = true;
      fs::remove(path);
    }
    return 0;
  });
  EXPECT_EQ(MyMoveDir(In("src"), In("dst"), folder, nullptr), "Unable to move file");
  // Without this check the test could not tell a vanished file from some other failure that gives
  // the same text.
  EXPECT_TRUE(vanished);
}

TEST_F(FileOpsTest, CopyDirPostsProgressAndLeavesHiddenItemsBehind) {
  Write("src/a.txt");
  Write("src/sub/b.txt");
  Write("src/.hidden");
  Write("src/.crvx/part");
  // Each entry pairs the number of items done with the total. The visible items below src are
  // a.txt, sub and sub/b.txt, and the expected total is 3, so hidden items must not be counted.
  std::vector<std::pair<WParam, LParam>> progress;
  MessageLoop loop;
  const WindowHandle window = Bus().CreateWindow(loop, [&](Message& m) -> LResult {
    if (m.msg == WM_SET_MOVE_PROGRESS) progress.emplace_back(m.wParam, m.lParam);
    return 0;
  });
  EXPECT_EQ(MyCopyDir(In("src"), In("copy"), window, false, false), "");
  // Progress is posted, not sent, so the messages wait until the loop runs. They have to be
  // delivered before the window is destroyed and the list compared.
  loop.ProcessPending();
  Bus().DestroyWindow(window);
  const std::vector<std::pair<WParam, LParam>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
  EXPECT_EQ(progress, expected);
  EXPECT_TRUE(Exists(In("copy/sub/b.txt")));
  EXPECT_FALSE(Exists(In("copy/.hidden")));
  EXPECT_FALSE(Exists(In("copy/.crvx")));
  EXPECT_TRUE(Exists(In("src/a.txt")));
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{}) << "a copy is new content";
}

TEST_F(FileOpsTest, CopyDirCanKeepFolderIcons) {
  // The source folder gets an icon of its own, with index 4, and is copied twice; the two calls
  // differ only in the last argument, which asks for the icons to be kept.
  Write("src/sub/b.txt");
  const std::string icon = Write("icons/own.ico");
  SetFolderIcon(In("src/sub"), 1, 4, false, icon);
  EXPECT_EQ(MyCopyDir(In("src"), In("plain"), 0, false, false), "");
  EXPECT_EQ(MyCopyDir(In("src"), In("kept"), 0, false, true), "");
  std::string file;
  int index = -1;
  bool warn = false;
  EXPECT_FALSE(GetFolderIcon(In("plain/sub"), file, index, warn));
  ASSERT_TRUE(GetFolderIcon(In("kept/sub"), file, index, warn));
  EXPECT_EQ(file, icon);
  EXPECT_EQ(index, 4);
}

TEST_F(FileOpsTest, LockMyFileReservesANameOnce) {
  const int handle = LockMyFile(In("seg.part"), folder);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(LockMyFile(In("seg.part"), folder), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{E(A::shtaAdded, In("seg.part"))})
      << "the refused reservation takes its event back";
  // Releasing with the invalid handle must do nothing. A caller whose reservation was refused
  // would otherwise delete the file that belongs to the one who holds the name.
  UnLockMyFile(In("seg.part"), INVALID_HANDLE_VALUE, folder);
  EXPECT_TRUE(Exists(In("seg.part")));
  // With the handle from the successful reservation the file is removed together with the lock.
  UnLockMyFile(In("seg.part"), handle, folder);
  EXPECT_FALSE(Exists(In("seg.part")));
}

TEST_F(FileOpsTest, BadNamesGiveClearErrors) {
  Write("a.txt");
  // One character more than the 255 bytes that common Linux file systems allow for a name.
  const std::string longName(256, 'n');
  EXPECT_EQ(MyRenameFile("", In("b.txt"), folder), "Source file does not exist");
  EXPECT_EQ(MyRenameFile(In("a.txt"), In(longName), folder), "[36]: File name too long");
  EXPECT_EQ(MyCreateDir(In(longName), folder), "[36]: File name too long");
  EXPECT_FALSE(MyCopyFile(In("a.txt"), In(longName), folder));
  // The system refuses these names only at the disk step, after the events were registered, so an
  // empty list shows that they were taken back.
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
  // ".." leaves the sync folder: the folder's monitor sees nothing of it.
  EXPECT_EQ(MyRenameFile(In("a.txt"), In("../outside.txt"), folder), "");
  // To the sync folder this rename is a deletion, since the new name lies outside the root. A
  // renamed event would wait for a second half that the monitor doesn't report.
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{E(A::shtaDeleted, In("a.txt"))});
  EXPECT_TRUE(Exists(sandbox.Root().string() + "/outside.txt"));
}

TEST_F(FileOpsTest, AReadOnlyParentRefusesWithTheSystemError) {
  Write("ro/a.txt");
  // The hook fails whatever step touches a path inside ro, which imitates a read-only mount
  // without needing one. The slash at the end leaves the folder ro itself out of the match.
  LocalDisk::SetDiskFault([this](std::string_view, const std::string& path) {
    return path.starts_with(In("ro/")) ? EROFS : 0;
  });
  EXPECT_EQ(MyCreateDir(In("ro/n"), folder), "[30]: Read-only file system");
  EXPECT_EQ(MyRenameFile(In("ro/a.txt"), In("ro/b.txt"), folder), "[30]: Read-only file system");
  EXPECT_EQ(Entries(*folder), std::vector<std::string>{});
}

TEST_F(FileOpsTest, AStatusChangeIsPostedToTheMainWindowOnce) {
  const auto main = std::make_shared<RecordingMainWindow>();
  gInterfaceController.Get()->MainWindow.Set(main);
  // The 64-bit id travels in two halves: 3 * 4294967296 + 5 arrives as 3 in wParam and 5 in
  // lParam. Different values in the halves reveal a swap or a lost upper half.
  folder->ID = (std::int64_t{3} << 32) | 5;
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzing);
  // Setting the status it already has must not post a second message.
  folder->SetStatus(TSyncFolderStatus::sfsAnalyzing);
  main->Pump();
  // The controller outlives this test, so the recording window is taken out again before the next
  // test uses it.
  gInterfaceController.Get()->MainWindow.Set(nullptr);
  ASSERT_EQ(main->messages.size(), 1u);
  EXPECT_EQ(main->messages[0].msg, WM_UPDATE_SFOLDER_STATUS);
  EXPECT_EQ(main->messages[0].wParam, 3u);
  EXPECT_EQ(main->messages[0].lParam, 5);
  EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsAnalyzing);
}

TEST_F(FileOpsTest, FoldersAreComparedByWholeComponents) {
  // The path of this folder begins with the same characters as the root but does not lie below it,
  // which a plain comparison of prefixes would get wrong.
  TSyncFolder* sibling = AddFolder(12, root + "2");
  fs::create_directories(sibling->PCFolder);
  Write("a.txt");
  EXPECT_EQ(MyMoveFile(In("a.txt"), sibling->PCFolder + "/a.txt", sibling, sibling), "");
  // The call names the sibling for both sides, but the source lies outside it. Only the arrival is
  // therefore registered there, and no deletion.
  EXPECT_EQ(Entries(*sibling),
            std::vector<std::string>{E(A::shtaAdded, sibling->PCFolder + "/a.txt")});
}

// A folder outside the sync folder that a link below the root points to.
class LinkedFolderTest : public FileOpsTest, public ::testing::WithParamInterface<bool> {
 public:
  // Builds a sync folder holding a.txt and the link "linked", which leads to a folder outside the
  // root. The test parameter picks how paths below the root are resolved, by openat2 or by a walk.
  LinkedFolderTest() {
    TPathBeneath::UseOpenat2(GetParam());
    outside = sandbox.Dir("outside").string();
    fs::create_directories(outside + "/sub");
    std::ofstream(outside + "/o.txt") << "outside";
    fs::create_directory_symlink(outside, In("linked"));
    Write("a.txt", "inside");
  }
  // The choice is a setting shared by the whole process, so it is put back for the tests that
  // follow.
  ~LinkedFolderTest() override { TPathBeneath::UseOpenat2(true); }

  // Every item of the outside folder with its content.
  std::map<std::string, std::string> Outside() const {
    // The paths are made relative to the outside folder, and files carry their content. Comparing
    // two such maps shows an item that was added, removed, renamed or rewritten.
    std::map<std::string, std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
      items[fs::relative(entry.path(), outside).string()] =
          entry.is_regular_file() ? Read(entry.path().string()) : "<folder>";
    }
    return items;
  }

  std::string outside;
};

// No step of the engine's file layer goes through a link below the sync
// folder's root: each is refused, and the folder the link points to keeps
// what it had.
TEST_P(LinkedFolderTest, NoOperationWritesThroughALinkBelowTheRoot) {
  struct Case {
    const char* name;
    std::function<bool(LinkedFolderTest&)> refused;
  };
  // The cases cover the link on the source side, the target side and both, because an operation on
  // two paths has to check each of them.
  const std::vector<Case> cases = {
      {"create a folder",
       [](auto& t) { return !MyCreateDir(t.In("linked/new"), t.folder).empty(); }},
      {"make folders",
       [](auto& t) { return LocalDisk::MakeDirs(t.In("linked/new/deeper")) == ELOOP; }},
      {"rename a file",
       [](auto& t) {
         return !MyRenameFile(t.In("linked/o.txt"), t.In("linked/p.txt"), t.folder).empty();
       }},
      {"rename a folder",
       [](auto& t) {
         return !MyRenameDir(t.In("linked/sub"), t.In("linked/s2"), t.folder).empty();
       }},
      {"move a file in",
       [](auto& t) {
         return !MyMoveFile(t.In("a.txt"), t.In("linked/a.txt"), t.folder, t.folder).empty();
       }},
      {"move a file out",
       [](auto& t) {
         return !MyMoveFile(t.In("linked/o.txt"), t.In("o.txt"), t.folder, t.folder).empty();
       }},
      {"move a folder in",
       [](auto& t) {
         // The folder to move is made inside the case itself, so the cases before it run without
         // it.
         t.Write("d/f.txt");
         return !MyMoveDir(t.In("d"), t.In("linked/d"), t.folder, t.folder).empty();
       }},
      {"copy a file in",
       [](auto& t) { return !MyCopyFile(t.In("a.txt"), t.In("linked/c.txt"), t.folder); }},
      {"copy over a file",
       [](auto& t) { return !MyCopyFile(t.In("a.txt"), t.In("linked/o.txt"), t.folder); }},
      {"delete a file",
       [](auto& t) { return !MyDeleteFile(t.In("linked/o.txt"), t.folder, false).empty(); }},
      {"delete a file to the Trash",
       [](auto& t) { return !MyDeleteFile(t.In("linked/o.txt"), t.folder, true).empty(); }},
      {"delete a folder",
       [](auto& t) { return !MyDeleteDir(t.In("linked/sub"), t.folder, false).empty(); }},
      {"reserve a name",
       [](auto& t) {
         // A reservation may be refused by the invalid handle or by an exception, and either
         // counts as refused here. Any real handle would mean that the file was made through the
         // link.
         try {
           return LockMyFile(t.In("linked/r.tmp"), t.folder) == INVALID_HANDLE_VALUE;
         } catch (const TLocalException&) {
           return true;
         }
       }},
      {"mark read-only",
       [](auto& t) { return LocalDisk::SetReadOnly(t.In("linked/o.txt"), true); }},
  };
  const auto before = Outside();
  for (const Case& c : cases) {
    EXPECT_TRUE(c.refused(*this)) << c.name;
    // The outside folder is compared after each case, not once at the end, so the message names
    // the operation that changed it.
    EXPECT_EQ(Outside(), before) << c.name;
    EXPECT_TRUE(fs::is_symlink(In("linked"))) << c.name;
  }
  EXPECT_EQ(Read(In("a.txt")), "inside");
  // The refused deletion to the Trash must not have carried the outside file there either.
  EXPECT_FALSE(Exists(TrashFolder() + "/files/o.txt"));
}

// A link in the place of an item is the user's: deleting the item leaves
// it where it is, and a folder is not made over it.
TEST_P(LinkedFolderTest, ALinkInTheItemsPlaceIsLeftAsItIs) {
  fs::create_symlink(outside + "/o.txt", In("file-link"));
  const auto before = Outside();
  // Deleting a link reports success, like deleting an item that is not there, and the checks below
  // show that both the link and what it leads to remain.
  EXPECT_EQ(MyDeleteDir(In("linked"), folder, true), "");
  EXPECT_EQ(MyDeleteDir(In("linked"), folder, false), "");
  EXPECT_EQ(MyDeleteFile(In("file-link"), folder, true), "");
  EXPECT_EQ(MyDeleteFile(In("file-link"), folder, false), "");
  // The lower layer does report the link, with an error that depends on the step: ELOOP for making
  // folders, ENOTDIR for removing one and EISDIR for the read-only mark.
  EXPECT_EQ(LocalDisk::MakeDirs(In("linked")), ELOOP);
  EXPECT_EQ(LocalDisk::RemoveDir(In("linked")), ENOTDIR);
  EXPECT_EQ(LocalDisk::SetReadOnly(In("file-link"), true), EISDIR);
  EXPECT_TRUE(fs::is_symlink(In("linked")));
  EXPECT_TRUE(fs::is_symlink(In("file-link")));
  EXPECT_EQ(Outside(), before);
  EXPECT_FALSE(Exists(TrashFolder() + "/files/linked"));
  // Outside every sync folder the layer goes where the path leads.
  fs::create_directory_symlink(outside, sandbox.Root() / "other-link");
  // This link stands beside the sync folder's root, not below it, so the rule against links does
  // not apply and the new folder appears at the link's target.
  EXPECT_EQ(LocalDisk::MakeDirs(sandbox.Root().string() + "/other-link/made"), 0);
  EXPECT_TRUE(fs::is_directory(outside + "/made"));
}

// A step that found its item below the root acts on that item, even when
// the user replaces the folder that holds it by a link between the check and
// the act (the file layer's hook makes the swap there): the folder the link
// points to, which holds items of the same names, keeps what it had, and
// the item the step found is the one deleted, trashed or moved.
TEST_P(LinkedFolderTest, ALinkSwappedInAfterTheCheckGetsNothingThroughIt) {
  // One operation with the hook step at which the swap happens, and what must be found afterwards.
  // The results are looked up in the folder set aside, because that is where the original items
  // are after the swap.
  struct Case {
    const char* name;
    const char* step;      // the hook's step between the check and the act
    bool otherFileSystem;  // the case needs a second file system
    std::function<bool(LinkedFolderTest&)> run;
    const char* gone;     // below the folder set aside: what the step took away
    const char* arrived;  // where the step put it ("" for nowhere)
  };
  const std::vector<Case> cases = {
      {"delete a file", "delete", false,
       [](auto& t) { return MyDeleteFile(t.In("sub/f.txt"), t.folder, false).empty(); }, "f.txt",
       ""},
      {"delete a file to the Trash", "delete", false,
       [](auto& t) { return MyDeleteFile(t.In("sub/f.txt"), t.folder, true).empty(); }, "f.txt",
       "trash"},
      {"delete a folder", "delete", false,
       [](auto& t) { return MyDeleteDir(t.In("sub/d"), t.folder, false).empty(); }, "d", ""},
      {"delete a folder to the Trash", "delete", false,
       [](auto& t) { return MyDeleteDir(t.In("sub/d"), t.folder, true).empty(); }, "d", "trash"},
      {"move a folder in from another file system", "copy", true,
       [](auto& t) {
         return MyMoveDir(t.other_ + "/d", t.In("sub/d2"), nullptr, t.folder).empty();
       },
       "", "sub/d2"},
      {"move a folder out to another file system", "copy", true,
       [](auto& t) {
         return MyMoveDir(t.In("sub/d"), t.other_ + "/d2", t.folder, nullptr).empty();
       },
       "d", "other/d2"},
  };
  // The outside folder gets items named like those in sub, so an operation that looked its path up
  // again after the swap would hit these and change the snapshot.
  std::ofstream(outside + "/f.txt") << "outside";
  fs::create_directories(outside + "/d");
  std::ofstream(outside + "/d/g.txt") << "outside";
  const auto before = Outside();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherFileSystem && OtherFileSystem().empty()) continue;
    if (!other_.empty()) {
      // The target of the move out is cleared and the source of the move in is made anew, so the
      // cases don't depend on each other's leftovers.
      fs::remove_all(other_ + "/d2");
      fs::create_directories(other_ + "/d");
      std::ofstream(other_ + "/d/g.txt") << "moved";
    }
    // From the second round on, sub is the link left by the round before. fs::remove takes away
    // the link itself and not the folder it leads to, and the writes below then make a real folder
    // again.
    fs::remove(In("sub"));
    Write("sub/f.txt", "inside");
    Write("sub/d/g.txt", "inside");
    // The number gives each round a new name, since the folder set aside in the round before still
    // exists.
    const std::string aside = sandbox.Dir("aside").string() + "/" + std::to_string(++round);
    // The folder is swapped for the link at the first matching step; the test for a link keeps a
    // later call from doing it twice. Returning 0 lets the operation go on with what it has
    // already found.
    LocalDisk::SetDiskFault([&](std::string_view step, const std::string&) {
      if (step == c.step && !fs::is_symlink(In("sub"))) {
        fs::rename(In("sub"), aside);
        fs::create_directory_symlink(outside, In("sub"));
      }
      return 0;
    });
    EXPECT_TRUE(c.run(*this));
    LocalDisk::SetDiskFault(nullptr);

    EXPECT_EQ(Outside(), before);
    EXPECT_TRUE(fs::is_symlink(In("sub")));
    // The move from the other file system takes nothing from sub, so its entry is empty and there
    // is nothing to look for.
    if (*c.gone != '\0') {
      EXPECT_FALSE(Exists(aside + "/" + c.gone));
    }
    const std::string arrived = c.arrived;
    if (arrived == "trash") {
      const std::string trashed = TrashFolder() + "/files/" + c.gone;
      // The Trash may hold a file or a folder under that name; for a folder its g.txt is read. The
      // content "inside" shows that the original was taken and not its namesake from outside.
      EXPECT_EQ(Read(fs::is_directory(trashed) ? trashed + "/g.txt" : trashed), "inside");
      fs::remove_all(trashed);
    } else if (arrived == "other/d2") {
      EXPECT_EQ(Read(other_ + "/d2/g.txt"), "inside");
    } else if (!arrived.empty()) {
      // The folder arrives in the directory that was found before the swap, now set aside, and not
      // at the path given. For example, sub/d2 is found as 1's or a later round's d2 under aside.
      EXPECT_EQ(Read(aside + "/d2/g.txt"), "moved");
      EXPECT_FALSE(Exists(other_ + "/d"));
    }
  }
}

// A shortcut is written beside its place and renamed over it. A link in the
// place of that temporary file, there before or put there as the file is
// opened, and a link in the place of the shortcut's folder, get nothing
// through them: the write fails and the outside folder keeps what it had.
TEST_P(LinkedFolderTest, AShortcutWrittenBelowTheRootGoesThroughNoLink) {
  // A way of putting a link where the shortcut is about to be written. The planting function
  // receives the temporary file's path; an empty folder stands for the root itself.
  struct Case {
    const char* name;
    std::string folder;  // the shortcut's folder, below the root
    std::function<void(LinkedFolderTest&, const std::string& temporary)> plant;
    bool swappedIn = false;  // planted by the file layer's hook as the file opens
  };
  const std::vector<Case> cases = {
      {"a link at the temporary name", "",
       [](auto& t, const std::string& temporary) {
         fs::create_symlink(t.outside + "/o.txt", temporary);
       }},
      {"a link swapped in at the temporary name", "",
       [](auto& t, const std::string& temporary) {
         fs::create_symlink(t.outside + "/o.txt", temporary);
       },
       true},
      {"the folder a link", "linked", [](auto&, const std::string&) {}},
  };
  const std::string target = Write("target.txt", "the shortcut's target");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = c.folder.empty() ? root : In(c.folder);
    // The temporary name is fixed, target.lnk.tmp~ for this target, which is what lets a link be
    // planted there beforehand.
    const std::string link = dir + "/target.lnk", temporary = link + ".tmp~";
    const auto before = Outside();
    if (c.swappedIn) {
      LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
        // Planted at the moment of opening, the link gets past a check made earlier, so the open
        // itself has to refuse it.
        if (step == "open" && path == temporary) c.plant(*this, temporary);
        return 0;
      });
    } else {
      c.plant(*this, temporary);
    }
    // This call returns no result that the test could use, so its failure is read from the missing
    // shortcut and, after the loop, from the log.
    TLocalProc::CreateLink(target, dir, "", "", "", 0, false, false);
    LocalDisk::SetDiskFault(nullptr);
    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(Exists(link)) << "the write failed";
    std::error_code failed;
    // A planted link would block the next write to the same name, including the one expected to
    // succeed after the loop. In some cases nothing is there, hence the ignored error.
    fs::remove(temporary, failed);
  }
  // One line is expected for each of the three cases, so the count also shows that no failure
  // passed in silence.
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.CreateLink"), 3);
  // Without a link in the way the shortcut is written and read back.
  TLocalProc::CreateLink(target, root, "", "", "", 0, false, false);
  EXPECT_EQ(TLocalProc::GetShortcutTarget(In("target.lnk"), false), target);
  EXPECT_FALSE(Exists(In("target.lnk.tmp~")));
}

// Runs each linked-folder test with both values of the parameter; the names Openat2 and Walk show
// in a report which way of resolving paths failed.
INSTANTIATE_TEST_SUITE_P(Ways, LinkedFolderTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Openat2" : "Walk"; });

}  // namespace
}  // namespace vexil::test
