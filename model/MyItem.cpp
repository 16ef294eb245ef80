/*
 * Keeps an item's removed and incomplete states within its one status field, copies the server's
 * view of an item, and tells shortcuts by extension.
 */
#include "model/MyItem.h"

#include "foundation/CaseFold.h"

namespace vexil {

void TMyItem::SetStatus(TMyItemStatus Value) {
  FStatus = Value;
  // Turns sDeleted into sTrashed, because Removed answers true for both; every other status passes
  // through both calls unchanged.
  SetRemoved(Removed());
  SetIncomplete(Incomplete());
}

bool TMyItem::Removed() const {
  return FStatus == TMyItemStatus::sDeleted || FStatus == TMyItemStatus::sTrashed;
}

void TMyItem::SetRemoved(bool Value) {
  if (Value) FStatus = TMyItemStatus::sTrashed;
}

void TMyItem::SetIncomplete(bool Value) {
  if (Value) FStatus = TMyItemStatus::sIncomplete;
}

void TMyItem::CopyTo(TMyItem* Dest) const {
  if (Dest == nullptr) return;
  // Assigns the TMyItemCopied part alone, so Dest keeps its own reference count.
  static_cast<TMyItemCopied&>(*Dest) = *this;
  Dest->FStatus = FStatus;
}

bool TMyItem::IsShortcut() const {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && CaseFold(name.substr(dot)) == CaseFold(".lnk");
}

}  // namespace vexil
