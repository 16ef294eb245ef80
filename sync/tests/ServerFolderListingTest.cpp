// Listing whole server folder trees against the stand-in service over a real
// sync.db.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "database/DB.h"
#include "foundation/Globals.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/ServerFolderListing.h"
#include "tests/support/Eventually.h"
#include "tests/support/Slowdown.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Builds small folder trees in a service account, lists them with GetDirItemsAsSTasks and checks
// the outcome from several sides: the tasks returned, the result code, the number of getItems
// requests, the listings left in the database and the count of listing threads still running. Each
// service test gets its own folder below the account's root, and the helpers add to it before the
// listing starts. The result code goes in with a chosen value, so that a test can tell a written
// result from an untouched one. The last two tests need no service: they convert hand-made server
// and disk lists into tasks.
class ServerFolderListingTest : public ServiceApiTest {
 protected:
  ServerFolderListingTest() {
    const std::int64_t accountRoot = AcquireMyWeb()->getRoot()->id;
    root = Service().CreateFolder(login, accountRoot, "Sync");
  }

  std::int64_t Folder(std::int64_t parent, const std::string& name) {
    return Service().CreateFolder(login, parent, name);
  }
  void File(std::int64_t parent, const std::string& name) {
    Service().CreateFile(login, parent, name, 3);
  }
  // The directory is only the text that the returned paths begin with; the fixture makes no such
  // folder on disk. With the default progress of 0 no window is named for the progress messages.
  std::unique_ptr<TSyncTaskList> List(int& code, WindowHandle progress = 0) {
    return GetDirItemsAsSTasks(kDirectory, code, progress, root);
  }
  // "directory/name" of every listed item, and "/" after a folder's.
  static std::vector<std::string> Paths(const TSyncTaskList& list) {
    std::vector<std::string> paths;
    for (int i = 0; i < list.Count(); ++i) {
      const TSyncTask* task = list.GetItems(i);
      paths.push_back(task->directory + "/" + task->name + (task->isFile ? "" : "/"));
    }
    return paths;
  }
  // Only the return value matters: the items read from the database are dropped with the local
  // list.
  static bool Cached(std::int64_t dirId) {
    std::unique_ptr<TMyOwnedList<TMyItem>> items;
    return GlobalDB()->GetSiteDirItems(dirId, items);
  }

  static constexpr const char* kDirectory = "/home/u/Vexil/Sync";
  // As a member it is built before the constructor's body runs, so the database is set up before
  // the first call to the service, and it goes before the base's desktop and sandbox that it was
  // given.
  UserDatabase database{*desktop, sandbox};
  std::int64_t root = 0;
};

TEST_F(ServerFolderListingTest, ATreeBecomesItemsOfTheLocalFoldersAndEveryFolderShowsProgress) {
  const std::int64_t a = Folder(root, "A");
  File(a, "a.txt");
  const std::int64_t a1 = Folder(a, "A1");
  File(a1, "deep.txt");
  const std::int64_t b = Folder(root, "B");
  File(b, "b.txt");
  File(root, "top.txt");

  // Starts at neither of the values 0 and -1, so the -1 expected below must have been written by
  // the call.
  int code = 7;
  const auto list = List(code, mainWindow->GetHandle());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_THAT(Paths(*list),
              UnorderedElementsAre("/home/u/Vexil/Sync/A/", "/home/u/Vexil/Sync/B/",
                                   "/home/u/Vexil/Sync/top.txt", "/home/u/Vexil/Sync/A/a.txt",
                                   "/home/u/Vexil/Sync/A/A1/", "/home/u/Vexil/Sync/A/A1/deep.txt",
                                   "/home/u/Vexil/Sync/B/b.txt"));
  for (int i = 0; i < list->Count(); ++i) EXPECT_GT(list->GetItems(i)->id, 0);
  // One request per folder: the root, A, A1 and B.
  EXPECT_EQ(Calls("getItems"), 4U);
  // Every sub-folder met counts once, whichever thread met it.
  std::vector<LParam> met;
  for (const Message& m : mainWindow->Messages(WM_SET_ANALYZE_PROGRESS)) {
    EXPECT_EQ(m.wParam, static_cast<WParam>(TAnalyzeFolderStatus::afsGetSiteItems));
    met.push_back(m.lParam);
  }
  // Several threads may post, so the order of arrival is not fixed. Sorted, the counts must be 1,
  // 2, 3 for A, A1 and B; the root itself is not counted.
  std::sort(met.begin(), met.end());
  EXPECT_THAT(met, ElementsAre(1, 2, 3));
  // A complete listing leaves nothing cached.
  EXPECT_FALSE(Cached(root));
  EXPECT_FALSE(Cached(a));
  EXPECT_EQ(gThreadCount.GetDirItemsAsSTask.load(), 0);
}

