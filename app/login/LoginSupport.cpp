#include "app/login/LoginSupport.h"

#include <chrono>

#include "app/controller/ControllerSupport.h"
#include "app/controller/MainController.h"
#include "foundation/BuildSettings.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "platform/Clock.h"
#include "serverapi/AccountWorkers.h"

namespace vexil {

bool AllFilled(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) {
    if (Trimmed(text).empty()) return false;
  }
  return true;
}

std::string InstallPage() {
  return std::string(build::kProductSite) + "/install.jsp?ref=desktop";
}

WindowHandle MainWindowHandle() {
  return MainControllerExists() ? MainController().Handle() : 0;
}

void PostToMain(std::uint32_t msg, WParam wParam, LParam lParam) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(MainWindowHandle(), msg, wParam, lParam);
  }
}

void HideMainWindow() {
  if (!MainControllerExists()) return;
  if (ISyncForm* form = MainController().CurrentSyncForm()) form->Hide();
}

std::string WorkerResult(TThread& Sender) {
  if (auto* worker = dynamic_cast<TAccountWorker*>(&Sender)) return worker->resultText.Get();
  return "error";
}

void WaitWhile(const std::function<bool()>& busy) {
  while (busy()) {
    if (CheckExit(false)) throw TEmptyException();
    InterfaceController()->ProcessMessages();
    // Not the connection gate's pause: it refuses to wait for nobody signed
    // in, and the forgotten-password check comes before any sign-in.
    Clock().Sleep(std::chrono::milliseconds(10));
  }
}

}  // namespace vexil
