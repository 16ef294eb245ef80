#include "localservice/SoapCall.h"

namespace vexil {
namespace {

// A report about one of the caller's files or folders: checked, then taken.
TSoapValue Report(TSoapCall& call, bool isFile) {
  CallerItem(call, isFile, call.Arg<std::int64_t>(2));
  return {};
}

}  // namespace

// The reports around transfers. Uploads and downloads themselves come with
// the transfer protocol.
void AddTransferOperations(TSoapHandlers& h) {
  h["downloadFinished"] = [](TSoapCall& c) { return Report(c, true); };
  h["syncFinished"] = [](TSoapCall& c) { return Report(c, true); };
  h["markSynchronized"] = [](TSoapCall& c) { return Report(c, false); };
  h["getNewFileDataCenter"] = [](TSoapCall&) { return ToValue(std::int64_t{1}); };
}

}  // namespace vexil
