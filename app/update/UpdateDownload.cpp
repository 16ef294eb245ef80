/*
 * Gets the transfer of the program's installer under way. A worker thread asks the service for the
 * address, fetches and stores the detached signature, notes the file's id in the update record,
 * and only then creates the task that the transfer engine takes over. A reason for not starting
 * travels in resultText to the end handler, which hands it to the progress window or, when that
 * window is gone, to a balloon. An empty text means there is nothing to report.
 */
#include "app/update/UpdateDownload.h"

#include <filesystem>
#include <utility>

#include "app/controller/DesktopOperations.h"
#include "app/update/ProcessingController.h"
#include "app/update/UpdateCheck.h"
#include "app/update/UpdateSignature.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/IniParams.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "model/MyItem.h"
#include "model/TransferRow.h"
#include "platform/Http.h"
#include "platform/PrivateFile.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"
#include "transfer/DownloadTaskResume.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using S = TProcessingFormStatus;

constexpr int kStartRetryMs = 1000;
constexpr unsigned kStartRetrySliceMs = 50;

// The installer's signature, fetched by a plain GET of at most
// kMaxSignatureBytes and kept as `file` (owner only) once it reads as one.
void FetchSignature(const std::string& url, const std::string& file) {
  TIdHTTPEx http;
  http.maxBodyBytes = kMaxSignatureBytes;
  http.followRedirects = true;
  http.ApplyUserProxy();
  // A program exit breaks the request off through this callback. The request then fails like one
  // with a network error, so the handler below asks CheckExit again; otherwise an exit would be
  // reported as a missing signature.
  http.abort = [] { return CheckExit(false); };
  THttpResponse reply;
  try {
    reply = http.Get(UpdateSignatureUrl(url));
  } catch (const EHttpReplyTooLarge&) {
    throw TMyException("The signature file is larger than " + std::to_string(kMaxSignatureBytes) +
                       " bytes");
  } catch (const EHttpError& E) {
    if (CheckExit(false)) throw TExitException();
    throw TMyException("No signature of the installer: " + std::string(E.what()));
  }
  std::string reason;
  // Only the form is tested here, because the installer is not there yet to compare with. A
  // malformed reply throws before anything is written, and a good one is stored as received, line
  // ending included.
  if (!DecodeUpdateSignature(reply.body, reason)) throw TMyException(reason);
  MakePrivateFolder(fs::path(file).parent_path());
  WritePrivateFile(file, reply.body);
}

// The download's end for the window that showed it, or for the user when
// that window is gone.
void EndOfStart(WindowHandle handle, const std::string& resultText) {
  TProcessingController* shown = OpenProcessingController();
  // Comparing handles tells the window that showed this download from one opened later. Handle 0
  // means no window was shown, so only a failure is told, by balloon.
  if (handle != 0 && shown != nullptr && shown->Form()->GetHandle() == handle) {
    shown->OnGetProgramUpdateTerminate(resultText);
  } else if (!resultText.empty()) {
    TMyProc::ShowBalloonHint(resultText, htError, false);
  }
}

}  // namespace

std::string UpdateSignatureUrl(const std::string& url) {
  // The suffix belongs to the path, so it goes before the first "?" or "#": "setup.exe?v=2"
  // becomes "setup.exe.sig?v=2", and plain "setup.exe" becomes "setup.exe.sig".
  const std::size_t end = url.find_first_of("?#");
  if (end == std::string::npos) return url + ".sig";
  return url.substr(0, end) + ".sig" + url.substr(end);
}

