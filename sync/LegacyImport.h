#pragma once

#include <memory>

#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The state files of older versions in the user's data folder, read once
// when a database is made from them (sync/LegacyImport.cpp). Each catches and
// logs its failures under the name of the object it reads for
// ("TSyncList.LoadXML", "TSyncFolder.LoadSTasksXML", ...).

// Appends the folders of an older version's "sync.xml" to the list and takes
// its temporary-id counter; a folder stored as analysing is new. True and
// nothing changed when the file is missing; an entry that does not read is
// skipped. False (list emptied, logged) when the document cannot be read or
// lacks "curLocalID".
bool LoadXML(TSyncList& list);
// The items of "sync.stasks.<ID>.xml" for the folder; deleted ones left
// out, a "do not sync" one an error stop listed among the errors. A missing
// file or one without items gives the root item alone and makes the folder
// new. Nil (logged) when the document cannot be read. An entry that does not
// read is skipped.
std::unique_ptr<TSyncTaskList> LoadSTasksXML(TSyncFolder& folder);
// The transfers of "sync.dtasks.<ID>.xml" whose item is among STasks and is
// not a synced file, each stopped with its finished ranges, its item
// pointing to it; finished and deleted ones left out. Empty for a missing
// file; nil (logged) when the document cannot be read.
std::unique_ptr<TDownloadTaskList> LoadDTasksXML(TSyncFolder& folder, TSyncTaskList& STasks);

}  // namespace vexil
