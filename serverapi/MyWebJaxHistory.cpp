// The operations of the wrapper that read the server's history of changes.
#include "database/DB.h"
#include "foundation/Globals.h"
#include "serverapi/JaxCalls.h"
#include "serverapi/JaxLogTexts.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {

// Asks for the events after the request gate for transfers and stores them through the database
// overload of ResponseToMyHistory. CheckExit stands between the reply and the write because the
// account's state can change while the request is under way. A result of 0 needs isError to be
// understood.
int TMyWebJax::getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError) {
  TJaxOperation op("getHistoryFromId", TEndPolicy::epLogFlag, TGateKind::gkTransfer);
  op.isError = &isError;
  return ExecuteFor(op, 0, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const auto events = AskItems<dirHistoryDTO>(web, ids, "getHistoryFromId", dirId, fromId);
    // Events of an account that has signed out in the meantime are not stored.
    CheckExit(true, true);
    return ResponseToMyHistory(*GlobalDB(), events);
  });
}

// The form with a text id sends nothing: it reports an error and returns 0 for whatever arguments
// it gets.
int TMyWebJax::getHistoryFromId(std::int64_t /*dirId*/, const std::string& /*fromId*/,
                                bool& isError) {
  isError = true;
  return 0;
}

// A folder id of 0 or below returns -1 without a request, the same value that is passed for a
// failed operation.
std::int64_t TMyWebJax::getHistoryLastId(std::int64_t dirId) {
  if (dirId <= 0) return -1;
  TJaxOperation op("getHistoryLastId", TEndPolicy::epRaise, TGateKind::gkNone);
  op.methodName = MethodWithId("getHistoryLastId", "dirID", dirId);
  op.addOn = [](int attempt) { return "attemtp=" + std::to_string(attempt); };
  return ExecuteFor(op, std::int64_t{-1}, [&](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int64_t>(web, ids, "getHistoryLastId", dirId);
  });
}

// The text form has no hash to offer; it clears the output so that no old value is mistaken for an
// answer.
bool TMyWebJax::getHistoryLastId(std::int64_t /*dirId*/, std::string& UpdateHash) {
  UpdateHash.clear();
  return false;
}

std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> TMyWebJax::getHistory(std::int64_t dirId,
                                                                      bool& isError) {
  TJaxOperation op("getHistory", TEndPolicy::epLogFlag);
  op.isError = &isError;
  return ExecuteFor(
      op, std::unique_ptr<TMyOwnedList<TSiteHistoryTask>>(),
      [&](THTTPRIOEx& web, const TIdentification& ids) {
        // This overload takes no database: the events become a list that the caller owns, and
        // nothing is stored here. A null result stands for a failure.
        return ResponseToMyHistory(AskItems<dirHistoryDTO>(web, ids, "getHistory", dirId));
      });
}

std::unique_ptr<std::vector<std::string>> TMyWebJax::getOperationDescriptions() {
  TJaxOperation op("getOperationDescriptions", TEndPolicy::epLog);
  op.identify = nullptr;
  return ExecuteFor(
      op, std::unique_ptr<std::vector<std::string>>(), [](THTTPRIOEx& web, const TIdentification&) {
        // The reply is optional, so the converter also receives the case of an answer without an
        // array.
        return ResponseToMyDescr(web.Call<std::optional<stringArray>>("getOperationDescriptions"));
      });
}

}  // namespace vexil
