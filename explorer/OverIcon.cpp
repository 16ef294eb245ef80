/*
 * Records overlay states in a state file and tells the shell which items to redraw. State changes
 * go to the writer object of their kind, while redraws pass through UpdateShell, which sends them
 * at once, queues them during a transaction or drops them while everything is being synchronised.
 * UpdateIconsList later sends the queued ones. To refresh a root, the texts of the open windows
 * are turned into folders, and those at or below the root are redrawn.
 */
#include "explorer/OverIcon.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "explorer/OverlayPath.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcShell.h"
#include "foundation/MyProcPaths.h"
#include "model/SyncedItemRow.h"
#include "platform/ShellNotify.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

bool VistaFamily(TOSVersion v) {
  return v == TOSVersion::vwVista || v == TOSVersion::vwWin7 || v == TOSVersion::vwWin8;
}

// Only these versions put a label before the folder in the address bar.
bool LabelledAddressBar(TOSVersion v) {
  return v == TOSVersion::vwWin7 || v == TOSVersion::vwWin8;
}

// Lets a body without a result run under CatchAndLog, which works with a value; that value is
// discarded, so callers go on the same way after a failure.
template <class F>
void Logged(const char* context, F&& body) {
  CatchAndLog(context, false, [&] {
    body();
    return true;
  });
}

WindowHandle MainWindowHandle() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

}  // namespace

TOverIcon::TOverIcon(const std::string& AName)
    : FFolderPath(std::make_unique<TFolderPath>(AName)),
      FDB(std::make_unique<TDBOverIcon>(AName)),
      FSEnable(std::make_unique<TStatusEnable>(AName)),
      FSUpdate(std::make_unique<TStatusUpdate>(AName)),
      FSError(std::make_unique<TStatusError>(AName)),
      FOSVersion(TInterfaceController::GetOSVersion()) {
  TDBOverIcon* const objects[] = {FFolderPath.get(), FDB.get(), FSEnable.get(), FSUpdate.get(),
                                  FSError.get()};
  for (TDBOverIcon* object : objects) object->SetShell(this);
  // A rebuilt file reads as synchronising everything; the end of the next
  // analysis switches it off again.
  FDB->SetOnReset([this] { FUpdateAll = true; });
  // The reset handler is already in place, so a rebuild during Open or CreateDB reaches it. It
  // sets only the flag, so a later SetUpdateAll(false) still counts as a change and writes "false"
  // to the file. The tables are emptied in one transaction, so that the change appears as a whole.
  Logged("TOverIcon.Create", [&] {
    FDB->Open();
    FDB->CreateDB();
    FDB->BeginTransaction();
    for (auto table : {TDBOverIcon::TTableList::tlPath, TDBOverIcon::TTableList::tlUpdate,
                       TDBOverIcon::TTableList::tlError, TDBOverIcon::TTableList::tlEnable}) {
      FDB->ClearTable(table);
    }
    FDB->EndTransaction();
  });
}

TOverIcon::~TOverIcon() {
  Logged("TOverIcon.Destroy", [&] {
    // The handler captures this object, so it is removed before anything is destroyed.
    FDB->SetOnReset(nullptr);
    FDB.reset();
    FSUpdate.reset();
    FSError.reset();
    FSEnable.reset();
    FFolderPath.reset();
  });
}

void TOverIcon::SetActive(bool Value) {
  // Comparing and storing in one atomic step means that when two threads set the same new value,
  // only one of them does the work below.
  if (FActive.exchange(Value) == Value) return;
  Logged("TOverIcon.SetActive", [&] {
    if (Value) {
      FDB->Open();
      FDB->sldb()->UpdatePreparedStatements();
      FDB->SetConfigValue("Active", "true");
    } else {
      FDB->SetConfigValue("Active", "false");
      for (auto table : {TDBOverIcon::TTableList::tlUpdate, TDBOverIcon::TTableList::tlError,
                         TDBOverIcon::TTableList::tlEnable}) {
        FDB->ClearTable(table);
      }
    }
    DeleteOverlayIcon();
    // The Path table must outlive DeleteOverlayIcon, which reads the roots from it; emptied
    // earlier, it would leave no folder to redraw. The state tables are cleared before the redraw
    // so that the old states are gone by then.
    if (!Value) FDB->ClearTable(TDBOverIcon::TTableList::tlPath);
  });
}

