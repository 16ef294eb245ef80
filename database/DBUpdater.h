#pragma once

#include <string>
#include <vector>

#include "foundation/MyProcVersions.h"

namespace vexil {

class TSQLiteDB;

// One numbered schema step.
struct TUpdateProcInfo {
  std::string Name;
  TProgramVersion Version;
  bool (*Proc)(TSQLiteDB& db);
};

// Brings a database to the newest schema step after the one named by its
// Config entry "db_version", one committed step at a time.
class TDBUpdater {
 public:
  explicit TDBUpdater(TSQLiteDB& ADB);

  // Runs the pending steps and checks every table; false on any failure.
  bool CheckDBUpdate();
  TProgramVersion GetCurrentDBVer();
  TProgramVersion GetLastDBVer() const;
  void SaveDBVer(const TProgramVersion& Ver);

  // The steps, sorted by version.
  const std::vector<TUpdateProcInfo>& UpdateProcs() const { return FUpdateProcList; }
  // Adds a step named "Update_<major>" or "Update_<major>_<minor>"; raises
  // "Bad proc name: ..." for any other form.
  void AddUpdateProc(const std::string& Name, bool (*Proc)(TSQLiteDB& db));

 private:
  void RegisterUpdateProcs();
  void DoCheckUpdate();

  TSQLiteDB& FDB;
  TProgramVersion FOldVer, FNewVer;
  std::vector<TUpdateProcInfo> FUpdateProcList;
};

}  // namespace vexil