TEST_F(ServerFolderListingTest, MoreFoldersThanThreadsAreListedInsideTheThreadsThatExist) {
  constexpr int kFolders = kMaxListingThreads + 9;
  for (int i = 0; i < kFolders; ++i) File(Folder(root, "F" + std::to_string(i)), "f.txt");
  // Slow answers keep the first threads alive while the rest are met, also
  // where starting a hundred threads takes a good part of a second (longer
  // in the thread checker's build on a loaded machine).
  Service().ScriptFault("getItems", "delay", kFolders + 1, "",
                        static_cast<int>(Stretched(std::chrono::seconds(1)).count()));

  std::atomic<bool> done{false};
  // Only the watcher writes the peak, so its separate load and store cannot lose a larger value.
  // It is read for the result after the join.
  std::atomic<int> peak{0};
  std::thread watcher([&] {
    while (!done) {
      peak = std::max(peak.load(), gThreadCount.GetDirItemsAsSTask.load());
      std::this_thread::yield();
    }
  });
  int code = 0;
  const auto list = List(code);
  // Must come before the join, or the watcher would loop for ever. Both stand before the first
  // ASSERT, because a failed one returns at once, and destroying a thread that is still joinable
  // ends the program.
  done = true;
  watcher.join();

  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 2 * kFolders);
  // The set drops repeated paths, so a size equal to the list's count shows that no folder or file
  // was listed twice.
  std::set<std::string> paths;
  for (const std::string& path : Paths(*list)) paths.insert(path);
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(2 * kFolders));
  EXPECT_EQ(Calls("getItems"), static_cast<std::size_t>(kFolders + 1));
  // Equality checks both sides: the threads did reach the limit, and the watcher saw no more than
  // that.
  EXPECT_EQ(peak.load(), kMaxListingThreads);
  EXPECT_EQ(gThreadCount.GetDirItemsAsSTask.load(), 0);
}

TEST_F(ServerFolderListingTest, AFailingSubFolderFailsTheListingAndTheRetryAsksOnlyForTheRest) {
  std::vector<std::int64_t> subs;
  for (const char* name : {"A", "B", "C"}) {
    subs.push_back(Folder(root, name));
    File(subs.back(), std::string(name) + ".txt");
  }
  // The root's listing passes; the first sub-folder asked for is gone.
  Service().ScriptFault("getItems", "delay", 1, "", 0);
  // The two scripted faults are used up in turn: the harmless zero delay takes the root's request,
  // which leaves this one for whichever sub-folder asks next.
  Service().ScriptFault("getItems", "fault", 1, "NoSuchDirException");

  // Starts at the value of a successful listing, so a failure that left the code alone would show.
  int code = -1;
  EXPECT_EQ(List(code), nullptr);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(gThreadCount.GetDirItemsAsSTask.load(), 0);
  EXPECT_TRUE(Cached(root));
  std::size_t missing = 0;
  for (const std::int64_t sub : subs) missing += !Cached(sub);
  // At least one, not exactly one: the other sub-folders may or may not have been stored before
  // the listing gave up.
  EXPECT_GE(missing, 1U);

  // Clears the log so that the count below covers the retry alone.
  Service().Admin("/admin/requests/clear");
  code = 0;
  const auto list = List(code);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(list->Count(), 6);
  // The root and the stored sub-folders come from the cache. If only A is missing, for example,
  // the retry sends one request and still returns all six items.
  EXPECT_EQ(Calls("getItems"), missing);
  EXPECT_FALSE(Cached(root));
}

