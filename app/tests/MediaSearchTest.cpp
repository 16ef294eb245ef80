// The media search over real folder trees in the sandbox, with the mount
// table and sysfs of a made-up computer: the drives, their grouping by disk,
// what a search visits, the choice among the folders found, the result tree
// and the shortcuts written into a real sync folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/mediasearch/FileSearch.h"
#include "app/mediasearch/MediaTree.h"
#include "app/mediasearch/SearchRules.h"
#include "app/mediasearch/StructureLinks.h"
#include "app/tests/MadeUpDrives.h"
#include "app/tests/MainThreadLoop.h"
#include "foundation/FileTypes.h"
#include "foundation/LocalProcFolderIcons.h"
#include "platform/FolderSettings.h"
#include "platform/ShellLink.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LnkInfo.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// The table is built once, on the first call, and handed out as a copy, so a test cannot change it
// for the next one.
TSearchExts BuiltInExts() {
  static const TSearchExts exts = [] {
    TSearchExts table;
    TFileTypesList().GetAllTypes(table);
    return table;
  }();
  return exts;
}

// The folders and files are real ones in the sandbox, while the drives they belong to come from a
// made-up mount table. A test therefore calls Mount before anything that reads MountedDrives().
class MediaSearchTest : public SandboxTest {
 protected:
  fs::path Sys() const { return drives_.Sys(); }
  std::string Mount(const std::string& folder, const std::string& device, const std::string& type,
                    const std::string& source) {
    return drives_.Mount(folder, device, type, source);
  }
  // A folder of files named by the list, each of `size` bytes.
  std::string Files(const std::string& folder, const std::vector<std::string>& names,
                    std::size_t size = 10) {
    for (const auto& name : names) sandbox.WriteFile(folder + "/" + name, std::string(size, 'x'));
    // Ends with a slash, the form TFSItem::FullPath has, so the result can be compared with found
    // folders directly. Mount's result carries no such slash, and the tests add one where they
    // need it.
    return (sandbox.Root() / folder).string() + "/";
  }
  // Numbered("s", ".mp3", 3) gives s0.mp3, s1.mp3 and s2.mp3.
  static std::vector<std::string> Numbered(const std::string& stem, const std::string& ext,
                                           int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i) + ext);
    return names;
  }
  // Runs the tree walk on the calling thread, with a stop flag that stays false, so the result is
  // complete on return. The drives are read at the time of the call, so mounts made later are not
  // seen. `syncFolder` goes to the ignored folders.
  TFSItems Search(const std::string& root, const std::string& syncFolder = "") {
    const auto drives = MountedDrives();
    const TIgnoredDirs ignored(syncFolder, drives);
    std::atomic<bool> stop{false};
    TFSItems found;
    TZFileSearchThread::SearchTree(root, BuiltInExts(), ignored, drives, stop, found);
    return found;
  }
  // A set, so that tests compare which folders were found and not the order of the walk.
  static std::set<std::string> Paths(const TFSItems& items) {
    std::set<std::string> paths;
    for (const auto& item : items) paths.insert(item.FullPath);
    return paths;
  }

  // Built over the sandbox, which the base class has already constructed by then.
  MadeUpDrives drives_{sandbox};
};

// Checks the layout of the extension table and then the lookup: 1 is audio, 2 video, 3 photo and 0
// none of them.
TEST_F(MediaSearchTest, MediaKindOfAFileName) {
  const TSearchExts exts = BuiltInExts();
  // The first index is the kind, the second a bucket chosen by the extension's first character.
  // Letters start at 11, so 'm' lands in 12 + 11 = 23; digits start at 1, so '3' lands in 4.
  EXPECT_THAT(exts[1][static_cast<size_t>('m' - 'a' + 11)], HasSubstr(".mp3:"));
  EXPECT_THAT(exts[2][4], HasSubstr(".3gp:")) << "digits take buckets 1-10";
  const std::vector<std::pair<std::string, int>> cases = {
      {"song.MP3", 1}, {".MP3", 1},      {"clip.avi", 2},  {"a.3gp", 2},  {"x.jpeg", 3},
      {"x.", 0},       {"y.a", 0},       {"noext", 0},     {"a.txt", 0},  {"a.mp", 0},
      {"a.mp3x", 0},   {"dir.mp3/x", 0}, {"a.tar.png", 3}, {"a._mp3", 0}, {"\xff\xfe.mp3", 1},
  };
  // Case does not matter, the last dot decides ("a.tar.png" is a photo), and the extension has to
  // match whole, so "a.mp" and "a.mp3x" give 0. A dot in a folder name before a slash does not
  // count, and bytes that are not UTF-8 do no harm.
  for (const auto& [name, kind] : cases) EXPECT_EQ(GetMediaType(exts, name), kind) << name;
}

