/*
 * Routes a window message to one call on the handler. Dispatch deals with closing first, then with
 * messages registered by name, and looks the rest up in a table from message number to a small row
 * function. The row functions unpack wParam, lParam or the typed payload, and most answer 0. A
 * payload of the wrong type is thrown as TWrongPayload and ends in Dispatch, which logs it and
 * drops the message.
 */
#include "app/mainwindow/MainMessageMap.h"

#include <any>
#include <cstdio>
#include <unordered_map>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/WindowMessages.h"
#include "serverapi/AccountServices.h"

namespace vexil {
namespace {

using H = IMainMessageHandler;
using TRow = LResult (*)(H& handler, Message& message);

// A message whose payload is not the type its number carries.
struct TWrongPayload {};

// The payload as T; null when the message carries none.
template <class T>
const T* Payload(const Message& message) {
  // An empty payload gives null and a mismatch throws, so a caller can tell "left out" from
  // "wrong". any_cast needs the exact type: a `const char*` does not pass as std::string. The
  // pointer looks into the message and is good only as long as that payload lives.
  if (!message.payload.has_value()) return nullptr;
  if (const T* value = std::any_cast<T>(&message.payload)) return value;
  throw TWrongPayload{};
}

// For rows that cannot work without their payload: an empty one is treated like a wrong one, and
// the message is dropped.
template <class T>
const T& RequiredPayload(const Message& message) {
  const T* value = Payload<T>(message);
  if (value == nullptr) throw TWrongPayload{};
  return *value;
}

std::uint8_t LowByte(std::uintptr_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// A 64-bit folder id travels split: the high half in wParam, the low half in
// lParam (read without its sign).
std::int64_t JoinedId(const Message& m) {
  // wParam is widened before the shift, and lParam is cut to 32 unsigned bits so that a negative
  // value does not fill the high half with ones. wParam 1 with lParam -1 gives 0x1FFFFFFFF.
  const std::uint64_t high = static_cast<std::uint64_t>(m.wParam) << 32;
  return static_cast<std::int64_t>(high | static_cast<std::uint32_t>(m.lParam));
}

// Row makers: the operation and how its argument is read.
template <auto Op>
LResult Plain(H& h, Message&) {
  (h.*Op)();
  return 0;
}
// The handler method is a template argument, so each use becomes a plain function of the TRow type
// and needs no captured state.
template <auto Op>
LResult WLowByte(H& h, Message& m) {
  (h.*Op)(LowByte(m.wParam));
  return 0;
}
template <auto Op>
LResult FolderId(H& h, Message& m) {
  (h.*Op)(JoinedId(m));
  return 0;
}
template <auto Op>
LResult Both(H& h, Message& m) {
  (h.*Op)(m.wParam, m.lParam);
  return 0;
}
template <auto Op>
LResult WFlag(H& h, Message& m) {
  (h.*Op)(m.wParam != 0);
  return 0;
}
template <auto Op>
LResult WValue(H& h, Message& m) {
  (h.*Op)(m.wParam);
  return 0;
}
// Lets two messages share one method: the run-out message calls OnFreeSpaceLimit with false, the
// low-space one with true.
template <auto Op, bool Value>
LResult Fixed(H& h, Message&) {
  (h.*Op)(Value);
  return 0;
}

// The handler takes lParam first and wParam second, the reverse of `Both`, which is why this
// message has its own row.
LResult ProcessingStatus(H& h, Message& m) {
  h.OnSetProcessingStatusMessage(m.lParam, m.wParam);
  return 0;
}
LResult BalloonHint(H& h, Message& m) {
  h.OnShowBalloonHintMessage(RequiredPayload<std::string>(m), static_cast<THintTypeEx>(m.wParam));
  return 0;
}
LResult OpenLoginForm(H& h, Message& m) {
  const std::string* path = Payload<std::string>(m);
  h.OnOpenLoginFormMessage(LowByte(m.wParam), path ? *path : std::string());
  return 0;
}
// No payload means no particular task, passed on as null. The handler's answer goes back to the
// sender, unlike in the rows that return 0.
LResult DeleteOnServer(H& h, Message& m) {
  TSyncTask* const* task = Payload<TSyncTask*>(m);
  return h.OnSetActionForDeleteOnServerMessage(task ? *task : nullptr);
}
// The hint may be null, and it points into the message, so it is valid only during the call.
LResult ShowHint(H& h, Message& m) {
  h.OnShowHintMessage(Payload<RHintMess>(m));
  return 0;
}
LResult NeedVerification(H& h, Message& m) {
  h.OnNeedVerificationMessage(LowByte(static_cast<std::uintptr_t>(m.lParam)));
  return 0;
}
// The relogin type is the low byte of lParam. The second argument is true for each wParam except
// 1, so a sender that leaves wParam at 0 gets true.
LResult NeedRelogin(H& h, Message& m) {
  h.OnNeedReloginMessage(ToReloginType(LowByte(static_cast<std::uintptr_t>(m.lParam))),
                         m.wParam != 1);
  return 0;
}
LResult CopyDataRow(H& h, Message& m) {
  return h.OnCopyDataMessage(RequiredPayload<CopyData>(m));
}
// The system may end the session: the answer is yes, and the exit runs.
LResult QueryEndSession(H& h, Message&) {
  // Exceptions are caught here and not left to Dispatch, whose answer after a throw is 0, which
  // would refuse the end of the session.
  try {
    h.SyncExit();
  } catch (...) {
  }
  return 1;
}
// Runs a posted function on the thread that dispatches. The payload must be a
// std::function<void()> itself; a bare lambda stored in the message counts as a wrong type.
LResult Synchronize(H&, Message& m) {
  RequiredPayload<std::function<void()>>(m)();
  return 0;
}

// Built once, on the first call. A number entered twice would keep just one of its rows without
// any error, so check for an existing row before adding one.
const std::unordered_map<std::uint32_t, TRow>& Rows() {
  static const std::unordered_map<std::uint32_t, TRow> rows = {
      {WM_PROCESSING_STATUS, ProcessingStatus},
      {WM_SHOW_BALLOON_HINT, BalloonHint},
      {WM_ANIMATE_TRAY_ICON, WLowByte<&H::OnAnimateTrayIconMessage>},
      {WM_SHOW_SFOLDER_STATUS, WFlag<&H::OnShowSFolderStatusMessage>},
      {WM_FILL_SPACE_BAR, Plain<&H::OnFillSpaceBarMessage>},
      {WM_OPEN_LOGIN_FORM, OpenLoginForm},
      {WM_SHOW_ACCOUNT_STATUS, WLowByte<&H::OnShowAccountStatusMessage>},
      {WM_UPDATE_ACTIVE_STATUS, WLowByte<&H::OnUpdateActiveStatusMessage>},
      {WM_ENABLE_ACTIVE_STATUS_TIMER, WLowByte<&H::OnEnableActiveStatusTimerMessage>},
      {WM_SUGGEST_UPDATE, Plain<&H::OnSuggestUpdateMessage>},
      {WM_OPEN_PROCESSING_FORM, Both<&H::OnOpenProcessingFormMessage>},
      {WM_SET_MOVE_PROGRESS, Both<&H::OnSetMoveProgressMessage>},
      {WM_SET_ANALYZE_PROGRESS, Both<&H::OnSetAnalyzeProgressMessage>},
      {WM_SYNC_FOLDER_MISSING, FolderId<&H::OnSyncFolderMissingMessage>},
      {WM_UPDATE_ANALYSIS_STATUS, FolderId<&H::OnUpdateAnalysisStatusMessage>},
      {WM_UPDATE_SFOLDER_STATUS, Plain<&H::OnUpdateSFolderStatusMessage>},
      {WM_SET_ACTION_FOR_DELETE_ON_SERVER, DeleteOnServer},
      {WM_DELETE_ACTION_CHOSEN, Both<&H::OnDeleteActionChosenMessage>},
      {WM_SHOW_HINT, ShowHint},
      {WM_SHOW_NO_SPACE_FREE_ACC, Plain<&H::OnShowNoSpaceFreeAccMessage>},
      {WM_SHOW_HINT_EX, Plain<&H::OnShowHintExMessage>},
      {WM_FREE_SPACE_RUN_OUT, Fixed<&H::OnFreeSpaceLimit, false>},
      {WM_FREE_SPACE_LOW, Fixed<&H::OnFreeSpaceLimit, true>},
      {WM_NEED_VERIFICATION, NeedVerification},
      {WM_CHANGE_LANGUAGE, Plain<&H::OnChangeLanguageMessage>},
      {WM_SHOW_MESS_UPLOAD, Plain<&H::OnShowMessUploadMessage>},
      {WM_SHOW_MESS_DOWNLOAD, Plain<&H::OnShowMessDownloadMessage>},
      {WM_SHOW_TASKS_FORM, WValue<&H::OnShowTasksFormMessage>},
      {WM_INET_STATE_CHANGED, WFlag<&H::OnInetStateChangedMessage>},
      {WM_NEED_RELOGIN, NeedRelogin},
      {WM_VERIFIED_CHANGED, Plain<&H::OnVerifiedChangedMessage>},
      {WM_COPYDATA, CopyDataRow},
      {WM_ACTIVATEAPP, WFlag<&H::OnActivateAppMessage>},
      {WM_POWERBROADCAST, WValue<&H::OnPowerBroadCast>},
      {WM_QUERYENDSESSION, QueryEndSession},
      {WM_SYNCHRONIZE, Synchronize},
  };
  return rows;
}

void LogDropped(const Message& message) {
  char text[96];
  std::snprintf(text, sizeof text, "Message 0x%X dropped: its payload is of another type",
                message.msg);
  if (TLog* log = gLog.Get()) log->AddText(text, "TfMain.WndProc");
}

}  // namespace

TMainMessageMap::TMainMessageMap(IMainMessageHandler& handler, std::function<void()> postQuit)
    : handler_(handler), postQuit_(std::move(postQuit)) {}

// The registered messages have their ids only at run time. A tray host that
// came (back) shows the icon again; the screenshot message stays unhandled
// for the default processing.
void TMainMessageMap::DispatchRegistered(const Message& message) {
  if (message.msg == Bus().RegisterWindowMessage(kTaskbarCreated)) {
    handler_.AddTrayIcon();
  } else if (message.msg == Bus().RegisterWindowMessage(kHandleScreenshotMessageName)) {
    handler_.ThreadSaveScreenshot();
  }
}

LResult TMainMessageMap::Dispatch(Message& message) {
  try {
    // OnCloseQuery is asked for WM_CLOSE only. A refused close falls through to the table, where
    // WM_CLOSE has no row, so the answer is 0 and the window stays.
    const bool closes = message.msg == WM_CLOSE && handler_.OnCloseQuery();
    if (message.msg == WM_DESTROY || closes) {
      if (postQuit_) postQuit_();
      return 0;
    }
    // Registered numbers are given out at run time and cannot stand in the fixed table, so they
    // branch off before the lookup.
    if (message.msg >= kFirstRegisteredMessage) {
      DispatchRegistered(message);
      return 0;
    }
    const auto row = Rows().find(message.msg);
    return row == Rows().end() ? 0 : row->second(handler_, message);
  } catch (const TWrongPayload&) {
    LogDropped(message);
  } catch (...) {
    // No exception leaves the window procedure: it is logged if a log exists, and the answer is 0.
    if (gLog.Get()) LogCaught("TfMain.WndProc");
  }
  return 0;
}

}  // namespace vexil
