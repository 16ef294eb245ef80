/*
 * Runs the progress window from opening to closing and turns the messages of its handle into calls
 * on the form. Opening stores the new controller in one shared slot, creates the window, fills in
 * what it is to show and only then lays it out and shows it. Later status changes and the first
 * showing both go through ShowStatus, which drives the taskbar and the form together. The
 * application state's processingHandle and ProcessingAbortFlag link the window to the rest of the
 * program.
 */
#include "app/update/ProcessingController.h"

#include <algorithm>
#include <exception>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/WindowMessages.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

// The last progress window's controller: the window it made lives on the
// main thread, the controller as long as it is the newest.
std::shared_ptr<TProcessingController>& Newest() {
  static std::shared_ptr<TProcessingController> controller;
  return controller;
}

template <class F>
void Guarded(const char* context, F&& work) {
  try {
    work();
  } catch (...) {
    LogCurrentException(context);
  }
}

// WParam is unsigned, so the upper bound alone also turns away negative values.
bool KnownStatus(WParam status) {
  return status <= static_cast<WParam>(TProcessingFormStatus::pfsInstallApp);
}

void SetTaskbarState(TTaskState state) {
  if (!MainControllerExists()) return;
  if (const auto taskbar = MainController().GetWinSevenConnect()) taskbar->SetProgressState(state);
}

}  // namespace

TProcessingController::~TProcessingController() {
  FormDestroy();
}

IProcessingForm* TProcessingController::Form() {
  return dynamic_cast<IProcessingForm*>(CurrentSyncForm());
}

void TProcessingController::OnFormCreate(IProcessingForm* AForm) {
  Guarded("TProcessingController.OnFormCreate", [&] {
    AttachForm(AForm);
    // A failure while the animation is set up is caught here, so the handle is still published and
    // messages can reach the window.
    try {
      AForm->DoFormCreate();
    } catch (...) {
      LogCurrentException("TfProcessing.DoFormCreate");
    }
    published_ = AForm->GetHandle();
    if (const auto desktop = gDesktop.Get()) desktop->processingHandle = published_;
  });
}

void TProcessingController::FormShow() {
  Guarded("TProcessingController.FormShow", [&] { ShowStatus(true, processStatus); });
}

TCloseAction TProcessingController::FormClose() {
  Guarded("TProcessingController.FormClose", [&] { FormDestroy(); });
  return caFree;
}

// Only this window's handle is taken back: a newer window published its own.
void TProcessingController::FormDestroy() {
  // Closing, replacement and the destructor all come here; the zeroed field makes a repeated call
  // do nothing.
  if (published_ == 0) return;
  if (const auto desktop = gDesktop.Get()) {
    // A copy, because a failed compare_exchange_strong writes the value it found into its first
    // argument.
    WindowHandle mine = published_;
    desktop->processingHandle.compare_exchange_strong(mine, 0);
  }
  published_ = 0;
}

LResult TProcessingController::WindowProc(Message& message) {
  switch (message.msg) {
    case WM_PROCESSING_STATUS:
      SetProcessingStatus(message.wParam, message.lParam);
      break;
    case WM_UPDATE_PROGRESS:
      SetProgress(message.wParam);
      break;
    case WM_UPDATE_DOWNLOADED:
      updateDownloaded();
      break;
    default:
      break;
  }
  return 0;
}

void TProcessingController::SetProcessingStatus(WParam AStatus, LParam AInProcess) {
  Guarded("TProcessingController.SetProcessingStatus", [&] {
    if (!KnownStatus(AStatus)) {
      Log().AddText("Unknown processing status " + std::to_string(AStatus),
                    "TProcessingController.SetProcessingStatus");
    }
    ShowStatus(AInProcess != 0, static_cast<TProcessingFormStatus>(AStatus));
  });
}

void TProcessingController::ShowStatus(bool AShow, TProcessingFormStatus AStatus) {
  IProcessingForm* form = Form();
  if (form == nullptr) return;
  SetTaskbarState(AShow ? TTaskState::Identerminate : TTaskState::Noprogres);
  form->Processing(AShow, AStatus);
  // Kept last, so the form is not touched once it has been told to close.
  if (!AShow && AStatus == TProcessingFormStatus::pfsNone) form->Close();
}

void TProcessingController::SetProgress(WParam APosition) {
  Guarded("TProcessingController.SetProgress", [&] {
    // A negative position arrives as a very large unsigned one.
    const auto position = static_cast<std::intptr_t>(APosition);
    // Signed again before clamping, -5 becomes 0; clamped as unsigned it would become 100.
    if (IProcessingForm* form = Form())
      form->SetProcessPosition(static_cast<int>(std::clamp<std::intptr_t>(position, 0, 100)));
  });
}

void TProcessingController::updateDownloaded() {
  Guarded("TProcessingController.updateDownloaded", [&] {
    if (IProcessingForm* form = Form()) form->Close();
    // Posted whether or not a progress window was open, so the offer does not depend on the form.
    if (const auto controller = gInterfaceController.Get())
      controller->PostMessage(controller->MainHandle(), WM_SUGGEST_UPDATE, 0, 0);
  });
}

void TProcessingController::OnGetProgramUpdateTerminate(const std::string& resultText) {
  Guarded("TProcessingController.OnGetProgramUpdateTerminate", [&] {
    // An empty text means no reason was given, and the window stays open.
    if (resultText.empty()) return;
    TMyProc::ShowBalloonHint(resultText, htError, false);
    if (IProcessingForm* form = Form()) form->Close();
  });
}

IProcessingForm* OpenProcessingForm(TProcessingFormStatus processStatus, bool showProgress) {
  try {
    const auto desktop = gDesktop.Get();
    // Reading the flag also clears it, so one abort cancels one opening and the next request goes
    // through.
    if (desktop && desktop->ProcessingAbortFlag.exchange(0) == 1) return nullptr;
    if (const auto tray = GetTrayIcon()) tray->HideBalloonHint();
    if (Newest()) {
      if (IProcessingForm* old = Newest()->Form()) {
        // The old handle is taken back before the close, while the slot still holds the old
        // controller; the assignment below lets go of it.
        Newest()->FormDestroy();
        old->Close();
      }
    }
    auto controller = NewController(kProcessingWindow);
    if (!controller) return nullptr;
    Newest() = controller;
    controller->CreateSyncForm();
    IProcessingForm* form = controller->Form();
    if (form == nullptr) return nullptr;
    // Both fields are set before AfterFormCreate and Show, because the layout uses showProgress
    // and FormShow reads processStatus.
    controller->showProgress = showProgress;
    controller->processStatus = processStatus;
    form->AfterFormCreate();
    if (!desktop || desktop->ProcessingAbortFlag.load() == 0) {
      form->Show();
      form->BringToFront();
      return controller->Form();
    }
    // desktop is not null here: a null one takes the branch above.
    desktop->ProcessingAbortFlag.exchange(0);
    form->Close();
    return nullptr;
  } catch (...) {
    LogCurrentException("TDesktop.OpenProcessingForm");
    throw;
  }
}

// The slot keeps its ownership, so a caller should not hold the pointer across another opening or
// FreeProcessingController.
TProcessingController* OpenProcessingController() {
  TProcessingController* controller = Newest().get();
  return controller != nullptr && controller->Form() != nullptr ? controller : nullptr;
}

void FreeProcessingController() noexcept {
  Newest().reset();
}

}  // namespace vexil
