#pragma once

#include <functional>
#include <string>

#include "foundation/Seam.h"

namespace vexil {

// The usage event a secondary window sends when it opens (category event,
// action form, value 0, the window's label: "Recycle", "History", ...). The
// usage statistics fill the slot at start-up; until then nothing is sent.
// Any thread.
Seam<std::function<void(const std::string& label)>>& FormOpenedEvent();
void SendFormEvent(const std::string& label);

}  // namespace vexil
