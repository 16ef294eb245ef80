// Lookups of transfer tasks in a real sync.db.
#include <gmock/gmock.h>

#include "database/tests/RowsTestSupport.h"

namespace vexil::test {
namespace {

using A = TSyncTaskAction;

// Adds rows with just the columns that the lookups compare.
class DTaskLookupsTest : public RowsTest {
 protected:
  // The assertion ends only this helper when it fails; the calling test goes on.
  void Add(std::int64_t id, A action, const std::string& dir, const std::string& name,
           const std::string& url = "", bool isFile = true, std::int64_t parent = 0) {
    TOwnedRef<TDownloadTask> d(new TDownloadTask);
    d->id = id;
    d->Action = action;
    d->directory = dir;
    d->name = name;
    d->URL = url;
    d->isFile = isFile;
    d->parentID = parent;
    ASSERT_TRUE(db->AddDTask(*d));
  }
  // Gives 0 for a failed lookup or an empty result, so the tasks checked with it need ids other
  // than 0. The item is taken by reference, so it is read after the lookup in the same call has
  // filled it.
  std::int64_t Found(bool found, const TOwnedRef<TDownloadTask>& item) {
    return found && item ? item->id : 0;
  }
};

TEST_F(DTaskLookupsTest, LowestIdReadsAllSixtyFourBits) {
  // An empty table answers -1, and staNone stands for tasks of any action.
  EXPECT_EQ(db->GetTaskLowestID(A::staNone), -1);
  Add(0x100000005LL, A::staDownload, "/d/", "a");  // its low 32 bits read as 5
  Add(7, A::staDownload, "/d/", "b");
  Add(-0x100000000LL, A::staUpload, "/d/", "c");
  // Cut to 32 bits, the first id would read as 5 and wrongly win over 7.
  EXPECT_EQ(db->GetTaskLowestID(A::staDownload), 7);
  EXPECT_EQ(db->GetTaskLowestID(A::staNone), -0x100000000LL);
  EXPECT_EQ(db->GetTaskLowestID(A::staUpload), -0x100000000LL);
  db->DeleteDTask(7, true);
  EXPECT_EQ(db->GetTaskLowestID(A::staDownload), 0x100000005LL);
}

TEST_F(DTaskLookupsTest, ByIdParentAndKind) {
  Add(0x100000005LL, A::staDownload, "/d/", "a", "", false, 0x200000000LL);
  TOwnedRef<TDownloadTask> item;
  // 5 is the lower half of the stored id and must not match it.
  EXPECT_FALSE(db->GetTaskByID(5, false, item));
  EXPECT_FALSE(db->GetTaskByID(0x100000005LL, true, item));
  // The task is a folder and a file is asked for; the last argument makes the lookup ignore the
  // kind.
  EXPECT_EQ(Found(db->GetTaskByID(0x100000005LL, true, item, true), item), 0x100000005LL);
  EXPECT_TRUE(db->TaskExistsByID(A::staUpload, 0x100000005LL, false));  // the action is not used
  EXPECT_FALSE(db->TaskExistsByID(A::staNone, 0x100000005LL, true));
  // The last argument again switches off the comparison of kinds, which is why the same parent is
  // found here but not in the next call.
  EXPECT_TRUE(db->TasksByParentIDExist(0x200000000LL, true, true));
  EXPECT_FALSE(db->TasksByParentIDExist(0x200000000LL, true, false));
  EXPECT_TRUE(db->TasksByParentIDExist(0x200000000LL, false, false));
  EXPECT_FALSE(db->TasksByParentIDExist(0, true, true));
  ASSERT_TRUE(db->UpdateChildTasksParentID(0x200000000LL, -4));
  EXPECT_TRUE(db->TasksByParentIDExist(-4, false, false));
}

TEST_F(DTaskLookupsTest, ByExactNameWithTheDirectoryDelimited) {
  Add(1, A::staUpload, "/home/u/Vexil/Ä'b/", "Fïle'1.txt");
  Add(2, A::staDownload, "/home/u/Vexil/Ä'b/", "other.txt");
  TOwnedRef<TDownloadTask> item;
  // The stored directory ends in a slash and the one asked for does not; both forms have to meet.
  EXPECT_EQ(
      Found(db->GetTaskByName(A::staUpload, "/home/u/Vexil/Ä'b", "Fïle'1.txt", true, item), item),
      1);
  // The full path is split at its last slash into directory and name.
  EXPECT_EQ(Found(db->GetTaskByName(A::staNone, "/home/u/Vexil/Ä'b/Fïle'1.txt", true, item), item),
            1);
  // Names and directories are compared exactly, so another case is another file.
  EXPECT_FALSE(db->TaskExistsByName(A::staUpload, "/HOME/u/vexil/ä'B", "Fïle'1.txt", true));
  EXPECT_FALSE(db->TaskExistsByFullName(A::staNone, "/home/u/Vexil/Ä'b/fïle'1.txt", true));
  EXPECT_FALSE(db->TaskExistsByName(A::staDownload, "/home/u/Vexil/Ä'b", "Fïle'1.txt", true));
  EXPECT_FALSE(db->TaskExistsByName(A::staNone, "/home/u/Vexil/Ä'b", "Fïle'1.txt", false));
  // A directory matches only as a whole, not as the start of a deeper one.
  EXPECT_FALSE(db->TaskExistsByName(A::staNone, "/home/u/Vexil", "Fïle'1.txt", true));
  EXPECT_TRUE(db->TaskExistsByFullName(A::staDownload, "/home/u/Vexil/Ä'b/other.txt", true));
}

// The clear address is the address without its query: it matches the whole
// address, alone or with a query behind it, never a longer one.
TEST_F(DTaskLookupsTest, ByTheWholeAddressWithOrWithoutItsQuery) {
  Add(2, A::staDownload, "/d/", "b", "http://h/download/55");  // first in table order
  // The query holds a quote and the wildcard characters of LIKE, which have to be taken literally.
  Add(1, A::staDownload, "/d/", "a", "http://h/download/5?id='%_\\'");
  Add(3, A::staDownload, "/d/", "c", "http://h/Download/5");
  TOwnedRef<TDownloadTask> item;
  EXPECT_EQ(Found(db->GetTaskByURL(A::staNone, "http://h/download/5?id='%_\\'", true, item), item),
            1);
  EXPECT_FALSE(db->TaskExistsByURL(A::staNone, "HTTP://H/DOWNLOAD/5?ID='%_\\'", true));
  // The plain lookup compares the whole address, so one without its query does not match.
  EXPECT_FALSE(db->TaskExistsByURL(A::staNone, "http://h/download/5", true));
  EXPECT_FALSE(db->TaskExistsByURL(A::staNone, "http://h/download/5?id='%_\\'", false));
  // Finds a download although an upload is asked for: the action does not narrow this lookup. Task
  // 2 comes first in the table, but its address merely begins with the same text.
  EXPECT_EQ(Found(db->GetTaskByClearURL(A::staUpload, "http://h/download/5", true, item), item), 1);
  EXPECT_EQ(Found(db->GetTaskByClearURL(A::staNone, "http://h/download/55", true, item), item), 2);
  EXPECT_EQ(Found(db->GetTaskByClearURL(A::staNone, "http://h/Download/5", true, item), item), 3);
  EXPECT_FALSE(db->TaskExistsByClearURL(A::staNone, "http://h/download/", true));
  // As a wildcard, _ would match the 5 of a stored address.
  EXPECT_FALSE(db->TaskExistsByClearURL(A::staNone, "http://h/download/_", true));
  EXPECT_FALSE(db->TaskExistsByClearURL(A::staNone, "http://h/download/%", true));
  EXPECT_FALSE(db->TaskExistsByClearURL(A::staNone, "http://h/download/5", false));
}

// The upload id is kept in the transfer row, so the item is reached through its DTask_id, here -8.
TEST_F(DTaskLookupsTest, ActiveItemByItsIdOrTheUploadIdOfItsTask) {
  TOwnedRef<TSyncTask> s(new TSyncTask);
  s->id = -3;  // still its temporary id
  s->DTask_id = -8;
  s->name = "up";
  ASSERT_TRUE(db->AddSTask(*s));
  TOwnedRef<TDownloadTask> d(new TDownloadTask);
  d->id = -8;
  d->UploadId = 0x100000009LL;
  ASSERT_TRUE(db->AddDTask(*d));
  EXPECT_EQ(db->GetActiveSTask(0x100000009LL, true)->name, "up");
  EXPECT_EQ(db->GetActiveSTask(-3, true)->name, "up");
  EXPECT_FALSE(db->GetActiveSTask(0x100000009LL, false));
  // 9 is the lower half of the upload id.
  EXPECT_FALSE(db->GetActiveSTask(9, true));
}

TEST_F(DTaskLookupsTest, AllTasksOfAnAction) {
  Add(1, A::staUpload, "/d/", "a");
  Add(2, A::staDownload, "/d/", "b");
  Add(3, A::staUpload, "/d/", "c");
  TMyOwnedList<TDownloadTask> uploads;
  // Without a list to fill the call answers false.
  EXPECT_FALSE(db->GetAllTasks(A::staUpload, nullptr));
  ASSERT_TRUE(db->GetAllTasks(A::staUpload, &uploads));
  ASSERT_EQ(uploads.Count(), 2);
  EXPECT_EQ(uploads.GetItems(1)->id, 3);
  ASSERT_TRUE(db->DeleteAllTasks(A::staUpload));
  // Only the download is left after the uploads are deleted.
  EXPECT_EQ(db->GetTaskLowestID(A::staNone), 2);
  EXPECT_EQ(db->GetTaskLastListPos(), 0);
}

}  // namespace
}  // namespace vexil::test
