/*
 * Builds the notification items, passes them to the hint manager and runs their view and hide
 * handlers. Each maker fills an item completely and only then calls AddHint with it, so the
 * manager receives it ready for use. View and Hide run the handlers through Synchronize and set
 * the new state after that call. Handlers are stored and read under the item's mutex, and the
 * installed manager is kept in one slot for the whole program.
 */
#include "foundation/Notifications.h"

#include <filesystem>
#include <utility>

#include "foundation/CatchAndLog.h"
#include "foundation/ServiceSlot.h"
#include "platform/Thread.h"

namespace vexil {

namespace {
TServiceSlot<IHintManager> managerSlot("HintManager");

std::string FileNamePart(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The view times of every maker: the producer may change them afterwards.
void SetDefaultTimeouts(TBaseHintItem& item) {
  item.ViewMinTimeout = 2000;
  item.ViewMaxTimeout = 10000;
}
}  // namespace

TBaseHintItem::TBaseHintItem(THintTypeEx AHintType) : FHintType(AHintType) {}

TBaseHintItem::~TBaseHintItem() {
  // An item still on view gets its hide step before it goes. Nothing may be thrown out of a
  // destructor, as that would end the program, so an exception is logged here.
  try {
    if (State() == hsView) Hide();
  } catch (...) {
    LogCurrentException("TBaseHintItem.Destroy");
  }
  FState.store(hsRemoved);
}

void TBaseHintItem::SetOnView(TEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnView = std::move(event);
}

void TBaseHintItem::SetOnHide(TEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnHide = std::move(event);
}

// Returns a copy made under the lock, so the handler runs without it: it can replace itself or
// another handler without a deadlock, and stays whole while it runs.
TBaseHintItem::TEvent TBaseHintItem::Event(const TEvent& field) const {
  std::lock_guard lock(eventsMutex_);
  return field;
}

void TBaseHintItem::RunEvent(const TEvent& event, const char* context) {
  if (!event) return;
  // A handler's exception ends here, so View and Hide still reach their state change.
  try {
    event(*this);
  } catch (...) {
    LogCurrentException(context);
  }
}

void TBaseHintItem::DoView() {
  RunEvent(Event(FOnView), "TBaseHintItem.DoView");
}

void TBaseHintItem::DoHide() {
  RunEvent(Event(FOnHide), "TBaseHintItem.DoHide");
}

void TBaseHintItem::View() {
  Synchronize([this] { DoView(); });
  SetState(hsView);
}

void TBaseHintItem::Hide() {
  Synchronize([this] { DoHide(); });
  SetState(hsViewed);
}

void TUpdateHintItem::SetOnHideEx(TEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnHideEx = std::move(event);
}

void TUpdateHintItem::DoHide() {
  // The extra handler runs before the ordinary one; each logs its own exception, so a failure in
  // the first does not keep the second from running.
  RunEvent(Event(FOnHideEx), "TBaseHintItem.DoHide");
  TBaseHintItem::DoHide();
}

std::shared_ptr<TBaseHintItem> IHintManager::AddHint(const std::string& Msg,
                                                     const std::string& Header,
                                                     THintTypeEx AHintType) {
  auto item = std::make_shared<TBaseHintItem>(AHintType);
  item->Msg = Msg;
  item->Header = Header;
  SetDefaultTimeouts(*item);
  // Permission errors and single errors appear without animation.
  item->AnimatedView = AHintType != htErrorPermission && AHintType != htSingleError;
  AddHint(item);
  return item;
}

std::shared_ptr<TScreenshotHintItem> IHintManager::AddScrInfoHint(const std::string& Header,
                                                                  const std::string& Image,
                                                                  const std::string& Preview) {
  auto item = std::make_shared<TScreenshotHintItem>();
  // The user sees only the file name, "a.png" for "shots/a.png"; the full path stays in
  // ImageFileName.
  item->Msg = FileNamePart(Image);
  item->Header = Header;
  SetDefaultTimeouts(*item);
  item->ImageFileName = Image;
  item->PreviewFileName = Preview;
  AddHint(item);
  return item;
}

std::shared_ptr<TFileInfoHintItem> IHintManager::AddFileInfoHint(const std::string& Header,
                                                                 const std::string& FileName) {
  auto item = std::make_shared<TFileInfoHintItem>();
  item->Msg = FileNamePart(FileName);
  item->Header = Header;
  SetDefaultTimeouts(*item);
  item->FileName = FileName;
  AddHint(item);
  return item;
}

std::shared_ptr<TUpdateHintItem> IHintManager::AddUpdateHint(const std::string& Header,
                                                             const std::string& Msg,
                                                             const std::string& DontAskStr) {
  auto item = std::make_shared<TUpdateHintItem>();
  item->Msg = Msg;
  item->Header = Header;
  item->DontAskStr = DontAskStr;
  item->ViewMinTimeout = 30000;
  item->ViewMaxTimeout = kNoMaxTimeout;
  item->SetOnHideEx([](TBaseHintItem& hidden) {
    // Looks the manager up when the item hides instead of keeping a pointer to this one, so a
    // manager that was replaced or removed meanwhile is not called.
    if (const auto manager = HintManager()) manager->DoNotifyHideItem(hidden);
  });
  // The manager can refuse the item; it is then never added, and the caller gets null and must
  // check for it.
  if (!DoNotifyViewItem(*item)) return nullptr;
  AddHint(item);
  return item;
}

void SetHintManager(std::shared_ptr<IHintManager> manager) {
  managerSlot.Set(std::move(manager));
}

std::shared_ptr<IHintManager> HintManager() {
  // The shared pointer keeps the manager alive while the caller uses it, even if another is set
  // meanwhile.
  return managerSlot.Get();
}

}  // namespace vexil
