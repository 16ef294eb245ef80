// Shortcut files in a sync folder over a real sync.db, real ".lnk" files, the
// disk's Trash and the stand-in service: linked files, linked folders with a
// sync folder of their own, and the end of a linked folder.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "database/SyncListLookups.h"
#include "foundation/Format.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/TextTable.h"
#include "model/LocalProcLinks.h"
#include "platform/ShellLink.h"
#include "platform/Trash.h"
#include "sync/SyncTaskLinks.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using S = TSyncTaskStatus;

// The shortcuts lie in the server folder `links` one level below the sync root, and their targets
// in a sandbox folder beside the tree. Tests write a real shortcut, build the item for it with
// Found, run HandleShortcut and then look at the item, the list of sync folders, the disk and the
// service.
class ShortcutsTest : public ServiceSyncTest {
 protected:
  ShortcutsTest() {
    outside = sandbox.Dir("elsewhere").string();
    links = ServerFolder(kRootId, "links");
    here = paths.at(links);
  }

  // A shortcut file in the sync root pointing at `target`.
  std::string Shortcut(const std::string& name, const std::string& target) {
    const std::string path = here + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteShellLink(path, ShellLinkTo(target), error)) << error;
    return path;
  }
  // The shortcut as the queue hands a new local file over.
  TOwnedRef<TSyncTask> Found(const std::string& name) {
    auto item = NewLocal(here, name, true, links);
    // The item gets a fresh local id but no row; a test that needs the row saves the item itself.
    // It goes in as a plain file, and turning it into a linked folder is up to HandleShortcut.
    item->id = sync->List.getNextCurLocalID();
    item->SFolder_id = kRootId;
    return item;
  }
  std::string OutsideFolder(const std::string& name, const std::string& file = "") {
    const std::string path = outside + "/" + name;
    fs::create_directories(path);
    if (!file.empty()) WriteFile(path + "/" + file, "inside " + name);
    return path;
  }
  // The saved item of a shortcut "<name>.lnk" to the folder `target` once it
  // is a linked folder; nil when it did not become one.
  TOwnedRef<TSyncTask> LinkedItem(const std::string& name, const std::string& target) {
    Shortcut(name + ".lnk", target);
    auto item = Found(name + ".lnk");
    if (!HandleShortcut(*item)) return nullptr;
    // Saved only now, so the row gets the id, name and target that the linking gave the item.
    item->Save({}, true);
    return item;
  }
  // The linked sync folder of that id; nil when there is none.
  TSyncFolder* Linked(std::int64_t id) { return sync->List.GetSFolder(id); }
  // Lists the folder `here` without going into sub folders. Directory iteration has no fixed
  // order, so the names are sorted to make ElementsAre usable.
  std::vector<std::string> RootNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(here)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string outside;
  std::int64_t links = 0;  // the server folder the shortcuts lie in
  std::string here;        // its local path
};

// The item is saved before the call, so reading the row afterwards shows that the target was
// stored as well as set in memory. The unchanged count of sync folders shows that a file link
// needs none of its own.
TEST_F(ShortcutsTest, ALinkToAFileMakesALinkedFileAndNothingElse) {
  const std::string target = outside + "/report.pdf";
  WriteFile(target, "pdf");
  Shortcut("report.lnk", target);
  auto item = Found("report.lnk");
  item->Save({}, true);
  const int folders = sync->List.Count();

  ASSERT_TRUE(HandleShortcut(*item));

  EXPECT_EQ(item->shortcutTarget, target);
  EXPECT_TRUE(item->FileShortcut());
  EXPECT_EQ(Read(item->id, true)->shortcutTarget, target);
  EXPECT_EQ(sync->List.Count(), folders);
  EXPECT_THAT(RootNames(), ElementsAre("report.lnk"));
  EXPECT_EQ(TLocalProc::GetShortcutTarget(here + "/report.lnk", false), target);
}

