#pragma once

namespace vexil {

// Fills the item works of shortcut files and linked folders.
void RegisterSyncTaskLinks();

}  // namespace vexil
