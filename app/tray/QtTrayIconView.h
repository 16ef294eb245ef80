#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/tray/TrayIconExt.h"

class QIcon;

namespace vexil {

// The tray component's setup for the desktop's tray through the toolkit
// (QSystemTrayIcon): the view is made while a tray host runs; until one does
// the component is a null tray, and the host watch makes the view when one
// comes; without the application object it stays a null tray. Main thread.
TTrayIconSetup QtTrayIconSetup();

// The program's own picture of a tray icon number (101...106).
QIcon ProgramTrayIcon(int IconNumber);
// The pictures of the icons 101...106 (index n - 101): the picture
// library's at that path where it holds one, else the program's own.
std::array<QIcon, 6> TrayIconPictures(const std::string& LibraryPath);

}  // namespace vexil