// Mount takes the folder, the device number, the file system type and the source. The drive kind
// follows from these and the made-up sysfs.
TEST_F(MediaSearchTest, DrivesOfTheMountTable) {
  Mount("d1", "8:1", "ext4", "/dev/sda1");
  Mount("usb stick", "8:17", "vfat", "/dev/sdb1");
  Mount("cd", "11:0", "iso9660", "/dev/sr0");
  Mount("nas", "0:50", "nfs4", "server:/share");
  Mount("ram", "0:51", "tmpfs", "tmpfs");
  Mount("proc", "0:22", "proc", "proc");
  Mount("btrfs", "0:40", "btrfs", "/dev/sdz3");
  const auto drives = MountedDrives();
  // Fatal, because the checks below index the drives.
  ASSERT_EQ(drives.size(), 7u);
  const std::vector<std::pair<std::string, TDriveKind>> kinds = {
      {"d1", TDriveKind::Fixed},    {"usb stick", TDriveKind::Removable},
      {"cd", TDriveKind::CDRom},    {"nas", TDriveKind::Remote},
      {"ram", TDriveKind::RamDisk}, {"proc", TDriveKind::NoRootDir},
      {"btrfs", TDriveKind::Fixed}};
  // Compares by position, so the drives must also keep the order of the mount table.
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(drives[i].root, (sandbox.Root() / kinds[i].first).string()) << "escaped blank read";
    EXPECT_EQ(drives[i].kind, kinds[i].second) << kinds[i].first;
  }
  ASSERT_TRUE(drives[0].device);
  EXPECT_EQ(drives[0].device->partition, 1);
  // The btrfs drive has no device record and still counted as Fixed above, so the kind does not
  // depend on finding one.
  EXPECT_FALSE(drives[6].device) << "no block device of that number";
}

// Paths on one physical disk belong in one group even when they lie on different partitions; paths
// on other disks get groups of their own.
TEST_F(MediaSearchTest, RootsAreGroupedByDisk) {
  const auto d1 = Mount("d1", "8:1", "ext4", "/dev/sda1");
  const auto d2 = Mount("d2", "8:2", "ext4", "/dev/sda2");
  const auto usb = Mount("usb", "8:17", "vfat", "/dev/sdb1");
  const auto cd = Mount("cd", "11:0", "iso9660", "/dev/sr0");
  // Device number 8:99 cannot be looked up, so this path cannot be matched to a disk and has to
  // stand alone.
  const auto unreadable = Mount("x", "8:99", "ext4", "/dev/sdy1");
  const auto whole = Mount("whole", "8:32", "ext4", "/dev/sdc");
  const auto proc = Mount("proc", "0:22", "proc", "proc");
  const auto drives = MountedDrives();
  // Groups come in the order of their first path. d1/a opens group 0, and d2 and d1/b join it
  // later although paths of other disks stand between them; eight paths become five groups.
  const auto groups = GroupPathsByDevice(
      {d1 + "/a", usb, d2, unreadable, d1 + "/b", cd, whole, proc + "/1"}, drives);
  ASSERT_EQ(groups.size(), 5u) << "the pseudo file system is dropped";
  EXPECT_THAT(groups[0].PathArr, ElementsAre(d1 + "/a", d2, d1 + "/b")) << "one disk, in order";
  EXPECT_FALSE(groups[0].SingleDevice);
  EXPECT_THAT(groups[1].PathArr, ElementsAre(usb));
  EXPECT_EQ(groups[1].DrivesType, TDriveKind::Removable);
  EXPECT_THAT(groups[2].PathArr, ElementsAre(unreadable)) << "device number not readable";
  EXPECT_THAT(groups[3].PathArr, ElementsAre(cd));
  EXPECT_THAT(groups[4].PathArr, ElementsAre(whole)) << "partition 0";
  for (size_t i = 1; i < groups.size(); ++i) EXPECT_TRUE(groups[i].SingleDevice) << i;

  // An empty set of kinds means no restriction by kind, though the proc mount stays out even then.
  const std::vector<std::pair<TSearchDrivesSet, std::vector<std::string>>> roots = {
      {{}, {d1, d2, usb, cd, unreadable, whole}},
      {{sdFixed}, {d1, d2, unreadable, whole}},
      {{sdRemovable, sdCD}, {usb, cd}},
  };
  for (const auto& [kinds, expected] : roots) {
    EXPECT_EQ(SearchRoots({}, kinds, drives), expected) << kinds.size();
  }
  // Roots given by the caller are kept as they are: the removable drive stays although only fixed
  // ones are asked for.
  EXPECT_THAT(SearchRoots({usb}, {sdFixed}, drives), ElementsAre(usb)) << "given roots stay";
}