// A folder the service cannot list (a child's name that its listing cannot
// carry): the listing goes on without it and what lies below it, and marks
// its entry; the folder the listing is of, unlisted, fails the listing.
TEST_F(ServerFolderListingTest, AFolderTheServiceCannotListIsLeftOutWithItsContent) {
  const std::int64_t odd = Folder(root, "Odd");
  File(odd, "inside.txt");
  // The name is in two pieces because a hex escape takes in every hex digit that follows, and the
  // b of "b.txt" is one. The control character is what XML cannot carry.
  File(odd, std::string("a\x01") + "b.txt");
  File(Folder(odd, "Deeper"), "deep.txt");
  File(Folder(root, "Fine"), "fine.txt");
  File(root, "top.txt");

  int code = 7;
  const auto list = List(code);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(code, -1);
  // Odd itself stays, since its entry comes from the root's listing. Its two files, Deeper and
  // deep.txt are missing.
  EXPECT_THAT(Paths(*list), UnorderedElementsAre(
                                "/home/u/Vexil/Sync/Odd/", "/home/u/Vexil/Sync/Fine/",
                                "/home/u/Vexil/Sync/Fine/fine.txt", "/home/u/Vexil/Sync/top.txt"));
  for (int i = 0; i < list->Count(); ++i) {
    const TSyncTask& entry = *list->GetItems(i);
    EXPECT_EQ(IsUnlisted(entry), entry.name == "Odd") << entry.name;
  }
  EXPECT_EQ(gThreadCount.GetDirItemsAsSTask.load(), 0);

  code = 7;
  // The same folder as the start of a listing gives null with code 0, unlike the scripted fault on
  // a sub-folder, which gives 1.
  EXPECT_EQ(GetDirItemsAsSTasks(kDirectory, code, 0, odd), nullptr);
  EXPECT_EQ(code, 0);
}

TEST_F(ServerFolderListingTest, ANegativeIdGivesAnEmptyListWithoutAsking) {
  int code = 42;
  const auto list = GetDirItemsAsSTasks(kDirectory, code, -5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 0);
  // The code keeps the caller's 42, so here it tells nothing about the outcome; the empty,
  // non-null list does.
  EXPECT_EQ(code, 42);
  EXPECT_EQ(Calls("getItems"), 0U);
}

TEST_F(ServerFolderListingTest, TheProgramsStopCutsTheListingSilently) {
  File(root, "f.txt");
  desktop->stopProcess = true;
  int code = -1;
  EXPECT_EQ(List(code), nullptr);
  desktop->stopProcess = false;
  // A stop gives null with code 0, so a caller can tell it from the failure that reports 1.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Calls("getItems"), 0U);
  EXPECT_EQ(gThreadCount.GetDirItemsAsSTask.load(), 0);
}

