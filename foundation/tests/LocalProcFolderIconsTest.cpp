/*
 * Checks how a folder's icon and warning flag are set, read back, deleted and listed on newer and
 * on old desktops. Each test changes settings through TLocalProc and then compares them in two
 * ways: IconOf reads the icon back, and FolderSettings::Requests() or the ini and attribute
 * helpers show what was recorded. The old-desktop test puts a FakeSystem in place and changes its
 * version partway, so its steps build on each other and must keep their order.
 */
#include "foundation/LocalProcFolderIcons.h"

#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/LocalProcTestSupport.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using FolderIconsTest = test::LocalProcTest;
using Requests = std::vector<std::string>;

struct Icon {
  bool found;
  std::string file;
  int index;
  bool warn;
};
// The start values "x" and -7 reveal which outputs a lookup touches: a plain folder brings the
// file back empty, while an IconResource without a comma leaves -7 alone. The warn flag goes in as
// well as out, so warnBefore shows whether a stored value replaced the caller's.
Icon IconOf(const std::string& folder, bool warnBefore = false) {
  Icon icon{false, "x", -7, warnBefore};
  icon.found = TLocalProc::GetFolderIcon(folder, icon.file, icon.index, icon.warn);
  return icon;
}

TEST_F(FolderIconsTest, NewerDesktopsRecordTheShellSettingAndNothingOnDisk) {
  const auto root = sandbox.Dir("Vexil").string();
  const auto custom = sandbox.WriteFile("icons/shared.ico", "ico").string();
  // A folder that does not exist is turned down before any request is recorded.
  TLocalProc::SetFolderIcon(root + "/missing", 1, 2, true);
  EXPECT_TRUE(FolderSettings::Requests().empty());

  // The trailing slash is gone from the recorded path, and a custom icon file that does not exist
  // gives way to the default library. Newer desktops take the second index, here 2; the old
  // desktop below takes the first, 3 out of 3 and 9.
  TLocalProc::SetFolderIcon(root + "/", 1, 2, false, custom + ".gone");
  EXPECT_EQ(FolderSettings::Requests(),
            (Requests{"folder icon " + root + " " + TLocalProc::DefaultIconLibrary() + ",2"}));
  EXPECT_EQ(TLocalProc::DefaultIconLibrary(),
            fs::path(ExecutablePath()).parent_path() / "Sync.dll");
  const Icon plain = IconOf(root, true);
  EXPECT_TRUE(plain.found);
  EXPECT_EQ(plain.file, TLocalProc::DefaultIconLibrary());
  EXPECT_EQ(plain.index, 2);
  EXPECT_TRUE(plain.warn);  // no desktop.ini: the caller's value stays

  const auto shared = sandbox.Dir("Vexil/Shared").string();
  // This custom file exists, so it is kept along with its negative index, and the warning is
  // recorded as a request of its own after the icon.
  TLocalProc::SetFolderIcon(shared, 1, -105, true, custom);
  EXPECT_EQ(FolderSettings::Requests().back(), "desktop.ini " + shared + " [DirWarn] FavDir=1");
  const Icon warned = IconOf(shared);
  EXPECT_EQ(warned.file, custom);
  EXPECT_EQ(warned.index, -105);
  EXPECT_TRUE(warned.warn);
  EXPECT_FALSE(fs::exists(shared + "/desktop.ini"));

  const Icon none = IconOf(sandbox.Dir("Vexil/Plain").string(), true);
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.file, "");
  EXPECT_TRUE(none.warn);
  EXPECT_FALSE(IconOf(root + "/missing").found);
}

TEST_F(FolderIconsTest, NewerDesktopsFallBackToTheIconResourceOfDesktopIni) {
  struct Case {
    std::string resource;
    std::string file;
    int index;
  };
  // The last comma parts file from index: "C:\Icons\a,b.dll, 4" gives the file "C:\Icons\a,b.dll"
  // and 4, with the blank skipped. An index that is not a number still counts as found and becomes
  // -1.
  const Case cases[] = {
      {"C:\\Icons\\a,b.dll, 4", "C:\\Icons\\a,b.dll", 4},
      {"/opt/i.dll,x", "/opt/i.dll", -1},
      {"/opt/i.dll", "", -7},  // no comma: nothing
  };
  for (const auto& c : cases) {
    // The address difference is the position of the case, so the folders are F0, F1 and F2 and no
    // case sees another's ini value.
    const auto folder = sandbox.Dir("F" + std::to_string(&c - cases)).string();
    FolderSettings::WriteIniValue(folder, ".ShellClassInfo", "IconResource", c.resource);
    const Icon icon = IconOf(folder);
    EXPECT_EQ(icon.found, !c.file.empty()) << c.resource;
    EXPECT_EQ(icon.file, c.file) << c.resource;
    EXPECT_EQ(icon.index, c.index) << c.resource;
  }
}

