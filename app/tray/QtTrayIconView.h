#pragma once

#include <memory>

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

}  // namespace vexil
