#pragma once

#include <cstdint>
#include <string>

#include "foundation/MyList.h"
#include "model/MyItem.h"

namespace vexil {

// A folder name from the service or the database that may become a part of
// a local path: valid UTF-8, not empty, no "." or "..", no separator, no NUL.
bool IsUsableFolderName(const std::string& AName);

// A folder of the service left out because its name cannot be a local
// folder: one log line under the context (the name itself is not logged).
void LogSkippedFolder(std::int64_t AId, const char* AContext);

// The signed-in account's folder list made anew from the service's listing
// of every folder: the first, nameless one is the account root "Vexil" with
// parent 0; pseudo folders and names that cannot be a local folder stay out
// (logged under AContext). The list's write lock is held while it changes,
// so a reader sees the old list or the new one whole. Any thread; the nodes
// of the old list go, so nothing may still hold them.
void TakeAccountFolders(TMyOwnedList<TMyItem>* AFolders, const char* AContext);

// At sign-in, after the local data: the account's folder list from the
// service when nothing has filled it yet, so that what the program shows of
// the account's folders (a file's location) is there after a start without
// the sign-in wizard too. A failure is logged and leaves the list as it was;
// it never fails the sign-in. Worker thread of the sign-in.
void LoadAccountFolders();

}  // namespace vexil
