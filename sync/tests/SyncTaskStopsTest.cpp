// Stops and errors of synced items over a real sync.db: counted failures,
// error types and texts, stops passed down a folder and lifted again, the
// error list and the messages it shows.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "sync/SyncEngine.h"
#include "sync/SyncTaskStops.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = TSyncHistoryTaskAction;
using ET = TSyncErrorType;
using P = TSyncTaskParam;
using S = TSyncTaskStatus;
using ST = TSyncStopType;
namespace fs = std::filesystem;

// The names of the stop types and the actions in the names of the tests that
// run once for each.
std::string StopName(const ::testing::TestParamInfo<ST>& info) {
  switch (info.param) {
    case ST::sstNone:
      return "None";
    case ST::sstManually:
      return "Manually";
    case ST::sstError:
      return "Error";
    case ST::sstParent:
      return "Parent";
    case ST::sstPermission:
      return "Permission";
    case ST::sstEmptyFile:
      return "EmptyFile";
    case ST::sstShortcut:
      return "Shortcut";
  }
  // GoogleTest needs a distinct name for each parameter. A value without a case gets its number,
  // so 9 would give "Stop9".
  return "Stop" + std::to_string(static_cast<int>(info.param));
}

std::string ActionName(const ::testing::TestParamInfo<A>& info) {
  switch (info.param) {
    case A::shtaAdded:
      return "Added";
    case A::shtaDeleted:
      return "Deleted";
    case A::shtaRenamedOld:
      return "RenamedOld";
    case A::shtaMoved:
      return "Moved";
    case A::shtaRestored:
      return "Restored";
    default:
      return "Action" + std::to_string(static_cast<int>(info.param));
  }
}

// Stands in for the hint window and keeps the texts of single-error hints, so tests can tell
// whether an error was announced. The using declaration keeps the base class's other AddHint
// overloads visible, which the override would otherwise hide.
class RecordingHints : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    if (item->HintType() == THintTypeEx::htSingleError) texts.push_back(item->Msg);
  }
  std::vector<std::string> texts;
};

// The program around the engine, counting the word that the task lists changed.
class CountingHost : public ISyncEngineHost {
 public:
  bool StartedAfterCrash() override { return false; }
  bool UsingOldFolderPath() override { return false; }
  void OnCheckSiteHistoryFinished() override {}
  void UpdateTasksLists() override { ++listReloads; }
  int listReloads = 0;
};

// Fixture for stops and errors. The recorders for hints and list reloads are registered for the
// length of one test, so their counts start at nothing each time.
class SyncTaskStopsTest : public SyncedItemTest {
 public:
  // Members with initializers are built before the constructor body runs, so host and hints exist
  // here although they are declared further down.
  SyncTaskStopsTest() {
    SetSyncEngineHost(host);
    SetHintManager(hints);
  }
  // The registrations outlive a single test, so they are withdrawn here. The size limit reader is
  // cleared as well, because a test may have installed one.
  ~SyncTaskStopsTest() override {
    SetHintManager(nullptr);
    SetSyncEngineHost(nullptr);
    SetOwnedSizeLimitReader(nullptr);
  }

  TSTaskError* ErrorEntry(std::int64_t id, bool isFile = true) {
    // The action shtaNone selects the error list. The reference is kept in entryHold, so the
    // returned pointer stays valid until the next call or until entryHold is reset. Without a
    // matching entry the result is null.
    entryHold = sync->ActiveTasks.GetTaskById(A::shtaNone, id, isFile);
    return dynamic_cast<TSTaskError*>(entryHold.get());
  }
  // Reads the stored stop, not the one of an object at hand. The row has to exist.
  ST StopOf(std::int64_t id, bool isFile = true) { return Read(id, isFile)->stopType; }
  // A file on disk below the sync root, with its row.
  TOwnedRef<TSyncTask> DiskFile(std::int64_t id, const std::string& name, S status,
                                TSyncTaskAction action) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the row is created.
    std::ofstream(rootPath + "/" + name) << "content";
    auto file = File(id, kRootId, name, status);
    file->Action = action;
    file->Save({P::stpAction});
    return file;
  }

  std::shared_ptr<RecordingHints> hints = std::make_shared<RecordingHints>();
  std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
  TOwnedRef<TSharedObject> entryHold;
};

