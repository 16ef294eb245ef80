/*
 * Changes the application's status, pause, sign-in and link flags and tells the layers above
 * through the installable services and messages posted to the main window. Pause and Resume do not
 * store the status themselves: they set the gate's flag, and the gate answers through
 * SetAppStatus, whose value WaitIfPaused polls. Two helpers cut service addresses apart by their
 * text alone.
 */
#include "foundation/Desktop.h"

#include <cctype>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/WindowMessages.h"

namespace vexil {
namespace {

constexpr int kPausedRoundMs = 2000;
constexpr unsigned kPausedSliceMs = 50;

// An empty service answers its default; the first such use of each is logged
// so that a missing wire-up shows.
template <class F>
F Service(const Seam<F>& seam, std::atomic<unsigned>& reported, unsigned bit, const char* name) {
  F fn = seam.Get();
  // fetch_or returns the bits from before, so among threads that find the service empty at the
  // same moment just one logs it. Each service needs a bit of its own; Pause and Resume share bit
  // 1 because they use the same service.
  if (!fn && (reported.fetch_or(1U << bit) & (1U << bit)) == 0) {
    if (TLog* log = gLog.Get()) {
      log->AddText(std::string("Service '") + name + "' not installed", "TDesktop");
    }
  }
  return fn;
}

void PostToMain(std::uint32_t msg, WParam wParam = 0, LParam lParam = 0) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), msg, wParam, lParam);
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TDesktop::TDesktop() = default;
TDesktop::~TDesktop() = default;

void TDesktop::SetAppStatus(TApplicationStatus Value) {
  // The requested value is compared, not the one that comes out below: with asPaused stored, a
  // request for asNormal that the service answers with asPaused still posts both messages.
  if (Value == FAppStatus.load()) return;
  if (Value == TApplicationStatus::asNormal) {
    const auto applies =
        Service(Services.StatusThatApplies, Services.reportedEmpty, 0, "StatusThatApplies");
    if (applies) Value = applies();
  }
  FAppStatus.store(Value);
  PostToMain(WM_PROCESSING_STATUS, static_cast<WParam>(ProcessingFormStatus.load()),
             InProcess ? 1 : 0);
  PostToMain(WM_UPDATE_SFOLDER_STATUS);
}

void TDesktop::WaitIfPaused() {
  while (GetPaused()) TMyProc::MySleep(kPausedRoundMs, kPausedSliceMs);
}

void TDesktop::Pause(bool FLockResume) {
  const TApplicationStatus status = AppStatus();
  if (status == TApplicationStatus::asPaused || status == TApplicationStatus::asWaitForLogin) {
    return;
  }
  const auto setPaused =
      Service(Services.SetPausedFlag, Services.reportedEmpty, 1, "SetPausedFlag");
  // Without the service nothing gets paused, so lockResume must stay as it is.
  if (!setPaused) return;
  setPaused(true);
  lockResume = FLockResume;
}

void TDesktop::Resume() {
  const auto setPaused =
      Service(Services.SetPausedFlag, Services.reportedEmpty, 1, "SetPausedFlag");
  lockResume = false;
  if (setPaused) setPaused(false);
}

void TDesktop::SetLoggedIn(bool Value) {
  FLoggedIn = Value;
  const auto show =
      Service(Services.ShowAccountStatus, Services.reportedEmpty, 4, "ShowAccountStatus");
  if (show) show(Value);
}

void TDesktop::SetLinked(bool Value) {
  // exchange reads and sets in one step, so of two threads making the same change just one
  // installs or removes the handler.
  if (FLinked.exchange(Value) == Value) return;
  const auto install =
      Service(Services.SetDBErrorHandler, Services.reportedEmpty, 2, "SetDBErrorHandler");
  if (install) install(Value);
  PostToMain(WM_UPDATE_SFOLDER_STATUS);
}

void TDesktop::SendTestEvent(const std::string& Msg) {
  const auto send = Service(Services.SendTestEvent, Services.reportedEmpty, 3, "SendTestEvent");
  if (send) send(Msg);
}

std::string TDesktop::DeleteFileNameFromUrl(const std::string& AAddr) {
  const std::string lower = Lower(AAddr);
  constexpr std::string_view kDownload = "/download/";
  const std::size_t download = lower.find(kDownload);
  const std::size_t query = lower.find('?');
  if (lower.find("fordownloadhelper=true") != std::string::npos || download == std::string::npos ||
      query == std::string::npos) {
    return AAddr;
  }
  // Positions found in the lower-cased copy hold for AAddr too, as lower-casing goes byte by byte.
  // "Host/download/Ab/f.txt?X=1" becomes "host/download/Ab/?X=1"; with no "/" between the
  // segment's start and the query, the segment is dropped.
  const std::size_t segment = download + kDownload.size();
  // The segment's "/" counts only before the query.
  const std::size_t slash = AAddr.find('/', segment);
  const std::string next =
      slash == std::string::npos || slash > query ? "" : AAddr.substr(segment, slash - segment + 1);
  return lower.substr(0, segment) + next + AAddr.substr(query);
}

std::string TDesktop::ExtractServerFromUrl(const std::string& AAddr) {
  const std::size_t download = Lower(AAddr).find("/download/");
  return download == std::string::npos ? AAddr : AAddr.substr(0, download);
}

}  // namespace vexil