// Builds one drive with folders that must be found next to folders that must be left out, then
// checks both the list and the counts. The share of media files matters: "four" has 4 of 5 (80 %)
// and is found, "three" has 3 of 4 (75 %) and is not, while folders holding nothing but two or
// three media files are found.
TEST_F(MediaSearchTest, WhatASearchVisitsAndCounts) {
  const auto root = Mount("d1", "8:1", "ext4", "/dev/sda1");
  const auto four = Files("d1/four", {"1.jpg", "2.jpg", "3.png", "4.gif", "notes.txt"}, 100);
  Files("d1/three", {"1.jpg", "2.jpg", "3.png", "notes.txt"});
  // The files lie two levels further down; "onlysub" and "inner" hold no files themselves and must
  // not be listed.
  Files("d1/onlysub/inner/x", Numbered("s", ".mp3", 3));
  const auto hiddenFiles =
      Files("d1/hiddenfiles", {"a.mp3", "b.mp3", "c.mp3", "d.mp3", ".e.txt", ".f.txt", "g.txt"});
  // This folder and the next three hold five media files each, enough to be found, yet they are
  // left out for where they are: hidden, in the sync folder, in a system folder, or on another
  // mount.
  Files("d1/.hidden", Numbered("s", ".mp3", 5));
  Files("d1/sync/Music", Numbered("s", ".mp3", 5));
  Files("d1/usr/share/sounds", Numbered("s", ".wav", 5));
  Files("d1/inner mount", Numbered("s", ".wav", 5));
  // Turns an ordinary subfolder into the root of another drive, which a search of d1 does not
  // enter.
  Mount("d1/inner mount", "8:2", "ext4", "/dev/sda2");
  Files("outside", Numbered("o", ".avi", 5));
  // Points at a folder with enough media to be listed, so following the link would add an entry to
  // the result.
  fs::create_directory_symlink(sandbox.Root() / "outside", root + "/link");
  // Leads back to the drive's root. A walk that followed it would go round in circles; the count
  // of 5 for "four" also shows that the link is not taken for a file.
  fs::create_directory_symlink(root, root + "/four/loop");
  // 64 nested folders, with file names holding a line break and a byte that is not UTF-8, must
  // neither stop the walk nor hide the folder.
  std::string deep = "d1/deep";
  for (int i = 0; i < 64; ++i) deep += "/l" + std::to_string(i);
  const auto deepest = Files(deep, {"a\nb.mp3", "\xff.mp3"}, 0);
  const auto sizes = Files("d1/sizes", {"empty.mp3"}, 0);
  { std::ofstream(sizes + "big.avi").close(); }
  // Stretches the empty file to 5 GiB, which does not fit in 32 bits. The file has to exist first,
  // as truncate does not create one.
  ASSERT_EQ(truncate((sizes + "big.avi").c_str(), 5LL << 30), 0);
  Files("d1", Numbered("r", ".mp3", 9));  // the drive's root holds a system folder

  // The whole list is compared, so one folder too many fails the test just like a missing one.
  const TFSItems found = Search(root, root + "/sync");
  EXPECT_THAT(Paths(found),
              UnorderedElementsAre(four, root + "/onlysub/inner/x/", hiddenFiles, deepest, sizes));
  for (const auto& item : found) {
    EXPECT_EQ(item.InitPath, root + "/");
    if (item.FullPath == four) {
      EXPECT_EQ(item.AllCount, 5);
      EXPECT_EQ(item.MediaCount, 4);
      EXPECT_EQ(item.GlobalTypes[3], 4);
      // Four media files of 100 bytes; the 100 bytes of notes.txt are left out.
      EXPECT_EQ(item.Size, 400) << "media files only";
    }
    if (item.FullPath == hiddenFiles) {
      EXPECT_EQ(item.AllCount, 5) << "hidden files not counted";
    }
    if (item.FullPath == sizes) {
      EXPECT_EQ(item.Size, 5LL << 30);
    }
  }
}

