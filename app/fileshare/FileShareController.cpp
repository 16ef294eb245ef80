/*
 * Drives the file sharing window for one synced file: it fills in links and codes, asks workers
 * for the direct link and a photo's preview, and sends the file to typed addresses. OnFormCreate
 * must run before Show, since it stores the form and clears the state. Show sets the item before
 * SetTabs, whose page change comes back through OnChangePage. The link and preview workers hold
 * the controller by shared pointer, and their completions give up once CloseForm is set. Sending
 * works on its own data and needs neither window nor controller.
 */
#include "app/fileshare/FileShareController.h"

#include <utility>

#include "app/forms/OwnedFormControllers.h"
#include "app/sharing/ItemInput.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyItemThreads.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

bool Premium() {
  return gAccount.Get() != nullptr && Account().premium.load();
}

}  // namespace

void TFileShareController::DetachForm(ISyncForm* /*AForm*/) {
  Form = nullptr;
  CloseForm = true;
}

void TFileShareController::OnFormCreate(IFileShareForm* AForm) {
  try {
    Form = AForm;
    wasShownTab.clear();
    MyItem.reset();
    CloseForm = false;
    isDirectLinkGetting = false;
    AddMessageFlag = 0;
    Form->SetFonts();
  } catch (...) {
    LogCaught("TFileShareController.OnFormCreate");
  }
}

// bCloseClick compares the box's text with this result, so an untouched message is recognised only
// if the box was filled with the same text. Without an item the name is empty.
std::string TFileShareController::MessagePlaceholder() const {
  return Format(TranslatedText("FilePropertiesForm", "customizeMessage"),
                {MyItem ? MyItem->name : ""});
}

void TFileShareController::Show(const SFilePropertiesTab& ShownTab, eFilePropertiesTab CurrentTab,
                                TOwnedRef<TMyItem> FileItem) {
  try {
    MyItem = std::move(FileItem);
    if (Form == nullptr) return;
    Form->SetTranslation();
    Form->SetControls();
    Form->SetTabs(ShownTab, CurrentTab);
    CallService(AccountServices().SendUsageEvent, std::string("File share"));
    // Form is tested again because DetachForm can clear it. The cast picks the plain window Show
    // over the opener's Show with arguments.
    if (Form != nullptr) static_cast<ISecondaryWindow&>(*Form).Show();
  } catch (...) {
    LogCaught("TFileShareController.Show");
  }
}

// Requests the direct link at most once for a created form: the Links and More Options pages both
// come here, and the flag stays set after the answer. The caller must have checked Form.
void TFileShareController::StartDirectLink() {
  if (!Premium() || isDirectLinkGetting || !MyItem) return;
  Form->Processing(true);
  isDirectLinkGetting = true;
  const auto self = shared_from_this();
  StartGetDirectLink(
      *MyItem, [self](TThread&) { self->OnGetItemDirectLinkTerminate(); }, TProcessType::ptNone,
      false);
}

void TFileShareController::OnChangePage(int ATabIndex) {
  try {
    if (Form == nullptr || !MyItem) return;
    const auto page = static_cast<eFilePropertiesTab>(ATabIndex);
    // Stands before the first-showing test because the box must follow every page change: an
    // opened message folds on Links and unfolds again on Send.
    if (AddMessageFlag == 1) Form->SetMessageHeight(page == eFilePropertiesTab::efpSend);
    // insert reports false for a page already in the set, so its texts and workers are set up
    // once.
    if (!wasShownTab.insert(page).second) return;
    switch (page) {
      case eFilePropertiesTab::efpLinks: {
        Form->SetDownloadLinkText(MyItem->downloadLink);
        Form->SetDirectLinkText("");
        Form->SetDirectLinkEnabled(true);
        Form->SetPremiumVisible(false);
        if (!Premium()) {
          Form->SetDirectLinkText(TranslatedText("Errors", "directLinkForBigFile2"));
          Form->SetDirectLinkEnabled(false);
          Form->SetPremiumVisible(true);
        } else {
          StartDirectLink();
        }
        // Without a type list the type is nil: no icon is set and no preview starts.
        const TFileType* type =
            FileTypesList ? FileTypesList->GetTypeByExt(ExtractFileExt(MyItem->name)) : nullptr;
        Form->SetFileBitmap(type);
        if (type != nullptr && type->globalType == fgtPhoto) {
          Form->Processing(true);
          const auto self = shared_from_this();
          StartGetPreview(*MyItem, Form->GetHandle(),
                          [self](TThread& t) { self->OnGetMyItemPreviewTerminate(t); });
        }
        return;
      }
      case eFilePropertiesTab::efpOther:
        Form->SetHTMLText(MyItem->GetHTMLCode());
        Form->SetForumText(MyItem->GetForumCode());
        StartDirectLink();
        return;
      case eFilePropertiesTab::efpSend:
        return;
    }
  } catch (...) {
    LogCaught("TFileShareController.OnChangePage");
  }
}

