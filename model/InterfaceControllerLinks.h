#pragma once

#include <string>

#include "foundation/InterfaceController.h"

namespace vexil {

// The controller's shortcuts among the user's favourite places and its
// folder icon: the local file layer's work (model/InterfaceControllerLinks.cpp).
// Any thread; failures are logged under "TInterfaceController.<operation>".

// The folder's shortcut among the user's favourite places: the Favorites
// folder of the old desktops, the Links folder of the newer ones (made when
// missing); any other desktop logs "linkPath is empty".
void AddShortcutToFavorites(TInterfaceController& controller, const std::string& dirPath);
// The folder of the user's favourite places on that desktop: Favorites on
// the old desktops, Links on the newer ones; empty on any other.
std::string FavouritesFolder(TOSVersion Version);
// Removes the folder's shortcut from the Links folder (newer desktops only).
void DeleteShortcutFromFavorites(TInterfaceController& controller, const std::string& dirPath);
// Gives the folder the program's folder icon.
void SetFolderIcon(TInterfaceController& controller, const std::string& Folder);

}  // namespace vexil