// The first two failures only count: each is stored in the row, and its number is put before the
// message, as in "(1):msg" and "(2):msg". The item is not stopped until the third.
TEST_F(SyncTaskStopsTest, TwoFailuresCountAndASpecificThirdStopsTheItem) {
  auto file = File(5, kRootId, "a.txt");
  IncRetry(*file, TSyncException("msg"));
  EXPECT_EQ(Read(5, true)->retry, 1);
  EXPECT_EQ(Read(5, true)->GetErrorText(), "(1):msg");
  IncRetry(*file, TSyncException("msg"));
  EXPECT_EQ(Read(5, true)->retry, 2);
  EXPECT_EQ(Read(5, true)->GetErrorText(), "(2):msg");
  EXPECT_EQ(StopOf(5), ST::sstNone);

  // The third failure turns the count into a stop: retry goes from 2 back to 0, and the type's own
  // text replaces the numbered message. An error with a type of its own asks for no new analysis.
  IncRetry(*file, TLocalFreeSpaceException());
  auto row = Read(5, true);
  EXPECT_EQ(row->stopType, ST::sstError);
  EXPECT_EQ(row->ErrorType(), ET::setLocalFreeSpace);
  EXPECT_EQ(row->retry, 0);
  EXPECT_EQ(row->GetErrorText(), TranslatedText("Errors", "spaceNotEnough"));
  ASSERT_NE(ErrorEntry(5), nullptr);
  EXPECT_EQ(gThreadCount.AnalyzeSTask.load(), 0) << "no analysis again";
}

// The item's re-analysis fails while its folder is analysed: the failing
// action counts the failure (it stops the item) and the analysis then
// reports the same failure. The second report keeps the item stopped and
// starts no further analysis, which would fail the same way, and so on.
TEST_F(SyncTaskStopsTest, AFailureReportedByTheActionAndThenByItsCallerReanalysesNoMore) {
  TSyncFolder& root = *sync->List.GetItems(0);
  // While the folder is being analysed, one failure is enough to stop an item, so each IncRetry
  // below leads straight to a stop.
  root.SetStatus(TSyncFolderStatus::sfsAnalyzing);
  auto folder = Folder(7, kRootId, "name the service refuses");
  // A re-analysis waits for the folder's items, which the test holds; the
  // program's stop ends it unrun at the end.
  std::unique_lock items(root.csSTasks);
  IncRetry(*folder, TAccountCreateFolderException("Unable to create folder on server"));
  ASSERT_EQ(gThreadCount.AnalyzeSTask.load(), 1) << "the failure is analysed once more";

  // The re-analysis lifts the stop and meets the same refusal.
  SetDoNotSync(*folder, ST::sstNone, false, false);
  IncRetry(*folder, TAccountCreateFolderException("Unable to create folder on server"));
  SetDoNotSync(*folder, TSyncException("Unable to create item on server"));
  const auto row = Read(7, false);
  EXPECT_EQ(row->stopType, ST::sstError);
  EXPECT_EQ(row->ReanalyzeCount, 0);
  EXPECT_EQ(row->ErrorType(), ET::setOther);
  // The counter still shows the analysis started by the first failure, which is waiting for the
  // lock. A second one would make it 2.
  EXPECT_EQ(gThreadCount.AnalyzeSTask.load(), 1) << "no analysis after the stop";
  EXPECT_NE(ErrorEntry(7, false), nullptr);
  // Has to come before the end of the scope, where the lock is released: the waiting analysis must
  // find the stop already set when it gets the items.
  desktop->stopProcess = true;
}

TEST_F(SyncTaskStopsTest, AGenericErrorStopsAtOnceWhileTheRestartJobRuns) {
  auto file = File(5, kRootId, "a.txt");
  // The counter is shared by the whole program, so it is raised just for this call and lowered
  // again. While it is above zero, a generic error stops the item without the further analysis it
  // could otherwise start.
  gThreadCount.RestartErrors.fetch_add(1);
  SetDoNotSync(*file, "disk said no");
  gThreadCount.RestartErrors.fetch_sub(1);
  EXPECT_EQ(StopOf(5), ST::sstError);
  EXPECT_EQ(gThreadCount.AnalyzeSTask.load(), 0) << "no analysis again";
}

