// The status rules of synced items and their way up the folder tree, over a
// real sync.db: root (100) > A (1) > B (2) > files f (3) and g (4).
#include <gmock/gmock.h>

#include <functional>

#include "model/TransferRow.h"
#include "sync/SyncTaskStatus.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Fixture for the status tests. Its helpers change rows through a fresh read and a save, and the
// checks read the database again, so a test sees what was stored and not what an object still
// holds in memory.
class SyncTaskStatusTest : public SyncedItemTest {
 public:
  // Gives all five items the same starting status. The root row exists already and is only
  // changed; the others are created from the top down. The file g is left out of Chain(), but as
  // f's sibling it counts when B sums up its contents.
  void Tree(S status = S::stsSynced) {
    Set(kRootId, false, [&](TSyncTask& root) { root.Status = status; }, {P::stpStatus});
    Folder(1, kRootId, "A", status);
    Folder(2, 1, "B", status);
    File(3, 2, "f.txt", status);
    File(4, 2, "g.txt", status);
  }
  // The columns have to cover the fields that the change touches. A failed ASSERT in here leaves
  // only this helper; the calling test runs on with the row unchanged.
  void Set(std::int64_t id, bool isFile, const std::function<void(TSyncTask&)>& change,
           TSTPSet columns) {
    auto row = Read(id, isFile);
    ASSERT_TRUE(row);
    change(*row);
    ASSERT_TRUE(row->Save(columns));
  }
  void Stop(std::int64_t id, bool isFile) {
    Set(id, isFile, [](TSyncTask& t) { t.stopType = TSyncStopType::sstManually; },
        {P::stpStopType});
  }
  // Statuses of f, B, A and the root.
  std::vector<S> Chain() {
    return {StatusOf(3, true), StatusOf(2), StatusOf(1), StatusOf(kRootId)};
  }
};

struct UpdatedCase {
  const char* what;
  std::function<void(SyncTaskStatusTest&)> arrange;
  std::vector<S> chain;  // f, B, A, root afterwards
  int refreshes;         // folder-status refreshes posted to the main window
};

void PrintTo(const UpdatedCase& c, std::ostream* os) {
  *os << c.what;
}

class SetUpdatedTest : public SyncTaskStatusTest,
                       public ::testing::WithParamInterface<UpdatedCase> {};

TEST_P(SetUpdatedTest, TheChainEndsWhereTheSummaryDoesNotChange) {
  const UpdatedCase& c = GetParam();
  Tree();
  c.arrange(*this);
  // Discards refreshes posted while the tree was arranged, so the later count covers SetUpdated
  // alone.
  Posted(WM_UPDATE_SFOLDER_STATUS);
  SetUpdated(*Read(3, true), true, true);
  EXPECT_EQ(Chain(), c.chain) << c.what;
  EXPECT_EQ(Posted(WM_UPDATE_SFOLDER_STATUS), c.refreshes) << c.what;
  EXPECT_EQ(testEvents.size(), static_cast<std::size_t>(c.refreshes)) << c.what;
  if (c.refreshes > 0) {
    EXPECT_THAT(testEvents, ElementsAre("STATUS_SYNC_START"));
  }
}

constexpr S kSy = S::stsSynced;
constexpr S kUp = S::stsUpdated;

// Each chain shows how far the climb from f got. With A already updated, f and B change and the
// climb ends at A, so the root stays synced. A stopped B keeps its status although f changes,
// while a stopped f changes nothing at all. With A shown in the main window, the climb ends there
// with one refresh and the root stays synced.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetUpdatedTest,
    ::testing::Values(
        UpdatedCase{"up to the top", [](SyncTaskStatusTest&) {}, {kUp, kUp, kUp, kUp}, 0},
        UpdatedCase{"a parent already updated",
                    [](SyncTaskStatusTest& t) {
                      t.Set(1, false, [](TSyncTask& a) { a.Status = kUp; }, {P::stpStatus});
                    },
                    {kUp, kUp, kUp, kSy},
                    0},
        UpdatedCase{"a stopped parent",
                    [](SyncTaskStatusTest& t) { t.Stop(2, false); },
                    {kUp, kSy, kSy, kSy},
                    0},
        UpdatedCase{"a stopped item",
                    [](SyncTaskStatusTest& t) { t.Stop(3, true); },
                    {kSy, kSy, kSy, kSy},
                    0},
        UpdatedCase{"the folder the main window shows",
                    [](SyncTaskStatusTest& t) { t.sync->currentDirID = 1; },
                    {kUp, kUp, kUp, kSy},
                    1}),
    CaseNamed());

