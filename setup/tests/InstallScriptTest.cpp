/*
 * Builds the install script and compares all it leaves behind, the actions, the uninstall entries
 * and the wizard pages, with lists written out by hand. Each action is flattened to one line of
 * text, so a changed field, flag or position shows as a differing row. The lists are shared by the
 * whole process and a new build replaces them, which the first test relies on when it builds three
 * times and clears up at its end. The other tests drive the page sequence by itself, and list and
 * extract the built payload archive.
 */
#include "setup/InstallScript.h"

#include <filesystem>
#include <sstream>

#include "setup/InstallActions.h"
#include "setup/PayloadArchive.h"
#include "setup/SetupPages.h"
#include "setup/SetupResources.h"
#include "setup/SevenZipEx.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/RunCommand.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

// One row of the action list as the script's table reads.
std::string Row(const TCommonAction& action) {
  // The row starts with the numeric action type, then the fields of the first class that matches.
  // For example, InstallToDir "$INSTALLDIR$", file "Tovik.so", archive name "Tovik32.so", 32-bit,
  // registered and with details gives "11 $INSTALLDIR$Tovik.so <Tovik32.so> 32 reg details". An
  // action of none of these classes would leave just its number and a space.
  std::ostringstream row;
  row << int(action.ActionType()) << " ";
  if (auto* copy = dynamic_cast<const TCopyFileAction*>(&action)) {
    // Indexed by the value of WinToUse, so the order here has to follow the enum's.
    const char* bits[] = {"all", "32", "64"};
    // An empty archive name prints as "<>", which keeps it apart from a file that is stored under
    // another name than it is installed with.
    row << copy->InstallToDir << copy->InstallRelFileName << " <" << copy->FileInArcRelName << "> "
        << bits[static_cast<int>(copy->WinToUse)] << (copy->RegDLL ? " reg" : "")
        << (copy->DotNetVersion ? " net4" : "") << (copy->AddResultToDetails ? " details" : "");
  } else if (auto* dir = dynamic_cast<const TCreateDirAction*>(&action)) {
    row << dir->Dir << (dir->ShowDetails ? " details" : "");
  } else if (auto* link = dynamic_cast<const TCreateShortCutAction*>(&action)) {
    row << link->Shortcut << " -> " << link->FileName << " [" << link->Params << "] icon "
        << link->IcoFile << "," << link->IcoIndex;
  } else if (auto* symlink = dynamic_cast<const TCreateLinkAction*>(&action)) {
    row << symlink->Link << " => " << symlink->Target;
  } else if (auto* reg = dynamic_cast<const TWriteToRegAction*>(&action)) {
    row << reg->Root << " " << reg->Key << " " << reg->Name << " = ";
    if (reg->RegValueType == TRegValueType::vtString) {
      // The guid differs with each build, so a fixed word takes its place in the row; the value
      // itself is checked at the end of the test.
      row << '"' << (reg->Name == "guid" ? "<guid>" : reg->ValueStr) << '"'
          << (reg->RemoveBackSlash ? " -/" : "");
    } else {
      row << reg->ValueInt;
    }
    row << (reg->DoNotOverwrite ? " keep" : "");
  }
  return row.str();
}

// The client's icon in the icon theme, at each size and as its drawing.
const std::string kAppIconFiles[] = {
    "16x16/apps/vexil.png",   "22x22/apps/vexil.png",   "24x24/apps/vexil.png",
    "32x32/apps/vexil.png",   "48x48/apps/vexil.png",   "64x64/apps/vexil.png",
    "128x128/apps/vexil.png", "256x256/apps/vexil.png", "scalable/apps/vexil.svg"};
// Both the install rows and the uninstall entries are generated from this one array, so a language
// added to the script needs a single new name here, at the position the script gives it.
const char* const kLanguages[] = {"arabic",     "chinese",    "english",   "french",  "german",
                                  "indonesian", "italian",    "japanese",  "korean",  "malay",
                                  "polish",     "portuguese", "russian",   "serbian", "spanish",
                                  "thai",       "turkish",    "vietnamese"};