TEST_F(SyncTaskStopsTest, AFailureWhileTheFolderIsAnalysedStopsAtTheFirst) {
  sync->List.GetItems(0)->SetStatus(TSyncFolderStatus::sfsAnalyzing);
  auto file = File(5, kRootId, "a.txt");
  // The same call would only count as failure one outside an analysis. Here it stops the item at
  // once, and retry stays 0 because nothing is left to count.
  IncRetry(*file, TFoldersLimitException());
  auto row = Read(5, true);
  EXPECT_EQ(row->stopType, ST::sstError);
  EXPECT_EQ(row->ErrorType(), ET::setFoldersCountLimit);
  EXPECT_EQ(row->GetErrorText(), TranslatedText("Errors", "foldersLimitExceeded"));
  EXPECT_EQ(row->retry, 0);
}

TEST_F(SyncTaskStopsTest, ResetRetryClearsCountAndTextOnlyWhenThereAreAny) {
  auto file = File(5, kRootId, "a.txt");
  Sent("");
  ResetRetry(*file);
  // With no count and no text to clear, the row must not be written.
  EXPECT_THAT(Sent("UPDATE"), IsEmpty());
  IncRetry(*file, TSyncException("msg"));
  ResetRetry(*file);
  EXPECT_EQ(Read(5, true)->retry, 0);
  EXPECT_EQ(Read(5, true)->GetErrorText(), "");
}

// Adds nothing to its base, so it gets the type setLocalFreeSpace only if the lookup accepts
// descendants and not just the exact class.
class DerivedFreeSpaceException : public TLocalFreeSpaceException {};

// One exception and what the row should hold after it. The exception is thrown and not passed as a
// value, so it arrives the way a real failure does.
struct ErrorClassCase {
  const char* what;
  std::function<void()> raise;
  ET type;
  const char* storedText;  // the text the row keeps; nullptr: the type's own text
};

void PrintTo(const ErrorClassCase& c, std::ostream* os) {
  *os << c.what;
}

class ErrorClassTest : public SyncTaskStopsTest,
                       public ::testing::WithParamInterface<ErrorClassCase> {};

TEST_P(ErrorClassTest, TheExceptionClassGivesTheErrorType) {
  const ErrorClassCase& c = GetParam();
  auto file = File(5, kRootId, "a.txt");
  file->ReanalyzeCount = 1;  // a generic error stops at once
  try {
    c.raise();
  } catch (const std::exception& e) {
    EXPECT_TRUE(SetDoNotSync(*file, e));
  }
  auto row = Read(5, true);
  EXPECT_EQ(row->stopType, ST::sstError);
  EXPECT_EQ(row->ErrorType(), c.type);
  if (c.storedText != nullptr) {
    EXPECT_EQ(row->GetErrorText(), c.storedText);
  }
}

// Exceptions with a type of their own are checked by type alone. The last two have none, so they
// end as setOther and their message becomes the stored text.
INSTANTIATE_TEST_SUITE_P(
    Classes, ErrorClassTest,
    ::testing::Values(ErrorClassCase{"account space", [] { throw TAccountFreeSpaceException(); },
                                     ET::setAccountFreeSpace, nullptr},
                      ErrorClassCase{"file size", [] { throw TFileSizeLimitException("/a"); },
                                     ET::setFileSizeLimit, nullptr},
                      ErrorClassCase{"parent", [] { throw TParentNotFoundException(7); },
                                     ET::setParentNotFound, nullptr},
                      ErrorClassCase{"files", [] { throw TFilesLimitException(); },
                                     ET::setFilesCountLimit, nullptr},
                      ErrorClassCase{"folders", [] { throw TFoldersLimitException(); },
                                     ET::setFoldersCountLimit, nullptr},
                      ErrorClassCase{"download size",
                                     [] { throw TDownloadFileSizeLimitException(5, "1 GB"); },
                                     ET::setDownloadFileSizeLimit, nullptr},
                      ErrorClassCase{"local space", [] { throw TLocalFreeSpaceException(); },
                                     ET::setLocalFreeSpace, nullptr},
                      ErrorClassCase{"a descendant", [] { throw DerivedFreeSpaceException(); },
                                     ET::setLocalFreeSpace, nullptr},
                      ErrorClassCase{"own generic", [] { throw TSyncException("no sync"); },
                                     ET::setOther, "no sync"},
                      ErrorClassCase{"library", [] { throw std::runtime_error("bad alloc"); },
                                     ET::setOther, "bad alloc"}),
    CaseNamed());