void TOverIcon::SetUpdateAll(bool Value) {
  if (FUpdateAll.exchange(Value) == Value) return;
  FDB->SetConfigValue("UpdateAll", Value ? "true" : "false");
}

void TOverIcon::DeleteOverlayIcon() {
  Logged("TOverIcon.DeleteOverlayIcon", [&] {
    std::vector<std::string> roots;
    std::unique_ptr<TLumoSqlTable> rows;
    if (FDB->sldb()->ExecSQL("SELECT PT_Path FROM Path", rows)) {
      do {
        roots.push_back(rows->ReadStr(0));
      } while (rows->NextRecord());
    }
    // The paths have been copied out, so the result is released first and no query stays open
    // while the notifications go out.
    rows.reset();
    for (const auto& root : roots) UpdateShellItemsInOpenFolder(root);
  });
}

void TOverIcon::AddToIconsList(const std::string& APath) {
  Logged("TOverIcon.AddToIconsList", [&] {
    std::lock_guard guard(IconsListCS);
    IconsToUpdate.push_back(APath);
  });
}

void TOverIcon::UpdateIconsList() {
  Logged("TOverIcon.UpdateIconsList", [&] {
    std::vector<std::string> paths;
    {
      std::lock_guard guard(IconsListCS);
      // The swap empties the queue, so a path that UpdateShell puts back because a transaction is
      // open waits for the next call instead of prolonging this loop.
      paths.swap(IconsToUpdate);
    }
    // Outside the lock, so that writers can queue paths meanwhile.
    for (const auto& path : paths) UpdateShell(path, true, false);
  });
}

// A single item is dropped, not queued, while FUpdateAll is set. A redraw with updateSubItems is
// neither dropped for that reason nor queued.
void TOverIcon::UpdateShell(const std::string& APath, bool toUpdate, bool updateSubItems) {
  // Single redraws wait while everything is being synchronised.
  if (FUpdateAll && !updateSubItems) return;
  if (!toUpdate) return;
  // Inside a group of changes the file manager would read the file as it
  // was: the item waits for the next UpdateIconsList, after the group.
  if (!updateSubItems && FDB->InOwnTransaction()) {
    AddToIconsList(APath);
    return;
  }
  Logged("TOverIcon.UpdateShell", [&] {
    if (updateSubItems) {
      UpdateShellDirItems(APath);
    } else {
      UpdateShellItem(APath);
    }
  });
}

void TOverIcon::UpdateShellItem(const std::string& APath) {
  Logged("TOverIcon.UpdateShellItem", [&] {
    std::error_code failed;
    // A path that is gone, or that cannot be checked, is skipped without an error.
    if (!fs::exists(fs::path(APath), failed)) return;
    // The older shells' item-id notification names the same item; their
    // attribute refresh has no counterpart here.
    if (VistaFamily(FOSVersion) || FOSVersion == TOSVersion::vwW2K ||
        FOSVersion == TOSVersion::vwXP || FOSVersion == TOSVersion::vw2003) {
      ShellNotify::UpdateItem(APath);
    }
  });
}

void TOverIcon::UpdateShellDirItems(const std::string& APath) {
  Logged("TOverIcon.UpdateShellDirItems", [&] {
    const std::string folder = OverlayPath::WithoutSlash(APath);
    std::error_code failed;
    // Visits direct children only. With the error code overloads, a missing or unreadable folder
    // ends the loop instead of throwing.
    for (fs::directory_iterator it(fs::path(folder), failed), end; !failed && it != end;
         it.increment(failed)) {
      UpdateShellItem(TMyProc::ToPath(folder, it->path().filename().string()));
    }
  });
}

