/*
 * Answers the SOAP calls that read the change history of a folder. Argument 2 names the folder,
 * which is resolved through CallerItem before the store is asked; the stored events are then
 * converted one by one, in the store's order, into the reply's array.
 */
#include "localservice/SoapCall.h"

namespace vexil {
namespace {

dirHistoryDTO ToDto(const THistoryEvent& e) {
  dirHistoryDTO dto;
  dto.compId = e.compId;
  dto.date = DateOf(e.dateMs);
  // The item's id goes into one of two fields by its kind, and the other stays as constructed.
  if (e.isFile) {
    dto.fileId = e.itemId;
  } else {
    dto.dirId = e.itemId;
  }
  dto.id = e.id;
  dto.operation = static_cast<std::int32_t>(e.operation);
  dto.parentDirId = e.parentDirId;
  // A source id of 0 stands for no source and leaves the field untouched.
  if (e.sourceDirId) dto.sourceDirId = e.sourceDirId;
  if (e.sourceFileId) dto.sourceFileId = e.sourceFileId;
  return dto;
}

std::int64_t HistoryFolder(TSoapCall& call) {
  return CallerItem(call, false, call.Arg<std::int64_t>(2)).id;
}

TSoapValue Events(TSoapCall& call, std::int64_t afterId) {
  dirHistoryDTOArray events;
  for (const THistoryEvent& e : call.store.History(HistoryFolder(call), afterId)) {
    events.push_back(ToDto(e));
  }
  return ToValue(events);
}

}  // namespace

void AddHistoryOperations(TSoapHandlers& h) {
  h["getHistoryFromId"] = [](TSoapCall& c) { return Events(c, c.Arg<std::int64_t>(3)); };
  // Shares the path of getHistoryFromId with 0 as the starting id, so no argument 3 is read.
  h["getHistory"] = [](TSoapCall& c) { return Events(c, 0); };
  h["getHistoryLastId"] = [](TSoapCall& c) {
    return ToValue(c.store.HistoryLastId(HistoryFolder(c)));
  };
  h["getOperationDescriptions"] = [](TSoapCall&) {
    return ToValue(stringArray{"delete", "rename", "update", "new", "move in", "move out", "copy",
                               "terminate", "restore", "invite", "accepted invite", "uninvite",
                               "permission update", "changing file properties",
                               "invite permission update", "reanalyse account", "repeat upload"});
  };
}

}  // namespace vexil
