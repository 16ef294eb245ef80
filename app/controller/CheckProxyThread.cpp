/*
 * Runs one connection test on a worker thread and leaves the verdict in ResultText, which starts
 * as a failure text, is emptied by a working connection or replaced by the message of the
 * program's own exception, while a stop seen at the start or the end sets Aborted.
 */
#include "app/controller/CheckProxyThread.h"

#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/InetCheck.h"

namespace vexil {

namespace {

constexpr unsigned kProxyTimeOutMs = 10000;
constexpr unsigned kDirectTimeOutMs = 4000;

}  // namespace

TCheckProxyThread::TCheckProxyThread() : counter_(&TThreadCount::CheckProxy) {
  SetFreeOnTerminate(true);
}

void TCheckProxyThread::Execute() {
  ResultText.clear();
  if (Terminated()) {
    Aborted = true;
    return;
  }
  try {
    const TDesktop& desktop = Desktop();
    const bool secure = desktop.AllowSSLFromAPI || CanUseSSL();
    // Set before the test runs, so a refused connection or a foreign exception leaves a text to
    // show; an empty one would read as success.
    ResultText =
        TranslatedText("Infos", secure ? "ProxySSLConnectionFailed" : "ProxyConnectionFailed");
    const std::string address = SwitchUrlScheme(desktop.ApiAddr(), secure);
    const unsigned timeOut = ProxyOpt.UseProxy ? kProxyTimeOutMs : kDirectTimeOutMs;
    if (TestInetConnection(ProxyOpt, address, true, nullptr, timeOut)) ResultText.clear();
  } catch (const std::exception& E) {
    Log().AddException("TCheckProxyThread.Execute", E, "");
    const auto* own = dynamic_cast<const Exception*>(&E);
    if (own != nullptr && !own->Message().empty()) ResultText = own->Message();
  }
  // A test given up as the program stops proves nothing either way.
  if (Terminated() || CheckExit(false)) Aborted = true;
}

}  // namespace vexil
