#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database/LumoSqlBase.h"
#include "foundation/MyCriticalSection.h"

namespace VEXIL_LUMO_NAMESPACE {

// The connections of one database file name. The program keeps managers by
// the file name without its folder, so the "sync.db" of one account and that
// of another share one manager, pointed at the path last asked for; the shell
// extension keeps one per full path.
class TLumoSqlConnectMgr : public std::enable_shared_from_this<TLumoSqlConnectMgr> {
 public:
  explicit TLumoSqlConnectMgr(std::string ADBFileName);
  ~TLumoSqlConnectMgr();
  TLumoSqlConnectMgr(const TLumoSqlConnectMgr&) = delete;
  TLumoSqlConnectMgr& operator=(const TLumoSqlConnectMgr&) = delete;

  // The first connection of the file, made when there is none; nil when it
  // cannot be made (logged).
  std::shared_ptr<TLumoSqlBase> GetDefaultConnection();
  std::shared_ptr<TLumoSqlBase> GetNewConnection();
  void Remove(const TLumoSqlBase* Connect);
  // Closes every connection; with FreeConnections also drops them.
  void Reset(bool FreeConnections);

  std::string DBFileName() const;
  // Closes the connections, changes the path and reopens them when active.
  void SetDBFileName(const std::string& Value);
  bool Active() const;
  void SetActiveState(bool Value);

 private:
  void SetConnectionsActive(bool Value);

  std::string FDBFileName;
  mutable TMyCriticalSection FLock;
  std::vector<std::shared_ptr<TLumoSqlBase>> FDBConnections;
  bool FActive = true;
};

// The manager of a database file, made on first use; nil once the registry
// has ended (program exit, DBEndPool).
std::shared_ptr<TLumoSqlConnectMgr> DBConnectMgr(const std::string& AFileName);
// Makes the registry now (the shell extension's load), so that it outlives
// whatever the module makes after it.
void DBStartPool();
// Ends the registry: every manager deactivated and dropped; DBConnectMgr
// answers nil from then on. Run by the shell extension's unload after its
// readers are gone, and at program exit.
void DBEndPool();
// Deactivates every manager (closing all database files); with
// FreeManagers also drops them.
void DBResetAll(bool FreeManagers);

}  // namespace VEXIL_LUMO_NAMESPACE
