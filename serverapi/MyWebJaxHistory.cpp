// The server history operations of the wrapper.
#include "database/DB.h"
#include "foundation/Globals.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/ReplyValues.h"
#include "serverapi/ResponseConverters.h"
#include "serverapi/SoapErrors.h"

namespace vexil {

int TMyWebJax::getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError) {
  int result = 0;
  TJaxOperation op("getHistoryFromId", TEndPolicy::epLogFlag, TGateKind::gkTransfer);
  op.isError = &isError;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const TReplyItems<dirHistoryDTO> events = CallForItems<dirHistoryDTO>(
        web, "getHistoryFromId", ids.identity, ids.credentials, dirId, fromId);
    // A sign-out while the reply came in: nothing is stored for it.
    CheckExit(true, true);
    result = ResponseToMyHistory(*GlobalDB(), events);
  });
  return result;
}

int TMyWebJax::getHistoryFromId(std::int64_t /*dirId*/, const std::string& /*fromId*/,
                                bool& isError) {
  // The service has no operation for a text id.
  isError = true;
  return 0;
}

std::int64_t TMyWebJax::getHistoryLastId(std::int64_t dirId) {
  if (dirId <= 0) return -1;
  std::int64_t result = -1;
  TJaxOperation op("getHistoryLastId", TEndPolicy::epRaise, TGateKind::gkNone);
  op.methodName = [dirId](const std::exception& E) -> std::string {
    if (!dynamic_cast<const TSoapFault*>(&E)) return "TMyWebJax.getHistoryLastId";
    return "TMyWebJax.getHistoryLastId(dirID=" + std::to_string(dirId) + ")";
  };
  op.addOn = [](int attempt) { return "attemtp=" + std::to_string(attempt); };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::int64_t>("getHistoryLastId", ids.identity, ids.credentials, dirId);
  });
  return result;
}

bool TMyWebJax::getHistoryLastId(std::int64_t /*dirId*/, std::string& UpdateHash) {
  // The service has no operation with an update hash.
  UpdateHash.clear();
  return false;
}

}  // namespace vexil
