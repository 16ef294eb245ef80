/*
 * Drives the notification window: it takes waiting hints from the manager one type at a time,
 * shows them singly in frames and closes the window when nothing follows. DoNext and DoPrev choose
 * the item; OnReplaceHint views it, which makes its frame through OnViewHint, slides it in, hides
 * the old item and starts the view timer. Timer, buttons and manager updates all lead back to
 * these steps. They share the current list, the timer's phase in FWaitMaxTimeout and the flags of
 * a running slide, which OnFormCreate sets up afresh for each window.
 */
#include "app/notify/HintController.h"

#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

#include "app/controller/MainController.h"
#include "app/notify/HintManager.h"
#include "app/notify/HintNoticeForm.h"
#include "database/SyncListLookups.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LazySingleton.h"
#include "foundation/LocalProcShell.h"
#include "foundation/Log.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/AccountServices.h"
#include "serverapi/MyItemServer.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kTimeoutReserve = 400;
constexpr std::uint32_t kSlideDuration = 200;

// The slot is built at the first call, so it does not depend on the order in which other statics
// are initialised.
TLazySingleton<THintController>& ControllerSlot() {
  static TLazySingleton<THintController> controller;
  return controller;
}

// Null when the manager is of another class, so the callers test the result.
std::shared_ptr<THintManager> Manager() {
  return std::dynamic_pointer_cast<THintManager>(HintManager());
}

// An exception ends the work at that point and is logged; the caller then goes on as if the work
// had returned.
template <class F>
void Guarded(const char* context, F&& work) {
  try {
    work();
  } catch (...) {
    LogCaught(context);
  }
}

// The cast relies on OnViewHint storing an IHintFrame pointer here. Null means the item has no
// frame, either not yet or no longer.
IHintFrame* FrameOf(const TBaseHintItem& item) {
  return static_cast<IHintFrame*>(item.ViewControl.load());
}

// The time plus the reserve; an unsigned sum that would wrap stays at the
// largest value (no maximum).
std::uint32_t WithReserve(std::uint32_t ms) {
  // The test subtracts so that it cannot wrap itself: 5000 becomes 5400, while 4294967000 lies
  // above 4294966895 and becomes the largest value.
  constexpr std::uint32_t most = std::numeric_limits<std::uint32_t>::max();
  return ms > most - kTimeoutReserve ? most : ms + kTimeoutReserve;
}

// The synced item of the file a notice names; nil when none.
TOwnedRef<TSyncTask> SyncedItemOf(const std::string& path) {
  TSync* sync = gSync.Get();
  // The path is empty for hints that carry no file, see FileOf.
  if (path.empty() || sync == nullptr) return {};
  return GetSTask(sync->List, TMyProc::ExtractDirName(path), TMyProc::MyExtractFileDir(path), true,
                  TSyncAnalysisType::satNone, true);
}

}  // namespace

// One counter serves all class names, so the numbers run on across them: "TfrHintInfo_1", then
// "TfrHintUpdate_2".
std::string GetUniqueFrameName(const std::string& ClassName) {
  static std::atomic<int> counter{0};
  return ClassName + "_" + std::to_string(counter.fetch_add(1) + 1);
}

THintFrameKind FrameKindOf(THintTypeEx HintType) {
  // The throw is caught in OnViewHint; the item then has no frame and OnReplaceHint closes the
  // window.
  if (HintType < htError || HintType > htUpdate) throw TMyException("Wrong hint type!");
  if (HintType == htScreenshotInfo || HintType == htFileInfo) return THintFrameKind::hfkScrInfo;
  if (HintType == htUpdate) return THintFrameKind::hfkUpdate;
  return THintFrameKind::hfkInfo;
}

const char* FrameClassName(THintFrameKind Kind) {
  switch (Kind) {
    case THintFrameKind::hfkScrInfo:
      return "TfrHintScrInfo";
    case THintFrameKind::hfkUpdate:
      return "TfrHintUpdate";
    case THintFrameKind::hfkInfo:
      break;
  }
  return "TfrHintInfo";
}

