/*
 * Sends one password-reset request for Login and leaves the answer in resultText; a missing API
 * object is thrown as TEmptyException, so it reaches ReportFailure like a failed request.
 */
#include "app/controller/RemindThread.h"

#include "foundation/Exceptions.h"
#include "foundation/MyObjects.h"
#include "serverapi/MyWeb.h"

namespace vexil {

void TRemindThread::Execute() {
  NameSelf();
  resultText = std::string();
  try {
    PostStatus(TProcessingFormStatus::pfsRemindPass);
    const IMyWeb web = AcquireMyWeb();
    if (!web) throw TEmptyException();
    resultText = web->ResetPassword(Login);
  } catch (...) {
    ReportFailure("TRemindThread.Execute");
  }
}

}  // namespace vexil
