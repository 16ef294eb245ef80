#include "foundation/LocalItem.h"

#include "foundation/Seam.h"

namespace vexil {
namespace {

Seam<TLocalItemSaver> gSaver;

}  // namespace

bool TLocalItem::Save(bool toAdd) const {
  if (!toAdd) return true;
  const TLocalItemSaver saver = gSaver.Get();
  return saver && saver(*this);
}

void SetLocalItemSaver(TLocalItemSaver saver) {
  gSaver.Set(std::move(saver));
}

}  // namespace vexil