// On the labelled versions "Address: /x/Sync" has its colon at 7, so the text from position 9 on,
// "/x/Sync", is kept: the colon and the one character after it are skipped. Text that then does
// not start with '/', such as a plain window title, gives an empty string.
std::string TOverIcon::FolderOfWindowText(std::string text) const {
  if (LabelledAddressBar(FOSVersion)) {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) text = text.size() > colon + 2 ? text.substr(colon + 2) : "";
  }
  return !text.empty() && text.front() == '/' ? text : std::string();
}

void TOverIcon::AddFolderPath(const std::string& APath, const std::string& ShortCutSource) {
  if (FFolderPath) FFolderPath->Add(APath, ShortCutSource);
}

void TOverIcon::DeleteFolderPath(const std::string& APath) {
  Logged("TFolderPath.Delete", [&] {
    if (FFolderPath) FFolderPath->Delete(APath);
  });
}

void TOverIcon::UpdateShellItemsInOpenFolder(const std::string& APath) {
  Logged("TOverIcon.UpdateShellItemsInOpenFolder", [&] {
    // A list of this call's own: the application's shared list would be
    // cleared and refilled by every thread at once.
    std::vector<std::string> windows;
    TLocalProc::GetOpenFolder(MainWindowHandle(), 0, windows);
    std::set<std::string> handled;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      const std::string folder = FolderOfWindowText(ShellNotify::WindowText(std::stoull(*it)));
      // Whole components: "/x/Sync2" is not below "/x/Sync".
      if (folder.empty() || !TMyProc::PathIsAtOrBelow(folder, APath)) continue;
      // Two windows on the same folder cause one redraw. For the root "/x/Sync" with windows on
      // "/x/Sync/a", "/x/Sync/a" and "/y", the entries of "/x/Sync/a" are redrawn once, and then
      // the root's own icon.
      if (handled.insert(folder).second) UpdateShell(folder, true, true);
    }
    if (!handled.empty()) UpdateShell(APath, true, false);
  });
}

// AComment counts only for errors and disabled items, AAddParent and AToUpdate only for loading.
// oitOk writes nothing and clears nothing: an earlier state stays until RemoveState is called with
// its kind.
void TOverIcon::SetState(TOverlayIconType AIcon, const std::string& APath,
                         const std::string& AComment, bool AAddParent, bool AToUpdate) {
  switch (AIcon) {
    case TOverlayIconType::oitLoading:
      FSUpdate->Add(APath, nullptr, AAddParent, AToUpdate);
      break;
    case TOverlayIconType::oitError:
      FSError->Add(APath, AComment, false, nullptr);
      break;
    case TOverlayIconType::oitDisabled:
      FSEnable->Add(APath, AComment);
      break;
    case TOverlayIconType::oitOk:
      break;
  }
}

// Removes only the state of the given kind, so a path marked both loading and failed needs one
// call for each. AToUpdate matters for loading alone.
void TOverIcon::RemoveState(TOverlayIconType AIcon, const std::string& APath, bool AToUpdate) {
  switch (AIcon) {
    case TOverlayIconType::oitLoading:
      FSUpdate->Delete(APath, AToUpdate);
      break;
    case TOverlayIconType::oitError:
      FSError->Delete(APath, nullptr);
      break;
    case TOverlayIconType::oitDisabled:
      FSEnable->Delete(APath);
      break;
    case TOverlayIconType::oitOk:
      break;
  }
}

void BindOverlayIcons(TInterfaceController& controller) {
  // Each call of the factory makes a new object, whose constructor opens the file and empties its
  // tables.
  controller.OverlayIcons.Bind(
      [](const std::string& name) { return std::make_shared<TOverIcon>(name); });
}

}  // namespace vexil
