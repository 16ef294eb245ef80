#include "iconext/Shell.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>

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

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
  if (!FDB && FileExists(FDBName)) FDB = std::make_unique<TDBOverIcon>(FDBName);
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
