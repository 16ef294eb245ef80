/*
 * Checks how special folders are looked up and how files and folders are handed to the desktop's
 * opener. RecordingOpener collects the arguments of each start, ScriptedDialogs answers and
 * records message boxes, and FakeSystem switches between desktop versions. Folders are opened on
 * threads of their own, so those tests wait for the expected calls and then for the threads to end
 * before the sandbox goes away.
 */
#include "foundation/LocalProcShell.h"

#include <algorithm>

#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/LocalProcTestSupport.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil {
namespace {

using ShellFoldersTest = test::LocalProcTest;
using Calls = std::vector<std::vector<std::string>>;

TEST_F(ShellFoldersTest, KnownFoldersComeFromTheUserDirsOnEveryDesktop) {
  const auto home = sandbox.Home().string();
  // A name other than the usual one proves that the path is read from this file, with $HOME filled
  // in.
  sandbox.WriteFile("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  struct Case {
    TMySpecialFolder folder;
    // ex is the answer of GetSystemDirEx and path that of GetSystemDir. For links and favourites
    // the first is empty, and GetSystemDir still gives a folder below the home directory.
    std::string id, ex, path;
  };
  const Case cases[] = {
      {TMySpecialFolder::mcfPersonal, "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", home + "/Dokumente",
       home + "/Dokumente"},
      {TMySpecialFolder::mcfAppData, "{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}",
       home + "/.local/share", home + "/.local/share"},
      {TMySpecialFolder::mcfLinks, "{BFB9D5E0-C6A9-404C-B2B2-AE6DB6AF4968}", "", home + "/Links"},
      {TMySpecialFolder::mcfFavorites, "{1777F761-68AD-4D8A-87BD-30B759FA33DD}", "",
       home + "/Favorites"},
      {TMySpecialFolder::mcfExplorer, "{F38BF404-1D43-42F2-9305-67DE0B28FC23}", "/usr/bin/xdg-open",
       "/usr/bin/xdg-open"},
      {TMySpecialFolder::mcfCommand, "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", "/usr/bin/sh",
       "/usr/bin/sh"},
      {TMySpecialFolder::mcfFont, "{FD228CB7-AE11-4AE3-864C-16F3910AB8FE}",
       home + "/.local/share/fonts", home + "/.local/share/fonts"},
      {TMySpecialFolder::mcfSystem, "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", "/usr/bin/",
       "/usr/bin/"},
  };
  test::FakeSystem system;
  for (const auto& c : cases) {
    const int n = static_cast<int>(c.folder);
    EXPECT_EQ(TLocalProc::KnownFolderId(c.folder), c.id) << n;
    EXPECT_EQ(TLocalProc::GetSystemDirEx(c.folder), c.ex) << n;
    // Each case runs under both versions, so the version must be set again before each
    // GetSystemDir call.
    system.version = OsVersionRecord{true, 6, 1};
    EXPECT_EQ(TLocalProc::GetSystemDir(c.folder), c.path) << n;
    system.version = OsVersionRecord{true, 5, 1};  // the old desktops' rules
    // Under the old rules only the font folder differs, by a slash at its end.
    const std::string old = c.folder == TMySpecialFolder::mcfFont ? c.path + "/" : c.path;
    EXPECT_EQ(TLocalProc::GetSystemDir(c.folder), old) << n;
  }
}

TEST_F(ShellFoldersTest, ItemsOpenInTheirFolderWhenNoFileManagerAnswers) {
  test::RecordingOpener opener(sandbox);
  // Without a session bus address no file manager can be asked to select the item, so the opener
  // gets a folder instead.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const auto file = sandbox.WriteFile("Vexil/Docs/a.txt", "a").string();
  TLocalProc::BrowseFolderAndSelectItem(file);
  TLocalProc::BrowseFolderAndSelectItem(sandbox.Dir("Vexil/Docs").string() + "/");
  TLocalProc::BrowseFolder(sandbox.Dir("Vexil").string(), true, true);
  auto calls = opener.WaitForCalls(3);
  // The opening thread reads the environment, which the next sandbox changes.
  while (gThreadCount.ExplorerRun.load() > 0) std::this_thread::yield();
  std::sort(calls.begin(), calls.end());  // the openers run side by side
  // The file opens its folder Vexil/Docs, the item Vexil/Docs/ opens its parent Vexil, and
  // BrowseFolder passes its own folder on with a slash at the end.
  EXPECT_EQ(calls, (Calls{{sandbox.Dir("Vexil").string()},
                          {sandbox.Dir("Vexil").string() + "/"},
                          {sandbox.Dir("Vexil/Docs").string()}}));
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));

  // The stale entry shows that the list is emptied even when there are no open folders to report.
  std::vector<std::string> open{"stale"};
  TLocalProc::GetOpenFolders(open);
  EXPECT_TRUE(open.empty());
  open = {"stale"};
  TLocalProc::GetOpenFolder(1, 2, open);
  EXPECT_TRUE(open.empty());
}

TEST_F(ShellFoldersTest, FolderOpensAlsoWhenTheControllerIsFreedBeforeItsThreadRuns) {
  test::RecordingOpener opener(sandbox);
  const std::string folder = sandbox.Dir("Vexil").string();
  TLocalProc::BrowseFolder(folder, false, false);
  // The opening thread may start only after this, so it must not need the controller.
  FreeInterfaceController();  // the program ends right after the click
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{folder + "/"}}));
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));
}

TEST_F(ShellFoldersTest, LaunchFileOpensExistingFilesAndShowsTheMissingOnes) {
  test::RecordingOpener opener(sandbox);
  test::ScriptedDialogs dialogs;
  // The blank in the name must reach the opener inside a single argument.
  const auto file = sandbox.WriteFile("Downloads/a b.pdf", "pdf").string();
  TLocalProc::LaunchFile(file);
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{file}}));
  EXPECT_EQ(dialogs.Count(), 0u);

  // The answer is queued first because the dialog comes up inside LaunchFile, before that call
  // returns.
  dialogs.Answer(mrOk);
  const std::string missing = (sandbox.Root() / "Downloads/gone.pdf").string();
  TLocalProc::LaunchFile(missing);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "File is missing");
  EXPECT_EQ(dialogs.Last().text,
            "Unable to open downloaded file. The file is missing:\n" + missing);
  EXPECT_EQ(dialogs.Last().type, mtError);

  // With an empty folder as the whole PATH, xdg-open cannot be found. The file itself exists, so
  // the start error is shown and not the one for a missing file.
  setenv("PATH", sandbox.Dir("empty").c_str(), 1);  // no opener to start
  dialogs.Answer(mrOk);
  TLocalProc::LaunchFile(file);
  // The count runs on over the whole test, so 2 means one new dialog.
  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_EQ(dialogs.Last().caption, "Open file error");
  EXPECT_EQ(dialogs.Last().text,
            "Error while opening file:\n" + file +
                "\n\nThe desktop's opener xdg-open is not installed. Install the package xdg-utils "
                "(sudo apt install xdg-utils).");
}

}  // namespace
}  // namespace vexil
