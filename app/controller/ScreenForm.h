#pragma once

#include "platform/MessageBus.h"

namespace vexil {

// One top-level window of the program as the taskbar rule reads it: its
// handle on the message bus (0 for a window without one) and whether it
// shows.
struct TScreenForm {
  WindowHandle Handle = 0;
  bool Visible = false;
};

}  // namespace vexil