// Reads the link from the item, not from the worker, and fills the fields of both pages, since
// either may have started the request. It ends the busy state that StartDirectLink began.
void TFileShareController::OnGetItemDirectLinkTerminate() {
  try {
    if (CloseForm) return;
    Form->SetDirectLinkText(TMyProc::GetClearURL(MyItem->directLink));
    Form->SetForumText(MyItem->GetForumCode());
    Form->SetHTMLText(MyItem->GetHTMLCode());
    Form->Processing(false);
  } catch (...) {
    LogCaught("TFileShareController.OnGetItemDirectLinkTerminate");
  }
}

void TFileShareController::OnGetMyItemPreviewTerminate(TThread& Sender) {
  try {
    if (CloseForm) return;
    auto* preview = dynamic_cast<TGetMyItemPreviewThread*>(&Sender);
    // A worker that brought no picture leads to the error picture; this early exit has to end the
    // busy state too.
    if (preview == nullptr || !preview->myStream) {
      Form->SetErrorBitmap();
      Form->Processing(false);
      return;
    }
    const std::unique_ptr<std::string> picture = std::move(preview->myStream);
    const std::string error = Form->SetPreviewFromStream(*picture, preview->previewImgType);
    if (!error.empty()) {
      Form->SetErrorBitmap();
      if (TLog* log = gLog.Get()) {
        log->AddText(error, "TFileShareController.OnGetMyItemPreviewTerminate");
      }
    } else {
      Form->AlignLinks();
    }
    Form->Processing(false);
  } catch (...) {
    LogCaught("TFileShareController.OnGetMyItemPreviewTerminate");
  }
}

void TFileShareController::lAddMessageClick() {
  // Flips between 0 and 1: 1 - 0 gives 1, 1 - 1 gives 0. OnChangePage reads the flag to restore
  // the box.
  AddMessageFlag = 1 - AddMessageFlag;
  if (Form != nullptr) Form->SetMessageHeight(AddMessageFlag == 1);
}

void TFileShareController::lPremiumClick() {
  try {
    InterfaceController()->OpenInternetExplorer(std::string(build::kProductSite) + "/payment.jsp",
                                                true);
  } catch (...) {
    LogCaught("TFileShareController.lPremiumClick");
  }
}

void TFileShareController::OnChangeLanguage() {
  if (Form != nullptr) Form->SetTranslation();
}

void TFileShareController::bCloseClick() {
  try {
    if (Form == nullptr) return;
    // The caption decides whether anything is sent, so it must equal the translated Save text
    // exactly; with another caption the window just closes.
    if (Form->GetBtnCloseCaption() == TranslatedText("Common", "Save") && MyItem) {
      RStartSharingForFile info;
      const std::string text = Form->GetAddPeopleText();
      if (text != TranslatedText("FolderPropertiesForm", "enterEmail")) {
        const std::string own = CaseFold(gAccount.Get() ? Account().EMail() : std::string());
        for (const std::string& item : SplitInviteItems(text)) {
          // The user's own address, in whatever case, gets the same warning as a malformed one. Of
          // three items with one malformed, that one brings a warning and two valid addresses of
          // other people are still sent to. Blank items are dropped silently.
          if (TLocalProc::IsValidEMail(item) && CaseFold(item) != own) {
            info.emails.push_back(item);
          } else if (!TMyProc::Trim(item).empty()) {
            TMyProc::MessageBox(Format(TranslatedText("Errors", "invalidEmail"), {item}),
                                kProductName, mtWarning, {mbOK});
            // The form may have gone while the message box was open.
            if (Form == nullptr) return;
          }
        }
      }
      if (!info.emails.empty()) {
        info.ID = MyItem->id;
        // A message the user did not write is none.
        const std::string message = Form->GetMessageText();
        info.Text = message == MessagePlaceholder() ? std::string() : message;
        auto* thread =
            new TThreadAnonymouseWithAddOn<RStartSharingForFile>(gThreadCount.StartFolderSharing);
        thread->SetProcWithAddOn(&TFileShareController::SendFile, std::move(info));
        thread->Start();
      }
    }
    if (Form != nullptr) Form->Close();
  } catch (...) {
    LogCaught("TFileShareController.bCloseClick");
  }
}

void TFileShareController::SendFile(const RStartSharingForFile& AInfo) {
  const IMyWeb web = AcquireMyWeb();
  if (!web) return;
  const std::string reply = web->startSharingForFile(AInfo.emails, AInfo.Text, AInfo.ID);
  // An empty reply is the success case; any other text is the error and goes to the log.
  if (reply.empty()) {
    TMyProc::ShowBalloonHint(TranslatedText("FilePropertiesForm", "fileWasShared"), htInfo, true);
  } else if (TLog* log = gLog.Get()) {
    log->AddText(reply, "TFileShareController.SendFile");
  }
}

void TFileShareController::OnFormClose(TCloseAction& Action) {
  ForgetClosingForm(Action, CloseForm, Form);
}

}  // namespace vexil
