/*
 * Turns decoded replies into the client's own objects, and for two of them into database rows.
 * Most converters run inside CatchAndLog, so an exception thrown deep in a conversion becomes a
 * log entry and a nil result. ResponseToBase lets failures out to its caller instead. Unusable
 * entries are handled in two ways: listings and resume ranges fail as a whole, while history
 * events and cached descriptions skip the entry and go on. Objects are built under a smart pointer
 * and released only when a list takes them.
 */
#include "serverapi/ResponseConverters.h"

#include <cctype>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30
constexpr double kMsPerDay = 86400000.0;

std::string LowerAscii(std::string text) {
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The event of one history entry; nil when it names neither a file nor a
// folder.
std::unique_ptr<TSiteHistoryTask> ToSiteTask(const dirHistoryDTO& entry) {
  auto task = std::make_unique<TSiteHistoryTask>();
  // A positive file id wins over a folder id, and zero counts as absent. The test also makes the
  // dereference below valid.
  if (entry.fileId.value_or(0) > 0) {
    task->fileID = *entry.fileId;
    task->IsFile = true;
  } else if (entry.dirId.value_or(0) > 0) {
    task->fileID = *entry.dirId;
    task->IsFile = false;
  } else {
    return nullptr;
  }
  if (entry.date) task->Date = ServerDateTime(*entry.date);
  task->ID = entry.id;
  // The number is cast as it comes, so the enumeration's values must stay equal to the service's
  // operation numbers.
  task->Operation = static_cast<TSiteHistoryTaskOperation>(entry.operation);
  task->parentDirId = entry.parentDirId;
  task->sourceDirId = entry.sourceDirId.value_or(0);
  task->sourceFileId = entry.sourceFileId.value_or(0);
  task->computerName = entry.compId.value_or("");
  return task;
}

void LogStored(const TSiteHistoryTask& task) {
  Log().AddDbgText("History received: " + std::to_string(task.ID) +
                   "; FileId: " + std::to_string(task.sourceFileId) +
                   "; DirId: " + std::to_string(task.sourceDirId) +
                   "; Operation: " + std::to_string(static_cast<int>(task.Operation)));
}

}  // namespace

TDateTime ServerDateTime(const TXSDateTime& value) {
  // Days with the time as a fraction: 43200000 ms, noon on 1970-01-01, gives 25569 + 0.5 =
  // 25569.5. Dates before 1970 have a negative count and come out below 25569.
  return kUnixEpochDays + static_cast<double>(value.time_since_epoch().count()) / kMsPerDay;
}

TOwnedRef<TMyItem> ConvertToMyItem(const accountItem* item) {
  return CatchAndLog("ConvertToMyItem", TOwnedRef<TMyItem>(), [&] {
    // Id 0 is accepted; only negative ids are refused.
    if (item == nullptr || item->id < 0) return TOwnedRef<TMyItem>();
    TOwnedRef<TMyItem> result(new TMyItem);
    if (item->date) result->date = ServerDateTime(*item->date);
    result->isFile = !item->directory;
    result->id = item->id;
    result->name = item->name.value_or("");
    result->downloadLink = item->downloadLink.value_or("");
    result->size = item->size;
    result->parentId = item->parentId;
    result->shared = item->shared;
    result->md5 = LowerAscii(item->md5.value_or(""));
    result->downloadCount = item->downloadCount;
    if (item->removed) result->SetRemoved(true);
    if (item->incomplete) result->SetIncomplete(true);
    // The type comes from the extension, so the name must be set before this. Folders, and files
    // converted while no type list exists, keep the default type.
    if (result->isFile && FileTypesList != nullptr) {
      result->fileType = FileTypesList->GetTypeByExt(ExtractFileExt(result->name));
    }
    result->previewLink = item->smallImageLink.value_or("");
    return result;
  });
}

std::unique_ptr<TMyOwnedList<TMyItem>> ResponseToMyItems(const TReplyItems<accountItem>& items) {
  using TList = std::unique_ptr<TMyOwnedList<TMyItem>>;
  return CatchAndLog("ResponseToMyItems", TList(), [&] {
    auto list = std::make_unique<TMyOwnedList<TMyItem>>();
    // A nil reply gives an empty list here, so a nil result means that the conversion failed.
    if (!items) return list;
    for (const auto& entry : *items) {
      TOwnedRef<TMyItem> item = ConvertToMyItem(entry ? &*entry : nullptr);
      // One unusable entry makes the listing unusable: half a folder's
      // contents would read as deletions.
      if (!item) throw TMyException("Cannot convert to TMyItem.");
      // The list takes over the object; without release() both owners would free it.
      list->Add(item.release());
    }
    return list;
  });
}

void ResponseToBase(TSQLiteDB& db, const TReplyItems<accountItem>& items, bool isFile) {
  std::vector<TOwnedRef<TMyItem>> converted;
  std::vector<std::int64_t> ids;
  // Conversion happens before the transaction begins, so the database's write lock is held only
  // for the deletes and inserts. An entry that does not convert adds no id, so its cached row is
  // left alone.
  if (items) {
    for (const auto& entry : *items) {
      TOwnedRef<TMyItem> item = ConvertToMyItem(entry ? &*entry : nullptr);
      if (!item) continue;
      ids.push_back(item->id);
      converted.push_back(std::move(item));
    }
  }
  const TTableList table = TTableList::tlHistoryItem;
  db.BeginTransaction("ResponseToBase", table, TSQLBeginTransactionType::btImmediate);
  try {
    db.DeleteItemsByIds(table, ids, isFile);
    // The service numbers files and folders apart, but the cache's key is
    // the id alone: a description replaces the other kind's of its id,
    // whose look-up then asks the service again.
    db.DeleteItemsByIds(table, ids, !isFile);
    for (const auto& item : converted) {
      // AddItem reports failure by its result; the exception turns that into the path that ends
      // the transaction and reaches the caller.
      if (!db.AddItem(table, item.get())) {
        throw TDBException("Cannot store the description of item " + std::to_string(item->id));
      }
    }
  } catch (...) {
    db.EndTransaction("ResponseToBase", table);
    throw;
  }
  db.EndTransaction("ResponseToBase", table);
}

