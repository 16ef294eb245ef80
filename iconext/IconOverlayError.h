#pragma once

#include "iconext/IconOverlayHandler.h"

namespace vexil::osmira {

// The overlay of items in error.
class TIconError : public TIconOverlay {
 public:
  static constexpr TIconOverlayClass kClass = {
      {0x223084C9, 0x54D6, 0x4429, {0xA9, 0x73, 0x1A, 0x8A, 0xEC, 0xC7, 0x67, 0x61}},
      "Error",
      "Icon/s_error.ico",
      TCurrentIconState::cisError};
  TIconError() : TIconOverlay(kClass) {}
};

}  // namespace vexil::osmira
