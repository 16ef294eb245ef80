#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/MyProcPaths.h"

namespace vexil {

// The folder `id` as the signed-in account's folder list holds it (name and
// parent); nothing without an account or when the list does not hold it.
// Any thread. The program's folder lookup of a file's location.
std::optional<TCorvaneFolder> AccountFolder(std::int64_t id);

// The name of the active sync root, which the windows' texts show; the
// product's name while the sync engine is not there. Any thread.
std::string ActiveRootName();

// The readers through which the lower layers' texts and links take the
// program's values: the active sync root's name (the folder-move step),
// the account's folders (a file's location), the account's owned-size
// limit (the download-limit error), whether it is premium (the payment page
// of the space question) and the install source the installer
// recorded (the referral part of the service's pages). Each reads the live
// object when it is asked, on any thread, and answers the empty value while
// that object is not there. Main thread, once, at the program's start.
void InstallProgramReaders();

}  // namespace vexil