void TGetProgramUpdateThread::Execute() {
  NameSelf();
  resultText = std::string();
  try {
    PostStatus(S::pfsGetFileLink);
    TOwnedRef<TMyItem> item(new TMyItem);
    item->name = kUpdateFileName;
    item->isFile = true;
    item->size = 0;
    GetWSDLType();
    const IMyWeb web = AcquireMyWeb();
    if (!web) throw TExitException();
    const std::string url = web->getToolUrl(kUpdateAgent, kUpdateKey);
    if (url.empty()) throw TMyException(TranslatedText("Errors", "emptyURL"));
    // An address that names no file of the service could never be told
    // apart from another download, nor resumed.
    const std::int64_t id = TMyProc::GetFileId(url);
    if (id <= 0) throw TMyException("The installer's address names no file of the service: " + url);
    const std::string folder = Desktop().Path.tempDir;
    const std::string installer = TMyProc::ToPath(folder, kUpdateFileName);
    // The signature comes before the record and the task, so a failure here leaves neither of them
    // changed.
    FetchSignature(url, TLocalProc::UpdateSignatureFile(installer));
    item->id = id;
    item->directLink = url;
    ChangeUpdate([id](TUpdate& update) { update.id = id; });
    Log().AddText("Download update: " + item->name + ", " + folder + ", " + url,
                  "TGetProgramUpdateThread.Execute");
    TOwnedRef<TDownloadTask> task(
        AddAsDTask(*item, folder, 0, false, TUrlType::utUrlDownload, TProcessType::ptUpdate));
    if (!task) {
      // Without a task the id just recorded would name a transfer that does not exist, so it is
      // cleared before the failure is raised.
      ChangeUpdate([](TUpdate& update) { update.id = 0; });
      throw TMyException(TranslatedText("Errors", "downloadFile"));
    }
    // The program's own update is never held for a manual start.
    if (task->Status == TDownloadTaskStatus::dtsStoped)
      task->Status = TDownloadTaskStatus::dtsReady;
    // The installer is always stored under the same name, so one from an earlier update may still
    // lie there.
    task->ifFileExists = TIfFileExists::ifeOverwrite;
    // The loop ends when StartLoad accepts the task or an exception leaves it; each refusal is
    // followed by a wait of 1000 ms in slices of 50.
    while (!StartLoad(*task, TProcessType::ptUpdate, sourceHandle)) {
      TMyProc::MySleep(kStartRetryMs, kStartRetrySliceMs);
    }
    PostStatus(S::pfsDownloadUpdate);
  } catch (const TEmptyException&) {
  } catch (const std::exception& E) {
    resultText = std::string(E.what());
    Log().AddException("TGetProgramUpdateThread.Execute", E);
  }
}

void GetUpdate(WindowHandle sourceHandle, TGetUpdateEnd FOnTerminate) {
  try {
    auto thread = std::make_unique<TGetProgramUpdateThread>();
    thread->sourceHandle = sourceHandle;
    if (FOnTerminate) {
      thread->OnTerminate = [end = std::move(FOnTerminate)](TThread& Sender) {
        end(static_cast<TGetProgramUpdateThread&>(Sender).resultText);
      };
    }
    thread->SetFreeOnTerminate(true);
    // The thread frees itself and may be gone as soon as it runs, so the pointer is released
    // before Start and the handler is set earlier.
    thread.release()->Start();
  } catch (...) {
    LogCurrentException("TDesktop.GetUpdate");
  }
}

namespace TUpdateProc {

void DoUpdate() {
  try {
    const TDesktop* desktop = gDesktop.Get();
    if (desktop != nullptr && desktop->loggedIn()) {
      IProcessingForm* form = OpenProcessingForm(S::pfsDownloadUpdate, true);
      // The handle is kept rather than the form, since the window may be closed before the thread
      // ends.
      const WindowHandle handle = form != nullptr ? form->GetHandle() : 0;
      GetUpdate(handle, [handle](const std::string& text) { EndOfStart(handle, text); });
      return;
    }
    TMyProc::ShowBalloonHint(TranslatedText("Infos", "logInToUpdate"), htInfo, true);
  } catch (...) {
    LogCurrentException("TUpdate.DoUpdate");
  }
}

}  // namespace TUpdateProc
}  // namespace vexil