THintController::THintController() = default;

THintController::~THintController() {
  // OnFormDestroy drops the list, so one still present here means the callbacks, which capture
  // this object, may still be set.
  if (!FCurHintList) return;
  if (const auto manager = Manager()) manager->SetOnNotifyUpdate(nullptr);
  // The notifications it took may outlive it: they no longer reach it.
  FCurHintList->SetOnView(nullptr);
  FCurHintList->SetOnHide(nullptr);
}

IHintForm* THintController::Form() {
  return AttachedForm<IHintForm, TMyException>("THintController.GetHintForm fail");
}

void THintController::ShowForm() {
  Guarded("THintController.ShowForm", [&] {
    // The form is asked for again after the creation, as that may have left none.
    if (CurrentSyncForm() == nullptr) CreateSyncForm();
    if (ISyncForm* form = CurrentSyncForm()) form->SetVisible(true);
  });
}

void THintController::CloseForm() {
  Guarded("THintController.CloseForm", [&] {
    if (ISyncForm* form = CurrentSyncForm()) form->SetVisible(false);
  });
}

void THintController::OnFormCreate(IHintForm* AForm) {
  Guarded("THintController.OnFormCreate", [&] {
    AttachForm(AForm);
    // Each window starts with an empty list and cleared flags, so a slide or close request from an
    // earlier window has no effect on this one.
    FCurHintList = std::make_shared<THintList>();
    FWaitMaxTimeout = false;
    FInAnimate = false;
    FTerminateAnimate = false;
    FCloseAfterAnimate = false;
    if (const auto manager = Manager()) {
      manager->SetOnNotifyUpdate([this](THintManager& m) { OnNotifyUpdate(m); });
    }
  });
}

void THintController::OnFormShow() {
  Guarded("THintController.OnFormShow", [&] {
    // Undone by ShowTrayIcon in OnFormDestroy.
    InterfaceController()->HideTrayIcon();
    UpdateHintList();
  });
}

// In a new window the list is still empty, so DoNext goes on to DoNextList, which fetches the
// first hints from the manager.
void THintController::UpdateHintList() {
  Guarded("THintController.UpdateHintList", [&] {
    DoNext();
    if (IHintForm* form = Form()) form->SetControls();
  });
}

TCloseAction THintController::OnFormClose() {
  return caFree;
}

void THintController::OnFormDestroy() {
  Guarded("THintController.OnFormDestroy", [&] {
    InterfaceController()->ShowTrayIcon();
    if (const auto manager = Manager()) manager->SetOnNotifyUpdate(nullptr);
    // Must run while the list still exists, as the preview names are read from its items.
    DeletePreview();
    if (!FCurHintList) return;
    // A notification still on screen is hidden first: its frame goes with
    // the window, and an update notice's don't-ask choice is recorded.
    {
      const std::lock_guard locked(*FCurHintList);
      const int count = FCurHintList->Count();
      for (int i = 0; i < count; ++i) {
        const THintItemRef item = FCurHintList->GetItem(i);
        if (item && item->State() == hsView) item->Hide();
      }
      // Cleared only after the hiding above, because OnHideHint is what detaches and frees the
      // frames.
      FCurHintList->SetOnView(nullptr);
      FCurHintList->SetOnHide(nullptr);
    }
    // The block above ends first so that the lock is released before the list, which holds it, can
    // be destroyed.
    FCurHintList.reset();
  });
}

bool THintController::DoNext() {
  try {
    // The local reference keeps the list and its lock alive to the end of the call, even if
    // OnFormDestroy drops the member during a slide.
    const std::shared_ptr<THintList> list = FCurHintList;
    if (!list) return false;
    const std::lock_guard locked(*list);
    if (list->HasNext()) {
      // Read before the list steps on, so that the outgoing item can still be slid out and hidden.
      const THintItemRef current = list->Current();
      OnReplaceHint(current, list->Next(true), 0);
      return true;
    }
    const auto manager = Manager();
    // DoNextList can call DoNext again on this thread while the list is locked, so the list's lock
    // has to allow repeated locking by its owner.
    if (manager && manager->HasNextList()) return DoNextList();
    return false;
  } catch (...) {
    LogCaught("THintController.DoNext");
    return false;
  }
}

