/*
 * Fetches the text of one page on a separate thread while the caller waits. The thread stores
 * either the reply or the failure in its public fields and raises nothing itself; DownloadPage
 * reads them only after WaitFor and turns anything but a 2xx status into an exception on the
 * caller's thread.
 */
#include "transfer/DownloadPage.h"

#include <memory>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "platform/Http.h"
#include "serverapi/IdHTTPEx.h"

namespace vexil {

TDownloadPageThread::TDownloadPageThread(const std::string& AURL) : FURL(AURL) {
  TThread::Start();
}

TDownloadPageThread::~TDownloadPageThread() {
  TerminateAndWait();
}

void TDownloadPageThread::Execute() {
  TIdHTTPEx http;
  http.ApplyUserProxy();
  http.followRedirects = true;
  http.errorStatusAsReply = true;
  try {
    const THttpResponse reply = http.Get(FURL);
    ResponseText = reply.body;
    ResponseCode = reply.status;
  } catch (const std::exception& E) {
    Log().AddException("TDownloadPageThread.Execute", E);
    const auto* protocol = dynamic_cast<const EHttpProtocolError*>(&E);
    // A failure without an HTTP status becomes -1, which divides to 0 in DownloadPage and so
    // counts as failed.
    ResponseCode = protocol != nullptr ? protocol->Code() : -1;
    ResponseText = protocol != nullptr && !protocol->Body().empty() ? protocol->Body() : E.what();
  }
}

std::string DownloadPage(const std::string& URL) {
  auto thread = std::make_unique<TDownloadPageThread>(URL);
  thread->WaitFor();
  if (thread->ResponseCode / 100 == 2) return thread->ResponseText;
  throw TConnectException(thread->ResponseText);
}

}  // namespace vexil
