/*
 * Drives one folder's sharing and description window: it loads a page's data when the page is
 * first opened, checks and sends what the user changed, and renames the folder on disk. Show
 * stores the folder, OnTabChanged and the button handlers start workers, and their results return
 * through OnTerminate callbacks to the On...Terminate methods, which update the window. Workers
 * hold the controller through shared_from_this, so a result can arrive after Form has become null;
 * handlers test Form before they use it. The busy state is a shared contract: whoever turns it on
 * must see that the worker's result, or the path where no worker starts, turns it off.
 * OnFormCreate has to run before Show, since it sets the window and resets the load flags.
 */
#include "app/folderproperties/FolderShareController.h"

#include <utility>

#include "app/folderproperties/FolderShareThreads.h"
#include "app/forms/OwnedFormControllers.h"
#include "app/sharing/ItemInput.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/HtmlText.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "model/SyncedItemRow.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "sync/SyncTaskSharing.h"

namespace vexil {
namespace {

// The MessageBox result that ConfirmDescription takes as consent; with another result the save
// stops.
constexpr int kMrOk = 1;

// A copy of the item for a worker that runs while the window may change the
// original (a rename).
TOwnedRef<TMyItem> CloneItem(const TMyItem* item) {
  // A null item gives a null copy, so callers can pass MyItem.get() without a test of their own.
  if (item == nullptr) return nullptr;
  // A TSyncTask is copied through its own Clone, so the worker gets a task again and not just the
  // TMyItem part of one.
  if (const auto* task = dynamic_cast<const TSyncTask*>(item))
    return TOwnedRef<TMyItem>(task->Clone());
  TOwnedRef<TMyItem> copy(new TMyItem);
  item->CopyTo(copy.get());
  return copy;
}

// The leading dot belongs to the suffix, so that cutting it from a full host name leaves the bare
// sub-domain with no dot at its end.
std::string ServiceDomainSuffix() {
  return std::string(".") + build::kServiceDomain;
}

}  // namespace

TFolderShareController::~TFolderShareController() = default;

void TFolderShareController::AttachForm(ISyncForm* /*AForm*/) {
  // The window introduces itself through OnFormCreate once it is built.
}

void TFolderShareController::DetachForm(ISyncForm* /*AForm*/) {
  // Results that arrive after this find no window and leave the screen alone, while the controller
  // lives on as long as a worker holds it.
  Form = nullptr;
}

void TFolderShareController::OnFormCreate(IFolderShareForm* AForm) {
  try {
    // Form is set and the state reset before InitForm, because building the window can already
    // call back into this controller, for example through a page change.
    Form = AForm;
    OldDescription.clear();
    FirstPropertiesOpened = FirstFileLinksOpened = FirstDescription = true;
    IMGCode2.clear();
    IMGCode.clear();
    HTMLTags.clear();
    PlainLinks.clear();
    ProcessType = TProcessType::ptNone;
    SFProperties.reset();
    InvitesAccessChanged = false;
    Form->InitForm();
  } catch (...) {
    LogCaught("TFolderShareController.OnFormCreate");
  }
}

void TFolderShareController::Show(TOwnedRef<TSyncTask> AFileItem, const std::string& ADirectory,
                                  TProcessType AProcessType, TPropShowType AShowType) {
  try {
    ShowType = AShowType;
    // The item, directory and mode must be in place before DoFormShow below, since OnTabChanged
    // does nothing while MyItem is empty.
    MyItem = std::move(AFileItem);
    Directory = ADirectory;
    ProcessType = AProcessType;
    CallService(AccountServices().SendUsageEvent,
                std::string(AShowType == TPropShowType::psDescription ? "Folder properties"
                                                                      : "Folder share"));
    if (Form == nullptr) return;
    Form->DoFormShow();
    // Form is tested again because DoFormShow can run code that closes the window, and that sets
    // Form to null.
    if (Form == nullptr) return;
    Form->Show();
    Form->GetForm().BringToFront(true);
  } catch (...) {
    LogCaught("TFolderShareController.Show");
  }
}

void TFolderShareController::Processing(bool InProcess) {
  if (Form != nullptr) Form->Processing(InProcess);
}

// Takes over the thread: when Start throws, the thread is deleted here, so callers must not touch
// the pointer after a false result. It leaves the busy state alone; a caller that turned it on has
// to turn it off again on failure.
bool TFolderShareController::StartThread(TThread* thread, const char* context) {
  try {
    thread->Start();
    return true;
  } catch (...) {
    delete thread;
    LogCaught(context);
    return false;
  }
}

void TFolderShareController::OnTabChanged(TTabFolderProperty ATabFolderProperty) {
  try {
    // Pages change while the window is built, before it has its folder.
    if (Form == nullptr || !MyItem) return;
    switch (ATabFolderProperty) {
      // Both pages show the same properties, so they share one flag and one load: opening General
      // and then Permissions asks the server once.
      case TTabFolderProperty::tpGeneral:
      case TTabFolderProperty::tpPermissions: {
        if (!FirstPropertiesOpened) return;
        Processing(true);
        auto* thread = new TGetPropertiesThread(shared_from_this(), CloneItem(MyItem.get()));
        thread->OnTerminate = [](TThread& t) {
          // The worker filled its own copy of the item. Its information is carried over to the
          // real item here, on the main thread, before the handler fills the pages from it.
          auto& done = static_cast<TGetPropertiesThread&>(t);
          if (done.item && done.Owner->MyItem) done.Owner->MyItem->AssignInfo(done.item.get());
          done.Owner->SFProperties = std::move(done.properties);
          done.Owner->OnGetPropertiesTerminate(done.errorText);
        };
        if (!StartThread(thread, "TFolderShareController.pcFolderPropertiesChange")) {
          Processing(false);
          return;
        }
        // Cleared only after a successful start, so a worker that could not start is tried again
        // the next time the page is opened.
        FirstPropertiesOpened = false;
        return;
      }
      case TTabFolderProperty::tpFileLinks: {
        // Tested before the first-time flag, so a locked account gets the hint at each visit and
        // the links can still load once the lock is gone.
        if (Account().Locked.load()) {
          TMyProc::ShowBalloonHint(TranslatedText("Infos", "accountLocked"), htError, true);
          return;
        }
        if (!FirstFileLinksOpened) return;
        Processing(true);
        auto* thread = new TGetLinksThread(shared_from_this(), CloneItem(MyItem.get()));
        thread->OnTerminate = [](TThread& t) {
          auto& done = static_cast<TGetLinksThread&>(t);
          TFolderShareController& owner = *done.Owner;
          // Adds the worker's entries behind those already held. The four lists are extended in
          // the same callback, so their entries keep matching by position.
          const auto append = [](std::vector<std::string>& to, std::vector<std::string>& from) {
            to.insert(to.end(), from.begin(), from.end());
          };
          append(owner.PlainLinks, done.PlainLinks);
          append(owner.HTMLTags, done.HTMLTags);
          append(owner.IMGCode, done.IMGCode);
          append(owner.IMGCode2, done.IMGCode2);
          owner.OnGetLinksTerminate(done.resultText);
        };
        if (!StartThread(thread, "TFolderShareController.pcFolderPropertiesChange")) {
          Processing(false);
          return;
        }
        FirstFileLinksOpened = false;
        return;
      }
      case TTabFolderProperty::tpEmbed:
        return;
      case TTabFolderProperty::tpDescription: {
        if (!FirstDescription || !MyItem) return;
        Form->SetFolderName(MyItem->name);
        auto* thread = new TGetDirDescriptionThread(shared_from_this());
        thread->dirID = MyItem->id;
        thread->OnTerminate = [](TThread& t) {
          auto& done = static_cast<TGetDirDescriptionThread&>(t);
          done.Owner->OnGetDirDescriptionTerminate(done.Description);
        };
        // Going busy after the start is in time, because the result is handled on the main thread,
        // which is still inside this method.
        if (StartThread(thread, "TFolderShareController.pcFolderPropertiesChange")) {
          Processing(true);
        }
        FirstDescription = false;
        // The icon is loaded beside the description and is not part of the busy count, so a failed
        // start needs no Processing(false).
        StartThread(new TGetIconThread(shared_from_this(), CloneItem(MyItem.get())),
                    "TFolderShareController.pcFolderPropertiesChange");
        return;
      }
    }
  } catch (...) {
    LogCaught("TFolderShareController.pcFolderPropertiesChange");
  }
}

void TFolderShareController::OnGetPropertiesTerminate(const std::string& errorText) {
  try {
    // No Processing(false) is needed on this path: without a window, Processing does nothing.
    if (Form == nullptr) return;
    if (!errorText.empty()) {
      Form->ShowError(errorText);
      Processing(false);
      return;
    }
    Form->FillFolderProperties();
    // Ends the load's busy state so that the filled pages can be painted before the member refresh
    // begins. The Processing(true) below belongs to that refresh, and
    // FindActiveInvitesForDirectory takes over the duty to end it.
    Processing(false);
    TLocalProc::PaintMessages();
    Processing(true);
    FindActiveInvitesForDirectory();
  } catch (...) {
    LogCaught("TFolderShareController.OnGetPropertiesTerminate");
  }
}

void TFolderShareController::FindActiveInvitesForDirectory() {
  try {
    if (MyItem) {
      auto* thread = new TGetActiveInvitesThread(shared_from_this());
      thread->ID = MyItem->id;
      // Once the worker runs, the method returns with the window still busy. The other paths,
      // which are no item, a failed start or an exception, fall through to the Processing(false)
      // at the end.
      if (StartThread(thread, "TFolderShareController.FindActiveInvitesForDirectory")) return;
    }
  } catch (...) {
    LogCaught("TFolderShareController.FindActiveInvitesForDirectory");
  }
  // Every refresh is preceded by one Processing(true); a refresh that does
  // not run ends it here.
  Processing(false);
}

// Expects the caller to have turned the busy state on, as FindActiveInvitesForDirectory does.
// AEMails is copied into the worker, so later changes to the field do not affect a withdrawal
// under way.
void TFolderShareController::UnInvite() {
  try {
    if (MyItem) {
      auto* thread = new TUninviteThread(shared_from_this());
      thread->ID = MyItem->id;
      thread->emails = AEMails;
      if (StartThread(thread, "TFolderShareController.UnInvite")) return;
    }
  } catch (...) {
    LogCaught("TFolderShareController.UnInvite");
  }
  // Reached only when no worker took over; it ends the busy state that the caller began.
  Processing(false);
}

void TFolderShareController::bCheckClick() {
  try {
    if (Form == nullptr) return;
    const std::string name = Form->GetSubdomainToCheck();
    // An empty name is left before the window goes busy, so nothing has to be undone.
    if (name.empty()) return;
    Processing(true);
    auto* thread = new TCheckSubdomainThread(shared_from_this());
    // Without an item the check is sent with folder id 0.
    thread->dirID = MyItem ? MyItem->id : 0;
    thread->subdomainName = name;
    thread->OnTerminate = [](TThread& t) {
      auto& done = static_cast<TCheckSubdomainThread&>(t);
      // The reply is stored first because OnCheckSubdomainTerminate takes no argument and reads it
      // from the field.
      done.Owner->CheckSubdomainResult = done.reply;
      done.Owner->OnCheckSubdomainTerminate();
    };
    if (!StartThread(thread, "TFolderShareController.bCheckClick")) Processing(false);
  } catch (...) {
    LogCaught("TFolderShareController.bCheckClick");
  }
}

void TFolderShareController::OnCheckSubdomainTerminate() {
  try {
    if (Form == nullptr) return;
    Form->ShowSubdomainCheckResult(CheckSubdomainResult);
    Processing(false);
  } catch (...) {
    LogCaught("TFolderShareController.OnCheckSubdomainTerminate");
  }
}

void TFolderShareController::bSaveClick() {
  try {
    if (Form == nullptr) return;
    if (Form->IsCloseMode()) {
      // The window's close handler lets the controller go once it closed.
      Form->Close();
      return;
    }
    // Invitations and member rights go out on workers of their own before the checks below. A
    // refused description or password therefore stops only the save of the folder's settings, not
    // these two.
    StartInvitations();
    StartRightsChange();
    // StartInvitations can show a message box, and the window may be closed while that is open.
    if (Form == nullptr) return;
    if (!Form->IsDescriptionValid()) {
      Form->ShowError(TranslatedText("Errors", "saveDescription"));
      return;
    }
    // The order matters: the question box can outlive the window, so Form is tested again before
    // PasswordAccepted, which uses it without a test.
    if (!ConfirmDescription() || Form == nullptr || !PasswordAccepted()) return;
    // SetChanges relies on this one busy step and ends it on the paths where no worker starts.
    Processing(true);
    SetChanges();
  } catch (...) {
    LogCaught("TFolderShareController.bSaveClick");
  }
}

// Uses Form without a test, so the caller must have checked it. A malformed address costs a
// warning but does not hold back the others: with two good addresses and one bad one, the user
// sees one box and two invitations are sent. Blank pieces are skipped silently.
void TFolderShareController::StartInvitations() {
  if (!Form->HasInviteEmails() || !MyItem) return;
  RStartSharingForDir info;
  for (const std::string& item : SplitInviteItems(Form->GetInviteEmails())) {
    if (TLocalProc::IsValidEMail(item)) {
      info.emails.push_back(item);
    } else if (!TMyProc::Trim(item).empty()) {
      TMyProc::MessageBox(Format(TranslatedText("Errors", "invalidEmail"), {item}), kProductName,
                          mtWarning, {mbOK});
      // If the window was closed during the warning, nothing is sent, not even the addresses
      // already collected.
      if (Form == nullptr) return;
    }
  }
  // With no valid address left, no worker starts and the save goes on.
  if (info.emails.empty()) return;
  info.ID = MyItem->id;
  info.Text = Form->GetCustomMessage();
  info.Access = Form->GetNewMembersCanEdit();
  auto* thread = new TSharingDirThread(shared_from_this(), std::move(info));
  thread->OnTerminate = [](TThread& t) {
    auto& done = static_cast<TSharingDirThread&>(t);
    done.Owner->OnSharingDirTerminate(done.shared);
  };
  StartThread(thread, "TFolderShareController.bSaveClick");
}

void TFolderShareController::OnSharingDirTerminate(bool AShared) {
  try {
    // The folder counts as one with members only once the service took
    // the invitation.
    if (AShared && SFProperties) {
      SFProperties->HasInvites = true;
      ApplySharedState();
    }
    if (Form == nullptr) return;
    // The member list is read again whether or not the invitation was taken. The sharing worker
    // itself ran without the busy state, so it is turned on here for the refresh.
    Processing(true);
    FindActiveInvitesForDirectory();
  } catch (...) {
    LogCaught("TFolderShareController.OnSharingDirTerminate");
  }
}

// A synced folder goes through the SetShared overload that also gets the invitation state and the
// directory. Other items, and a sync item that is no TSyncTask, get only the share mode as their
// flag. Without loaded properties nothing changes.
void TFolderShareController::ApplySharedState() {
  if (!SFProperties || !MyItem) return;
  if (ProcessType == TProcessType::ptSync) {
    if (auto* task = dynamic_cast<TSyncTask*>(MyItem.get())) {
      SetShared(*task, SFProperties->ShareMode, SFProperties->HasInvites, Directory);
      return;
    }
  }
  MyItem->SetShared(static_cast<int>(SFProperties->ShareMode));
}

void TFolderShareController::StartRightsChange() {
  // With no change to the members' rights there is nothing to send, so an ordinary save starts no
  // rights worker.
  if (!InvitesAccessChanged || !MyItem || Form == nullptr) return;
  RInvitesProps info;
  info.ID = MyItem->id;
  info.List = std::make_unique<TInvitedMemberList>();
  // The list is read from the window now, on the main thread, and moved into the worker, which
  // then needs no access to the window.
  Form->GetInvitedMemberList(*info.List);
  StartThread(new TSetInvitesPermissionsThread(shared_from_this(), std::move(info)),
              "TFolderShareController.bSaveClick");
}

bool TFolderShareController::ConfirmDescription() {
  const bool makeDefault = Form->GetMakeDefault();
  const bool applyToAll = Form->GetApplyToAllFolders();
  // A description that is neither made the default nor applied to all folders needs no question.
  if (!makeDefault && !applyToAll) return true;
  // One question covers the ticked options: both ticked asks the combined one, a single tick asks
  // its own, so the user never answers two boxes.
  const char* question = makeDefault && applyToAll ? "saveDirDescriptionDefaultAll"
                         : makeDefault             ? "saveDescriptionDefault"
                                                   : "saveDirDescriptionAll";
  return TMyProc::MessageBox(TranslatedText("Confirms", question), kProductName, mtConfirmation,
                             {mbOK, mbCancel}) == kMrOk;
}

bool TFolderShareController::PasswordAccepted() {
  // Properties may not be loaded, as when only the description page was opened; there is then no
  // password to check.
  if (!SFProperties) return true;
  const std::uint8_t mode = SFProperties->ShareMode;
  // The check applies to mode 0, and to mode 1 unless the user is switching sharing off. Other
  // modes, kUnknown among them, pass without it.
  if (!(mode == 0 || (mode == 1 && !Form->GetDoNotShare()))) return true;
  const bool addPassword = Form->GetAddPassword();
  // Only a kept password (or none) is checked: a new or removed one is not.
  if (addPassword != SFProperties->passwordProtected) return true;
  // For example, a folder with passwordProtected true and the box still ticked gets here; if the
  // two password fields differ, the error is shown and bSaveClick stops before going busy.
  if (addPassword && !Form->PasswordsMatch()) {
    Form->ShowError(TranslatedText("Errors", "confirmPassword"));
    return false;
  }
  return true;
}

std::string TFolderShareController::SubdomainInput() {
  return TMyProc::NoDomain(TMyProc::NoHTTPPrefix(Form->GetSubdomainName()), ServiceDomainSuffix());
}

void TFolderShareController::SetSFProperties(bool AViewOnly) {
  // Access 0 means members may only view, 1 that they may also edit. SetChanges passes true for
  // the first entry of the permission list, index 0.
  if (SFProperties) SFProperties->Access = AViewOnly ? 0 : 1;
}

void TFolderShareController::SetChanges() {
  try {
    if (Form == nullptr) return;
    // Description mode comes first because it needs no loaded properties, which the sharing path
    // below cannot do without.
    if (ShowType == TPropShowType::psDescription) {
      SendDescription();
      return;
    }
    if (!SFProperties || !MyItem) {
      Processing(false);
      return;
    }
    TFolderProperties& p = *SFProperties;
    // An unknown mode is settled into 0 or 1 here, so the test for mode 1 below sees the user's
    // choice in both branches. Choosing private from the unknown state also clears the sub-domain,
    // while a folder whose mode was known keeps its stored one.
    if (p.ShareMode == TFolderProperties::kUnknown) {
      if (Form->GetDoNotShare()) {
        p.ShareMode = 0;
        p.SubDomain.clear();
      } else {
        p.ShareMode = 1;
        p.Password = Form->GetAddPassword() ? Form->GetPassword() : "";
        p.SubDomain = SubdomainInput();
      }
    } else {
      p.ShareMode = Form->GetDoNotShare() ? 0 : 1;
    }
    if (p.ShareMode == 1) {
      if (Form->GetAddPassword()) {
        p.Password = Form->GetPassword();
      } else {
        // Both are cleared together, so the properties do not claim a password that the user has
        // removed.
        p.Password.clear();
        p.passwordProtected = false;
      }
      p.SubDomain = SubdomainInput();
    }
    SetSFProperties(Form->GetPermissionIndex() == 0);
    auto* thread = new TSetFolderPropertiesThread(shared_from_this(), p);
    // Keeps the invitation state as it was when the save started. If it was false and
    // OnSharingDirTerminate set it to true meanwhile, the two differ when the save ends and the
    // shared state is applied again.
    thread->OnTerminate = [sentInvites = p.HasInvites](TThread& t) {
      auto& done = static_cast<TSetFolderPropertiesThread&>(t);
      TFolderShareController& owner = *done.Owner;
      // An invitation that the service took meanwhile changed the folder's
      // icon after this save had started with the former state.
      if (done.errorText.empty() && owner.SFProperties &&
          owner.SFProperties->HasInvites != sentInvites) {
        owner.ApplySharedState();
      }
      owner.OnSetPropertiesTerminate(done.errorText);
    };
    if (!StartThread(thread, "TFolderShareController.SetChanges")) Processing(false);
  } catch (...) {
    LogCaught("TFolderShareController.SetChanges");
    // An exception also ends the busy state that bSaveClick began; otherwise the window would stay
    // busy.
    Processing(false);
  }
}

void TFolderShareController::SendDescription() {
  auto* thread = new TSetDirDescriptionThread(shared_from_this());
  thread->dirID = MyItem ? MyItem->id : 0;
  // The text and both options are read here, on the main thread, so the worker does not have to
  // reach into the window.
  thread->Description = Form->GetDescriptionText();
  thread->setAsDefault = Form->GetMakeDefault();
  thread->applyToAll = Form->GetApplyToAllFolders();
  thread->OnTerminate = [](TThread& t) {
    auto& done = static_cast<TSetDirDescriptionThread&>(t);
    done.Owner->OnSetDirDescriptionTerminate(done.response);
  };
  if (!StartThread(thread, "TFolderShareController.SetChanges")) Processing(false);
}

void TFolderShareController::OnSetPropertiesTerminate(const std::string& errorText) {
  try {
    if (Form == nullptr) return;
    Processing(false);
    if (!errorText.empty()) Form->ShowError(errorText);
  } catch (...) {
    LogCaught("TFolderShareController.OnSetPropertiesTerminate");
  }
}

void TFolderShareController::OnGetDirDescriptionTerminate(const std::string& Description) {
  try {
    // Kept even when the window has gone, and before the text is tested for an error.
    OldDescription = Description;
    if (Form == nullptr) return;
    // The worker returns a failure in the same string as the text, marked by a prefix. Case is
    // ignored, so "Error: no access" is shown as an error and not put into the description field.
    if (CaseFold(Description).starts_with(CaseFold("error:"))) {
      Form->ShowError(TranslatedText("Errors", "GetDescription") + ". " + Description);
    } else {
      Form->SetDescriptionText(Description);
    }
    Processing(false);
  } catch (...) {
    LogCaught("TFolderShareController.OnGetDirDescriptionTerminate");
  }
}

void TFolderShareController::OnSetDirDescriptionTerminate(const std::string& response) {
  try {
    if (Form == nullptr) return;
    Processing(false);
    // An empty response means the description was saved; otherwise the text says why not and is
    // added to the message.
    if (!response.empty())
      Form->ShowError(TranslatedText("Errors", "saveDescription") + ". " + response);
  } catch (...) {
    LogCaught("TFolderShareController.OnSetDirDescriptionTerminate");
  }
}

void TFolderShareController::OnGetLinksTerminate(const std::string& resultText) {
  try {
    if (Form == nullptr) return;
    // A non-empty text marks a failure. The user sees a general message, not the text itself.
    if (!resultText.empty()) {
      Form->ShowError(TranslatedText("Errors", "unableToGetFileLinks"));
    } else {
      Form->FillFileLinks();
    }
    Processing(false);
  } catch (...) {
    LogCaught("TFolderShareController.OnGetLinksTerminate");
  }
}

bool TFolderShareController::TryRenameFolder(const std::string& ANewName) {
  bool renamed = false;
  try {
    if (Form != nullptr) Form->HideFolderNameEdit();
    // Without an item the rename counts as failed and the error is shown.
    renamed = MyItem && RenameLeaf(Directory, MyItem->name, ANewName,
                                   "TFolderShareController.TryRenameFolder");
    if (renamed) {
      // The name in memory follows only after the rename on disk succeeded, so the two stay in
      // step when it fails.
      MyItem->name = ANewName;
    } else if (Form != nullptr) {
      Form->ShowError(TranslatedText("Errors", "renameFolder"));
    }
  } catch (...) {
    LogCaught("TFolderShareController.TryRenameFolder");
  }
  // A block of its own, so that the window still leaves its rename state when something above
  // threw.
  try {
    if (Form != nullptr) Form->FinishRename(renamed);
  } catch (...) {
    LogCaught("TFolderShareController.TryRenameFolder");
  }
  return renamed;
}

void TFolderShareController::FillIMGCodes(bool AUseCodeV1) {
  try {
    if (Form != nullptr) Form->FillIMGCodes(AUseCodeV1);
  } catch (...) {
    LogCaught("TFolderShareController.FillIMGCodes");
  }
}

std::string TFolderShareController::FolderLink() const {
  // Without an item the link is empty, which the code builders below treat like a folder that has
  // no link yet.
  return MyItem ? MyItem->downloadLink : std::string();
}

// A folder without a link yet has no code: an iframe whose source is empty
// would show nothing on the page it is pasted into. The link stays text in
// its attribute, whatever the folder's name puts into it.
std::string TFolderShareController::GetEmbedCode() {
  // An exception is logged and gives the same empty string as a missing link, so callers have a
  // single case to handle.
  return CatchAndLog("TFolderShareController.GetEmbedCode", std::string(), [&] {
    if (FolderLink().empty()) return std::string();
    return "<iframe marginWidth=\"0\" marginHeight=\"0\" src=\"" + EscapeHtml(FolderLink()) +
           "?dirembed=true\" frameBorder=\"0\" allowtransparency=\"true\"" +
           " width=\"840\" height=\"600\"></iframe>";
  });
}

std::string TFolderShareController::GetWidgetCode(int AWidth, int AHeight) {
  // The size is written as given, without a range check: 300 and 200 become a width of 300 and a
  // height of 200. A folder without a link gives an empty code, as in GetEmbedCode.
  return CatchAndLog("TFolderShareController.GetWidgetCode", std::string(), [&] {
    if (FolderLink().empty()) return std::string();
    return "<iframe marginWidth=\"0\" marginHeight=\"0\" src=\"" +
           EscapeHtml(TMyProc::ReplaceSubStr(FolderLink(), "/dir/", "/minifolder/")) +
           "\" scrolling=\"no\" width=\"" + std::to_string(AWidth) + "\" height=\"" +
           std::to_string(AHeight) + "\"></iframe>";
  });
}

void TFolderShareController::PreviewEmbedFolder() {
  try {
    InterfaceController()->OpenInternetExplorer(FolderLink(), true);
  } catch (...) {
    LogCaught("TFolderShareController.PreviewEmbedFolder");
  }
}

void TFolderShareController::PreviewWidget() {
  try {
    InterfaceController()->OpenInternetExplorer(
        TMyProc::ReplaceSubStr(FolderLink(), "/folder/", "/minifolder/"), true);
  } catch (...) {
    LogCaught("TFolderShareController.PreviewWidget");
  }
}

void TFolderShareController::OnFormClose(TCloseAction& Action) {
  // The window frees itself on closing, so the pointer is dropped at the same moment and late
  // worker results cannot reach it.
  Action = caFree;
  Form = nullptr;
}

void TFolderShareController::OnFormCloseQuery(bool& CanClose) {
  // Closing is refused while the count is above 0; it is only read here, so whoever starts and
  // ends work must keep it right.
  CanClose = FInProcess <= 0;
}

}  // namespace vexil
