// The four writers of the overlay state file, one per table.
#include "explorer/OverlayIconCommon.h"
#include "explorer/OverlayPath.h"
#include "foundation/Format.h"
#include "model/SyncFolderRow.h"

namespace vexil {
namespace {

using TTable = TDBOverIcon::TTableList;

// "column = ? OR column = ?": an item's row whether it was written as a
// file or as a folder; its values are EitherFormValues.
std::string EitherForm(const std::string& column) {
  // No parentheses surround the OR, so a caller can use it as a whole WHERE clause but must add
  // them before joining it with AND.
  return column + " = ? OR " + column + " = ?";
}
TSqlParams EitherFormValues(const std::string& path) {
  // The order follows the two placeholders: "/a" yields "/a" for the file row and "/a/" for the
  // folder row.
  return {path, OverlayPath::WithSlash(path)};
}

// "column starts with ?" as a range on the column's key; its values are
// StartsWithValues of the prefix.
std::string StartsWith(const std::string& column, bool strictlyBelow = false) {
  return OverlayPath::RangeCondition(column, "?", "?", strictlyBelow);
}
TSqlParams StartsWithValues(const std::string& prefix) {
  return {prefix, OverlayPath::PrefixEnd(prefix)};
}

}  // namespace

TFolderPath::~TFolderPath() = default;

// Stores a sync root, with its slash added without asking the disk, so a root that does not exist
// at the moment still gets the folder form that Delete and the prefix ranges rely on.
void TFolderPath::Add(const std::string& APath, const std::string& ShortCutSource) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TFolderPath.Add", false, [&] {
    {
      // The inner block ends the lock before RefreshShell runs.
      TScopedLock lock(FLock, TLockType::ltLockForWrite);
      TLumoSqlView& add =
          Prepared(FAddCmd, Format("INSERT OR REPLACE INTO %s (%s, %s) values(:path, :shortcut);",
                                   {"Path", FPathTable.Path, FPathTable.shortcut}));
      TViewExecution run(add);
      add.SetParam(":path", OverlayPath::WithSlash(APath));
      // An empty source must stay empty, because WithSlash would turn it into "/", the file
      // system's root.
      add.SetParam(":shortcut",
                   ShortCutSource.empty() ? std::string() : OverlayPath::WithSlash(ShortCutSource));
      add.RunStatement();
    }
    RefreshShell(APath, true);
    return true;
  });
}

// Clears the root and what lies below it from the four tables. For "/a" the range runs from "/a/"
// up to "/a0", so rows of a sibling such as "/ab/" stay.
void TFolderPath::Delete(const std::string& APath) {
  // An empty root would stand for every path.
  if (OverlayPath::Ignored(APath)) return;
  Passing([&] {
    const std::string root = OverlayPath::WithSlash(APath);
    const std::pair<const char*, const std::string&> tables[] = {
        {"Updating", FUpdatingTable.Path},
        {"Error", FErrorTable.Path},
        {"Enable", FEnableTable.Path},
        {"Path", FPathTable.Path},
    };
    for (const auto& [table, column] : tables) {
      Exec(std::string("DELETE FROM ") + table + " WHERE " + StartsWith(column),
           StartsWithValues(root));
    }
  });
}

bool TFolderPath::IsShortCut(const std::string& Path) {
  return Guarded("TFolderPath.IsShortCut", false, [&] {
    // Add stores shortcuts with a slash, so a path given without one matches while it is an
    // existing folder.
    return ExecInt("Select Count(*) from Path where " + FPathTable.shortcut + " = ?",
                   {OverlayPath::NormalForm(Path)}) > 0;
  });
}

TStatusUpdate::~TStatusUpdate() = default;

// Marks an item as updating, then calls itself for the parent while addParent is set. The climb
// ends at a path found in the Path table or when ParentBelowRoot gives an empty text.
void TStatusUpdate::Add(const std::string& APath, TSyncFolder* PSFolder, bool addParent,
                        bool toUpdate) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusUpdate.Add", false, [&] {
    {
      TScopedLock lock(FLock, TLockType::ltLockForWrite);
      // OR IGNORE keeps a row that is already there; the redraw and the climb still follow.
      TLumoSqlView& add = Prepared(FAddCmd, Format("INSERT OR IGNORE INTO %s (%s) values(:path);",
                                                   {"Updating", FUpdatingTable.Path}));
      TViewExecution run(add);
      add.SetParam(":path", OverlayPath::NormalForm(APath));
      add.RunStatement();
    }
    // Held across the walk to the root, which takes it again.
    std::lock_guard hold(csShareMem);
    RefreshShell(APath, toUpdate);
    if (!addParent || CheckPathInTable(TTable::tlPath, APath)) return true;
    const TSyncFolderRef folder = FolderOf(PSFolder, APath);
    const std::string parent = ParentBelowRoot(APath, folder.get());
    if (!parent.empty()) Add(parent, folder.get(), true, toUpdate);
    return true;
  });
}