TEST_F(SyncTaskStopsTest, ErrorTextDefaultsByStopThenByType) {
  // Sets the limit to 5 GiB, which is 5368709120 bytes. The message about big downloads has to
  // contain this figure, formatted as a size, between its two translated parts.
  SetOwnedSizeLimitReader([] { return std::int64_t{5} * 1024 * 1024 * 1024; });
  auto manual = File(5, kRootId, "a.txt");
  // No error type and no text are given here, so the text can only come from the kind of stop.
  SetDoNotSync(*manual, ST::sstManually, false, false);
  EXPECT_EQ(Read(5, true)->GetErrorText(), "Manually by user");
  auto big = File(6, kRootId, "big.iso");
  SetDoNotSync(*big, ET::setDownloadFileSizeLimit);
  EXPECT_EQ(Read(6, true)->GetErrorText(),
            TranslatedText("Errors", "downloadOwnBigFiles1") + " " +
                TMyProc::BytesToText(std::int64_t{5} * 1024 * 1024 * 1024) + " " +
                TranslatedText("Errors", "downloadBigFiles2"));
}

// A stop of a folder reaches every descendant as a parent stop.
class FolderStopTest : public SyncTaskStopsTest, public ::testing::WithParamInterface<ST> {};

TEST_P(FolderStopTest, EveryDescendantGetsTheParentStop) {
  auto folder = Folder(10, kRootId, "A");
  Folder(11, 10, "B");
  File(12, 11, "deep.txt");
  File(13, 10, "near.txt");
  // The error type is passed for every kind of stop. The folder keeps the kind it was given, while
  // its descendants get sstParent, including the file two levels down.
  ASSERT_TRUE(SetDoNotSync(*folder, GetParam(), ET::setFilesCountLimit, "", false, false, false));
  EXPECT_EQ(StopOf(10, false), GetParam());
  for (auto [id, isFile] : {std::pair{11, false}, {12, true}, {13, true}}) {
    auto row = Read(id, isFile);
    EXPECT_EQ(row->stopType, ST::sstParent) << id;
    EXPECT_TRUE(row->NewOnSite()) << id << ": downloaded again once lifted";
  }
  EXPECT_EQ(ErrorEntry(12), nullptr) << "a parent stop is no error of its own";
}

INSTANTIATE_TEST_SUITE_P(StopTypes, FolderStopTest,
                         ::testing::Values(ST::sstManually, ST::sstError, ST::sstPermission,
                                           ST::sstEmptyFile),
                         StopName);

TEST_F(SyncTaskStopsTest, LiftingAFolderSkipsTheChildrenExcludedByHand) {
  auto folder = Folder(10, kRootId, "A");
  File(12, 10, "kept.txt");
  File(13, 10, "lifted.txt");
  Folder(14, 10, "Sub");
  File(15, 14, "deep.txt");
  ASSERT_TRUE(SetDoNotSync(*folder, ST::sstManually, false, false));
  // The folder's stop has made all its descendants parent stops. This one is turned into a manual
  // stop, which lifting the folder must leave alone.
  auto byHand = Read(12, true);
  byHand->stopType = ST::sstManually;
  byHand->Save({P::stpStopType});
  // Read again so that lifting starts from the stored row of the folder.
  folder = Read(10);
  ASSERT_TRUE(SetDoNotSync(*folder, ST::sstNone, false, false));
  EXPECT_EQ(StopOf(10, false), ST::sstNone);
  EXPECT_EQ(StopOf(12), ST::sstManually);
  EXPECT_EQ(StopOf(13), ST::sstNone);
  EXPECT_EQ(StopOf(14, false), ST::sstNone);
  EXPECT_EQ(StopOf(15), ST::sstNone);
}