// Checks how PrepareResults merges nested folders, sorts by size, names the kind of a folder and
// limits the number per kind.
TEST_F(MediaSearchTest, ChoiceAmongTheFoundFolders) {
  // `types` holds the counts of other, audio, video and photo files in that order, so the media
  // count is the total less the first entry.
  const auto item = [](const std::string& path, std::int64_t size, TFileGlobalTypes types) {
    TFSItem i;
    i.FullPath = path;
    i.Size = size;
    i.GlobalTypes = types;
    i.AllCount = types[0] + types[1] + types[2] + types[3];
    i.MediaCount = i.AllCount - types[0];
    return i;
  };
  // Outer and inner folder: one entry with the counts of both, the outer's size.
  TFSItems nested = PrepareResults(
      {item("/m/Music/Live/", 900, {0, 10, 0, 0}), item("/m/music/", 5, {1, 0, 0, 9}),
       item("/m/Music/", 10, {0, 10, 0, 0}), item("/m/Musicals/", 20, {0, 0, 10, 0})});
  // Four folders become three, as Live is folded into Music. "/m/Musicals/" merely shares the
  // beginning of the name, and "/m/music/" differs in case, so both stay separate. The order
  // follows the sizes 20, 10 and 5.
  ASSERT_EQ(nested.size(), 3u);
  EXPECT_EQ(nested[0].FullPath, "/m/Musicals/") << "by size";
  EXPECT_EQ(nested[1].FullPath, "/m/Music/");
  // 10 files of Music plus 10 of Live.
  EXPECT_EQ(nested[1].AllCount, 20);
  EXPECT_EQ(nested[1].GlobalTypes[1], 20);
  EXPECT_EQ(nested[1].Size, 10) << "sizes are not merged";
  EXPECT_EQ(nested[2].GlobalType, 3) << "90 % photos and one other file";

  // A folder gets a media kind when that kind has about nine tenths of its files: 18 of 20 (90 %)
  // is video, but 17 of 20 (85 %) and 8 of 10 are mixed, kind 0.
  const std::vector<std::tuple<TFileGlobalTypes, int>> kinds = {
      {{1, 9, 0, 0}, 1}, {{0, 0, 10, 0}, 2}, {{0, 0, 0, 5}, 3}, {{0, 5, 0, 5}, 0},
      {{2, 8, 0, 0}, 0}, {{0, 1, 18, 1}, 2}, {{0, 2, 17, 1}, 0}};
  for (const auto& [types, kind] : kinds) {
    EXPECT_EQ(PrepareResults({item("/a/", 1, types)})[0].GlobalType, kind) << types[1];
  }

  // Sizes fall with the index, from 100 to 90 for audio and from 50 to 11 for photos, so the order
  // after sorting is known.
  TFSItems many;
  for (int i = 0; i < 11; ++i)
    many.push_back(item("/a" + std::to_string(i) + "/", 100 - i, {0, 4, 0, 0}));
  for (int i = 0; i < 40; ++i)
    many.push_back(item("/p" + std::to_string(i) + "/", 50 - i, {0, 0, 0, 4}));
  const TFSItems picked = PrepareResults(many);
  std::map<int, int> perKind;
  for (const auto& p : picked) ++perKind[p.GlobalType];
  // Ten per kind. What goes beyond that moves to the mixed kind until it has ten as well: here the
  // eleventh audio folder and nine photo folders. The remaining photo folders are dropped.
  EXPECT_EQ(perKind, (std::map<int, int>{{0, 10}, {1, 10}, {3, 10}}));
  EXPECT_EQ(picked[10].FullPath, "/a10/") << "the eleventh audio folder is mixed";
  EXPECT_EQ(picked[10].GlobalType, 0);
  for (int i = 0; i < 55; ++i)
    many.push_back(item("/v" + std::to_string(i) + "/", 200, {0, 0, 4, 0}));
  // With videos added all four kinds are full, and 4 x 10 is the upper limit.
  EXPECT_EQ(PrepareResults(many).size(), 40u);
}

