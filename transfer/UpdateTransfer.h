#pragma once

#include <string>

#include "platform/MessageBus.h"

namespace vexil {

// The two ends of the program update's installer transfer (a ptUpdate task)
// that the program's update part hears of; both run on the transfer's
// thread.
//
// A failed transfer: the source window hears that the work ended (0x401
// with pfsNone), an error notice says "Unable to download updates: " and
// the reason, and the update is available again (saved).
void UpdateTransferFailed(WindowHandle sourceHandle, const std::string& reason);
// The installer arrived at `installer`: true when it passed the update
// check. A file that did not is deleted with its signature and the transfer
// is reported failed with the check's reason.
bool CheckTransferredUpdate(const std::string& installer, WindowHandle sourceHandle);

}  // namespace vexil