// Steps back within the loaded list and, unlike DoNext, asks the manager for nothing. False leaves
// the window as it is.
bool THintController::DoPrev() {
  try {
    const std::shared_ptr<THintList> list = FCurHintList;
    if (!list) return false;
    const std::lock_guard locked(*list);
    if (!list->HasPrev()) return false;
    const THintItemRef current = list->Current();
    OnReplaceHint(current, list->Prev(true), 1);
    return true;
  } catch (...) {
    LogCaught("THintController.DoPrev");
    return false;
  }
}

bool THintController::DoNextList() {
  try {
    const auto manager = Manager();
    const std::shared_ptr<THintList> list = FCurHintList;
    if (!manager || !list) return false;
    TGroupListInfo counts{};
    if (manager->GetHintsInfo(counts) == 0) return false;
    // The first type with waiting hints is taken and the loop ends: with counts 0, 2, 1 this call
    // loads type 1, and type 2 is left for a later one.
    for (int kind = 0; kind < kHintTypeCount; ++kind) {
      if (counts[static_cast<std::size_t>(kind)] <= 0) continue;
      THintList taken;
      manager->GetHints(static_cast<THintTypeEx>(kind), taken, 0);
      list->LoadFrom(taken);
      // Set before any loaded item is viewed, as an item without this callback would get no frame.
      list->SetOnView([this](TBaseHintItem& item) { OnViewHint(item); });
      list->SetOnHide([this](TBaseHintItem& item) { OnHideHint(item); });
      taken.Clear(false);
      break;
    }
    // With a hint already on screen the new ones follow it through DoNext; otherwise the first is
    // shown with nothing to slide out.
    if (list->Current()) return DoNext();
    OnReplaceHint(nullptr, list->First(), 0);
    return true;
  } catch (...) {
    LogCaught("THintController.DoNextList");
    return false;
  }
}

// The callbacks receive a plain reference but a frame needs a counted one, so the item is looked
// up by its address. Null when it is not in the current list.
THintItemRef THintController::RefOf(const TBaseHintItem& HintItem) {
  if (!FCurHintList) return nullptr;
  for (int i = 0; i < FCurHintList->Count(); ++i) {
    THintItemRef item = FCurHintList->GetItem(i);
    if (item.get() == &HintItem) return item;
  }
  return nullptr;
}

void THintController::OnViewHint(TBaseHintItem& HintItem) {
  try {
    const THintFrameKind kind = FrameKindOf(HintItem.HintType());
    IHintForm* form = Form();
    if (form == nullptr) return;
    IHintFrame* frame =
        form->GetOwnerObject()->CreateFrame(kind, GetUniqueFrameName(FrameClassName(kind)));
    if (frame == nullptr) return;
    // Stored before the frame is filled, so that OnHideHint can still find and free it if
    // SetHintInfo throws.
    HintItem.ViewControl = frame;
    frame->SetHintInfo(RefOf(HintItem));
  } catch (...) {
    LogCaught("THintController.OnViewHint");
  }
}

void THintController::OnHideHint(TBaseHintItem& HintItem) {
  try {
    IHintFrame* frame = FrameOf(HintItem);
    if (frame == nullptr) return;
    // Cleared first, so a second hide of the same item finds no frame and cannot free it twice.
    HintItem.ViewControl = nullptr;
    frame->SetVisible(false);
    frame->SetParent(nullptr);
    frame->Free();
  } catch (...) {
    LogCaught("THintController.OnHideHint");
  }
}

