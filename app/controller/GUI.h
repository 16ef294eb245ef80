#pragma once

#include <memory>
#include <string>

#include "app/login/LoginController.h"

namespace vexil {

class ICorvaneTrayIcon;
class ISyncFormController;
class ITasksController;
class TMainController;
class TTrayWinController;

// The window controllers the application state hands out. The controllers
// of the secondary windows are made by the makers their window units bind in
// the interface factory's windows (`Forms`) under the controller's class
// name, so a window is added without touching this unit; while a maker is
// missing the operation answers empty and logs "Interface '...' not
// supported". The object owns the login controller; the task-window
// controller, one for the run, is made with it when its window unit bound it
// (else on first use) and kept by the interface factory, which goes after
// it. Main thread.
class TGUI {
 public:
  TGUI();
  ~TGUI();
  TGUI(const TGUI&) = delete;
  TGUI& operator=(const TGUI&) = delete;

  // A new controller on every call; the caller owns it.
  static std::shared_ptr<ISyncFormController> FileLinks();
  static std::shared_ptr<ISyncFormController> FileProperties();
  static std::shared_ptr<ISyncFormController> FileShare();
  static std::shared_ptr<ISyncFormController> FolderShare();
  static std::shared_ptr<ISyncFormController> FolderProperties();
  static std::shared_ptr<ISyncFormController> Processing();
  static std::shared_ptr<ISyncFormController> Recycled();
  static std::shared_ptr<ISyncFormController> SelectFolders();
  // The singletons, made on first use.
  static TMainController& Main();
  static std::shared_ptr<ISyncFormController> HintEx();
  static TTrayWinController& TrayWin();
  // The tray icon of the interface factory, or empty.
  static std::shared_ptr<ICorvaneTrayIcon> GetTrayIcon();

  // The task-window controller, made when missing; empty while its window
  // unit has bound none.
  static std::shared_ptr<ITasksController> TasksController();

  TLoginController Login;
};

// The one TGUI of the run, made on first use; freed with the application
// state at the program's end.
TGUI& GUI();
void FreeGUI() noexcept;
// The task-window controller of the run.
std::shared_ptr<ITasksController> TasksController();

}  // namespace vexil