// Each refused shortcut must come out untouched: no target, still a file, still on disk. It then
// goes on as any other file would.
TEST_F(ShortcutsTest, ShortcutsThatLinkNothingUsableStayPlainFiles) {
  const std::string inRoot = here + "/kept";
  fs::create_directories(inRoot);
  struct Case {
    std::string what, name, target;
  };
  const std::vector<Case> cases = {
      {"a missing target", "gone.lnk", outside + "/gone"},
      {"a target inside the sync folder", "inner.lnk", inRoot},
      {"a link to itself", "self.lnk", here + "/self.lnk"},
  };
  for (const Case& c : cases) Shortcut(c.name, c.target);
  Shortcut("self.lnk", here + "/self.lnk");  // now that it exists, it links itself
  WriteFile(here + "/fake.lnk", "no shell link at all");
  for (const std::string name : {"gone.lnk", "inner.lnk", "self.lnk", "fake.lnk"}) {
    auto item = Found(name);
    EXPECT_FALSE(HandleShortcut(*item)) << name;
    EXPECT_TRUE(item->shortcutTarget.empty()) << name;
    EXPECT_TRUE(item->isFile) << name;
    EXPECT_TRUE(fs::exists(here + "/" + name)) << name;
  }
  EXPECT_EQ(sync->List.Count(), 1) << "no linked folder was made";
}

// The linked folder would be called Docs, but that name belongs to a folder with content that must
// not be replaced. The first free number is 2, and item, shortcut file and server folder all take
// it, the server folder without ".lnk".
TEST_F(ShortcutsTest, AFolderLinkBesideAFolderWithContentTakesTheFirstFreeName) {
  WriteFile(here + "/Docs/old.txt", "mine");
  const std::string target = OutsideFolder("Docs", "a.txt");
  Shortcut("Docs.lnk", target);
  auto item = Found("Docs.lnk");

  ASSERT_TRUE(HandleShortcut(*item));

  EXPECT_EQ(item->name, "Docs (2).lnk");
  EXPECT_FALSE(item->isFile);
  EXPECT_TRUE(item->FolderShortcut());
  EXPECT_EQ(item->shortcutTarget, target);
  EXPECT_EQ(item->Status, S::stsSynced);
  EXPECT_THAT(RootNames(), ElementsAre("Docs", "Docs (2).lnk"));
  TSyncFolder* linked = Linked(item->id);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->PCFolder, target);
  EXPECT_EQ(linked->ParentID, kRootId) << "the sync folder that holds the shortcut";
  EXPECT_THAT(Listing(links), ::testing::Contains("Docs (2)"))
      << "the server folder of the linked folder";
}

// Here the directory of the same name is empty, so the link may take its place where the folder
// with content above forced a new name.
TEST_F(ShortcutsTest, ANewFolderLinkTakesOverAKnownFolderOverAnEmptyDirectory) {
  const std::int64_t photos = ServerFolder(links, "Photos");
  const std::string target = OutsideFolder("Pictures", "p.jpg");
  Shortcut("Photos.lnk", target);
  auto item = Found("Photos.lnk");

  ASSERT_TRUE(HandleShortcut(*item));

  // Taking over the id of the known folder keeps the server side as it is. A fresh id would have
  // led to a second Photos on the service.
  EXPECT_EQ(item->id, photos);
  EXPECT_EQ(item->name, "Photos.lnk");
  EXPECT_FALSE(fs::exists(here + "/Photos"));
  // The empty directory is put into the Trash, not erased, and its original path is kept there.
  const auto trash = TrashEntries();
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_EQ(trash[0].originalPath, here + "/Photos");
  EXPECT_FALSE(Read(photos)) << "the known item's row went; the link's row takes its place";
  ASSERT_NE(Linked(photos), nullptr);
  EXPECT_EQ(Linked(photos)->PCFolder, target);
  EXPECT_THAT(Listing(links), ElementsAre("Photos")) << "no second server folder";
}

// The linked folder ends its own synchronization and is freed; its item
// stays, a plain folder of the sync root new on the site.
TEST_F(ShortcutsTest, ABrokenLinkedFolderBecomesAPlainFolderNewOnTheSite) {
  const std::string target = OutsideFolder("Music", "song.mp3");
  auto item = LinkedItem("Music", target);
  ASSERT_TRUE(item);
  // The id is noted before the break, since the checks afterwards look up the sync folder, its row
  // and the item's row by it.
  const std::int64_t linkedId = item->id;
  ASSERT_NE(Linked(linkedId), nullptr);

  // With no item passed for the shortcut file there is nothing to hand it over in, and the file
  // stays on disk as it is.
  ASSERT_TRUE(BreakSubSynchronization(*item, nullptr, false, false));

  EXPECT_EQ(item->name, "Music");
  EXPECT_TRUE(item->shortcutTarget.empty());
  EXPECT_EQ(Linked(linkedId), nullptr) << "the linked folder left the list";
  EXPECT_FALSE(db->GetSFolderById(linkedId)) << "and its row";
  // The folder leaves the list at once, but it is freed in the background, so the counter is
  // polled until it reaches 0.
  EXPECT_TRUE(Eventually([] { return gThreadCount.FreeAndNil.load() == 0; })) << "and was freed";
  const auto row = Read(linkedId);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->name, "Music");
  EXPECT_EQ(row->SFolder_id, kRootId);
  EXPECT_TRUE(row->shortcutTarget.empty());
  EXPECT_TRUE(row->NewOnSite());
  EXPECT_EQ(sync->List.GetSFolder(kRootId), folder) << "the root goes on";
  EXPECT_TRUE(fs::exists(here + "/Music.lnk")) << "the shortcut file stays";
  EXPECT_TRUE(fs::exists(target + "/song.mp3")) << "the target folder stays";
}

