#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/forms/SyncFormController.h"
#include "app/notify/HintList.h"
#include "app/notify/IHintForm.h"
#include "foundation/InterfaceController.h"
#include "foundation/Seam.h"

namespace vexil {

class THintManager;

// The controller of the notification window (window class
// "TfrmHintFormEx"): one for the run (HintController()), the one the window
// factory hands out as "THintExController". While its window exists it takes
// the queued notifications out of the hint manager kind by kind (in
// THintTypeEx order), keeps them in the window's own list in the order
// shown, gives each shown one a content frame, slides between them, times
// how long each stays, and carries out what the frames offer. The window is
// made when it is shown and goes whenever it closes; the notifications it
// took go with it. Main thread; every handler logs its failure under
// "THintController.<handler>" and leaves the window usable.
class THintController : public TSyncFormController {
 public:
  THintController();
  ~THintController() override;

  std::string GetFormClass() override { return kHintFormEx; }
  // The window; nil without one, "THintController.GetHintForm fail" for a
  // window that is no notification window.
  IHintForm* Form();

  // Makes the window when there is none and shows it.
  void ShowForm();
  // Closes the window when there is one.
  void CloseForm();
  // The view timer counts a maximum time from now on.
  void SetWaitMaxTimeout() { FWaitMaxTimeout = true; }

  // The window's events.
  void OnFormCreate(IHintForm* AForm);
  void OnFormShow();
  TCloseAction OnFormClose();
  void OnFormDestroy();
  void OnMouseLeave();
  void OnClose();
  void OnNext();
  void OnPrev();
  void OnTimer();
  void UpdateHintList();
  // The queue changed (the hint manager's event while the window exists).
  void OnNotifyUpdate(THintManager& HintManager);

  // What the frames offer, for the notification they show.
  void ShowFileInFolder(TBaseHintItem& Item);
  void CopyLinkToClipboard(TBaseHintItem& Item);
  void ShowShareForm(TBaseHintItem& Item);
  void OnUpdateClick(TBaseHintItem& Item);
  void SetDontAsk(TBaseHintItem& Item, bool Value);

  // Starts the program update the notice offers; the update fills it.
  Seam<std::function<void()>> DoUpdate{"THintController.DoUpdate"};

  // What the tests look at.
  bool InAnimate() const { return FInAnimate.load(); }
  bool WaitMaxTimeout() const { return FWaitMaxTimeout; }
  THintList* CurHintList() { return FCurHintList.get(); }

 private:
  bool DoNext();
  bool DoPrev();
  bool DoNextList();
  // The Next and Prev buttons: the step, unless a slide runs; after it the
  // view time stops and a notice that comes meanwhile is shown at once.
  void StepByUser(const char* Context, bool (THintController::*Step)());
  void OnViewHint(TBaseHintItem& HintItem);
  void OnHideHint(TBaseHintItem& HintItem);
  // Direction 0 forward, 1 back.
  void OnReplaceHint(const THintItemRef& OldItem, const THintItemRef& NewItem, int Direction);
  void StartViewTimeout(TBaseHintItem& HintItem);
  void DeletePreview();
  THintItemRef RefOf(const TBaseHintItem& HintItem);
  // The file a screenshot or synced-file notice names; empty for others.
  static std::string FileOf(const TBaseHintItem& Item);

  // Shared with the operation using it, so that a window closed meanwhile
  // does not free it under that operation.
  std::shared_ptr<THintList> FCurHintList;
  bool FWaitMaxTimeout = false;
  std::atomic<bool> FInAnimate{false};
  std::atomic<bool> FTerminateAnimate{false};
  // Close was pressed during a slide: the window closes once it ended.
  bool FCloseAfterAnimate = false;
};

// The one notification-window controller, made on first use.
THintController& HintController();
// The controller when it exists; never makes one.
THintController* HintControllerIfMade();
void FreeHintController() noexcept;
// Binds "THintExController" in the interface factory's windows and fills
// the main controller's slots of the notification window.
void RegisterHintController();

}  // namespace vexil
