/*
 * Binds a class id, a registry name and an icon to cisUpdate; the base class does the work.
 */
#pragma once

#include "iconext/IconOverlayHandler.h"

namespace vexil::osmira {

// The overlay of items being transferred.
class TIconUpdate : public TIconOverlay {
 public:
  static constexpr TIconOverlayClass kClass = {
      {0x8EABB967, 0xD673, 0x46AA, {0xAD, 0xF7, 0x93, 0xDB, 0x0B, 0x04, 0x9C, 0xBC}},
      "Update",
      "Icon/s_update.ico",
      TCurrentIconState::cisUpdate};
  // The base keeps a reference, not a copy, so kClass must outlive the handler.
  TIconUpdate() : TIconOverlay(kClass) {}
};

}  // namespace vexil::osmira
