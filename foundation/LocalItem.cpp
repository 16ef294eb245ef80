/*
 * Connects local items to a store that is installed at run time: three seams hold the save, update
 * and delete handlers, and the item's methods fetch one per call.
 */
#include "foundation/LocalItem.h"

#include <cctype>

#include "foundation/MyProcPaths.h"
#include "foundation/Seam.h"

namespace vexil {
namespace {

Seam<TLocalItemSaver> gSaver("LocalItemSaver");
Seam<TLocalItemUpdater> gUpdater("LocalItemUpdater");
Seam<TLocalItemDeleter> gDeleter("LocalItemDeleter");

}  // namespace

bool TLocalItem::Save(bool toAdd) const {
  // The handler is taken into a local first; while none is installed it is empty, and the test
  // below answers false instead of calling it.
  const TLocalItemSaver write = toAdd ? gSaver.Get() : gUpdater.Get();
  return write && write(*this);
}

void TLocalItem::Delete() const {
  if (const TLocalItemDeleter deleter = gDeleter.Get()) deleter(*this);
}

bool TLocalItem::IsShortcut() const {
  // Guards the subtraction below, which would wrap around for shorter names.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".lnk";
}

std::string TLocalItem::Path() const {
  return TMyProc::ToPath(directory, name);
}

void SetLocalItemUpdater(TLocalItemUpdater updater) {
  gUpdater.Set(std::move(updater));
}

void SetLocalItemDeleter(TLocalItemDeleter deleter) {
  gDeleter.Set(std::move(deleter));
}

void SetLocalItemSaver(TLocalItemSaver saver) {
  gSaver.Set(std::move(saver));
}

}  // namespace vexil