// Passing an item for the shortcut file brings up a question about that file. Both answers fill
// the item with the file's name and place; mrNo keeps the shortcut, which from then on is an
// ordinary file and goes up as one.
TEST_F(ShortcutsTest, TheShortcutOfABrokenLinkedFolderGoesOrIsUploadedAsTheUserSays) {
  ScriptedDialogs dialogs;
  for (const int answer : {mrYes, mrNo}) {
    const std::string name = answer == mrYes ? "Gone" : "Kept";
    const std::string target = OutsideFolder(name, "x.txt");
    Shortcut(name + ".lnk", target);
    auto item = Found(name + ".lnk");
    ASSERT_TRUE(HandleShortcut(*item));
    item->Save({}, true);
    // The answer is scripted before the call, because the dialog opens and is answered inside it.
    dialogs.Answer(answer);
    TOwnedRef<TSyncTask> shortcutFile(new TSyncTask);

    ASSERT_TRUE(BreakSubSynchronization(*item, shortcutFile.get(), false, false)) << name;

    EXPECT_EQ(dialogs.Last().caption, "Vexil");
    EXPECT_THAT(dialogs.Last().text, HasSubstr(name + ".lnk"));
    EXPECT_EQ(shortcutFile->name, name + ".lnk");
    EXPECT_EQ(shortcutFile->directory, here);
    EXPECT_TRUE(shortcutFile->isFile);
  }
  EXPECT_EQ(dialogs.Count(), 2u);
  // Two breaks, one stored transfer: the answer mrYes for Gone.lnk must not leave an upload
  // behind.
  EXPECT_EQ(StoredTransfers(), 1) << "only the kept shortcut goes up";
  const auto kept = GetSTask(sync->List, "Kept.lnk", here, true, TSyncAnalysisType::satBoth, false);
  ASSERT_TRUE(kept);
  EXPECT_THAT(TransferOf(kept->id), ::testing::StartsWith("upload " + here + "/Kept.lnk "));
}

// ---- Moving a folder out ----

// The folder picker's answers: a folder, or cancel (empty).
class ScriptedPicker : public IPathDialogForm {
 public:
  void SetCaption(const std::string& Caption) override { captions.push_back(Caption); }
  void SetButtonTexts(const std::string&, const std::string&, const std::string&) override {}
  void SetPath(const std::string&) override {}
  // Each showing uses up one answer, and an empty one counts as cancel. Running out of answers
  // fails the test and also returns false, so code that keeps asking until it gets a usable folder
  // comes to an end.
  bool ShowModal() override {
    if (answers.empty()) {
      ADD_FAILURE() << "the picker was not expected again";
      return false;
    }
    chosen = answers.front();
    answers.erase(answers.begin());
    return !chosen.empty();
  }
  std::string GetPath() const override { return chosen; }

  std::vector<std::string> answers;
  std::vector<std::string> captions;
  std::string chosen;
};

class MoveOutTest : public ShortcutsTest {
 protected:
  MoveOutTest() {
    // The factory returns the same picker every time, so answers not yet used and captions already
    // recorded carry over when the dialog is opened again.
    gInterfaceController.Get()->Forms.Bind<IPathDialogForm>(kPathDialogForm,
                                                            [this] { return picker; });
  }

  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
  ScriptedDialogs dialogs;
};

