#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/MyItem.h"
#include "model/Segment.h"
#include "model/SiteHistoryTask.h"
#include "serverapi/ReplyValues.h"

namespace vexil {

class TSQLiteDB;

// The server's replies turned into the client's objects. A converter never
// raises (ResponseToBase excepted): a failure is logged under the
// converter's name and gives nil (or the empty result named).

// A date of the server, taken as it stands in UTC.
TDateTime ServerDateTime(const TXSDateTime& value);

// Nil for nil or for a negative id.
TOwnedRef<TMyItem> ConvertToMyItem(const accountItem* item);
// The items in the reply's order; nil when any entry does not convert.
std::unique_ptr<TMyOwnedList<TMyItem>> ResponseToMyItems(const TReplyItems<accountItem>& items);
// Replaces the cached descriptions (HistoryItem rows) of the items of one
// kind in one transaction, also a cached item of the other kind with the
// same id; entries that do not convert are skipped. A failure of the
// database reaches the caller.
void ResponseToBase(TSQLiteDB& db, const TReplyItems<accountItem>& items, bool isFile);

// The events of a history reply; entries naming neither a file nor a
// folder are skipped. Nil for a nil reply.
std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> ResponseToMyHistory(
    const TReplyItems<dirHistoryDTO>& events);
// As above, each event stored as a SiteTask row instead; the number stored
// (rows stored before a failure stay).
int ResponseToMyHistory(TSQLiteDB& db, const TReplyItems<dirHistoryDTO>& events);

// The ranges the server has of an upload, as segments of `fileId` with the
// last byte inclusive. A range that is empty, negative or leaves 0 ..
// fileSize makes the whole reply invalid (TSoapParseError, logged): nil, so
// the upload starts the file over rather than trusting it.
std::unique_ptr<TMyOwnedList<TSegment>> ConvertResumeToMyList(
    const TReplyItems<resumableEntity>& ranges, std::int64_t fileId,
    std::int64_t fileSize = kUnknownFileSize);
// Nil when the reply names no file or no upload address.
std::unique_ptr<TFileUploadInfo> ConvertToMyFileUploadInfo(const fileUploadInfo* info);
// The texts; nil for a nil or empty reply.
std::unique_ptr<std::vector<std::string>> ResponseToMyDescr(
    const std::optional<stringArray>& texts);

// Id lists as the server's long array, in the order given.
longArray ToLongArray(std::span<const std::int64_t> ids);

}  // namespace vexil