TEST_F(SyncTaskStopsTest, LiftingAnErrorStopKeepsTheErrorAndDropsTheEntry) {
  auto file = File(5, kRootId, "a.txt");
  // Marks the item as analysed again already, so the generic error stops it at once and no
  // analysis is started.
  file->ReanalyzeCount = 1;
  ASSERT_TRUE(SetDoNotSync(*file, "disk said no"));
  ASSERT_NE(ErrorEntry(5), nullptr);
  // Lets go of the test's own reference before the entry is to leave the list.
  entryHold.reset();
  ASSERT_TRUE(SetDoNotSync(*file, ST::sstNone, false, false));
  auto row = Read(5, true);
  EXPECT_EQ(row->stopType, ST::sstNone);
  // Lifting clears the stop but not the error, so the type and text of the last failure can still
  // be read from the row.
  EXPECT_EQ(row->ErrorType(), ET::setOther);
  EXPECT_EQ(row->GetErrorText(), "disk said no");
  EXPECT_EQ(ErrorEntry(5), nullptr);
  EXPECT_EQ(sync->ActiveTasks.Error.Count(), 0);
}

// An error after a stop of another kind only records the error.
class ErrorAfterStopTest : public SyncTaskStopsTest, public ::testing::WithParamInterface<ST> {};

TEST_P(ErrorAfterStopTest, EndsEarlyWithTheErrorSaved) {
  auto file = File(5, kRootId, "a.txt");
  // The earlier stop is written straight to the row, so it leaves no list entry, window message or
  // hint that could be mistaken for the result of the call under test.
  file->stopType = GetParam();
  file->Save({P::stpStopType});
  Posted(WM_UPDATE_ACTIVE_STATUS);
  ASSERT_TRUE(SetDoNotSync(*file, ET::setFilesCountLimit));
  auto row = Read(5, true);
  // The kind of stop does change to sstError. What is left out is the rest: the entry in the error
  // list, the message to the window and the hint.
  EXPECT_EQ(row->stopType, ST::sstError);
  EXPECT_EQ(row->ErrorType(), ET::setFilesCountLimit);
  EXPECT_EQ(ErrorEntry(5), nullptr);
  EXPECT_EQ(Posted(WM_UPDATE_ACTIVE_STATUS), 0);
  EXPECT_THAT(hints->texts, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(OldStops, ErrorAfterStopTest,
                         ::testing::Values(ST::sstManually, ST::sstParent, ST::sstPermission),
                         StopName);

// Whether an error stop is announced.
struct MessageCase {
  const char* what;
  // The type the item already has, together with an error stop, before the new error arrives.
  ET oldType;
  ET newType;
  const char* newText;  // with the newType setOther
  bool DisableMsg;
  bool shown;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.what;
}

class MessageDecisionTest : public SyncTaskStopsTest,
                            public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageDecisionTest, TheEntryRemembersWhetherItWasAnnounced) {
  const MessageCase& c = GetParam();
  auto file = File(5, kRootId, "a.txt");
  file->SetStoredErrorType(c.oldType);
  file->stopType = ST::sstError;
  file->ReanalyzeCount = 1;
  file->Save({P::stpErrorType, P::stpStopType});
  file = Read(5, true);
  // The save above did not include this field, so it is set again on the newly read object.
  // Without it a generic error could start an analysis and not stop at once.
  file->ReanalyzeCount = 1;
  std::string text = c.newText;
  // The case holds only a marker. The real text comes from the translations and gets a path after
  // it, so the error has to be recognised without comparing the whole text.
  if (text == "destDirNotFound") text = TranslatedText("Errors", "destDirNotFound") + " /x";
  ASSERT_TRUE(SetDoNotSync(*file, ST::sstError, c.newType, text, false, false, c.DisableMsg));
  ASSERT_NE(ErrorEntry(5), nullptr);
  EXPECT_EQ(ErrorEntry(5)->showMsg, c.shown);
  EXPECT_EQ(hints->texts.size(), c.shown ? 1U : 0U);
}

// The decision weighs the type and, for setOther, the text. A size limit reported twice is silent
// the second time, but setOther after setOther is announced when the text is new. A missing
// destination stays silent even as a first error. In each case the error entry is made, and only
// its showMsg differs.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageDecisionTest,
    ::testing::Values(
        MessageCase{"a new error", ET::setNone, ET::setOther, "disk said no", false, true},
        MessageCase{"messages off", ET::setNone, ET::setOther, "disk said no", true, false},
        MessageCase{"the same limit again", ET::setFileSizeLimit, ET::setFileSizeLimit, "", false,
                    false},
        MessageCase{"another generic text", ET::setOther, ET::setOther, "other", false, true},
        MessageCase{"a missing destination", ET::setNone, ET::setOther, "destDirNotFound", false,
                    false}),
    CaseNamed());