// Records the fill as the window's tree would show it.
class RecordingTree : public IMediaTree {
 public:
  struct Node {
    int parent;
    TMediaNode data;
    int image;
    // Starts closed; Expand sets it.
    bool expanded = false;
  };
  // Begin adds one and End takes one away, so a final 0 shows that the calls were paired.
  void BeginUpdate() override { ++updates; }
  void EndUpdate() override { --updates; }
  // Returns the index in `nodes` as the handle, which comes back as the parent of later nodes and
  // as the argument of Expand and Select.
  int AddNode(int Parent, const TMediaNode& Data, int Image) override {
    nodes.push_back({Parent, Data, Image});
    return static_cast<int>(nodes.size()) - 1;
  }
  void Expand(int Node) override { nodes[static_cast<size_t>(Node)].expanded = true; }
  void Select(int Node) override { selected = Node; }
  // Copies the current selection, so it shows the right node only when called after Select.
  void MakeSelectionVisible() override { visible = selected; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& n : nodes) texts.push_back(n.data.Text);
    return texts;
  }
  std::vector<Node> nodes;
  // -2 is no node's index, so it shows that nothing was selected or scrolled to.
  int selected = -2, visible = -2, updates = 0;
};

// Checks the four heading nodes, the folders placed below them, the shortened captions, and which
// headings are opened and selected.
TEST_F(MediaSearchTest, ResultTree) {
  const auto media = Mount("media d", "8:1", "ext4", "/dev/sda1");
  const auto drives = MountedDrives();
  // Sets the path and the kind and leaves the counts at their defaults.
  const auto pick = [](const std::string& path, int kind) {
    TFSItem i;
    i.FullPath = path;
    i.GlobalType = static_cast<std::uint8_t>(kind);
    return i;
  };
  // Headings carry an EmptyID of 0 or more and use it as their image; folder nodes have -1 and get
  // image 4.
  const TGetNodeImageIndex images = [](const TMediaNode& node, bool isDrive, int& image) {
    EXPECT_FALSE(isDrive);
    image = node.EmptyID >= 0 ? static_cast<int>(node.EmptyID) : 4;
  };
  RecordingTree tree;
  FillTree(tree, {pick(media + "/Trips/2010/Holiday/", 3), pick(media + "/Songs/", 0)}, drives,
           images, false);
  // The folder three levels below the drive is shown shortened, keeping the drive and the last
  // name; the one directly below it is shown in full. DataStr keeps the full path, so the caption
  // must not be used to find the folder.
  EXPECT_THAT(tree.Texts(), ElementsAre("My Music", "My Video", "My Photo", "My Media",
                                        media + "/.../Holiday", media + "/Songs/"));
  // Kind 3 goes below node 2, My Photo; kind 0 goes below node 3, My Media.
  EXPECT_EQ(tree.nodes[4].parent, 2);
  EXPECT_EQ(tree.nodes[4].data.DataStr, media + "/Trips/2010/Holiday/");
  EXPECT_EQ(tree.nodes[4].data.EmptyID, -1);
  EXPECT_EQ(tree.nodes[5].parent, 3);
  for (size_t i = 0; i < 4; ++i) {
    // The headings stand in the order audio, video, photo, mixed, so their kinds read 1, 2, 3, 0
    // and a node's index is not its kind.
    EXPECT_EQ(tree.nodes[i].data.EmptyID, std::vector<int>({1, 2, 3, 0})[i]);
    EXPECT_EQ(tree.nodes[i].image, tree.nodes[i].data.EmptyID);
    // Nodes 2 and 3 have folders below them and are opened; the two empty headings stay closed.
    EXPECT_EQ(tree.nodes[i].expanded, i >= 2) << i;
  }
  for (const auto& n : tree.nodes) EXPECT_TRUE(n.data.Checked);
  EXPECT_EQ(tree.nodes[4].image, 4);
  EXPECT_EQ(tree.selected, 2) << "the first media kind with folders";
  EXPECT_EQ(tree.visible, 2);
  EXPECT_EQ(tree.updates, 0);

  RecordingTree mixed;
  // With no image callback the nodes keep the image -1, and with mixed folders alone the selection
  // falls on the last heading.
  FillTree(mixed, {pick("/x/", 0)}, drives, nullptr, true);
  EXPECT_EQ(mixed.selected, 3) << "My Media";
  EXPECT_EQ(mixed.nodes[4].image, -1);
  RecordingTree empty;
  FillTree(empty, {}, drives, images, false);
  // Without any result not even the headings are added.
  EXPECT_TRUE(empty.nodes.empty());
}

