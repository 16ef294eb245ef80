#pragma once

#include <string>

#include "serverapi/MyWebJax.h"
#include "serverapi/ReplyValues.h"

namespace vexil {

// One server operation with the attempt's identification texts first.
template <class R, class... A>
R Ask(THTTPRIOEx& web, const TIdentification& ids, const char* operation, const A&... args) {
  return web.Call<R>(operation, ids.identity, ids.credentials, args...);
}

// The same for object and array replies, read strictly.
template <class T, class... A>
std::optional<T> AskObject(THTTPRIOEx& web, const TIdentification& ids, const char* operation,
                           const A&... args) {
  return CallForObject<T>(web, operation, ids.identity, ids.credentials, args...);
}
template <class T, class... A>
TReplyItems<T> AskItems(THTTPRIOEx& web, const TIdentification& ids, const char* operation,
                        const A&... args) {
  return CallForItems<T>(web, operation, ids.identity, ids.credentials, args...);
}

// The attempt of an operation on one id without a reply value.
inline auto OneId(const char* operation, std::int64_t id) {
  return [=](THTTPRIOEx& web, const TIdentification& ids) { Ask<void>(web, ids, operation, id); };
}

// Where an upload is finished: the upload server's host (scheme kept) with
// the path of the wrapper's own API address; empty (the wrapper's own
// binding) when `uploadURL` names no server.
std::string UploadFinishAddress(const std::string& uploadURL, const std::string& apiAddr);

}  // namespace vexil
