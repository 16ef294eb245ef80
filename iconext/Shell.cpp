#include "iconext/Shell.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "foundation/MyProcFiles.h"
#include "iconext/ShellProcs.h"
#include "platform/ComModule.h"
#include "platform/Folders.h"

namespace vexil::osmira {
namespace {

std::atomic<TShell*> gShell{nullptr};

std::mutex& ShellMaking() {
  static std::mutex making;
  return making;
}

std::string ModuleFolder() {
  const std::string file = ModuleFileOf(reinterpret_cast<const void*>(&GetShell));
  const std::string folder = std::filesystem::path(file).parent_path().string();
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The file at `path` as it stands now; none when it is missing or no
// regular file.
std::optional<TStateFileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return TStateFileIdentity{
      info.st_dev,         info.st_ino,          static_cast<std::int64_t>(info.st_size),
      info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_ctim.tv_sec,
      info.st_ctim.tv_nsec};
}

// Whether the file begins as every SQLite database does; a file still
// empty does not.
bool HasDatabaseHeader(const std::string& path) {
  static constexpr char kHeader[] = "SQLite format 3";  // with its NUL: 16 bytes
  char read[sizeof kHeader] = {};
  std::ifstream file(path, std::ios::binary);
  return file.read(read, sizeof read) && std::equal(read, read + sizeof read, kHeader);
}

}  // namespace

TShell::TShell(std::string ADBName) : FDBName(std::move(ADBName)), FModulePath(ModuleFolder()) {}

TShell::~TShell() = default;

bool TShell::SyncOpen() {
  if (IsClientRunning()) return true;
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  FDB.reset();
  return false;
}

TDBOverIcon* TShell::DB() {
  // A connection stays on the file it opened: after a removal or a
  // replacement it would go on reading the old file for good. So a file that
  // is no longer as the reader found it (another inode, or written since)
  // gets a new reader, and none while it does not begin as a database does.
  const std::optional<TStateFileIdentity> now = IdentityOf(FDBName);
  if (now != FDBIdentity) {
    FDB.reset();
    FDBIdentity = now;
    FDBDamaged = now && !HasDatabaseHeader(FDBName);
  }
  if (!FDB && now && !FDBDamaged) FDB = std::make_unique<TDBOverIcon>(FDBName);
  return FDB.get();
}

bool TShell::HasDB() {
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  return DB() != nullptr;
}

TCurrentIconState TShell::GetPathState(const std::string& Path, bool IsFolder) {
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  TDBOverIcon* reader = DB();
  return reader ? reader->GetPathState(Path, IsFolder) : TCurrentIconState::cisNone;
}

bool TShell::IsSyncFile(const std::string& AFileName) {
  return IsUnderSyncFolder(AFileName);
}

bool TShell::IsTempFile(const std::string& AFileName) {
  const std::size_t slash = AFileName.rfind('/');
  if (slash == std::string::npos) return TMyProc::CheckIfTempFile(AFileName, "");
  return TMyProc::CheckIfTempFile(AFileName.substr(slash + 1), AFileName.substr(0, slash));
}

TShell& GetShell() {
  if (TShell* shell = gShell.load(std::memory_order_acquire)) return *shell;
  std::lock_guard guard(ShellMaking());
  if (TShell* shell = gShell.load(std::memory_order_acquire)) return *shell;
  auto* made =
      new TShell((std::filesystem::path(AppDataFolder()) / "Vexil" / "overlay.db").string());
  gShell.store(made, std::memory_order_release);
  return *made;
}

void FreeShell() {
  std::lock_guard guard(ShellMaking());
  delete gShell.exchange(nullptr);
}

}  // namespace vexil::osmira