void THintController::OnReplaceHint(const THintItemRef& OldItem, const THintItemRef& NewItem,
                                    int Direction) {
  try {
    IHintForm* form = Form();
    if (form == nullptr) return;
    IHintFrame* newFrame = nullptr;
    try {
      if (NewItem) NewItem->View();
      newFrame = NewItem ? FrameOf(*NewItem) : nullptr;
    } catch (...) {
      LogCaught("THintController.OnReplaceHint(2)");
    }
    // Without a frame there is nothing to show, whether the item was missing, its type was wrong
    // or its creation failed, so the window closes.
    if (newFrame == nullptr) {
      CloseForm();
      return;
    }
    IHintFrame* oldFrame = OldItem ? FrameOf(*OldItem) : nullptr;
    if (oldFrame != nullptr) {
      oldFrame->SendToBack();
      // The new frame takes over the old one's bounds, so both have the same size and position for
      // the slide.
      newFrame->SetBounds(oldFrame->Bounds());
    } else {
      newFrame->SetBounds(form->GetContentRect());
    }
    newFrame->SetParent(form->GetParentControl());
    if (OldItem) {
      try {
        // Both buttons stay off during the change and are set again below from the position in the
        // list.
        form->SetBtnNextEnabled(false);
        form->SetBtnPrevEnabled(false);
        form->BringButtonsToFront();
        // Hints of the same type are swapped in place unless the new one asks for animation; any
        // other change slides if the old item still has a frame.
        if (!NewItem->AnimatedView.load() && OldItem->HintType() == NewItem->HintType()) {
          if (oldFrame) oldFrame->SetVisible(false);
          newFrame->SetVisible(true);
        } else if (oldFrame != nullptr) {
          newFrame->SetVisible(true);
          // The two flags are passed by address so that the rest of the class can see a slide in
          // progress and OnClose can end it early.
          TMyProc::AnimateConrolsHSlide(&oldFrame->Slide(), &newFrame->Slide(), kSlideDuration,
                                        Direction == 1, &FInAnimate, &FTerminateAnimate);
        }
        // Only after the slide, since hiding frees the old frame that the slide has been moving.
        OldItem->Hide();
      } catch (...) {
        LogCaught("THintController.OnReplaceHint(1)");
      }
    }
    // OnClose was called during the slide and left the closing to this point, where the frames are
    // no longer in use. The view timer is not started.
    if (FCloseAfterAnimate) {
      FCloseAfterAnimate = false;
      CloseForm();
      return;
    }
    try {
      newFrame->SetVisible(true);
      newFrame->BringToFront();
      const std::shared_ptr<THintList> list = FCurHintList;
      form->SetBtnNextEnabled(list && list->HasNext());
      form->SetBtnPrevEnabled(list && list->HasPrev());
      form->BringButtonsToFront();
    } catch (...) {
      LogCaught("THintController.OnReplaceHint(3)");
    }
    // Started after the slide, so the animation does not use up the hint's viewing time.
    StartViewTimeout(*NewItem);
  } catch (...) {
    LogCaught("THintController.OnReplaceHint");
  }
}

void THintController::StartViewTimeout(TBaseHintItem& HintItem) {
  IHintForm* form = Form();
  if (form == nullptr) return;
  form->SetViewTimeoutEnabled(false);
  FWaitMaxTimeout = false;
  const std::uint32_t least = HintItem.ViewMinTimeout.load();
  const std::uint32_t most = HintItem.ViewMaxTimeout.load();
  // With a minimum of 5000 and a maximum of 8000 the first tick comes after 5400 ms, and OnTimer
  // may add the remaining 3000. With no minimum there is one wait of 8400 ms, during which a new
  // hint may take over at once. With both 0 no timer starts.
  if (least != 0) {
    form->SetViewTimeoutInterval(WithReserve(least));
    form->SetViewTimeoutEnabled(true);
  } else if (most != 0) {
    FWaitMaxTimeout = true;
    form->SetViewTimeoutInterval(WithReserve(most));
    form->SetViewTimeoutEnabled(true);
  }
}

