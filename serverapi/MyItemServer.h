#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/MyObjects.h"
#include "model/MyItem.h"
#include "model/TransferRow.h"

namespace vexil {

class TMyDir;
class TSyncTask;

// The operations of an online item that ask the server or the account
// (serverapi/MyItemServer.cpp). The questions to the server block the
// calling thread (the main thread or a window's worker); the Start
// functions and Rename start a thread that frees itself, the Start
// functions' FOnTerminate runs through the thread synchronizer when it
// ends. Each catches and logs its failures under "TMyItem.<operation>" and
// answers its neutral value.

// The stored page address, else the server's (then stored).
std::string GetDownloadLink(TMyItem& item);
// The server's direct link for the page address; not stored.
std::string GetDirectLink(const TMyItem& item);
// The address put on the clipboard, without its query.
std::string GetCopyLink(const TMyItem& item);
// Takes what the server's item query answers; false when the query failed.
bool UpdateInfo(TMyItem& item);
// Sharing of a folder with a real id: read (the share mode is applied;
// the caller owns the answer, nil when none), read for a folder shared
// with the user, and written. A synced item's sharing goes through the
// sync engine's functions of the same names, which also cache and apply it.
std::unique_ptr<TFolderProperties> GetFolderProperties(TMyItem& item);
std::unique_ptr<TFolderProperties> GetSharedFolderProperties(TMyItem& item);
bool SetFolderProperties(TMyItem& item, const TFolderProperties& FolderProperties);
// fileID -1 unless the server described the file.
RFilePropertiesInfo GetFileProperties(TMyItem& item);
// Starts the link thread; FOnTerminate reads its directLink. byId: the
// thread reads the item by its id rather than holding this object.
void StartGetDirectLink(TMyItem& item, TThreadEndHandler FOnTerminate, TProcessType FProcessType,
                        bool byId);
// A synced item's: the thread reads the row by id and stores the links in
// it.
void StartGetDirectLink(TSyncTask& task, TThreadEndHandler FOnTerminate);
// Starts the rename thread when the name is allowed.
bool Rename(TMyItem& item, const std::string& _newName, TMyDir* PMyDir, bool FreeSelf);
void StartGetPreview(TMyItem& item, std::uintptr_t FSourceHandle, TThreadEndHandler FOnTerminate);
// A folder joins the account's tree as a new node.
bool AddToMyItems(TMyItem& item, bool addItem, bool FIsDownloaded);
// Whether a free account may download the item (premium: always); with
// toNotify a refusal offers the payment page, or else the item's page.
bool CheckDownloadSizeLimit(TMyItem& item, bool toNotify, bool openDownloadPage);
// A saved download task of the item; nil after a logged failure.
TDownloadTask* AddAsDTask(TMyItem& item, const std::string& directory, int subLevel,
                          bool fromCorvane, TUrlType URLType, TProcessType processType);

// Where the download tasks made from online items go: the download list
// gives the next temporary id and saves the task for its process.
struct TDownloadTaskSink {
  std::function<std::int64_t()> NextTempId;
  // Raises on failure.
  std::function<void(TDownloadTask& task, TProcessType processType)> Save;
};

// Installs the sink; without one a counter of this process gives the ids
// and the tasks are written as rows of the process's database.
// Empty at start-up: the program's tasks go to its database, which serves
// without a sink.
void SetDownloadTaskSink(TDownloadTaskSink sink);

}  // namespace vexil
