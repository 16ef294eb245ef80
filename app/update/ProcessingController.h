#pragma once

#include <memory>
#include <string>

#include "app/forms/SyncFormController.h"
#include "app/update/ProcessingForm.h"
#include "foundation/InterfaceController.h"
#include "platform/MessageBus.h"

namespace vexil {

// The controller of one progress window (window class "TfProcessing"), made
// by the window factory under "TProcessingController" for every window. It
// keeps what the window is to show (showProgress, processStatus), publishes
// the window's handle as the application state's processingHandle while
// the window exists, and carries out the messages that workers post to that
// handle. Main thread; every handler logs its failure under
// "TProcessingController.<handler>" and swallows it.
class TProcessingController : public TSyncFormController {
 public:
  ~TProcessingController() override;

  std::string GetFormClass() override { return kProcessingForm; }
  // The attached window; nil without one.
  IProcessingForm* Form();

  bool showProgress = false;
  TProcessingFormStatus processStatus = TProcessingFormStatus::pfsNone;

  // The window was made: its animation frames, its handle published.
  void OnFormCreate(IProcessingForm* AForm);
  // The window shows: the status it was opened with, busy.
  void FormShow();
  // The window closes and goes; its handle is no longer published.
  TCloseAction FormClose();
  // The window goes (also without closing, when a newer one replaces it).
  void FormDestroy();

  // The messages of the window's handle: 0x401 (status in wParam, lParam 1
  // busy, 0 done), 0x40C (bar position in wParam, clamped to 0..100), 0x40D
  // (the update is downloaded: the window closes and the main window is
  // asked to offer the update). Others answer 0.
  LResult WindowProc(Message& message);
  void SetProcessingStatus(WParam AStatus, LParam AInProcess);
  void SetProgress(WParam APosition);
  void updateDownloaded();

  // The end of the update download's start: a reason it gave is shown as
  // an error notice and the window closes.
  void OnGetProgramUpdateTerminate(const std::string& resultText);

 private:
  // The taskbar button's state, the text and animation; a done step of no
  // status closes the window.
  void ShowStatus(bool AShow, TProcessingFormStatus AStatus);
  WindowHandle published_ = 0;
};

// The application state's opening of the progress window (the main window's
// 0x40F and the update download): nothing while an abort is pending (the
// work ended before this request; the flag is cleared); otherwise the tray
// balloon goes, a progress window still open is replaced by a new one whose
// handle is published, shown and brought to the front with the status busy
// - unless the work ended while it was being made, when the flag is cleared
// and the new window closes. Answers the window shown, or nil. Main thread;
// failures are logged and passed on.
IProcessingForm* OpenProcessingForm(TProcessingFormStatus processStatus, bool showProgress);
// The open progress window's controller, nil when none is open.
TProcessingController* OpenProcessingController();
// Lets go of the last progress window's controller (program unload).
void FreeProcessingController() noexcept;

}  // namespace vexil