// Writes shortcuts for chosen folders into the folder of their media kind, reads them back, and
// then checks the cases in which nothing is written.
TEST_F(MediaSearchTest, ShortcutsIntoTheSyncFolder) {
  FolderSettings::Reset();
  const fs::path sync = sandbox.Dir("Vexil Sync");
  const auto holiday = Files("d1/Holiday", {"a.jpg"});
  const auto holiday2 = Files("d2/Holiday", {"a.jpg"});
  const auto trip = Files("d1/Trip.2010", {"a.jpg"});
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  const std::string photo = (sync / MediaKindFolderName(3)).string();
  ASSERT_TRUE(CreateStructureLinks(photo,
                                   {holiday2, (sandbox.Root() / "gone/").string(), trip, holiday},
                                   cancel, done, MediaKindFolderIcon(3)));
  // The counter tells how many targets were dealt with, not how many shortcuts exist.
  EXPECT_EQ(done.load(), 4) << "the missing target is counted";
  // Falls back to an empty link when reading fails, so the comparison below fails with a message
  // instead of reading an empty optional.
  const auto read = [&](const std::string& name) {
    std::string error;
    auto link = ReadShellLink(photo + "/" + name, error);
    EXPECT_TRUE(link) << name << ": " << error;
    return link.value_or(ShellLink{});
  };
  // The targets are handled from last to first, so the d1 folder takes the plain name and the d2
  // folder, handled later, becomes "Holiday (2)".
  EXPECT_EQ(read("Holiday.lnk").target, (sandbox.Root() / "d1/Holiday").string()) << "last first";
  EXPECT_EQ(read("Holiday (2).lnk").target, (sandbox.Root() / "d2/Holiday").string());
  // The part after the dot is dropped from the shortcut's name as if it were an extension; the
  // target keeps its full name.
  EXPECT_EQ(read("Trip.lnk").target, (sandbox.Root() / "d1/Trip.2010").string());
  // Three entries for four targets: the missing folder gets no shortcut.
  EXPECT_EQ(std::distance(fs::directory_iterator(photo), fs::directory_iterator()), 3);
  const std::string info = LnkInfo(photo + "/Holiday (2).lnk");
  EXPECT_THAT(info, HasSubstr("Local path\t\t\t: " + (sandbox.Root() / "d2/Holiday").string()));
  // The working directory is the folder that contains the target, not the target itself.
  EXPECT_THAT(info, HasSubstr("Working directory\t\t: " + (sandbox.Root() / "d2").string()));
  EXPECT_THAT(info, ::testing::Not(HasSubstr("Command line arguments")));
  EXPECT_THAT(info, ::testing::Not(HasSubstr("Description")));
  EXPECT_THAT(info, ::testing::Not(HasSubstr("Error")));
  std::string iconFile;
  int icon = 0;
  bool warn = false;
  ASSERT_TRUE(TLocalProc::GetFolderIcon(photo, iconFile, icon, warn));
  // The same number that MediaKindFolderIcon(3) returned for the call above, now read back from
  // the folder's settings.
  EXPECT_EQ(icon, -4003);
  EXPECT_TRUE(warn);

  const std::vector<std::pair<int, int>> icons = {{1, -4004}, {2, -4002}, {3, -4003}, {0, -4008}};
  for (const auto& [kind, id] : icons) EXPECT_EQ(MediaKindFolderIcon(kind), id) << kind;

  // Cancel after the first shortcut; nothing when already cancelled or empty.
  const std::string music = (sync / MediaKindFolderName(1)).string();
  std::atomic<int> counted{0};
  cancel = false;
  std::atomic<bool> later{false};
  EXPECT_TRUE(CreateStructureLinks(music, {trip, holiday}, later, counted, kNoDirIcon));
  cancel = true;
  // A cancel flag that is already set makes the call fail before it creates the folder.
  EXPECT_FALSE(CreateStructureLinks(sync / "My Video", {trip}, cancel, counted, kNoDirIcon));
  EXPECT_FALSE(CreateStructureLinks((sync / "My Media").string(), {}, later, counted, kNoDirIcon));
  EXPECT_FALSE(fs::exists(sync / "My Video"));
  EXPECT_FALSE(fs::exists(sync / "My Media")) << "a kind with nothing chosen makes no folder";
  EXPECT_FALSE(TLocalProc::GetFolderIcon(music, iconFile, icon, warn)) << "no icon asked";
  // A plain file used as the parent makes creating the folder fail, and the call has to report
  // that with false.
  const fs::path file = sandbox.WriteFile("a file", "x");
  EXPECT_FALSE(CreateStructureLinks((file / "My Music").string(), {trip}, later, counted, 0))
      << "a folder that cannot be made";
}

