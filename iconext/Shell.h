#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/MyCriticalSection.h"
#include "iconext/DBOverlayIcon.h"

namespace vexil::osmira {

// What tells one overlay.db from another at the same path, and a file
// written since: its device and inode, size and change times.
struct TStateFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0, changedNanoseconds = 0;
  bool operator==(const TStateFileIdentity&) const = default;
};

// The extension's one shared state: the reader of overlay.db, made when the
// file exists and released as soon as a lookup finds the client not running
// (so that the client can replace the file) or the file is no longer as it
// was opened (removed, replaced, written: a checkpoint of the client's log
// costs one reopening), none while the file is no database, and the
// module's folder. The overlay handlers call it from any thread: making,
// using and releasing the reader happen under one lock, so a reader is
// never released while another call is inside a lookup.
class TShell {
 public:
  static constexpr std::uint32_t SFGAO_FOLDER = 0x20000000;
  static constexpr std::uint32_t SFGAO_HIDDEN = 0x00080000;

  // ADBName: the full path of overlay.db. No reader yet.
  explicit TShell(std::string ADBName);
  ~TShell();
  TShell(const TShell&) = delete;
  TShell& operator=(const TShell&) = delete;

  const std::string& DBName() const { return FDBName; }
  // The folder of the module file, with its trailing "/".
  const std::string& ModulePath() const { return FModulePath; }

  // Whether the client runs; when it does not, the reader is released.
  bool SyncOpen();
  // Whether there is a reader now: made when there is none and the file
  // exists, made anew when the file changed under it.
  bool HasDB();
  // The state of a path from the reader (made as HasDB makes it); cisNone
  // without a reader. The reader's failures reach the caller.
  TCurrentIconState GetPathState(const std::string& Path, bool IsFolder);

  static bool IsSyncFile(const std::string& AFileName);
  // The client's temporary-file rule on the name after the last "/" (empty
  // for a folder's path) and the folder before it.
  static bool IsTempFile(const std::string& AFileName);
  static bool HasFolderAttr(std::uint32_t dwAttr) { return (dwAttr & SFGAO_FOLDER) != 0; }
  static bool HasHiddenAttr(std::uint32_t dwAttr) { return (dwAttr & SFGAO_HIDDEN) != 0; }

  // For tests: the lock that serialises the reader's life and use.
  const TMyCriticalSection& ReaderLock() const { return FLock; }

 private:
  // Under FLock.
  TDBOverIcon* DB();

  TMyCriticalSection FLock;
  std::unique_ptr<TDBOverIcon> FDB;
  // The file as it was when last looked at (FDB opened it, unless none);
  // FDBDamaged: it was no database then.
  std::optional<TStateFileIdentity> FDBIdentity;
  bool FDBDamaged = false;
  std::string FDBName;
  std::string FModulePath;
};

// The module's TShell over the user's overlay.db (the application-data
// folder, "Vexil", "overlay.db"), made exactly once on first use.
TShell& GetShell();
// Frees it (the module's unload); the next GetShell makes a new one.
void FreeShell();

}  // namespace vexil::osmira
