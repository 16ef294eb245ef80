#include "iconext/DBOverlayIcon.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "explorer/OverlayPath.h"
#include "foundation/Seam.h"
#include "platform/Clock.h"

namespace vexil::osmira {
namespace {

// The columns the lookup reads, named as the client's writers make them.
constexpr const char* kConfigKey = "Key";
constexpr const char* kConfigValue = "Value";
constexpr const char* kUpdatingPath = "UT_Path";
constexpr const char* kErrorPath = "ET_Path";
constexpr const char* kEnablePath = "EN_Path";

// The library's own wait for a busy file, 2000 ms in steps that grow as the
// library's own busy timeout takes them, counted on the program's clock
// instead of the library's: every wait of a lookup then runs on one clock,
// which a test can move.
constexpr int kBusyWaitMs = 2000;
constexpr int kBusySteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

int BusyStep(int index) {
  constexpr int last = static_cast<int>(std::size(kBusySteps)) - 1;
  return kBusySteps[std::clamp(index, 0, last)];
}

// `count`: how often the library asked before for this wait. 0 gives up.
int WaitWhileBusy(void*, int count) {
  int waited = 0;
  for (int i = 0; i < count && waited < kBusyWaitMs; ++i) waited += BusyStep(i);
  const int pause = std::min(BusyStep(count), kBusyWaitMs - waited);
  if (pause <= 0) return 0;
  // Woken early: the program stops, and so does the wait.
  return Clock().Sleep(std::chrono::milliseconds(pause)) ? 1 : 0;
}

Seam<std::function<void()>>& LookupProbe() {
  static Seam<std::function<void()>> probe;
  return probe;
}

}  // namespace

void SetLookupProbe(std::function<void()> probe) {
  LookupProbe().Set(std::move(probe));
}

TDBOverIcon::TDBOverIcon(const std::string& AName) {
  try {
    const auto mgr = DBConnectMgr(AName);
    if (!mgr) return;
    sldb = mgr->GetNewConnection();
    sldb->SetOnError(
        [last = FLastError](int code, const std::string&, const std::string&) { *last = code; });
    // In place of the library's busy timeout: the same wait, on the clock.
    if (sqlite3* handle = sldb->Handle()) sqlite3_busy_handler(handle, WaitWhileBusy, nullptr);
    // The journal mode is the writer's (write-ahead log): a reader that set
    // its own would turn the client's file back to a rollback journal.
  } catch (...) {
    // Lookups through this reader fail until it is made again.
  }
}

TDBOverIcon::~TDBOverIcon() {
  FStateFileView.reset();
  FStateFolderView.reset();
  if (!sldb) return;
  if (const auto mgr = sldb->ConnectMgr()) mgr->Remove(sldb.get());
  sldb.reset();
}

// Five one-row counts joined into one row: WaitConnect, WaitSynchronize,
// IsDisable, IsUpdate, IsError. Paths compare byte for byte: a row of
// Enable covers what lies below it only when it is a folder's (ends with
// "/"); a folder's rows below it are a range from its path, so that "%" and
// "_" in names stay themselves and case tells names apart.
std::string TDBOverIcon::StateQuery(bool IsFolder) const {
  const std::string key = kConfigKey;
  const std::string value = kConfigValue;
  const std::string excluded = kEnablePath;
  auto below = [&](const std::string& column) {
    return IsFolder ? OverlayPath::RangeCondition(column, ":path2", ":path2end") + " LIMIT 1"
                    : column + " = :path2";
  };
  return "SELECT * FROM   (SELECT Count(*) as WaitConnect FROM Config WHERE " + key +
         " = 'Active' AND " + value +
         " = 'false') AS TWaitConnect JOIN   (SELECT Count(*) as WaitSynchronize FROM Config "
         "WHERE " +
         key + " = 'UpdateAll' AND " + value +
         " = 'true') AS TWaitSynchronize JOIN   (SELECT Count(*) as IsDisable FROM Enable WHERE "
         ":path1 = " +
         excluded + " OR (SubStr(" + excluded + ", -1) = '/' AND SubStr(:path1, 1, Length(" +
         excluded + ")) = " + excluded +
         ") LIMIT 1) AS TIsEnable JOIN   (SELECT Count(*) as IsUpdate FROM Updating WHERE " +
         below(kUpdatingPath) +
         ") AS TIsUpdate JOIN   (SELECT Count(*) as IsError FROM Error WHERE " + below(kErrorPath) +
         ") AS TIsError";
}

TCurrentIconState TDBOverIcon::GetPathState(const std::string& Path, bool IsFolder) {
  using S = TCurrentIconState;
  if (!sldb) throw TDBException("Active = false");
  *FLastError = 0;
  const auto locked = [&] { return *FLastError == kSqliteBusy || *FLastError == kSqliteLocked; };
  try {
    if (!FStateFileView) FStateFileView = sldb->CreateView(StateQuery(false));
    if (!FStateFolderView) FStateFolderView = sldb->CreateView(StateQuery(true));
  } catch (const TDBException&) {
    // Preparing reads the file's schema, which a lock keeps from it too.
    if (locked()) throw TOverlayLocked();
    throw;
  }
  TLumoSqlView& view = IsFolder ? *FStateFolderView : *FStateFileView;
  int counts[5] = {};
  {
    TViewExecution run(view);
    view.SetParam(":path1", Path);
    view.SetParam(":path2", Path);
    if (IsFolder) view.SetParam(":path2end", OverlayPath::PrefixEnd(Path));
    const bool row = view.NextRecord();
    if (const auto probe = LookupProbe().Get()) probe();
    if (!row && locked()) throw TOverlayLocked();
    if (!row) return S::cisNone;
    for (int i = 0; i < 5; ++i) counts[i] = view.ReadInt(i);
  }
  const auto [waitConnect, waitSynchronize, isDisable, isUpdate, isError] = counts;
  if (waitConnect != 0 || waitSynchronize != 0) return S::cisNone;
  if (isDisable > 0) return S::cisEnable;
  if (isUpdate > 0) return S::cisUpdate;
  if (isError > 0) return S::cisError;
  return S::cisOK;
}

}  // namespace vexil::osmira
