#include "transfer/DownloadPage.h"

#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "serverapi/IdHTTPEx.h"

namespace vexil {

TDownloadPageThread::TDownloadPageThread(std::string AURL) : FURL(std::move(AURL)) {}

TDownloadPageThread::~TDownloadPageThread() {
  TerminateAndWait();
}

void TDownloadPageThread::Execute() {
  TIdHTTPEx http;
  http.ApplyUserProxy();
  http.followRedirects = true;
  try {
    const THttpResponse response = http.Get(FURL);
    ResponseText = response.body;
    ResponseCode = response.status;
  } catch (const EHttpProtocolError& E) {
    if (TLog* log = gLog.Get()) log->AddException("TDownloadPageThread.Execute", E);
    ResponseCode = E.Code();
    ResponseText = E.Body().empty() ? std::string(E.what()) : E.Body();
  } catch (const std::exception& E) {
    if (TLog* log = gLog.Get()) log->AddException("TDownloadPageThread.Execute", E);
    ResponseCode = -1;
    ResponseText = E.what();
  }
}

std::string DownloadPage(const std::string& URL) {
  TDownloadPageThread thread(URL);
  thread.Start();
  thread.WaitFor();
  if (thread.ResponseCode / 100 != 2) throw TConnectException(thread.ResponseText);
  return thread.ResponseText;
}

}  // namespace vexil