TEST_F(SyncTaskStopsTest, AnExceededLimitIsAnnouncedOncePerRun) {
  auto first = File(5, kRootId, "a.txt");
  auto second = File(6, kRootId, "b.txt");
  ASSERT_TRUE(SetDoNotSync(*first, ET::setFilesCountLimit));
  ASSERT_TRUE(SetDoNotSync(*second, ET::setFilesCountLimit));
  EXPECT_TRUE(ErrorEntry(5)->showMsg);
  EXPECT_FALSE(ErrorEntry(6)->showMsg);
  // Both files are stopped and listed, but only one hint appears. It shows the general limit
  // message and not the text of the single file.
  EXPECT_THAT(hints->texts, ElementsAre(TranslatedText("Errors", "limitExceeded")));
}

TEST_F(SyncTaskStopsTest, ALinkedFolderBreaksItsSynchronizationInstead) {
  // Creates a folder row that points elsewhere. The row's name ends in ".lnk" while the target has
  // the plain name, so a later "Shared" shows that the row was changed into a plain folder.
  const auto link = [&](std::int64_t id, const std::string& name) {
    auto linked = Folder(id, kRootId, name + ".lnk");
    linked->shortcutTarget = "/elsewhere/" + name;
    EXPECT_TRUE(linked->Save({P::stpShortcutTarget}));
    return linked;
  };
  auto linked = link(10, "Shared");
  EXPECT_TRUE(SetDoNotSync(*linked, ST::sstManually, true, false));
  auto row = Read(10, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stopType, ST::sstManually);
  EXPECT_EQ(row->name, "Shared") << "a plain folder with the folder's name, stopped";
  EXPECT_TRUE(row->shortcutTarget.empty());

  auto failing = link(11, "Other");
  const auto config = db->GetConnection(TTableList::tlConfig);
  // The trigger makes SQLite refuse each update of a row in STask, so the break fails while it is
  // being stored.
  config->ExecSQL(
      "CREATE TRIGGER refuse BEFORE UPDATE ON STask BEGIN SELECT RAISE(ABORT, 'full'); END");
  EXPECT_FALSE(SetDoNotSync(*failing, ST::sstManually, true, false)) << "logged, not raised";
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncTask.BreakSubSynchronization"));
  // Removed before the stop is lifted, since lifting has to write to the same table.
  config->ExecSQL("DROP TRIGGER refuse");
  EXPECT_EQ(Read(11, false)->shortcutTarget, "/elsewhere/Other") << "a failed break keeps the link";
  EXPECT_TRUE(SetDoNotSync(*failing, ST::sstNone, false, false));
  EXPECT_EQ(Read(11, false)->shortcutTarget, "/elsewhere/Other") << "lifting needs no break";
}

TEST_F(SyncTaskStopsTest, ADeletedItemAnswersTrueAndChangesNothing) {
  auto file = File(5, kRootId, "a.txt");
  // The status is changed in memory only. The row remains, so the last check can read it and show
  // that no stop was stored.
  file->Status = S::stsDeleted;
  Sent("");
  Posted(WM_UPDATE_ACTIVE_STATUS);
  EXPECT_TRUE(SetDoNotSync(*file, ST::sstManually, true, false));
  EXPECT_THAT(Sent(""), IsEmpty());
  EXPECT_EQ(Posted(WM_UPDATE_ACTIVE_STATUS), 0);
  EXPECT_EQ(StopOf(5), ST::sstNone);
}

// What a stop does to the local copy: an item known to the server goes to
// the Trash and comes back from the server later; one that exists only on
// this computer stays where it is.
struct LocalCopyCase {
  const char* what;
  // Decides how the file is set up: with a negative id and a pending upload, or with a positive id
  // and already synced.
  bool onlyLocal;
  ST stop;
  bool forceRemove;
  bool copyStays;
  bool rowStays;
};

void PrintTo(const LocalCopyCase& c, std::ostream* os) {
  *os << c.what;
}

class LocalCopyTest : public SyncTaskStopsTest,
                      public ::testing::WithParamInterface<LocalCopyCase> {};