// Compares whole vectors, so order and repetition count as much as content. A new action in the
// script needs its row at the same place here, and an uninstall entry if it leaves something
// behind.
TEST(InstallScriptTest, TheListsAreTheProductsRowByRow) {
  BuildInstallScript();
  std::vector<std::string> rows;
  for (int i = 0; i < InstallActionList().Count(); ++i)
    rows.push_back(Row(*InstallActionList().GetAction(i)));
  // Some targets appear twice on purpose: sqlite3x64.so has a plain row and a net4 row, and each
  // registered module has a 32-bit and a 64-bit row with different archive names but one installed
  // name.
  std::vector<std::string> expected = {
      "14 $INSTALLDIR$ details",
      "11 $INSTALLDIR$regsvr32 <> all details",
      "11 $INSTALLDIR$Vexil <Sync> all details",
      "11 $INSTALLDIR$sqlite3.so <> all details",
      "11 $INSTALLDIR$sqlite3x64.so <> 64 details",
      "11 $INSTALLDIR$sqlite3x64.so <sqlite3x64net4.so> 64 net4",
      "11 $INSTALLDIR$Getting Started with Vexil.pdf <> all details",
      "11 $INSTALLDIR$Sync.so <> all details",
      "11 $INSTALLDIR$libFaldron.so <> all details",
      "11 $INSTALLDIR$Ismay.rcc <> all details",
      "11 $INSTALLDIR$Tirrel.so <> all details",
      "11 $INSTALLDIR$Osmira.so <> 32 reg details",
      "11 $INSTALLDIR$Tovik.so <Tovik32.so> 32 reg details",
      "11 $INSTALLDIR$Brell.so <Quillet32.so> 32 reg details",
      "11 $INSTALLDIR$Osmira.so <Osmira64.so> 64 reg details",
      "11 $INSTALLDIR$Tovik.so <Tovik64.so> 64 reg details",
      "11 $INSTALLDIR$Brell.so <Quillet64.so> 64 reg details",
      "11 $INSTALLDIR$ssleay32.so <> all details",
      "11 $INSTALLDIR$libeay32.so <> all details",
      "11 $INSTALLDIR$msvcr71.so <> all details",
      "11 $INSTALLDIR$libvexil-nautilus.so <> all details",
      "12 $FILEMANAGEREXT$libvexil-nautilus.so => $INSTALLDIR$libvexil-nautilus.so",
      "14 $INSTALLDIR$Icon details",
  };
  for (const char* icon : {"s_enable", "s_error", "s_ok", "s_update"}) {
    expected.push_back(std::string("11 $INSTALLDIR$Icon/") + icon + ".ico <Icon/" + icon +
                       ".ico> all details");
  }
  // The emblems come in another order than the icons above, and the comparison would fail if the
  // two loops were given one common order.
  for (const char* emblem : {"ok", "update", "error", "enable"}) {
    const std::string name = std::string("emblem-vexil-") + emblem + ".svg";
    expected.push_back("11 $ICONTHEME$scalable/emblems/" + name + " <" + name + "> all details");
  }
  for (const std::string& icon : kAppIconFiles) {
    expected.push_back("11 $ICONTHEME$" + icon + " <hicolor/" + icon + "> all details");
  }
  expected.push_back("14 $INSTALLDIR$Language details");
  // The language files carry no "details" mark, unlike the icons and emblems before them.
  for (const char* language : kLanguages) {
    expected.push_back(std::string("11 $INSTALLDIR$Language/") + language + ".xml <Language/" +
                       language + ".xml> all");
  }
  // The root handle in decimal: 0x80000002, HKEY_LOCAL_MACHINE, is 2147483650. The entries with
  // 2147483649 are 0x80000001, HKEY_CURRENT_USER.
  const std::string hklm = "2147483650 ";
  const std::string entry =
      hklm + "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$PROGNAME$ ";
  // These 18 rows end the list. The guid row is the ninth of them, so it is the tenth from the
  // end, which the lookup by rows.size() - 10 further down depends on: a row added after it shifts
  // that number.
  for (const std::string& row : std::vector<std::string>{
           "11 $INSTALLDIR$Uninstall <> all details",
           "19 $SMPROGRAMSALL$$PROGNAME$",
           "17 $SMPROGRAMSALL$$PROGNAME$/$PROGNAME$.lnk -> $INSTALLDIR$Vexil [] icon vexil,0",
           "17 $SMPROGRAMSALL$$PROGNAME$/Uninstall.lnk -> $INSTALLDIR$Uninstall [] icon vexil,0",
           "17 $SMPROGRAMSALL$$PROGNAME$/Getting Started with Vexil.lnk -> $INSTALLDIR$Getting "
           "Started with Vexil.pdf [] icon vexil,0",
           "17 $DESKTOPALL$$PROGNAME$.lnk -> $INSTALLDIR$Vexil [] icon vexil,0",
           "13 " + hklm + "Software\\$PROGNAME$ Install_Dir = \"$INSTALLDIR$\" -/ keep",
           "13 " + hklm + "Software\\$PROGNAME$ Source = \"Sync\" keep",
           "13 " + hklm + "Software\\$PROGNAME$ guid = \"<guid>\" keep",
           "13 " + entry + "DisplayName = \"$PROGNAME$\" keep",
           "13 " + entry + "DisplayIcon = \"$INSTALLDIR$Vexil,0\" keep",
           "13 " + entry + "UninstallString = \"$INSTALLDIR$Uninstall\" keep",
           "13 " + entry + "DisplayIcon = \"$INSTALLDIR$Vexil,0\" keep",
           "13 " + entry + "Publisher = \"$PUBLISHER$\" keep",
           "13 " + entry + "EstimatedSize = 25115 keep",
           "13 " + entry + "DisplayVersion = \"$APPVERSION$\" keep",
           "13 " + entry + "NoModify = 1 keep",
           "13 " + entry + "NoRepair = 1 keep",
       }) {
    expected.push_back(row);
  }
  EXPECT_EQ(rows, expected);

  // A registry entry is a code, the root, the key and the value name with a star between them. An
  // empty name, as in the entries ending in "**", stands for the whole key.
  const std::string approved =
      "*2147483650*Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved*";
  std::vector<std::string> uninstall = {
      "1338" + approved + "{38AD9F4F-D5BD-4D6C-8FEF-8FDCD3B195F2}",
      "1338*2147483649*"
      "Software\\Microsoft\\Windows\\CurrectVersion\\Wow6432Mode\\Interface\\Osmiraention\\Approved"
      "*"
      "{38AD9F4F-D5BD-4D6C-8FEF-8FDCD3B195F2}",
      "1338" + approved + "{96E9E464-3105-4721-8ACC-86E38D9B3D8B}",
      "1338" + approved + "{8EABB967-D673-46AA-ADF7-93DB0B049CBC}",
      "1338" + approved + "{223084C9-54D6-4429-A973-1A8AECC76761}",
      "1338" + approved + "{24B86A4A-2E7F-4DD8-9A05-7E63833B250C}",
      "16$FAVORITES$Vexil.lnk",
      "1310*2147483649*SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run*$PROGNAME$",
      "1310*2147483650*SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run*$PROGNAME$",
      "11$WINDIR$Prefetch/Vexil*.pf",
      "16$PROFILE$Links/Vexil.lnk",
  };
  // A "$" right after the code starts the path of an ordinary file. The modules below have "11*$"
  // instead, and the star makes the walk unregister the file before it deletes it.
  for (const char* file : {"Vexil", "sqlite3.so", "sqlite3x64.so", "Getting Started with Vexil.pdf",
                           "Sync.so", "libFaldron.so", "Ismay.rcc", "Tirrel.so"}) {
    uninstall.push_back(std::string("11$INSTALLDIR$") + file);
  }
  // The three modules are expected as a group and then as the same group again, not each name
  // doubled in place. This mirrors the 32-bit and 64-bit groups in the install rows.
  for (int twice = 0; twice < 2; ++twice) {
    for (const char* module : {"Osmira.so", "Tovik.so", "Brell.so"}) {
      uninstall.push_back(std::string("11*$INSTALLDIR$") + module);
    }
  }
  // The entry for regsvr32 follows those of the modules, so the program is still in place while
  // they are being unregistered.
  for (const char* file : {"ssleay32.so", "libeay32.so", "msvcr71.so", "regsvr32"}) {
    uninstall.push_back(std::string("11$INSTALLDIR$") + file);
  }
  // The link in the file manager's folder goes before the library it points to, so it is not left
  // dangling in between.
  uninstall.push_back("12$FILEMANAGEREXT$libvexil-nautilus.so");
  uninstall.push_back("11$INSTALLDIR$libvexil-nautilus.so");
  // One wildcard entry covers the four emblem files that have a row each in the install list.
  uninstall.push_back("11$ICONTHEME$scalable/emblems/emblem-vexil-*.svg");
  for (const std::string& icon : kAppIconFiles) uninstall.push_back("11$ICONTHEME$" + icon);
  for (const char* icon : {"s_enable", "s_error", "s_ok", "s_update"}) {
    uninstall.push_back(std::string("11$INSTALLDIR$Icon/") + icon + ".ico");
  }
  // The folder comes after its four files, because removing a folder that still holds something is
  // reported as failed.
  uninstall.push_back("14$INSTALLDIR$Icon");
  // Code 16 marks what an update leaves alone; in a full uninstall the walk rewrites it to 11 and
  // deletes the file.
  for (const char* language : kLanguages)
    uninstall.push_back(std::string("16$INSTALLDIR$Language/") + language + ".xml");
  // The installation folder itself comes after the entries for what lies in it, again because it
  // has to be empty by then. The registry keys follow last.
  for (const std::string& row : std::vector<std::string>{
           "19$INSTALLDIR$Language",
           "11$INSTALLDIR$Uninstall",
           "11$SMPROGRAMSALL$Uninstall $PROGNAME$.lnk",
           "14$INSTALLDIR$",
           "131*2147483650*Software\\Vexil**",
           "131*2147483649*Software\\Vexil**",
           "131*2147483650*Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil**",
           "135*2147483650*Software\\Microsoft\\Windows\\CurrentVersion\\Run*Vexil",
           "135*2147483649*Software\\Microsoft\\Windows\\CurrentVersion\\Run*Vexil",
       }) {
    uninstall.push_back(row);
  }
  EXPECT_EQ(UninstallList(), uninstall);
  EXPECT_EQ(InstallPages(), (TInstallPages{TInstallPage::ipWelcome, TInstallPage::ipLocation,
                                           TInstallPage::ipProgress}));

  // One guid per script, made when it is built.
  const auto* guid =
      dynamic_cast<const TWriteToRegAction*>(InstallActionList().GetAction(rows.size() - 10));
  // Stops the test here if the row has moved, since the pointer is used on the next lines.
  ASSERT_NE(guid, nullptr);
  EXPECT_EQ(guid->Name, "guid");
  // The registry form of a guid: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
  EXPECT_EQ(guid->ValueStr.size(), 38u);
  // A copy, because the next build replaces the actions and the pointer must not be used after it.
  const std::string first = guid->ValueStr;
  BuildInstallScript();
  EXPECT_NE(dynamic_cast<const TWriteToRegAction*>(InstallActionList().GetAction(rows.size() - 10))
                ->ValueStr,
            first);

  // The uninstaller's lists: no size or version, pages Welcome and Progress.
  BuildInstallScript(true);
  // The full list has 77 rows, so 75 are left here without EstimatedSize and DisplayVersion.
  EXPECT_EQ(InstallActionList().Count(), static_cast<int>(rows.size()) - 2);
  // The uninstall entries are the same in both kinds of build, so the uninstaller removes exactly
  // what the installer's script lists.
  EXPECT_EQ(UninstallList(), uninstall);
  EXPECT_EQ(InstallPages(), (TInstallPages{TInstallPage::ipWelcome, TInstallPage::ipProgress}));
  InstallActionList().Clear();
  UninstallList().clear();
}

