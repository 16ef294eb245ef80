/*
 * Drives a file's properties window: it loads the details, link and preview, saves edits, renames
 * the file and replaces its content. SetMyItem must come before DoFormShow, which does nothing
 * without an item. Slow work runs in threads whose terminate handlers bring the result back to
 * Form, while InWork counts the pending tasks for the window's busy display. The threads hold a
 * shared pointer to the controller, so it outlives the form; CloseForm tells late handlers that
 * there is no window left to fill.
 */
#include "app/fileproperties/FilePropertiesController.h"

#include <filesystem>
#include <utility>

#include "app/forms/OwnedFormControllers.h"
#include "app/sharing/ItemInput.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "model/LocalProcNames.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyItemThreads.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxDescription = 255;

void ErrorBox(const std::string& text) {
  TMyProc::MessageBox(text, kProductName, mtError, {mbOK});
}

// Throws when no server connection object is to be had, so callers can use the result untested.
// The workers here rethrow TEmptyException instead of turning it into an error message.
IMyWeb Web() {
  IMyWeb web = AcquireMyWeb();
  if (!web) throw TEmptyException();
  return web;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string FirstCharacters(const std::string& text, std::size_t count) {
  // Each round takes one lead byte and the continuation bytes behind it, so no character is split:
  // a count of 2 on "aéb" keeps 3 bytes.
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::size_t Characters(const std::string& text) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted, so "é", two bytes in
  // UTF-8, counts as 1.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Copies AFrom over the synced file ATo through a file beside it whose name
// the engine never syncs, renamed over the file at the end: a copy that
// fails leaves the file as it was.
bool CopyOverSyncedFile(const std::string& AFrom, const std::string& ATo) {
  std::error_code failed;
  if (!fs::is_regular_file(AFrom, failed)) return false;
  // The copy lies in the target's own folder, since fs::rename cannot move a file to another
  // volume.
  const std::string temp = TLocalProc::RenameIfDuplicate(ATo + ".crvx", true, false);
  int error = LocalDisk::CopyFile(AFrom, temp);
  if (error == 0) {
    fs::rename(temp, ATo, failed);
    error = failed.value();
  }
  if (error != 0) {
    // The error was saved before this, because the removal overwrites the error code.
    fs::remove(temp, failed);
    if (TLog* log = gLog.Get()) {
      log->AddText(AFrom + " -> " + ATo + ": " + LocalDisk::ErrorText(error),
                   "TFilePropertiesController.DoUpdateFile");
    }
    return false;
  }
  return true;
}

}  // namespace

TFilePropertiesController::~TFilePropertiesController() = default;

void TFilePropertiesController::DetachForm(ISyncForm* /*AForm*/) {
  Form = nullptr;
  // Terminate handlers still to come test this flag before they use Form, which is null from here
  // on.
  CloseForm = true;
}

void TFilePropertiesController::OnFormCreate(IFilePropertiesForm* AForm) {
  try {
    Form = AForm;
    MyItem.reset();
    CloseForm = false;
    PrevCaret = 0;
    FirstFilePropInfo = RFilePropertiesInfo();
    // -1 stands for details not loaded; LoadProperties treats the same value in a reply as a
    // failure.
    FirstFilePropInfo.fileID = -1;
    InWork = 0;
    Form->SetFonts();
    Form->SetTranslation();
    Form->SetControls();
  } catch (...) {
    LogCaught("TFilePropertiesController.OnFormCreate");
    if (AForm != nullptr) AForm->SetErrorFlag(true);
  }
}

void TFilePropertiesController::SetMyItem(TOwnedRef<TMyItem> FileItem,
                                          const std::string& ADirectory) {
  MyItem = std::move(FileItem);
  Directory = ADirectory;
}

void TFilePropertiesController::Processing(int PlusProcessingCounter) {
  // Each counted task adds 1 when it begins and takes 1 back when it ends, so 0 means idle. The
  // count goes on without a form; only the display is skipped.
  InWork += PlusProcessingCounter;
  if (Form != nullptr) Form->OnProcessing(InWork);
}

void TFilePropertiesController::DoSetError() {
  if (Form != nullptr) Form->SetError(ErrorMessage);
}

void TFilePropertiesController::DoFormShow() {
  try {
    if (!MyItem || Form == nullptr) return;
    CallService(AccountServices().SendUsageEvent, std::string("File properties"));
    // The handlers capture this pointer, which keeps the controller alive until the last of them
    // is released.
    const auto self = shared_from_this();
    if (gAccount.Get() != nullptr && Account().premium.load()) {
      Processing(+1);
      StartGetDirectLink(
          *MyItem, [self](TThread&) { self->OnGetItemDirectLinkTerminate(); }, TProcessType::ptNone,
          false);
    }
    // Stays null without a type list, and then no preview is asked for.
    FileType = FileTypesList ? FileTypesList->GetTypeByExt(ExtractFileExt(MyItem->name)) : nullptr;
    Form->OnFormShow(*MyItem);
    Processing(+1);
    auto* load = new TThreadAnonymouse(gThreadCount.GetFileDescription);
    // LoadProperties leaves its outcome in FirstFilePropInfo and ErrorMessage and does not touch
    // the form; the terminate handler shows both.
    load->SetProc([self] { self->LoadProperties(); });
    load->OnTerminate = [self](TThread&) { self->OnGetFilePropertiesInfoTerminate(); };
    load->Start();
    if (FileType != nullptr && FileType->globalType == fgtPhoto) {
      // The preview is not counted in InWork, so a slow or failed one does not keep the window
      // busy.
      StartGetPreview(*MyItem, Form->GetHandle(),
                      [self](TThread& t) { self->OnGetMyItemPreviewTerminate(t); });
    }
  } catch (...) {
    LogCaught("TFilePropertiesController.DoFormShow");
  }
}

void TFilePropertiesController::LoadProperties() {
  try {
    FirstFilePropInfo = Web()->getFilePropertiesInfo(MyItem->id);
    // A reply without a file is turned into an exception, so it ends like a failed call, with its
    // text in ErrorMessage.
    if (FirstFilePropInfo.fileID == -1)
      throw TMyException(TranslatedText("Errors", "unableToGetFileProp"));
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    ErrorMessage = E.what();
    LogCurrentException("TFilePropertiesController.LoadProperties");
  }
}

void TFilePropertiesController::OnGetFilePropertiesInfoTerminate() {
  try {
    if (CloseForm) return;
    if (!ErrorMessage.empty()) DoSetError();
    // After a failed load the identifier is still -1, so the form gets the error and no details.
    if (FirstFilePropInfo.fileID > 0) {
      // The title shown is the item's current name, whatever the server's reply held.
      FirstFilePropInfo.Description.title = MyItem->name;
      Form->OnGetFilePropertiesInfo(FirstFilePropInfo);
    }
    Processing(-1);
  } catch (...) {
    LogCaught("TFilePropertiesController.OnGetFilePropertiesInfoTerminate");
  }
}

void TFilePropertiesController::OnGetItemDirectLinkTerminate() {
  try {
    if (CloseForm) return;
    Form->SetEditDirectLink(TMyProc::GetClearURL(MyItem->directLink));
    Processing(-1);
  } catch (...) {
    LogCaught("TFilePropertiesController.OnGetItemDirectLinkTerminate");
  }
}

void TFilePropertiesController::OnGetMyItemPreviewTerminate(TThread& Sender) {
  try {
    if (CloseForm) return;
    auto* preview = dynamic_cast<TGetMyItemPreviewThread*>(&Sender);
    if (preview == nullptr || !preview->myStream) return;
    // Taken out of the thread object, so the picture's bytes are freed when this handler ends.
    const std::unique_ptr<std::string> picture = std::move(preview->myStream);
    if (!Form->OnGetMyItemPreview(*picture, preview->previewImgType)) {
      if (TLog* log = gLog.Get()) {
        log->AddText("The preview of " + MyItem->name + " cannot be read",
                     "TFilePropertiesController.OnGetMyItemPreviewTerminate");
      }
    }
  } catch (...) {
    LogCaught("TFilePropertiesController.OnGetMyItemPreviewTerminate");
  }
}

void TFilePropertiesController::OnButtonSaveClick() {
  try {
    if (Form == nullptr || !MyItem) return;
    Processing(+1);
    auto* save = new TSaveFilePropertiesThread();
    // The thread owns the controller through this pointer and works on its own copies of the
    // fields, so the form may close while the save runs.
    save->Owner = shared_from_this();
    save->ID = MyItem->id;
    Form->GetTags(save->tags);
    Form->GetDescription(save->Description);
    Form->GetPrivate(save->makePrivate);
    save->OnTerminate = [](TThread& t) {
      auto& done = static_cast<TSaveFilePropertiesThread&>(t);
      done.Owner->OnSaveFilePropertiesTerminate(done.response);
    };
    try {
      save->Start();
    } catch (...) {
      delete save;
      throw;
    }
  } catch (...) {
    LogCaught("TFilePropertiesController.OnButtonSaveClick");
    // Takes back the 1 added above, as a save that did not start has no terminate handler to do
    // it.
    Processing(-1);
  }
}

void TSaveFilePropertiesThread::Execute() {
  RunWorkerBody("TSaveFilePropertiesThread.Execute", [this] {
    try {
      // Sends one field unless it is marked unchanged. A non-empty response is an error text, and
      // the throw skips the remaining fields: if the description is refused, the private flag is
      // not sent, but tags already saved stay saved.
      const auto step = [this](const std::string& value, auto&& call) {
        if (value != kNotChanged) response = call(*Web().GetInstance());
        if (!response.empty()) throw TMyException(response);
      };
      step(tags, [&](TMyWeb& web) { return web.setFileTags(ID, tags); });
      step(Description, [&](TMyWeb& web) { return web.setFileDescriptionOnly(ID, Description); });
      step(makePrivate,
           [&](TMyWeb& web) { return web.setForPublisherOnly(ID, makePrivate == "-1"); });
    } catch (const TEmptyException&) {
      throw;
    } catch (const std::exception& E) {
      // A call that failed ends the save as an error reply does.
      if (response.empty()) {
        response = E.what();
        // An empty response means success to OnSaveFilePropertiesTerminate, so an exception
        // without text gets a general message.
        if (response.empty()) response = TranslatedText("Errors", "programExecution");
      }
      LogCurrentException("TSaveFilePropertiesThread.Execute");
    }
  });
}

void TFilePropertiesController::OnSaveFilePropertiesTerminate(const std::string& response) {
  try {
    // Done before the CloseForm test because Processing checks Form itself, so the count stays
    // right after closing.
    Processing(-1);
    if (CloseForm) return;
    if (!response.empty()) {
      ErrorMessage = response;
      DoSetError();
      // An error leaves the window open with the user's entries; only a clean save closes it.
      return;
    }
    Form->Close();
  } catch (...) {
    LogCaught("TFilePropertiesController.OnSaveFilePropertiesTerminate");
  }
}

void TFilePropertiesController::DoDescKeyPress() {
  try {
    if (Form == nullptr) return;
    const std::string text = Form->GetDescriptionText();
    // The limit counts characters, not bytes. Typing in the middle of a text of 255 makes 256, so
    // the last character is dropped and the caret is put back to where it stood after the previous
    // key.
    if (Characters(text) > kMaxDescription) {
      Form->SetDescriptionText(FirstCharacters(text, kMaxDescription));
      Form->SetDescriptionCaretPos(PrevCaret);
    }
    PrevCaret = Form->GetDescriptionCaretPos();
    Form->UpdateCharsLeft();
    Form->SetButtonSaveVisible();
  } catch (...) {
    LogCaught("TFilePropertiesController.DoDescKeyPress");
  }
}

void TFilePropertiesController::DoRenameFile() {
  try {
    if (Form == nullptr || !MyItem) return;
    std::string newName;
    Form->OnBeforeRenameFile(newName);
    // An unchanged name counts as renamed without touching the disk, so the form leaves its edit
    // mode as after a success.
    bool renamed = newName == MyItem->name;
    if (!renamed) {
      renamed =
          RenameLeaf(Directory, MyItem->name, newName, "TFilePropertiesController.DoRenameFile");
      if (renamed) {
        // Changed only once the file has its new name, because OnUpdateSaveClick builds the target
        // path from it.
        MyItem->name = newName;
      } else {
        ErrorBox(TranslatedText("Errors", "renameFolder"));
      }
    }
    // Tested again, since the form may have been detached while the error box was open.
    if (Form != nullptr) Form->OnAfterRenameFile(newName, renamed);
  } catch (...) {
    LogCaught("TFilePropertiesController.DoRenameFile");
  }
}

void TFilePropertiesController::DoCancelRename() {
  if (Form != nullptr) Form->OnCancelRenameFile();
}

void TFilePropertiesController::OnUpdateSaveClick() {
  try {
    if (Form == nullptr || !MyItem) return;
    const std::string target = TMyProc::ToPath(Directory, MyItem->name);
    std::string chosen;
    if (!Form->OpenDialogExecute(target, chosen)) return;
    std::error_code failed;
    // Checked after the dialog, as the synced file may have gone while it was open.
    if (!fs::exists(target, failed)) {
      ErrorBox(Format(TranslatedText("SyncTranslation", "mesBox6_"), {MyItem->name}));
      return;
    }
    Processing(+1);
    // Set before the start, because the worker reads the paths. The result begins as false, so a
    // worker that ends early is reported as a failure.
    UpdateResult = false;
    UpdateFrom = chosen;
    UpdateTo = target;
    const auto self = shared_from_this();
    auto* update = new TThreadAnonymouse(gThreadCount.UpdateLocalFile);
    update->SetProc([self] { self->DoUpdateFile(); });
    update->OnTerminate = [self](TThread&) { self->OnUpdateTerminate(); };
    try {
      update->Start();
    } catch (...) {
      // The terminate handler will not run for a thread that did not start, so the object and the
      // count are dealt with here.
      delete update;
      Processing(-1);
      throw;
    }
  } catch (...) {
    LogCaught("TFilePropertiesController.OnUpdateSaveClick");
  }
}

void TFilePropertiesController::DoUpdateFile() {
  UpdateResult = CopyOverSyncedFile(UpdateFrom, UpdateTo);
}

void TFilePropertiesController::OnUpdateTerminate() {
  try {
    Processing(-1);
    if (CloseForm) return;
    if (UpdateResult) {
      TMyProc::MessageBox(TranslatedText("FilePropertiesForm", "UpdateFileOK"),
                          TranslatedText("Captions", "UpdateFile"), mtInformation, {mbOK});
    } else {
      ErrorBox(Format(TranslatedText("SyncTranslation", "mesBox5_"),
                      {MyItem->name, TranslatedText("FilePropertiesForm", "UpdateFile") + "..."}));
    }
  } catch (...) {
    LogCaught("TFilePropertiesController.OnUpdateTerminate");
  }
}

void TFilePropertiesController::OnFormClose(TCloseAction& Action) {
  ForgetClosingForm(Action, CloseForm, Form);
}

void TFilePropertiesController::OnFormDestroy() {
  // Covers a form destroyed without a close; handlers still pending then return early.
  CloseForm = true;
  Form = nullptr;
}

}  // namespace vexil
