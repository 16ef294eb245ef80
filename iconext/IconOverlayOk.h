#pragma once

#include "iconext/IconOverlayHandler.h"

namespace vexil::osmira {

// The overlay of items in sync.
class TIconOk : public TIconOverlay {
 public:
  static constexpr TIconOverlayClass kClass = {
      {0x96E9E464, 0x3105, 0x4721, {0x8A, 0xCC, 0x86, 0xE3, 0x8D, 0x9B, 0x3D, 0x8B}},
      "Ok",
      "Icon/s_ok.ico",
      TCurrentIconState::cisOK};
  TIconOk() : TIconOverlay(kClass) {}
};

}  // namespace vexil::osmira
