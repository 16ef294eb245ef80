#pragma once

#include <memory>
#include <string>

#include "app/controller/LoginController.h"

namespace vexil {

class ICorvaneTrayIcon;
class ISyncFormController;
class TMainController;
class TTrayWinController;

// The window controllers the application state hands out. The controllers
// of the secondary windows are made by the makers their window units bind in
// the interface factory's windows (`Forms`) under the controller's class
// name, so a window is added without touching this unit; while a maker is
// missing the operation answers empty and logs "Interface '...' not
// supported". The object owns the login controller and the task-window
// controller (made with it when its maker is bound). Main thread.
class TGUI {
 public:
  TGUI();
  // Frees the login controller, then the task-window controller.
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
  // unit has bound no maker.
  std::shared_ptr<ISyncFormController> TasksController();

 private:
  std::shared_ptr<ISyncFormController> tasks_;

 public:
  // Declared after the task-window controller: it goes first.
  TLoginController Login;
};

// The one TGUI of the run, made on first use; freed with the application
// state at the program's end.
TGUI& GUI();
void FreeGUI() noexcept;
// The task-window controller of the run's TGUI.
std::shared_ptr<ISyncFormController> TasksController();

}  // namespace vexil