// A thread that applies an event of the server's history holds the event's
// transaction (two levels here) when it lists a folder tree; the listing's
// threads store what they fetch on the same database. They must not wait
// for that transaction, and the caller still holds its levels afterwards.
TEST_F(ServerFolderListingTest, AListingFromInsideATransactionDoesNotWaitForIt) {
  File(Folder(root, "A"), "a.txt");
  std::atomic<bool> listed{false};
  std::vector<std::string> paths;
  int levelsAfter = 0;
  // The listing runs on a thread of its own so that the test's thread stays free to notice when it
  // never returns.
  std::thread applying([&] {
    const auto db = GlobalDB();
    for (int level = 0; level < 2; ++level) {
      db->BeginTransaction(TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
    }
    int code = 0;
    // A null list leaves the paths empty, which fails the comparison after the join.
    if (const auto list = List(code)) paths = Paths(*list);
    // Read before the loop below closes the levels, as it would be 0 afterwards.
    levelsAfter = db->GetConnection(TTableList::tlConfig)->TransactionLevels();
    // Goes by the connection's own count rather than a fixed two, so it ends at zero even if the
    // listing changed the number of levels.
    while (db->GetConnection(TTableList::tlConfig)->TransactionLevels() > 0) {
      db->EndTransaction(TTableList::tlConfig);
    }
    listed = true;
  });
  if (!Eventually([&] { return listed.load(); }, std::chrono::seconds(30))) {
    ADD_FAILURE() << "the listing waits for its caller's transaction";
    std::abort();  // the two threads wait for each other for good
  }
  // After the join the paths and the level count, which are not atomic, can be read without a
  // race.
  applying.join();
  EXPECT_THAT(paths, UnorderedElementsAre("/home/u/Vexil/Sync/A/", "/home/u/Vexil/Sync/A/a.txt"));
  EXPECT_EQ(levelsAfter, 2);
}

TOwnedRef<TMyItem> ServerItem(std::int64_t id, const std::string& name, bool isFile,
                              TMyItemStatus status) {
  TOwnedRef<TMyItem> item(new TMyItem());
  item->id = id;
  item->name = name;
  item->isFile = isFile;
  // A folder has no content to measure, so it gets size -1 and an empty MD5.
  item->size = isFile ? 10 : -1;
  item->md5 = isFile ? "ABC" : "";
  item->parentId = 9;
  item->SetStatus(status);
  return item;
}

TEST(ListingConversions, ServerItemsInTheRecycleBinOrDeletedAreLeftOut) {
  TMyOwnedList<TMyItem> items;
  // The list takes over the pointer that release gives up.
  items.Add(ServerItem(1, "kept.txt", true, TMyItemStatus::sNormal).release());
  items.Add(ServerItem(2, "binned.txt", true, TMyItemStatus::sTrashed).release());
  items.Add(ServerItem(3, "Gone", false, TMyItemStatus::sDeleted).release());
  items.Add(ServerItem(4, "Kept", false, TMyItemStatus::sNormal).release());

  const auto tasks = DirItemsToSTasks(&items, "/s/Dir");
  ASSERT_NE(tasks, nullptr);
  // Items 1 and 4 remain, in their original order, which the index checks below rely on.
  ASSERT_EQ(tasks->Count(), 2);
  const TSyncTask* file = tasks->GetItems(0);
  EXPECT_EQ(file->id, 1);
  EXPECT_EQ(file->name, "kept.txt");
  // Comes from the argument: the server item was given only a parent id, no path.
  EXPECT_EQ(file->directory, "/s/Dir");
  EXPECT_EQ(file->size, 10);
  EXPECT_EQ(file->md5, "ABC");
  EXPECT_EQ(file->parentId, 9);
  EXPECT_EQ(tasks->GetItems(1)->name, "Kept");
  EXPECT_FALSE(tasks->GetItems(1)->isFile);
  // No list in gives no list out, rather than an empty one.
  EXPECT_EQ(DirItemsToSTasks(nullptr, "/s"), nullptr);
}

TEST(ListingConversions, DiskItemsBecomeItemsWithTheirLocalDate) {
  TLocalItemList items;
  auto* file = new TLocalItem();
  file->name = "a.txt";
  file->directory = "/s/D";
  file->isFile = true;
  file->size = 12;
  file->date = 45000.5;
  items.Add(file);
  // Its kind, size and date are left at their defaults; the check below relies on an item being a
  // folder unless it is marked as a file.
  auto* folder = new TLocalItem();
  folder->name = "Sub";
  folder->directory = "/s";
  items.Add(folder);

  const auto tasks = LocalItemsToSTasks(&items);
  ASSERT_NE(tasks, nullptr);
  ASSERT_EQ(tasks->Count(), 2);
  EXPECT_EQ(tasks->GetItems(0)->name, "a.txt");
  EXPECT_EQ(tasks->GetItems(0)->directory, "/s/D");
  EXPECT_TRUE(tasks->GetItems(0)->isFile);
  EXPECT_EQ(tasks->GetItems(0)->size, 12);
  // The half in the date shows that the fraction survives the conversion.
  EXPECT_DOUBLE_EQ(tasks->GetItems(0)->dateLocal, 45000.5);
  EXPECT_FALSE(tasks->GetItems(1)->isFile);
  // An item found on disk has no server id yet, which shows as 0.
  EXPECT_EQ(tasks->GetItems(1)->id, 0);
  EXPECT_EQ(LocalItemsToSTasks(nullptr), nullptr);
}

}  // namespace
}  // namespace vexil::test