// Works on a sequence set by hand instead of a built script, so the positions are known: Welcome
// 0, Location 1, Progress 2.
TEST(SetupPagesTest, ThePageSequenceAnswersPositionsAndNeighbours) {
  InstallPages() = {TInstallPage::ipWelcome, TInstallPage::ipLocation, TInstallPage::ipProgress};
  EXPECT_EQ(GetInstallPage(1), TInstallPage::ipLocation);
  // Position 3 is one past the end and is answered with Welcome instead of failing.
  EXPECT_EQ(GetInstallPage(3), TInstallPage::ipWelcome);
  EXPECT_EQ(GetLastPageIndex(), 2);
  EXPECT_EQ(GetLastPage(), TInstallPage::ipProgress);
  int index = -1;
  EXPECT_TRUE(FindPageIndex(TInstallPage::ipProgress, 0, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(FindPageIndex(TInstallPage::ipFinish, 0, index));
  // The second argument is no start position: a forward search from 1 would still reach Progress
  // at 2, yet nothing is found.
  EXPECT_FALSE(FindPageIndex(TInstallPage::ipProgress, 1, index));
  TInstallPage page{};
  EXPECT_TRUE(GetNeighbourPage(TInstallPage::ipLocation, true, page));
  EXPECT_EQ(page, TInstallPage::ipProgress);
  // With false the page before is asked for, and the first page has none; with true above it was
  // the page after.
  EXPECT_FALSE(GetNeighbourPage(TInstallPage::ipWelcome, false, page));
  InstallPages().clear();
}

using PayloadBuildTest = SetupTest;

// The names of the sections of the program or module `file`, as readelf
// lists them.
std::string SectionsOf(const fs::path& file) {
  // The -W switch keeps each section on one line however long, so that a plain text search finds
  // the whole name. The quotes let the path contain spaces.
  return vexil::test::RunCommand("readelf -S -W '" + file.string() + "'").output;
}

// Checks the archive the build made in three steps: its exact list of items, the extraction of
// each file, and what the extracted programs contain. The later steps read what the extraction
// left in the target folder, so their order matters.
TEST_F(PayloadBuildTest, ThePayloadHoldsTheBuiltProgramsAndEachComesOutThroughTheReader) {
  std::string plugin;
  ASSERT_TRUE(ResourceToStream(kPluginResource, plugin));
  // The reader takes the path of a library, so the plugin kept as a resource is first written out
  // as a file.
  const fs::path lib = sandbox.WriteFile("lib/7zxa.so", plugin);
  TSevenZipEx sz(lib.string());
  sz.SZFileName = VEXIL_PRODUCT_PAYLOAD;
  // Files is read after List has run, and an empty or unreadable archive ends the test here.
  ASSERT_GT(sz.List(), 0);
  std::vector<std::string> items = sz.Files;
  // Both sides are sorted, so the order in which the archive stores its items does not matter.
  std::sort(items.begin(), items.end());
  std::vector<std::string> expected = {"Icon/",
                                       "Icon/s_enable.ico",
                                       "Icon/s_error.ico",
                                       "Icon/s_ok.ico",
                                       "Icon/s_update.ico",
                                       "Osmira64.so",
                                       "Quillet64.so",
                                       "Sync",
                                       "Tovik64.so",
                                       "Uninstall",
                                       "emblem-vexil-enable.svg",
                                       "emblem-vexil-error.svg",
                                       "emblem-vexil-ok.svg",
                                       "emblem-vexil-update.svg",
                                       "libFaldron.so",
                                       "libvexil-nautilus.so",
                                       "regsvr32",
                                       "Ismay.rcc",
                                       "hicolor/",
                                       "hicolor/scalable/",
                                       "hicolor/scalable/apps/"};
  for (const std::string& icon : kAppIconFiles) expected.push_back("hicolor/" + icon);
  // Each size adds two folder items, "hicolor/16x16/" and "hicolor/16x16/apps/" for 16. With the
  // 21 fixed names and the 9 icon files this makes 21 + 9 + 16 = 46 items, of which 20 are
  // folders.
  for (const char* size : {"16", "22", "24", "32", "48", "64", "128", "256"}) {
    const std::string folder = std::string("hicolor/") + size + "x" + size + "/";
    expected.push_back(folder);
    expected.push_back(folder + "apps/");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(items, expected);
  const fs::path target = sandbox.Dir("out");
  for (const std::string& item : items) {
    // Folder items end in a slash and have no content to extract, which leaves 26 files.
    if (item.back() == '/') continue;
    EXPECT_EQ(ExtractPayloadItem(VEXIL_PRODUCT_PAYLOAD, sandbox.Dir("work").string(),
                                 target.string(), item, ""),
              kPayloadExtracted)
        << item;
  }
  // The programs and modules come without their debug information, which
  // the build keeps, each file named by the shipped one's debug link.
  const fs::path debug = VEXIL_PAYLOAD_DEBUG;
  for (const char* item : {"Sync", "Uninstall", "regsvr32", "Osmira64.so", "Tovik64.so",
                           "Quillet64.so", "libFaldron.so", "libvexil-nautilus.so"}) {
    const std::string shipped = SectionsOf(target / item);
    EXPECT_EQ(shipped.find(".debug_info"), std::string::npos) << item;
    EXPECT_NE(shipped.find(".gnu_debuglink"), std::string::npos) << item;
    EXPECT_NE(shipped.find(".symtab"), std::string::npos) << item << " keeps its symbols";
    EXPECT_NE(SectionsOf(debug / (std::string(item) + ".debug")).find(".debug_info"),
              std::string::npos)
        << item;
  }
  // A second sign of the stripping: the shipped program is smaller than the one the build
  // produced.
  EXPECT_LT(fs::file_size(target / "Sync"), fs::file_size(VEXIL_PROGRAM));
  // Extraction has to carry over the execute permission, or the installed programs could not be
  // started.
  EXPECT_TRUE((fs::status(target / "Sync").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
  EXPECT_TRUE((fs::status(target / "regsvr32").permissions() & fs::perms::owner_exec) !=
              fs::perms::none);
}

}  // namespace
}  // namespace vexil::setup::test
