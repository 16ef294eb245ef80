#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/forms/SyncFormController.h"
#include "app/links/LinksForm.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

class TFileLinksController;

// The plain links of the items: reads each folder's sharing, asks once
// before it makes private folders public (those the user keeps private, and
// folders whose sharing cannot be read, are left out of every list), and
// makes sure each shared folder has its link. Frees itself; counted as
// FillPlainLinks while it exists.
class TFillPlainLinksThread : public TThread {
 public:
  explicit TFillPlainLinksThread(std::shared_ptr<TFileLinksController> AController);
  std::shared_ptr<TFileLinksController> Controller;
  std::string sharedFolders;  // the names shared, separated by ", "

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::FillPlainLinks};
};

// The direct links of the files, from the last item to the first, or for a
// free account's file over its size limit the line that says so; a failed
// request ends the pass with the lines so far. Frees itself; counted as
// FillDirectLinks.
class TFillDirectLinksThread : public TThread {
 public:
  explicit TFillDirectLinksThread(std::shared_ptr<TFileLinksController> AController);
  std::shared_ptr<TFileLinksController> Controller;
  std::vector<std::string> URLs;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::FillDirectLinks};
};

// The logic of the links window over a set of synced files and folders: the
// plain links, the direct links (premium accounts only), and the HTML and
// forum codes, each page filled the first time it is shown; copying rows.
// Its workers hold it; every step stops silently once the window closed or
// the program stops (CheckFormClosed). Made by TGUI::FileLinks for each
// window; main thread. Failures are logged under
// "TFileLinksController.<method>".
class TFileLinksController : public ISyncFormController,
                             public std::enable_shared_from_this<TFileLinksController> {
 public:
  std::string GetFormClass() override { return kLinksForm; }
  void AttachForm(ISyncForm* /*AForm*/) override {}
  void DetachForm(ISyncForm* AForm) override;
  ISyncForm* CurrentSyncForm() override { return Form; }

  void OnFormCreate(ILinksForm* AForm);
  void SetMyItems(std::unique_ptr<TSyncTaskList> AItems);
  void OnFormShow();
  void OnFormClose(TCloseAction& Action);
  void FillHTMLCode();
  void FillForumCode();
  void FillDirectLinks();
  void OnPageChange(int APageIndex);
  void OnDoneClick();
  void OnCopyLinks(int AView, bool ACopyAll);
  void OnMenuCopyLinks(int APageIndex, bool ACopyAll);
  void OnPopup(int APageIndex);
  void OnSelectItems();
  void OnChangeLanguage();
  // Raises the silent abort when the window closed or the program stops.
  void CheckFormClosed() const;
  void OnFillDirectLinksTerminate(const std::vector<std::string>& AURLs);
  void OnFillPlainLinksTerminate(const std::string& ASharedFolders);

  int LastLinksPageIndex = 0;
  bool FirstDirectLinks = true, FirstForumCode = true, FirstHTMLCode = true;
  ILinksForm* Form = nullptr;
  std::unique_ptr<TSyncTaskList> MyItems;
  std::atomic<bool> formClosed{false};
  // Folders shared with everyone by their link (the HTML and forum codes
  // take them), and items left out of every list; written by the plain
  // links' worker, read after it ended.
  std::set<const TSyncTask*> sharedFolders;
  std::set<const TSyncTask*> leftOut;

 private:
  void Processing(bool InProcess);
  void FillCodes(bool AHtml);
};

}  // namespace vexil
