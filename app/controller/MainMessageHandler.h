#pragma once

#include <cstdint>
#include <string>

#include "foundation/Notifications.h"
#include "platform/MessageBus.h"
#include "platform/SystemMessages.h"
#include "serverapi/ConnectionGate.h"

namespace vexil {

class TSyncTask;
struct RHintMess;

// What the main window's messages ask of the main controller: one operation
// per message, its parameters already read the way the message defines them
// (low bytes, 64-bit folder ids joined, payloads unpacked). Main thread, one
// call at a time in the order the messages arrived. Every operation catches
// and logs its own failures, so none reaches the message loop.
class IMainMessageHandler {
 public:
  virtual ~IMainMessageHandler() = default;

  // The system's messages and the registered ones.
  virtual void OnActivateAppMessage(bool AActivate) = 0;
  // The answer goes back to the process that sent the text.
  virtual LResult OnCopyDataMessage(const CopyData& AData) = 0;
  virtual void OnPowerBroadCast(WParam AEvent) = 0;
  // Whether the window may close (WM_CLOSE); a yes ends the loop.
  virtual bool OnCloseQuery() = 0;
  virtual void SyncExit() = 0;
  virtual void AddTrayIcon() = 0;
  virtual void ThreadSaveScreenshot() = 0;

  // The program's own messages, by number.
  virtual void OnSetProcessingStatusMessage(LParam AInProcess, WParam AStatus) = 0;        // 0x401
  virtual void OnShowBalloonHintMessage(const std::string& AText, THintTypeEx AKind) = 0;  // 0x403
  virtual void OnAnimateTrayIconMessage(std::uint8_t AValue) = 0;                          // 0x404
  virtual void OnShowSFolderStatusMessage(bool ALinked) = 0;                               // 0x405
  virtual void OnFillSpaceBarMessage() = 0;                                                // 0x406
  virtual void OnOpenLoginFormMessage(int APageIndex, const std::string& AFolderLocation) = 0;
  virtual void OnShowAccountStatusMessage(std::uint8_t AValue) = 0;  // 0x408
  // The low byte of wParam.
  virtual void OnUpdateActiveStatusMessage(WParam AValue) = 0;       // 0x409
  virtual void OnEnableActiveStatusTimerMessage(WParam AValue) = 0;  // 0x40B
  virtual void OnSuggestUpdateMessage() = 0;                         // 0x40E
  virtual void OnOpenProcessingFormMessage(WParam AStatus, LParam AShowProgress) = 0;
  virtual void OnSetMoveProgressMessage(WParam ADone, LParam ATotal) = 0;          // 0x410
  virtual void OnSetAnalyzeProgressMessage(WParam AStatus, LParam AProgress) = 0;  // 0x411
  virtual void OnSyncFolderMissingMessage(std::int64_t AId) = 0;                   // 0x419
  virtual void OnUpdateAnalysisStatusMessage(std::int64_t AId) = 0;                // 0x41A
  virtual void OnUpdateSFolderStatusMessage() = 0;                                 // 0x41B
  // The answer is DeleteQuestionResult of the user's choice, 0 for none.
  virtual LResult OnSetActionForDeleteOnServerMessage(TSyncTask* ATask) = 0;          // 0x41C
  virtual void OnDeleteActionChosenMessage(WParam AApplyForAll, LParam AAction) = 0;  // 0x427
  // Null when the message carries no record.
  virtual void OnShowHintMessage(const RHintMess* AHint) = 0;       // 0x426
  virtual void OnShowNoSpaceFreeAccMessage() = 0;                   // 0x428
  virtual void OnShowHintExMessage() = 0;                           // 0x42C
  virtual void OnFreeSpaceLimit(bool ALow) = 0;                     // 0x42D, 0x42E
  virtual void OnNeedVerificationMessage(std::uint8_t AValue) = 0;  // 0x469
  virtual void OnChangeLanguageMessage() = 0;                       // 0x4C9
  virtual void OnShowMessUploadMessage() = 0;                       // 0x4CB
  virtual void OnShowMessDownloadMessage() = 0;                     // 0x4CC
  virtual void OnShowTasksFormMessage(WParam AAction) = 0;          // 0x4CD
  virtual void OnInetStateChangedMessage(bool AConnected) = 0;      // 0x52C
  virtual void OnNeedReloginMessage(TReloginType AReloginType, bool AIgnoreFlag) = 0;  // 0x52D
  virtual void OnVerifiedChangedMessage() = 0;                                         // 0x52E
};

}  // namespace vexil
