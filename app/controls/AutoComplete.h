#pragma once

#include "platform/Com.h"
#include "platform/MessageBus.h"

class QLineEdit;

namespace vexil {

// The auto-complete object of an edit, which a controller that knows no
// toolkit addresses by the edit's handle: the window hands out the handle
// of its edit (EditHandle), the controller initialises the completion with
// it. The handle lives as long as the edit. Main thread.
class TAutoComplete {
 public:
  // The handle of the edit, the same on every call; 0 for nil.
  static WindowHandle EditHandle(QLineEdit* Edit);
  // Offers the enumerator's strings to whoever types in the edit of that
  // handle (AttachAutoComplete). False when no edit has the handle or the
  // enumerator gives no string.
  static bool Init(WindowHandle AEdit, IEnumString* Strings);
};

}  // namespace vexil
