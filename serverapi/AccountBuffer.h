#pragma once

#include <cstdint>
#include <functional>

#include "foundation/MyList.h"
#include "model/MyItem.h"

namespace vexil {

class TMyDir;

struct TBufferItem {
  std::int64_t id = 0;
  bool isFile = true;
};

// The copy/cut buffer of the account views: ids of items, the folder they
// came from and the folder they go to.
class TAccountBuffer {
 public:
  TAccountBuffer() = default;
  TAccountBuffer(const TAccountBuffer&) = delete;
  TAccountBuffer& operator=(const TAccountBuffer&) = delete;

  TMyOwnedList<TBufferItem> Items;
  TMyDir* FromDir = nullptr;  // not owned
  TMyDir* ToDir = nullptr;    // not owned
  bool makeCopy = false;      // copy instead of move

  void Clear();
  void Add(const TMyItem* MyItem);
  // Copies or moves the buffer into FToDir; a move into the folder the
  // items came from does nothing. False when no paste was started.
  bool Paste(TMyDir* FToDir, std::function<void()> FOnTerminate);
};

}  // namespace vexil