TEST_F(MediaSearchTest, CancelStopsAfterTheCurrentShortcut) {
  const fs::path dir = sandbox.Dir("Vexil Sync") / "My Music";
  std::vector<std::string> targets;
  for (int i = 0; i < 3; ++i) targets.push_back(Files("m/" + std::to_string(i), {"a.mp3"}));
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  // The thread gets pointers to the two local atomics, so the test must not return before the
  // thread has ended.
  auto* thread = new TZCreateStructureThread(dir.string(), targets, &cancel, &done, kNoDirIcon);
  std::atomic<bool> ended{false};
  // Has to be set before Start; a short run could otherwise end without being noticed.
  thread->OnTerminate = [&](TThread&) { ended = true; };
  cancel = true;  // read after the first target
  thread->Start();
  ASSERT_TRUE(Eventually([&] { return ended.load(); }));
  EXPECT_FALSE(fs::exists(dir)) << "cancelled before it began";
}

// Searches three drives on three disks and checks that the caller hears of it once, on the main
// thread, with the results of the groups joined.
TEST_F(MediaSearchTest, ASearchCompletesOnceOnTheMainThreadWithEveryGroupsFolders) {
  MainThreadLoop loop;
  const auto d1 = Mount("d1", "8:1", "ext4", "/dev/sda1");
  const auto usb = Mount("usb", "8:17", "vfat", "/dev/sdb1");
  const auto cd = Mount("cd", "11:0", "iso9660", "/dev/sr0");
  const auto a = Files("d1/a", Numbered("s", ".mp3", 4));
  const auto b = Files("usb/b", Numbered("p", ".jpg", 4));
  // A drive without media: its group adds nothing but still has to end before the search is
  // complete.
  Files("cd/docs", {"a.txt"});
  int completions = 0;
  TFSItems results;
  std::thread::id where;
  std::shared_ptr<TZFileSearchMan> man;
  // No roots and no kinds are given, so the search covers the mounted drives. `man` is filled in
  // by the call.
  StartFileSearch(BuiltInExts(), {}, "", man,
                  [&](TZFileSearchMan&, TFSItems found) {
                    // Plain variables are enough because the completion runs on this thread, as
                    // the check of `where` confirms.
                    ++completions;
                    where = std::this_thread::get_id();
                    results = std::move(found);
                  },
                  {});
  ASSERT_TRUE(man);
  // The completion is handed over to the main thread, so it does not run until this thread pumps.
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    return completions > 0;
  }));
  // Gives a second completion the chance to arrive before the count is checked.
  loop.Pump();
  EXPECT_EQ(man->SearchesCount(), 0);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_EQ(Paths(results), (std::set<std::string>{a, b}));
  // Stopping a search that has already finished must not report it again.
  man->TerminateSearches();
  EXPECT_EQ(completions, 1);

  // Nothing to search: completed at once, with nothing.
  std::shared_ptr<TZFileSearchMan> none;
  completions = 0;
  // The root does not exist, so no thread has anything to do and the completion comes without
  // pumping.
  StartFileSearch(BuiltInExts(), {sandbox.Root().string() + "/nowhere"}, "", none,
                  [&](TZFileSearchMan&, TFSItems found) {
                    ++completions;
                    EXPECT_TRUE(found.empty());
                  },
                  {sdRemote});
  // Points at a mount table that is not there, so there are no drives to search.
  SetDriveSources({(sandbox.Root() / "no table").string(), Sys().string()});
  StartFileSearch(BuiltInExts(), {}, "", none, [&](TZFileSearchMan&, TFSItems) { ++completions; },
                  {});
  // Both completions ran inside StartFileSearch, since nothing pumped the loop in between.
  EXPECT_EQ(completions, 2);
}