TEST_F(SyncTaskStatusTest, ASyncedItemLetsEachParentRecheckItself) {
  Tree(kUp);
  Stop(4, true);
  // Leftovers of an upload, which becoming synced has to reset to no action, zero retries and no
  // transfer.
  Set(3, true,
      [](TSyncTask& f) {
        f.Action = TSyncTaskAction::staUpload;
        f.retry = 2;
        f.DTask_id = -5;
      },
      {P::stpAction, P::stpRetry, P::stpDTaskId});
  File(5, 1, "h.txt", S::stsNew);
  // The root is the shown folder, so a refresh is due only when the climb gets that far.
  sync->currentDirID = kRootId;

  SetSynced(*Read(3, true), true);
  EXPECT_EQ(Chain(), (std::vector<S>{kSy, kSy, kUp, kUp}))
      << "B holds only a stopped file besides; A still waits for h";
  auto f = Read(3, true);
  EXPECT_EQ(f->Action, TSyncTaskAction::staNone);
  EXPECT_EQ(f->retry, 0);
  EXPECT_EQ(f->DTask_id, 0);
  // The first climb ended at A, below the shown root.
  EXPECT_EQ(Posted(WM_UPDATE_SFOLDER_STATUS), 0);

  SetSynced(*Read(5, true), true);
  EXPECT_EQ(Chain(), (std::vector<S>{kSy, kSy, kSy, kSy}));
  EXPECT_EQ(Posted(WM_UPDATE_SFOLDER_STATUS), 1) << "the shown root refreshes the window";
  EXPECT_THAT(testEvents, ElementsAre("STATUS_SYNC_FINISH"));
}

TEST_F(SyncTaskStatusTest, AnalysingAFolderMarksItsParentsUpdated) {
  Tree();
  SetAnalyzing(*Read(2));
  EXPECT_EQ(Chain(), (std::vector<S>{kSy, S::stsAnalyzing, kUp, kUp}));
  // A is set back to synced by hand while B counts as updated. Another climb from B would turn A
  // to updated again, so an unchanged A proves that none took place.
  Set(1, false, [](TSyncTask& a) { a.Status = kSy; }, {P::stpStatus});
  Set(2, false, [](TSyncTask& b) { b.Status = kUp; }, {P::stpStatus});
  SetAnalyzing(*Read(2));
  EXPECT_EQ(StatusOf(1), kSy) << "an updated folder's parents know already";
}

TEST_F(SyncTaskStatusTest, DeletingAFolderTakesItsSubtreeAndTheirTransfers) {
  Tree(kUp);
  // A sibling outside the deleted subtree. It has to survive, and it is what the root still holds
  // when it checks itself.
  Folder(6, kRootId, "Other");
  auto f = Read(3, true);
  GiveTask(*f, 30);
  auto g = Read(4, true);
  GiveTask(*g, -31);
  auto b = Read(2);
  GiveTask(*b, 32);
  auto a = Read(1);
  // Drops the statements of the setup, so that only the transactions of the deletion are counted.
  Sent("");
  SetDeleted(*a);
  for (const auto& [id, isFile] : {std::pair{1, false}, {2, false}, {3, true}, {4, true}}) {
    EXPECT_FALSE(Read(id, isFile)) << id;
  }
  EXPECT_FALSE(TaskExists(30));
  EXPECT_FALSE(TaskExists(-31));
  EXPECT_FALSE(TaskExists(32, false));
  EXPECT_TRUE(Read(6));
  EXPECT_EQ(StatusOf(kRootId), kSy) << "the parent re-checked itself";
  EXPECT_EQ(Sent("BEGIN IMMEDIATE").size(), 1u) << "one transaction for the whole subtree";
}

TEST_F(SyncTaskStatusTest, NewOnSiteMarksTheSubtreeAndDropsTransfers) {
  Tree();
  auto f = Read(3, true);
  GiveTask(*f, 30);
  auto a = Read(1);
  Sent("");
  SetNewOnSite(*a, true);
  for (const auto& [id, isFile] : {std::pair{1, false}, {2, false}, {3, true}, {4, true}}) {
    auto row = Read(id, isFile);
    EXPECT_TRUE(row->NewOnSite()) << id;
  }
  EXPECT_FALSE(TaskExists(30));
  EXPECT_EQ(Read(3, true)->DTask_id, 0);
  EXPECT_EQ(Sent("BEGIN IMMEDIATE").size(), 1u);

  // Read again so that the object carries the stored mark. Neither call may send a statement, not
  // even an empty transaction.
  auto again = Read(1);
  Sent("");
  SetNewOnSite(*again, true);
  SetNewOnSite(*again, false);
  EXPECT_THAT(Sent(""), IsEmpty()) << "already new on the site, or False: nothing";
}

TEST_F(SyncTaskStatusTest, NewOnLocalMarksTheItemAlone) {
  Tree();
  auto f = Read(3, true);
  GiveTask(*f, -30);
  auto b = Read(2);
  Sent("");
  // Unlike the mark for the site, this one stays on B: the file below keeps its status and its
  // transfer.
  SetNewOnLocal(*b, true);
  EXPECT_TRUE(Read(2)->NewOnLocal());
  EXPECT_EQ(StatusOf(3, true), kSy);
  EXPECT_TRUE(TaskExists(-30));
  EXPECT_EQ(Sent("BEGIN IMMEDIATE").size(), 1u);
  // The same object is used again, and it already holds the mark from the first call.
  SetNewOnLocal(*b, false);
  SetNewOnLocal(*b, true);
  EXPECT_THAT(Sent(""), IsEmpty()) << "already new locally, or False: nothing";
}

}  // namespace
}  // namespace vexil::test
