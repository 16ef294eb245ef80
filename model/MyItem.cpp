#include "model/MyItem.h"

#include "foundation/CaseFold.h"

namespace vexil {

void TMyItem::SetStatus(TMyItemStatus Value) {
  FStatus = Value;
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
  Dest->id = id;
  Dest->parentId = parentId;
  Dest->size = size;
  Dest->downloadCount = downloadCount;
  Dest->md5 = md5;
  Dest->previewLink = previewLink;
  Dest->directLink = directLink;
  Dest->downloadLink = downloadLink;
  Dest->name = name;
  Dest->date = date;
  Dest->fileType = fileType;
  Dest->isFile = isFile;
  Dest->Highlighted = Highlighted;
  Dest->NeedUpdate = NeedUpdate;
  Dest->shared = shared;
  Dest->FStatus = FStatus;
}

bool TMyItem::IsShortcut() const {
  const auto dot = name.rfind('.');
  return dot != std::string::npos && CaseFold(name.substr(dot)) == CaseFold(".lnk");
}

}  // namespace vexil