void TStatusUpdate::Delete(const std::string& APath, bool toUpdate) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusUpdate.Delete", false, [&] {
    // Both forms are tried because the item may be gone from the disk by now, and NormalForm could
    // then not tell a folder from a file.
    Exec("DELETE FROM Updating WHERE " + EitherForm(FUpdatingTable.Path), EitherFormValues(APath));
    RefreshShell(APath, toUpdate);
    return true;
  });
}

void TStatusError::Add(const std::string& APath, const std::string& AHint, bool /*recursive*/,
                       TSyncFolder* /*PSFolder*/) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusError.Add", false, [&] {
    const std::string path = OverlayPath::NormalForm(APath);
    // A path already in error keeps its first hint and is not redrawn.
    if (IsPresent(path, TTable::tlError)) return true;
    Exec("INSERT INTO Error (" + FErrorTable.Path + "," + FErrorTable.Hint + ") VALUES (?, ?);",
         {path, AHint});
    RefreshShell(path, true);
    return true;
  });
}

void TStatusError::Delete(const std::string& APath, TSyncFolder* PSFolder) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusError.Delete", false, [&] {
    Exec("DELETE FROM Error WHERE " + EitherForm(FErrorTable.Path), EitherFormValues(APath));
    RefreshShell(APath, true);
    const TSyncFolderRef folder = FolderOf(PSFolder, APath);
    const std::string parent = ParentBelowRoot(APath, folder.get());
    // The row goes first, so that the walk's counts no longer include it and the folders above can
    // be cleared.
    if (!parent.empty()) DeleteDirWalk(parent, folder.get());
    return true;
  });
}

void TStatusError::DeleteDir(const std::string& APath, TSyncFolder* PSFolder) {
  if (OverlayPath::Ignored(APath) || APath == "/") return;
  Guarded("TStatusError.DeleteDir", false, [&] {
    const TSyncFolderRef folder = FolderOf(PSFolder, APath);
    DeleteDirWalk(APath, folder.get());
    return true;
  });
}

// From the folder up to the sync root: each folder row goes once nothing in
// error lies below it.
void TStatusError::DeleteDirWalk(const std::string& APath, const TSyncFolder* folder) {
  for (std::string path = APath; !path.empty() && path != "/";
       path = ParentBelowRoot(path, folder)) {
    const std::string dir = OverlayPath::WithSlash(path);
    // The folder's own row must not count, or a row "/a/" would keep itself alive.
    const int below = ExecInt(
        "SELECT Count(*) FROM Error WHERE " + StartsWith(FErrorTable.Path, /*strictlyBelow=*/true),
        StartsWithValues(dir));
    // When rows remain below, the folders above keep theirs too, since their ranges contain the
    // same rows.
    if (below <= 0) {
      Exec("DELETE FROM Error WHERE " + FErrorTable.Path + " = ?", {dir});
      RefreshShell(path, true, /*unlocked=*/true);
    }
  }
}

void TStatusEnable::Add(const std::string& APath, const std::string& /*AComment*/) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusEnable.Add", false, [&] {
    const std::string path = OverlayPath::NormalForm(APath);
    // Unlike the error writer, this redraws the item even when its row already exists.
    Exec("INSERT OR IGNORE INTO Enable (" + FEnableTable.Path + ") values (?);", {path});
    RefreshShell(path, true);
    return true;
  });
}

void TStatusEnable::Delete(const std::string& APath) {
  if (OverlayPath::Ignored(APath)) return;
  Guarded("TStatusEnable.Delete", false, [&] {
    Exec("DELETE FROM Enable WHERE " + EitherForm(FEnableTable.Path), EitherFormValues(APath));
    RefreshShell(APath, true);
    return true;
  });
}

}  // namespace vexil
