#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/InterfaceController.h"
#include "foundation/Notifications.h"
#include "foundation/WindowMessages.h"

namespace vexil {

// Whether the signed-in account is premium, as the account object answers;
// until one is set every account counts as free.
void SetAccountPremiumSource(std::function<bool()> source);

namespace TMyProc {

// Queues a tray notification and tells the main window. Nothing happens for
// an empty text, for a ShownFlag that is already set, or while the user
// turned balloon hints off, unless mustShow or the kind is an error, a
// permission error or an update. Sets ShownFlag once queued. Always true.
bool ShowBalloonHint(const std::string& text, THintTypeEx icon, bool mustShow,
                     bool* ShownFlag = nullptr);

// The message window about too little local disk space, shown without
// waiting; false when a message window is open already (or on an error).
bool NotEnoughtDiskSpaceQMess();
// The message window about too little space in the account: for premium
// accounts a question that opens the recycle bin, for free ones an offer of
// more space. False when a message window is open already (or on an error).
bool NotEnoughtAccountSpaceQMess(bool APremium);
// The offer's click: Yes of a free account opens the payment page.
TCloseAction OnNotEnoughtAccountSpaceEvent(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed);

}  // namespace TMyProc
}  // namespace vexil