TEST_P(LocalCopyTest, OnlyACopyTheServerHoldsGoesToTheTrash) {
  const LocalCopyCase& c = GetParam();
  // An item the server does not know yet has a negative id, here -5 in place of 5.
  const std::int64_t id = c.onlyLocal ? -5 : 5;
  auto file = c.onlyLocal ? DiskFile(id, "a.txt", S::stsNew, TSyncTaskAction::staUpload)
                          : DiskFile(id, "a.txt", S::stsSynced, TSyncTaskAction::staNone);
  ASSERT_TRUE(SetDoNotSync(*file, c.stop, ET::setFilesCountLimit, "", c.forceRemove, false, false));
  EXPECT_EQ(fs::exists(rootPath + "/a.txt"), c.copyStays);
  auto row = Read(id, true);
  // A row that should be gone ends the test at the return below, since there are no marks left to
  // check on it.
  ASSERT_EQ(static_cast<bool>(row), c.rowStays);
  if (!row) return;
  EXPECT_EQ(row->stopType, c.stop);
  EXPECT_EQ(row->NewOnLocal(), c.onlyLocal) << "a local-only item is never new on the site";
  // Only a synced item that is stopped for a reason other than an error is marked as new on the
  // site. The forced error stop removes the local copy too, yet leaves the mark unset.
  EXPECT_EQ(row->NewOnSite(), !c.onlyLocal && c.stop != ST::sstError);
}

// Excluding by hand removes a synced copy without force, while an error stop needs force to do so.
// A local-only copy stays in every case. Under a forced parent stop its row goes, so the file is
// left on disk without an entry in the database.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalCopyTest,
    ::testing::Values(
        LocalCopyCase{"excluding a synced file", false, ST::sstManually, false, false, true},
        LocalCopyCase{"excluding a local-only file", true, ST::sstManually, false, true, true},
        LocalCopyCase{"forced error stop, synced", false, ST::sstError, true, false, true},
        LocalCopyCase{"forced error stop, local-only", true, ST::sstError, true, true, true},
        LocalCopyCase{"error stop, synced", false, ST::sstError, false, true, true},
        LocalCopyCase{"forced parent stop, synced", false, ST::sstParent, true, false, true},
        LocalCopyCase{"forced parent stop, local-only", true, ST::sstParent, true, true, false}),
    CaseNamed());

// The lists of running operations, by action.
class ActionListTest : public SyncTaskStopsTest, public ::testing::WithParamInterface<A> {};

TEST_P(ActionListTest, AddAndRemoveACopyOfTheItemAndTellTheWindows) {
  auto file = File(5, kRootId, "a.txt");
  Posted(WM_UPDATE_ACTIVE_STATUS);
  // The second argument chooses between adding and removing, the last one whether a message is
  // shown.
  AddActiveStatus(*file, true, GetParam(), false);
  TActiveList* list = sync->ActiveTasks.GetActionList(GetParam());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_NE(list->GetItems(0), file.get()) << "the list keeps a copy";
  EXPECT_TRUE(sync->ActiveTasks.GetTaskById(GetParam(), 5, true));
  EXPECT_FALSE(sync->ActiveTasks.GetTaskById(GetParam(), 5, false)) << "the kind counts";
  // The list holds a copy, so the entry is found by the item's id and kind and not by its address.
  AddActiveStatus(*file, false, GetParam(), false);
  EXPECT_EQ(list->Count(), 0);
  // One message for adding and one for removing; the host is told just as often.
  EXPECT_EQ(Posted(WM_UPDATE_ACTIVE_STATUS), 2);
  EXPECT_EQ(host->listReloads, 2);
}

INSTANTIATE_TEST_SUITE_P(Actions, ActionListTest,
                         ::testing::Values(A::shtaAdded, A::shtaDeleted, A::shtaRenamedOld,
                                           A::shtaMoved, A::shtaRestored),
                         ActionName);

TEST_F(SyncTaskStopsTest, TransferListsAreLeftToTheTransferEngine) {
  auto file = File(5, kRootId, "a.txt");
  Posted(WM_UPDATE_ACTIVE_STATUS);
  // Both calls leave the lists of running uploads and downloads empty, but each still reports a
  // change.
  for (A action : {A::shtaUploaded, A::shtaDownloaded}) AddActiveStatus(*file, true, action, false);
  EXPECT_EQ(sync->ActiveTasks.UActive.Count(), 0);
  EXPECT_EQ(sync->ActiveTasks.DActive.Count(), 0);
  EXPECT_EQ(Posted(WM_UPDATE_ACTIVE_STATUS), 2) << "the windows are told all the same";
  AddActiveStatus(*file, true, A::shtaUpdated, false);
  // Two reloads came from the transfers, and the finished update adds the third.
  EXPECT_EQ(host->listReloads, 3);
}

