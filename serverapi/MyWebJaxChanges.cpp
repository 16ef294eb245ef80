// The operations of the wrapper that change items on the server.
#include "serverapi/MyWebJax.h"

namespace vexil {
namespace {

// An operation on one item without a reply value.
void ChangeItem(const char* operation, std::int64_t id, THTTPRIOEx& web,
                const TIdentification& ids) {
  web.Call<void>(operation, ids.identity, ids.credentials, id);
}

}  // namespace

bool TMyWebJax::deleteFile(std::int64_t fileID) {
  TJaxOperation op("deleteFile");
  op.voidReply = true;
  op.raisePermissionDenied = true;
  return Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    ChangeItem("deleteFile", fileID, web, ids);
  });
}

bool TMyWebJax::deleteFileFinal(std::int64_t fileID) {
  return Execute(TJaxOperation("deleteFileFinal", TEndPolicy::epLog),
                 [&](THTTPRIOEx& web, const TIdentification& ids) {
                   ChangeItem("deleteFileFinal", fileID, web, ids);
                 });
}

}  // namespace vexil