// Stops a search right after its start and checks that its completion does not run afterwards,
// even once the loop is pumped.
TEST_F(MediaSearchTest, AStoppedSearchNeverCompletes) {
  // The completion waits for this thread, which stops the search first.
  MainThreadLoop loop;
  // Takes the place of the real clock and records the sleeps that are checked below.
  FakeClock clock;
  const auto d1 = Mount("d1", "8:1", "ext4", "/dev/sda1");
  // Fifty folders give the search some work to be interrupted in.
  for (int i = 0; i < 50; ++i) Files("d1/f" + std::to_string(i), {"a.mp3", "b.mp3"});
  std::atomic<int> completions{0};
  std::shared_ptr<TZFileSearchMan> man;
  StartFileSearch(BuiltInExts(), {d1}, "", man, [&](TZFileSearchMan&, TFSItems) { ++completions; },
                  {});
  // Called without pumping. It has to return even if a search thread is waiting to hand something
  // to this very thread.
  man->TerminateSearches();
  EXPECT_EQ(man->SearchesCount(), 0) << "the wait needs no main loop";
  // The wait may end without sleeping at all; if it does sleep, it does so in steps of 10 ms.
  for (const auto sleep : clock.Sleeps()) EXPECT_EQ(sleep, std::chrono::milliseconds(10));
  // Watches the manager's lifetime without prolonging it. Once the test gives up its own pointer,
  // the object lives as long as something else still holds it.
  const std::weak_ptr<TZFileSearchMan> gone = man;
  man.reset();
  EXPECT_TRUE(Eventually([&] {
    loop.Pump();
    return gone.expired();
  })) << "every thread ended";
  // Checked after the pumping above, so a completion left in the queue would have been counted by
  // now.
  EXPECT_EQ(completions.load(), 0);
}

}  // namespace
}  // namespace vexil::test
