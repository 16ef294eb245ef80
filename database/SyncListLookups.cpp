/*
 * Looks up synced items by id, MD5 or name through the global database. None of the lookups
 * searches `list` itself; the one by name reads only its count, to decide whether a shortcut name
 * is worth a second query.
 */
#include "database/SyncListLookups.h"

#include <memory>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"

namespace vexil {

TOwnedRef<TSyncTask> GetSTask(TSyncList& /*list*/, std::int64_t ID, bool isFile) {
  return CatchAndLog("TSyncList.GetSTask", TOwnedRef<TSyncTask>(),
                     [&] { return GlobalDB()->GetSTaskById(0, ID, isFile); });
}

TOwnedRef<TSyncTask> GetSTask(TSyncList& /*list*/, const std::string& MD5) {
  return GlobalDB()->GetSTaskByMD5(MD5);
}

TOwnedRef<TSyncTask> GetSTask(TSyncList& list, const std::string& name,
                              const std::string& directory, bool isFile, TSyncAnalysisType syncType,
                              bool ASearchWithShortcuts) {
  return CatchAndLog("TSyncList.GetSTask2", TOwnedRef<TSyncTask>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const auto find = [&](const std::string& n, bool file) {
      return db->GetSTaskByName(n, directory, file, nullptr, syncType, 0);
    };
    TOwnedRef<TSyncTask> found = find(name, isFile);
    if (found || !ASearchWithShortcuts) return found;
    // A linked folder's item is a folder named after its shortcut file.
    if (isFile && name.ends_with(".lnk")) return find(name, false);
    // With one folder or none, the plain name's result stands. With more, a missing "Docs" is
    // looked up again as the folder "Docs.lnk", whatever isFile was.
    if (list.Count() > 1) return find(name + ".lnk", false);
    return found;
  });
}

}  // namespace vexil