void THintController::OnTimer() {
  Guarded("THintController.OnTimer", [&] {
    IHintForm* form = Form();
    if (form == nullptr) return;
    form->SetViewTimeoutEnabled(false);
    const THintItemRef current = FCurHintList ? FCurHintList->Current() : nullptr;
    if (DoNext()) return;
    // The minimum is over and nothing follows, so the hint stays for the rest of its maximum. The
    // comparison also keeps the unsigned subtraction below from wrapping. At the next tick
    // FWaitMaxTimeout is set and the window closes.
    if (current && !FWaitMaxTimeout &&
        current->ViewMaxTimeout.load() > current->ViewMinTimeout.load()) {
      FWaitMaxTimeout = true;
      form->SetViewTimeoutInterval(current->ViewMaxTimeout.load() - current->ViewMinTimeout.load());
      form->SetViewTimeoutEnabled(true);
      return;
    }
    CloseForm();
  });
}

void THintController::OnNotifyUpdate(THintManager& HintManager) {
  Guarded("THintController.OnNotifyUpdate", [&] {
    IHintForm* form = Form();
    if (form == nullptr || !FCurHintList) throw TMyException("HintForm = nil");
    form->SetBtnNextEnabled(FCurHintList->HasNext() || HintManager.HasNextList());
    form->SetBtnPrevEnabled(FCurHintList->HasPrev());
    // The shown hint has had its minimum time, so a new one replaces it now; before that it only
    // enables the button and waits for the timer.
    if (FWaitMaxTimeout) DoNext();
  });
}

void THintController::OnNext() {
  StepByUser("THintController.OnNext", &THintController::DoNext);
}

void THintController::OnPrev() {
  StepByUser("THintController.OnPrev", &THintController::DoPrev);
}

void THintController::StepByUser(const char* Context, bool (THintController::*Step)()) {
  Guarded(Context, [&] {
    // A second step during a slide would replace frames that are still moving, so the click is
    // ignored.
    if (FInAnimate) return;
    (this->*Step)();
    // After the step, because OnReplaceHint has just started the timer and reset the phase. The
    // chosen hint now stays until OnMouseLeave starts the timer again, and its next tick moves on
    // or closes without a further wait.
    if (IHintForm* form = Form()) form->SetViewTimeoutEnabled(false);
    FWaitMaxTimeout = true;
  });
}

void THintController::OnMouseLeave() {
  Guarded("THintController.OnMouseLeave", [&] {
    // The interval is the one set last, counted anew from here.
    if (IHintForm* form = Form()) form->SetViewTimeoutEnabled(true);
  });
}

void THintController::OnClose() {
  Guarded("THintController.OnClose", [&] {
    if (IHintForm* form = Form()) form->SetViewTimeoutEnabled(false);
    if (FInAnimate) {
      // The slide in progress uses the window: it ends at its next step
      // and the window closes after it.
      FTerminateAnimate = true;
      FCloseAfterAnimate = true;
      return;
    }
    CloseForm();
  });
}

// Empty for hints of other classes, which the callers treat as having no file.
std::string THintController::FileOf(const TBaseHintItem& Item) {
  if (const auto* shot = dynamic_cast<const TScreenshotHintItem*>(&Item))
    return shot->ImageFileName;
  if (const auto* file = dynamic_cast<const TFileInfoHintItem*>(&Item)) return file->FileName;
  return {};
}

void THintController::ShowFileInFolder(TBaseHintItem& Item) {
  Guarded("THintController.ShowFileInFolder", [&] {
    const std::string path = FileOf(Item);
    if (path.empty()) return;
    TLocalProc::BrowseFolderAndSelectItem(path);
    CloseForm();
  });
}