std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> ResponseToMyHistory(
    const TReplyItems<dirHistoryDTO>& events) {
  using TList = std::unique_ptr<TMyOwnedList<TSiteHistoryTask>>;
  return CatchAndLog("ResponseToMyHistory", TList(), [&] {
    // A nil reply stays nil here, unlike in ResponseToMyItems, so "no answer" and "no events"
    // differ for the caller.
    if (!events) return TList();
    auto list = std::make_unique<TMyOwnedList<TSiteHistoryTask>>();
    for (const auto& entry : *events) {
      if (!entry) continue;
      if (auto task = ToSiteTask(*entry)) list->Add(task.release());
    }
    return list;
  });
}

int ResponseToMyHistory(TSQLiteDB& db, const TReplyItems<dirHistoryDTO>& events) {
  int stored = 0;
  try {
    // Returning before BeginTransaction means there is no transaction to end.
    if (!events) return 0;
    // One commit for the page instead of one per event, each a write of
    // sync.db. The rows stored before a failure stay, so the transaction
    // ends with a commit however the page ends.
    const TTableList table = TTableList::tlSiteTask;
    db.BeginTransaction("ResponseToMyHistory", table, TSQLBeginTransactionType::btImmediate);
    // The inner handler ends the transaction before the outer one logs the error and gives 0.
    // Without it a failed page would leave the transaction open.
    try {
      for (const auto& entry : *events) {
        const auto task = entry ? ToSiteTask(*entry) : nullptr;
        if (!task) continue;
        // The row is written from a borrowed pointer; `task` still owns the event and frees it at
        // the end of the round.
        if (!db.AddItem(table, task.get())) {
          throw TDBException("Cannot store the history event " + std::to_string(task->ID));
        }
        ++stored;
        LogStored(*task);
      }
    } catch (...) {
      db.EndTransaction("ResponseToMyHistory", table);
      throw;
    }
    db.EndTransaction("ResponseToMyHistory", table);
    return stored;
  } catch (...) {
    LogCurrentException("ResponseToMyHistory");
    return 0;
  }
}

std::unique_ptr<TMyOwnedList<TSegment>> ConvertResumeToMyList(
    const TReplyItems<resumableEntity>& ranges, std::int64_t fileId, std::int64_t fileSize) {
  using TList = std::unique_ptr<TMyOwnedList<TSegment>>;
  return CatchAndLog("ConvertResumeToMyList", TList(), [&] {
    auto list = std::make_unique<TMyOwnedList<TSegment>>();
    if (!ranges) return list;
    for (const auto& range : *ranges) {
      if (!range) throw TMyException("Empty resume entry");
      // Written so that no sum can overflow.
      if (range->start < 0 || range->length <= 0 || range->start > fileSize ||
          range->length > fileSize - range->start) {
        // With a file of 100 bytes and a start of 90, a length of 10 passes and 11 is refused,
        // since only 10 bytes remain. The exception discards the segments already built.
        throw TSoapParseError("Resume range outside the file: start " +
                              std::to_string(range->start) + ", length " +
                              std::to_string(range->length));
      }
      auto segment = std::make_unique<TSegment>();
      segment->DTask_Id = fileId;
      segment->Start = range->start;
      // The last byte is inclusive: start 0 and length 100 give 0 to 99. A length of 0 would put
      // Finish before Start, which is why it was refused above.
      segment->Finish = range->start + range->length - 1;
      list->Add(segment.release());
    }
    return list;
  });
}

std::unique_ptr<TFileUploadInfo> ConvertToMyFileUploadInfo(const fileUploadInfo* info) {
  using TInfo = std::unique_ptr<TFileUploadInfo>;
  return CatchAndLog("ConvertToMyFileUploadInfo", TInfo(), [&] {
    // A missing address and an empty one are treated alike, and passing this test is what allows
    // *info->uploadUrl below. The exception stays inside CatchAndLog, so the caller sees nil.
    if (info == nullptr || info->fileId <= 0 || info->uploadUrl.value_or("").empty()) {
      throw TUploadStartException("TFileUploadInfo is empty");
    }
    auto result = std::make_unique<TFileUploadInfo>();
    result->fileId = info->fileId;
    result->freeSpace = info->freeSpace;
    result->message_ = info->message.value_or("");
    result->uploadUrl = *info->uploadUrl;
    result->maxFileSize = 0;  // the start's own answer does not carry it over
    return result;
  });
}

std::unique_ptr<std::vector<std::string>> ResponseToMyDescr(
    const std::optional<stringArray>& texts) {
  using TTexts = std::unique_ptr<std::vector<std::string>>;
  return CatchAndLog("ResponseToMyDescr", TTexts(), [&] {
    // A result that is not nil therefore holds at least one text.
    if (!texts || texts->empty()) return TTexts();
    return std::make_unique<std::vector<std::string>>(*texts);
  });
}

longArray ToLongArray(std::span<const std::int64_t> ids) {
  return longArray(ids.begin(), ids.end());
}

}  // namespace vexil