TEST_F(FolderIconsTest, OldDesktopsWriteDesktopIniAndMarkFolderAndFile) {
  test::FakeSystem xp;
  xp.version = OsVersionRecord{true, 5, 1};
  const auto folder = sandbox.Dir("Vexil").string();
  EXPECT_FALSE(IconOf(folder, true).found);
  TLocalProc::SetFolderIcon(folder, 3, 9, false);
  const std::string ini = "desktop.ini " + folder + " [.ShellClassInfo] ";
  // The whole vector is compared, so the order counts too: the three ini values first, then the
  // attributes of the file, then those of the folder.
  EXPECT_EQ(FolderSettings::Requests(),
            (Requests{ini + "IconFile=" + TLocalProc::DefaultIconLibrary(), ini + "IconIndex=3",
                      ini + "InfoTip=", "attributes " + folder + "/desktop.ini 6",
                      "attributes " + folder + " 4"}));
  const Icon icon = IconOf(folder, true);
  EXPECT_EQ(icon.index, 3);
  EXPECT_TRUE(icon.warn);
  // A stored 0 overrides the caller's true; just above, with no FavDir stored, the caller's true
  // stayed.
  FolderSettings::WriteIniValue(folder, "DirWarn", "FavDir", "0");
  EXPECT_FALSE(IconOf(folder, true).warn);
  FolderSettings::WriteIniValue(folder, ".ShellClassInfo", "IconIndex", "three");
  EXPECT_EQ(IconOf(folder).index, -1);

  TLocalProc::DeleteFolderIcon(folder);
  EXPECT_FALSE(IconOf(folder).found);
  EXPECT_FALSE(FolderSettings::IniExists(folder));
  EXPECT_EQ(FolderSettings::Attributes(folder), 4u);  // left as they are

  xp.version = OsVersionRecord{true, 10, 0};  // a desktop with neither way
  TLocalProc::SetFolderIcon(folder, 3, 9, false);
  EXPECT_FALSE(IconOf(folder).found);
}

TEST_F(FolderIconsTest, IconInfoListsEveryFolderBelowThenTheRoot) {
  const auto root = sandbox.Dir("Vexil").string();
  for (const char* sub : {"A", "A/.hidden", "A/.hidden/deep", "B", "C~tmp.crvx"}) {
    sandbox.Dir(std::string("Vexil/") + sub);
  }
  TLocalProc::SetFolderIcon(root + "/A/.hidden/deep", 0, 5, true);
  TLocalProc::SetFolderIcon(root + "/C~tmp.crvx", 0, 6, false);
  // The stale entry would make the size 3 if the list were appended to instead of replaced.
  TFolderIconInfoArr info{{"stale", "", 0, false}};
  ASSERT_TRUE(TLocalProc::GetFolderIconInfo(root, info));
  ASSERT_EQ(info.size(), 2u);
  // The order of the two sub-folders is not fixed, so this picks whichever entry is not the hidden
  // one.
  EXPECT_EQ(info[0].Folder == "A/.hidden/deep" ? info[1].Folder : info[0].Folder, "C~tmp.crvx");

  // Once the root has an icon of its own it adds a third entry, placed last under its special
  // name. The trailing slash in the next call does not change the relative names.
  TLocalProc::SetFolderIcon(root, 0, 1, false);
  ASSERT_TRUE(TLocalProc::GetFolderIconInfo(root + "/", info));
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info.back().Folder, kRootFolderIconEntry);
  EXPECT_EQ(info.back().IconIndex, 1);
  for (const auto& entry : info) {
    if (entry.Folder == "A/.hidden/deep") {
      EXPECT_TRUE(entry.WarnFlag);
    }
  }

  // A failed call empties the list too, so the three entries from before cannot be taken for a
  // result.
  EXPECT_FALSE(TLocalProc::GetFolderIconInfo(root + "/none", info));
  EXPECT_TRUE(info.empty());
}

}  // namespace
}  // namespace vexil
