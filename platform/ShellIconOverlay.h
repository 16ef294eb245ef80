#pragma once

#include <cstdint>

#include "platform/Com.h"

namespace vexil {

// The file manager's question to an overlay handler, one handler per
// overlay: which overlay an item shows. Texts are UTF-8.
class IShellIconOverlayIdentifier : public IUnknown {
 public:
  static constexpr TGUID kIID = {
      0x0C6C4200, 0xC589, 0x11D0, {0x99, 0x9A, 0x00, 0xC0, 0x4F, 0xD6, 0x55, 0xE1}};
  // Flags of GetOverlayInfo: the icon file, the index into it are set.
  static constexpr std::uint32_t ISIOI_ICONFILE = 1;
  static constexpr std::uint32_t ISIOI_ICONINDEX = 2;

  // S_OK when the item at `path` gets this handler's overlay, S_FALSE
  // otherwise; `attributes` are the item's shell attributes.
  virtual HRESULT IsMemberOf(const char* path, std::uint32_t attributes) = 0;
  // The overlay's icon file into `iconFile`, a buffer with room for
  // `cchMax` characters (code points of up to four bytes each) counting the
  // terminating NUL; a longer path is cut between two characters.
  virtual HRESULT GetOverlayInfo(char* iconFile, int cchMax, int* index, std::uint32_t* flags) = 0;
  // 0 is the highest priority, 100 the lowest.
  virtual HRESULT GetPriority(int* priority) = 0;

 protected:
  ~IShellIconOverlayIdentifier() = default;
};

}  // namespace vexil