void THintController::CopyLinkToClipboard(TBaseHintItem& Item) {
  Guarded("THintController.CopyLinkToClipboard", [&] {
    const TOwnedRef<TSyncTask> found = SyncedItemOf(FileOf(Item));
    // For a file that is not synced the clipboard stays untouched and the window open.
    if (!found) return;
    TMyProc::CopyToClipboard(GetCopyLink(*found));
    CloseForm();
    TMyProc::ShowBalloonHint(TranslatedText("PopupMenus", "copiedURLToClipboard"), htInfo, true);
  });
}

void THintController::ShowShareForm(TBaseHintItem& Item) {
  Guarded("THintController.ShowShareForm", [&] {
    TOwnedRef<TSyncTask> found = SyncedItemOf(FileOf(Item));
    // The reference is handed over to the share form. The window closes even when no item was
    // found, unlike in CopyLinkToClipboard.
    if (found && MainControllerExists()) MainController().ShowFileShareForm(std::move(found));
    CloseForm();
  });
}

void THintController::OnUpdateClick(TBaseHintItem& /*Item*/) {
  Guarded("THintController.OnUpdateClick", [&] {
    if (const auto update = DoUpdate.Get()) {
      update();
    } else if (TLog* log = gLog.Get()) {
      log->AddText("No program update to start", "THintController.OnUpdateClick");
    }
    // Acts as if the viewing time had run out: the next hint comes up, or the window closes
    // without waiting for the rest of the maximum.
    SetWaitMaxTimeout();
    OnTimer();
  });
}

void THintController::SetDontAsk(TBaseHintItem& Item, bool Value) {
  Guarded("THintController.SetDontAsk", [&] {
    // Sets the choice on the item alone; hints of other classes are passed over.
    if (auto* update = dynamic_cast<TUpdateHintItem*>(&Item)) update->DontAskFlag = Value;
  });
}

void THintController::DeletePreview() {
  Guarded("THintController.DeletePreview", [&] {
    if (!FCurHintList) return;
    const std::lock_guard locked(*FCurHintList);
    for (int i = 0; i < FCurHintList->Count(); ++i) {
      const auto shot = std::dynamic_pointer_cast<TScreenshotHintItem>(FCurHintList->GetItem(i));
      if (!shot || shot->PreviewFileName.empty()) continue;
      // The calls that take an error code do not throw on a file error, so one preview that cannot
      // be removed is logged and the loop goes on to the others.
      std::error_code error;
      if (fs::exists(shot->PreviewFileName, error)) fs::remove(shot->PreviewFileName, error);
      if (error) {
        Log().AddText(shot->PreviewFileName + ": " + error.message(),
                      "THintController.DeletePreview");
      }
    }
  });
}

THintController& HintController() {
  return ControllerSlot().Get();
}

// Does not create the controller, so a mere query has no side effect.
THintController* HintControllerIfMade() {
  return ControllerSlot().IfMade();
}

void FreeHintController() noexcept {
  ControllerSlot().Free();
}

void RegisterHintController() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  controller->Forms.Bind<ISyncFormController>(
      kHintExController, []() -> std::shared_ptr<ISyncFormController> {
        // The one controller of the run, kept by its slot.
        return std::shared_ptr<ISyncFormController>(&HintController(), [](ISyncFormController*) {});
      });
  TMainController& main = MainController();
  main.OpenHintWindow = [] { HintController().ShowForm(); };
  main.NotificationWindow = [] {
    // Before the controller is first needed there is no window, and the answer is the zero handle.
    THintController* hint = HintControllerIfMade();
    return hint ? hint->FormHandle() : WindowHandle{0};
  };
  // A link hint as the single pop-up notice; a clickable one's link runs the
  // notification window's procedure, which does nothing.
  main.ShowHintWindow = [](const RHintMess& hint, bool clickable) {
    const auto notice = InterfaceController()->CreateFormInstance<IHintNoticeForm>(kHintForm);
    if (!notice) return;
    notice->ShowAnimate(hint.Mess, hint.Mess2, hint.Url, hint.UrlMess,
                        clickable ? std::function<void()>([] {}) : std::function<void()>(), "");
  };
}

}  // namespace vexil
