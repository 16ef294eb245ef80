#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyList.h"

namespace vexil {

// A local file or folder as a listing saw it.
class TLocalItem {
 public:
  std::int64_t id = 0;
  std::string name;
  std::string directory;  // the folder that holds it, without trailing "/"
  bool isFile = false;
  std::int64_t size = 0;  // files only
  TDateTime date = 0;     // files only: last write, local time
  std::string md5;
  int subLevel = -1;  // 0 directly in the listed folder, one more per level below

  // Writes the item as a new row of the local item table (toAdd), else
  // rewrites its row; false when it could not be written.
  bool Save(bool toAdd) const;
  // Deletes its row (by id); failures are logged.
  void Delete() const;
  // The name ends in ".lnk" in any case.
  bool IsShortcut() const;
  // directory joined with name.
  std::string Path() const;
};

// Where TLocalItem::Save writes; the database layer installs it. Until one
// is set nothing can be saved.
using TLocalItemSaver = std::function<bool(const TLocalItem& item)>;
// Empty at start-up: the user's database fills it once the signed-in user's
// folder is known.
void SetLocalItemSaver(TLocalItemSaver saver);
// Where Save(false) and Delete write; the database layer installs them too.
using TLocalItemUpdater = std::function<bool(const TLocalItem& item)>;
// Empty at start-up: the user's database fills it once the signed-in user's
// folder is known.
void SetLocalItemUpdater(TLocalItemUpdater updater);
using TLocalItemDeleter = std::function<void(const TLocalItem& item)>;
// Empty at start-up: the user's database fills it once the signed-in user's
// folder is known.
void SetLocalItemDeleter(TLocalItemDeleter deleter);

// A listing: owns its items and frees them with itself.
class TLocalItemList : public TMyList<TLocalItem> {
 public:
  // Every item is new: no search for duplicates on each Add.
  TLocalItemList() { SetDuplicates(TDuplicates::dupAccept); }
  ~TLocalItemList() override { ClearItems(); }
};

}  // namespace vexil
