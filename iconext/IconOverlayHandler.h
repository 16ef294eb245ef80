#pragma once

#include <cstdint>

#include "iconext/DBOverlayIcon.h"
#include "platform/Com.h"
#include "platform/ShellIconOverlay.h"

namespace vexil::osmira {

// What tells the four overlay handlers apart.
struct TIconOverlayClass {
  TGUID classID;
  const char* description;  // also the end of the handler's identifier key
  const char* iconFile;     // below the module's folder
  TCurrentIconState state;  // the items that get this overlay
};

// One overlay handler: the file manager asks it for every item it shows.
// It holds nothing between calls; everything shared lives in TShell. Any
// thread may call. An item it cannot judge is no member; only an item whose
// state the locked overlay.db kept from it answers E_FAIL, so that a caller
// can ask again once the lock is gone.
class TIconOverlay : public TComObject<IShellIconOverlayIdentifier> {
 public:
  explicit TIconOverlay(const TIconOverlayClass& info) : FInfo(info) {}

  // S_OK for an item of a sync folder whose state is the handler's, while
  // the client runs and overlay.db exists; hidden files and the client's
  // temporary files never are members. E_FAIL: overlay.db was locked.
  HRESULT IsMemberOf(const char* path, std::uint32_t attributes) override;
  // The module's folder and the icon file; S_OK (E_POINTER for a null
  // buffer or flags, E_INVALIDARG for a buffer of no room).
  HRESULT GetOverlayInfo(char* iconFile, int cchMax, int* index, std::uint32_t* flags) override;
  // 0 on every handler.
  HRESULT GetPriority(int* priority) override;

 private:
  const TIconOverlayClass& FInfo;
};

}  // namespace vexil::osmira
