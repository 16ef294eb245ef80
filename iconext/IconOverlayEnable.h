#pragma once

#include "iconext/IconOverlayHandler.h"

namespace vexil::osmira {

// The overlay of items excluded from sync.
class TIconEnable : public TIconOverlay {
 public:
  static constexpr TIconOverlayClass kClass = {
      {0x24B86A4A, 0x2E7F, 0x4DD8, {0x9A, 0x05, 0x7E, 0x63, 0x83, 0x3B, 0x25, 0x0C}},
      "Enable",
      "Icon/s_enable.ico",
      TCurrentIconState::cisEnable};
  TIconEnable() : TIconOverlay(kClass) {}
};

}  // namespace vexil::osmira