TEST_F(SyncTaskStopsTest, AnErrorEntryCarriesTheItemAndAMessageShowsTheSummary) {
  auto file = File(5, kRootId, "a.txt", S::stsUpdated);
  file->SetErrorText("disk said no");
  // Taken before the call, so that lastCheck can be held between two times without knowing its
  // exact value.
  const TDateTime before = Now();
  AddActiveStatus(*file, true, A::shtaNone, false);
  const TSTaskError* entry = ErrorEntry(5);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "a.txt");
  EXPECT_EQ(entry->directory, rootPath);
  EXPECT_EQ(entry->text, "disk said no");
  EXPECT_EQ(entry->Status, S::stsUpdated);
  EXPECT_GE(entry->lastCheck, before);
  EXPECT_LE(entry->lastCheck, Now());
  // The last argument was false, so the entry records that nothing was announced and no hint was
  // made.
  EXPECT_FALSE(entry->showMsg);
  EXPECT_THAT(hints->texts, IsEmpty());
  EXPECT_EQ(Posted(WM_UPDATE_ACTIVE_STATUS), 1);

  auto other = File(6, kRootId, "b.txt");
  other->SetErrorText("server said no");
  AddActiveStatus(*other, true, A::shtaNone, true);
  // Only the second text is there, because the first item was added silently.
  EXPECT_THAT(hints->texts, ElementsAre("server said no"));

  auto byParent = File(7, kRootId, "c.txt");
  // Set in memory only, which is enough because the decision is made on the object that is passed
  // in. The request for a message does not change the outcome.
  byParent->stopType = ST::sstParent;
  AddActiveStatus(*byParent, true, A::shtaNone, true);
  EXPECT_EQ(ErrorEntry(7), nullptr) << "a parent stop has no entry";
}

TEST_F(SyncTaskStopsTest, ResetStopTypesPermissionWalksTheTree) {
  auto top = Folder(10, kRootId, "Top");
  top->stopType = ST::sstManually;
  top->Save({P::stpStopType});
  // Writes the stop into a single row and passes nothing down, so each item below has exactly the
  // stop given here. SetDoNotSync would overwrite the descendants.
  const auto stop = [this](std::int64_t id, bool isFile, ST type) {
    auto row = Read(id, isFile);
    row->stopType = type;
    row->Save({P::stpStopType});
  };
  File(11, 10, "manual.txt");
  stop(11, true, ST::sstManually);
  Folder(12, 10, "Denied");
  stop(12, false, ST::sstPermission);
  File(13, 12, "inside.txt");
  stop(13, true, ST::sstParent);
  // A folder with a manual stop between the top and two permission stops. It shows that the walk
  // goes on through a folder it does not lift.
  Folder(14, 10, "Walked");
  stop(14, false, ST::sstManually);
  Folder(15, 14, "DeniedDeep");
  stop(15, false, ST::sstPermission);
  File(16, 14, "deep.txt");
  stop(16, true, ST::sstPermission);

  ASSERT_TRUE(ResetStopTypesPermission(*Read(10)));
  EXPECT_EQ(StopOf(10, false), ST::sstManually) << "the folder itself stays";
  // Files directly in the folder are lifted whatever their stop, even this manual one. Folders are
  // treated differently: 12 is lifted for its permission stop, while the manual stop of 14 stays.
  EXPECT_EQ(StopOf(11), ST::sstNone) << "every direct file";
  EXPECT_EQ(StopOf(12, false), ST::sstNone);
  EXPECT_EQ(StopOf(13), ST::sstNone) << "lifted with its folder";
  EXPECT_EQ(StopOf(14, false), ST::sstManually) << "walked, not lifted";
  // Both items lie below the folder that kept its stop, so they are reached only if the walk
  // enters it.
  EXPECT_EQ(StopOf(15, false), ST::sstNone);
  EXPECT_EQ(StopOf(16), ST::sstNone);
}

}  // namespace
}  // namespace vexil::test
