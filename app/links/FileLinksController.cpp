/*
 * Fills the pages of the links window: two workers collect the plain and the direct links, and
 * their end handlers hand the results to the window. OnFormCreate drops the old items, SetMyItems
 * then brings the new ones, and OnFormShow starts the plain links. OnPageChange starts the direct
 * links when a page first needs them, and the HTML and forum codes are built after those. The
 * workers hold the controller by shared pointer and use its item list directly, so the list must
 * stay in place while one runs.
 */
#include "app/links/FileLinksController.h"

#include <utility>

#include "app/forms/OwnedFormControllers.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncTaskSharing.h"

namespace vexil {
namespace {

// Without an account the answer is false, and the account is not touched.
bool Premium() {
  return gAccount.Get() != nullptr && Account().premium.load();
}

constexpr int kMrYes = 6;

}  // namespace

TFillPlainLinksThread::TFillPlainLinksThread(std::shared_ptr<TFileLinksController> AController)
    : Controller(std::move(AController)) {
  // The thread object deletes itself at its end, so whoever started it must not keep the pointer.
  SetFreeOnTerminate(true);
}

void TFillPlainLinksThread::Execute() {
  RunWorkerBody("TFillPlainLinksThread.Execute", [this] {
    sharedFolders.clear();
    TFileLinksController& c = *Controller;
    TSyncTaskList& items = *c.MyItems;
    std::vector<std::pair<TSyncTask*, std::unique_ptr<TFolderProperties>>> privateFolders;
    std::vector<TSyncTask*> shared;
    for (int i = items.Count() - 1; i >= 0; --i) {
      // Tested before each item, because reading a folder's properties can take a while and the
      // window may close meanwhile.
      c.CheckFormClosed();
      TSyncTask* item = items.GetItems(i);
      if (item->isFile) continue;
      // No properties means the sharing is unknown: the folder is left out rather than treated as
      // private, so the user is not asked about it.
      auto properties = GetFolderProperties(*item, false);
      if (!properties) {
        c.leftOut.insert(item);
      } else if (properties->ShareMode != 1) {
        // The properties are kept with the item, so that the later change sets only ShareMode and
        // writes the other values back as they were read.
        privateFolders.emplace_back(item, std::move(properties));
      } else {
        shared.push_back(item);
      }
    }
    // Asked once, before anything becomes public.
    if (!privateFolders.empty()) {
      std::string names;
      for (const auto& [item, properties] : privateFolders) {
        names += (names.empty() ? "" : ", ") + item->name;
      }
      c.CheckFormClosed();
      // One answer covers all the private folders; anything but Yes puts each of them in leftOut.
      const bool share =
          TMyProc::MessageBox(Format(TranslatedText("LinksForm", "toShareFolder"), {names}),
                              kProductName, mtConfirmation, {mbYes, mbNo}) == kMrYes;
      for (auto& [item, properties] : privateFolders) {
        c.CheckFormClosed();
        if (!share) {
          c.leftOut.insert(item);
          continue;
        }
        properties->ShareMode = 1;
        // A folder whose change fails is left out alone, and the loop goes on with the others.
        // Only folders changed here are named in the closing message, not those that were public
        // before.
        if (SetFolderProperties(*item, *properties)) {
          sharedFolders += (sharedFolders.empty() ? "" : ", ") + item->name;
          shared.push_back(item);
        } else {
          c.leftOut.insert(item);
        }
      }
    }
    for (TSyncTask* folder : shared) {
      c.CheckFormClosed();
      // Folders that were public already and those just made public both pass here, which is what
      // lets FillCodes take them.
      c.sharedFolders.insert(folder);
      GetDownloadLink(*folder);
    }
  });
}

TFillDirectLinksThread::TFillDirectLinksThread(std::shared_ptr<TFileLinksController> AController)
    : Controller(std::move(AController)) {
  SetFreeOnTerminate(true);
}

void TFillDirectLinksThread::Execute() {
  RunWorkerBody("TFillDirectLinksThread.Execute", [this] {
    TFileLinksController& c = *Controller;
    TSyncTaskList& items = *c.MyItems;
    const bool premium = Premium();
    const std::int64_t limit = gAccount.Get() ? Account().OwnedSizeLimit.load() : 0;
    for (int i = items.Count() - 1; i >= 0; --i) {
      c.CheckFormClosed();
      TSyncTask* item = items.GetItems(i);
      if (!item->isFile) continue;
      // A file of exactly the limit still gets its link. Without an account the limit is 0, so
      // every file that is not empty gets the line instead.
      if (!premium && item->size > limit) {
        URLs.push_back(TranslatedText("Errors", "directLinkForBigFile1") + " " +
                       TMyProc::BytesToText(limit) + ". " +
                       TranslatedText("Errors", "directLinkForBigFile2"));
        continue;
      }
      // The link is kept on the item, so it is requested only when the item has none yet.
      if (item->directLink.empty()) {
        const IMyWeb web = AcquireMyWeb();
        // The exception leaves the loop, and the lines already in URLs still reach the end
        // handler.
        if (!web) throw TEmptyException();
        item->SetDirectLink(web->getDirectLink(item->downloadLink));
      }
      URLs.push_back(TMyProc::GetClearURL(item->directLink));
    }
  });
}

void TFileLinksController::DetachForm(ISyncForm* /*AForm*/) {
  // Form is for the main thread, while the atomic formClosed is what the workers test through
  // CheckFormClosed.
  Form = nullptr;
  formClosed = true;
}

void TFileLinksController::OnFormCreate(ILinksForm* AForm) {
  try {
    formClosed = false;
    Form = AForm;
    // SetMyItems has to come after this call, or the items it brought are dropped here.
    MyItems.reset();
    FirstDirectLinks = FirstForumCode = FirstHTMLCode = true;
    Form->SetFonts();
    Form->SetTranslation();
    Form->SetControls();
  } catch (...) {
    LogCaught("TFileLinksController.OnFormCreate");
  }
}

void TFileLinksController::SetMyItems(std::unique_ptr<TSyncTaskList> AItems) {
  MyItems = std::move(AItems);
}

void TFileLinksController::CheckFormClosed() const {
  CheckExit(true, true);
  if (formClosed) throw TEmptyException();
}

void TFileLinksController::Processing(bool InProcess) {
  if (Form != nullptr) Form->Processing(InProcess);
}

void TFileLinksController::OnFormShow() {
  try {
    if (Form == nullptr) return;
    // An opener that set no items gets an empty list, so the worker and the end handler can use
    // MyItems without a null test.
    if (!MyItems) MyItems = std::make_unique<TSyncTaskList>();
    Form->SetActivePageIndex(0);
    LastLinksPageIndex = 0;
    auto* thread = new TFillPlainLinksThread(shared_from_this());
    // Set before Start, so that even a pass that ends at once finds its handler. The handler takes
    // the names from the thread object while that still exists.
    thread->OnTerminate = [](TThread& t) {
      auto& done = static_cast<TFillPlainLinksThread&>(t);
      done.Controller->OnFillPlainLinksTerminate(done.sharedFolders);
    };
    thread->Start();
    Processing(true);
    CallService(AccountServices().SendUsageEvent, std::string("Links"));
  } catch (...) {
    LogCaught("TFileLinksController.OnFormShow");
  }
}

void TFileLinksController::OnFillPlainLinksTerminate(const std::string& ASharedFolders) {
  try {
    CheckFormClosed();
    std::vector<std::string> links;
    for (int i = MyItems->Count() - 1; i >= 0; --i) {
      const TSyncTask* item = MyItems->GetItems(i);
      // A file or folder without a link gives no row, so the list can be shorter than MyItems.
      if (leftOut.contains(item) || item->downloadLink.empty()) continue;
      links.push_back(item->downloadLink);
    }
    Form->FillPlainLinksView(links);
    // Tested again after the call into the window, since Form is null once the window is detached.
    CheckFormClosed();
    Form->CheckCopyLabels();
    Processing(false);
    if (!ASharedFolders.empty()) {
      TMyProc::MessageBox(Format(TranslatedText("LinksForm", "folderisshared"), {ASharedFolders}),
                          kProductName, mtInformation, {mbOK}, true, "LinksFolderIsShared", "",
                          true);
    }
  } catch (...) {
    LogCaught("TFileLinksController.OnFillPlainLinksTerminate");
  }
}

void TFileLinksController::OnPageChange(int APageIndex) {
  try {
    if (Form == nullptr) return;
    if (APageIndex == 1) {
      if (!Premium()) {
        TMyProc::MessageBox(TranslatedText("Common", "onlyPremiumUsers"), kProductName,
                            mtInformation, {mbOK});
        // The window may have closed while the message was open, so Form is tested again before
        // the page is set back to the last one allowed.
        if (Form != nullptr) Form->SetActivePageIndex(LastLinksPageIndex);
        return;
      }
      if (FirstDirectLinks) FillDirectLinks();
    } else if (APageIndex == 2 || APageIndex == 3) {
      // A reference, so that clearing it below marks just the page being shown. For example,
      // opening page 2 first starts the direct links, and their end handler builds the HTML code;
      // opening page 3 after that finds FirstDirectLinks false and builds the forum code at once.
      bool& first = APageIndex == 2 ? FirstHTMLCode : FirstForumCode;
      if (first) {
        first = false;
        if (FirstDirectLinks) {
          FillDirectLinks();  // the codes follow the direct links
        } else {
          FillCodes(APageIndex == 2);
        }
      }
    }
    LastLinksPageIndex = Form->GetActivePageIndex();
    Form->CheckCopyLabels();
  } catch (...) {
    LogCaught("TFileLinksController.OnPageChange");
  }
}

void TFileLinksController::FillDirectLinks() {
  // Cleared before the worker starts, so a page change during the pass does not start a second
  // one.
  FirstDirectLinks = false;
  Processing(true);
  auto* thread = new TFillDirectLinksThread(shared_from_this());
  thread->OnTerminate = [](TThread& t) {
    auto& done = static_cast<TFillDirectLinksThread&>(t);
    done.Controller->OnFillDirectLinksTerminate(done.URLs);
  };
  try {
    thread->Start();
  } catch (...) {
    // A thread that never ran does not free itself, and no end handler will lift the busy state,
    // so both are done here.
    delete thread;
    Processing(false);
    throw;
  }
}

void TFileLinksController::OnFillDirectLinksTerminate(const std::vector<std::string>& AURLs) {
  try {
    CheckFormClosed();
    Form->FillDirectLinksView(AURLs);
    // The page is read now, not when the worker started, so the code is built for the page the
    // user is on.
    const int page = Form->GetActivePageIndex();
    if (page == 2) FillHTMLCode();
    if (page == 3) FillForumCode();
    CheckFormClosed();
    Form->CheckCopyLabels();
    Processing(false);
  } catch (...) {
    LogCaught("TFileLinksController.OnFillDirectLinksTerminate");
  }
}

void TFileLinksController::FillHTMLCode() {
  FillCodes(true);
}

void TFileLinksController::FillForumCode() {
  FillCodes(false);
}

void TFileLinksController::FillCodes(bool AHtml) {
  try {
    std::vector<std::string> codes;
    // Goes from the first item to the last, the opposite of the two workers.
    for (int i = 0; i < MyItems->Count(); ++i) {
      CheckFormClosed();
      TSyncTask* item = MyItems->GetItems(i);
      if (leftOut.contains(item)) continue;
      // A folder needs its entry in sharedFolders, while a file needs only to be absent from
      // leftOut.
      if (!item->isFile && !sharedFolders.contains(item)) continue;
      codes.push_back(AHtml ? item->GetHTMLCode() : item->GetForumCode());
    }
    if (AHtml) {
      Form->FillHTMLView(codes);
    } else {
      Form->FillForumCodeView(codes);
    }
    Form->CheckCopyLabels();
  } catch (...) {
    LogCaught(AHtml ? "TFileLinksController.FillHTMLCode" : "TFileLinksController.FillForumCode");
  }
}

void TFileLinksController::OnDoneClick() {
  if (Form != nullptr) Form->Close();
}

void TFileLinksController::OnCopyLinks(int AView, bool ACopyAll) {
  if (Form == nullptr || AView == kNoView) return;
  Form->CopyListItems(AView, ACopyAll);
  // Selecting after the copy shows the user which rows went to the clipboard.
  if (ACopyAll) Form->SelectAll(AView);
}

void TFileLinksController::OnMenuCopyLinks(int APageIndex, bool /*ACopyAll*/) {
  if (Form != nullptr) OnCopyLinks(Form->GetViewFromPage(APageIndex), true);
}

void TFileLinksController::OnPopup(int APageIndex) {
  if (Form != nullptr) Form->SetMenuItemStatus(Form->GetViewFromPage(APageIndex));
}

void TFileLinksController::OnSelectItems() {
  if (Form != nullptr) Form->CheckCopyLabels();
}

void TFileLinksController::OnChangeLanguage() {
  if (Form != nullptr) Form->SetTranslation();
}

void TFileLinksController::OnFormClose(TCloseAction& Action) {
  ForgetClosingForm(Action, formClosed, Form);
}

}  // namespace vexil