TEST_F(MoveOutTest, AFolderMovedOutOnTheSameDiskIsLinkedBackByAShortcut) {
  const std::int64_t docs = ServerFolder(links, "Docs");
  ServerFile(docs, "a.txt", "alpha");
  const std::string taken = OutsideFolder("taken");
  WriteFile(taken + "/Docs/mine.txt", "mine");
  const std::string inside = here + "/inside";
  fs::create_directories(inside);
  const std::string free = OutsideFolder("free");
  // The first answer already contains a folder Docs, the second lies inside the synchronized tree,
  // and the third is usable. Two refusals mean two message dialogs and three showings of the
  // picker.
  picker->answers = {taken, inside, free};
  dialogs.Answer(mrOk);
  dialogs.Answer(mrOk);
  auto item = Read(docs);

  ASSERT_TRUE(MoveToExternalFolder(*item));

  EXPECT_THAT(picker->captions, ElementsAre(TranslatedText("MainForm", "ExtFolderPathDialog"),
                                            TranslatedText("MainForm", "ExtFolderPathDialog"),
                                            TranslatedText("MainForm", "ExtFolderPathDialog")));
  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].text,
            Format(TranslatedText("Errors", "newFolderExists"), {std::string("Docs")}));
  EXPECT_EQ(dialogs.Shown()[1].text, TranslatedText("Errors", "Synchronize") + " 'Docs' " +
                                         TranslatedText("Errors", "parentFolderSync"));
  EXPECT_EQ(Sandbox::ReadFile(taken + "/Docs/mine.txt"), "mine")
      << "the taken place stays as it was";
  EXPECT_THAT(RootNames(), ElementsAre("Docs.lnk", "inside"));
  EXPECT_EQ(TLocalProc::GetShortcutTarget(here + "/Docs.lnk", false), free + "/Docs");
  EXPECT_EQ(item->name, "Docs.lnk");
  EXPECT_EQ(item->shortcutTarget, free + "/Docs");
  ASSERT_NE(Linked(docs), nullptr)
      << "the moved folder is a linked folder of the same server folder";
  // The linked folder is found under the id of the old server folder, so the service keeps its
  // folder and nothing has to be uploaded again under a new one.
  EXPECT_EQ(Linked(docs)->PCFolder, free + "/Docs");
  // The content at the new place is compared with the service's, which shows that the move lost
  // nothing.
  ExpectSameTrees(LocalTree(free + "/Docs"), ServiceTree(Service(), login, docs));
}

TEST_F(MoveOutTest, AFolderMovedOutToAnotherDiskIsCopiedThereAndLinkedBack) {
  // This path lies outside the sandbox, so the process id keeps parallel runs apart and the test
  // removes the folder itself.
  const std::string other = "/dev/shm/vexil-out-" + std::to_string(::getpid());
  fs::create_directories(other);
  // On one file system the folder could simply be renamed, and copying would go untested; the test
  // is then skipped.
  if (LocalDisk::SameFileSystem(other, here)) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the sandbox's file system";
  }
  const std::int64_t docs = ServerFolder(links, "Docs");
  ServerFile(docs, "a.txt", "alpha");
  ServerFile(docs, "b.txt", std::string(5000, 'b'));
  picker->answers = {other};
  auto item = Read(docs);

  ASSERT_TRUE(MoveToExternalFolder(*item));

  EXPECT_EQ(dialogs.Count(), 0u);
  // After a copy the source still exists, so its removal is a step of its own; only the shortcut
  // may remain.
  EXPECT_THAT(RootNames(), ElementsAre("Docs.lnk")) << "the old folder is gone";
  EXPECT_EQ(TLocalProc::GetShortcutTarget(here + "/Docs.lnk", false), other + "/Docs");
  ASSERT_NE(Linked(docs), nullptr);
  EXPECT_EQ(Linked(docs)->PCFolder, other + "/Docs");
  ExpectSameTrees(LocalTree(other + "/Docs"), ServiceTree(Service(), login, docs));
  fs::remove_all(other);
}

// The empty answer makes ShowModal return false. The call must then return false before touching
// anything: no shortcut, no message, and a local tree still equal to the service's.
TEST_F(MoveOutTest, ACancelledPickerMovesNothing) {
  const std::int64_t docs = ServerFolder(links, "Docs");
  ServerFile(docs, "a.txt", "alpha");
  picker->answers = {""};
  EXPECT_FALSE(MoveToExternalFolder(*Read(docs)));
  EXPECT_THAT(RootNames(), ElementsAre("Docs"));
  EXPECT_EQ(dialogs.Count(), 0u);
  ExpectSameTrees(LocalTree(paths.at(docs)), ServiceTree(Service(), login, docs));
}

}  // namespace
}  // namespace vexil::test
