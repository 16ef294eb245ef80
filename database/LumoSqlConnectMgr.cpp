#include "database/LumoSqlConnectMgr.h"

#include <algorithm>
#include <atomic>

#include "foundation/CaseFold.h"

namespace VEXIL_LUMO_NAMESPACE {
namespace {

// Managers by their key (ManagerKey), in the order they were made.
struct TManagerRegistry {
  TMyCriticalSection lock;
  std::vector<std::pair<std::string, std::shared_ptr<TLumoSqlConnectMgr>>> managers;

  std::shared_ptr<TLumoSqlConnectMgr> Find(const std::string& key) const {
    for (const auto& [k, mgr] : managers) {
      if (k == key) return mgr;
    }
    return nullptr;
  }
  ~TManagerRegistry();
};

std::atomic<bool> gRegistryEnded{false};

TManagerRegistry::~TManagerRegistry() {
  DBEndPool();
}

// The registry, made on first use; nil once it has ended (program exit, or
// the extension's unload).
TManagerRegistry* Registry() {
  if (gRegistryEnded) return nullptr;
  static TManagerRegistry registry;
  return &registry;
}

}  // namespace

TLumoSqlConnectMgr::TLumoSqlConnectMgr(std::string ADBFileName)
    : FDBFileName(std::move(ADBFileName)) {}

TLumoSqlConnectMgr::~TLumoSqlConnectMgr() {
  Reset(true);
}

std::string TLumoSqlConnectMgr::DBFileName() const {
  TScopedLock lock(FLock, TLockType::ltLockForRead);
  return FDBFileName;
}

bool TLumoSqlConnectMgr::Active() const {
  TScopedLock lock(FLock, TLockType::ltLockForRead);
  return FActive;
}

std::shared_ptr<TLumoSqlBase> TLumoSqlConnectMgr::GetDefaultConnection() {
  try {
    // Every statement asks: the made connection needs only the shared hold.
    {
      TScopedLock lock(FLock, TLockType::ltLockForRead);
      if (!FDBConnections.empty()) return FDBConnections.front();
    }
    TScopedLock lock(FLock, TLockType::ltLockForWrite);
    if (!FDBConnections.empty()) return FDBConnections.front();
    return GetNewConnection();
  } catch (...) {
    lumo::LogCurrent("TLumoSqlConnectMgr.GetDefaultConnection");
    return nullptr;
  }
}

std::shared_ptr<TLumoSqlBase> TLumoSqlConnectMgr::GetNewConnection() {
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  auto connection = TLumoSqlBase::Create(shared_from_this());
  FDBConnections.push_back(connection);
  connection->SetActiveState(FActive);
  return connection;
}

void TLumoSqlConnectMgr::Remove(const TLumoSqlBase* Connect) {
  TScopedLock lock(FLock, TLockType::ltLockForWrite);
  std::erase_if(FDBConnections, [&](const auto& c) { return c.get() == Connect; });
}

void TLumoSqlConnectMgr::Reset(bool FreeConnections) {
  SetActiveState(false);
  std::vector<std::shared_ptr<TLumoSqlBase>> dropped;
  if (FreeConnections) {
    TScopedLock lock(FLock, TLockType::ltLockForWrite);
    dropped.swap(FDBConnections);
  }
  // Dropped outside the lock: a connection still used elsewhere lives on,
  // closed, until its last holder lets go.
}

// Outside the manager lock: closing waits for open transactions, whose
// threads may need the manager to finish them.
void TLumoSqlConnectMgr::SetConnectionsActive(bool Value) {
  std::vector<std::shared_ptr<TLumoSqlBase>> connections;
  {
    TScopedLock lock(FLock, TLockType::ltLockForRead);
    connections = FDBConnections;
  }
  for (const auto& connection : connections) connection->SetActiveState(Value);
}

void TLumoSqlConnectMgr::SetActiveState(bool Value) {
  {
    TScopedLock lock(FLock, TLockType::ltLockForWrite);
    if (Value == FActive) return;
    FActive = Value;
  }
  SetConnectionsActive(Value);
}

void TLumoSqlConnectMgr::SetDBFileName(const std::string& Value) {
  {
    // Nearly always the same path: that needs only the shared hold.
    TScopedLock lock(FLock, TLockType::ltLockForRead);
    if (FDBFileName == Value) return;
  }
  {
    TScopedLock lock(FLock, TLockType::ltLockForWrite);
    // Paths are compared exactly: on this system case tells files apart.
    if (FDBFileName == Value) return;
    FDBFileName = Value;
  }
  SetConnectionsActive(false);
  if (Active()) SetConnectionsActive(true);
}

namespace {

// The program shares one manager among the files of one name (the "sync.db"
// of each account), pointed at the path asked for last. The extension keys by
// the path itself: two files named alike must never close each other's
// connections.
std::string ManagerKey(const std::string& AFileName) {
  if constexpr (kShellBuild) {
    return AFileName;
  } else {
    // The part after the last delimiter, as std::filesystem names it.
    const size_t delimiter = AFileName.rfind('/');
    return CaseFold(delimiter == std::string::npos
                        ? std::string_view(AFileName)
                        : std::string_view(AFileName).substr(delimiter + 1));
  }
}

}  // namespace

std::shared_ptr<TLumoSqlConnectMgr> DBConnectMgr(const std::string& AFileName) {
  TManagerRegistry* registry = Registry();
  if (!registry) return nullptr;
  const std::string key = ManagerKey(AFileName);
  std::shared_ptr<TLumoSqlConnectMgr> mgr;
  {
    TScopedLock lock(registry->lock, TLockType::ltLockForRead);
    mgr = registry->Find(key);
  }
  if (!mgr) {
    TScopedLock lock(registry->lock, TLockType::ltLockForWrite);
    mgr = registry->Find(key);
    if (!mgr) {
      mgr = std::make_shared<TLumoSqlConnectMgr>(AFileName);
      registry->managers.emplace_back(key, mgr);
      return mgr;
    }
  }
  mgr->SetDBFileName(AFileName);
  return mgr;
}

void DBStartPool() {
  Registry();
}

void DBEndPool() {
  if (gRegistryEnded) return;
  try {
    DBResetAll(true);
  } catch (...) {
    lumo::LogCurrent("Lumo_SQLite3.finalization");
  }
  gRegistryEnded = true;
}

void DBResetAll(bool FreeManagers) {
  TManagerRegistry* registry = Registry();
  if (!registry) return;
  try {
    std::vector<std::pair<std::string, std::shared_ptr<TLumoSqlConnectMgr>>> managers;
    {
      TScopedLock lock(registry->lock, TLockType::ltLockForWrite);
      managers = registry->managers;
      if (FreeManagers) registry->managers.clear();
    }
    // Outside the registry lock, for the same reason as above.
    for (auto it = managers.rbegin(); it != managers.rend(); ++it) {
      it->second->SetActiveState(false);
    }
  } catch (...) {
    lumo::LogCurrent("DBResetAll");
  }
}

}  // namespace VEXIL_LUMO_NAMESPACE
