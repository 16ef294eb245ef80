#include "windows/program/ProgramComposition.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/folderdescription/FolderPropertiesController.h"
#include "app/forms/FormMD.h"
#include "app/forms/PNGMessage.h"
#include "app/forms/QtFonts.h"
#include "app/mainwindow/Main.h"
#include "app/notify/HintController.h"
#include "app/tray/CorvaneTrayIcon.h"
#include "app/tray/TrayWinController.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "windows/HintForm.h"
#include "windows/PathDialogForm.h"
#include "windows/QtClipboard.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"
#include "windows/changepassword/ChangePassword.h"
#include "windows/fileproperties/FileProperties2.h"
#include "windows/fileshare/FileShare.h"
#include "windows/fileversions/FileProperties.h"
#include "windows/folderproperties/FolderProperties.h"
#include "windows/history/SHistory.h"
#include "windows/links/Links.h"
#include "windows/login/Login.h"
#include "windows/mediasearch/SearchFiles.h"
#include "windows/notify/HintFormEx.h"
#include "windows/recycle/Recycle.h"
#include "windows/selectfolders/SelectFolders.h"
#include "windows/tasks/Tasks.h"
#include "windows/threadstat/ThreadStat.h"
#include "windows/tray/TrayWin.h"
#include "windows/update/ProcessingWindow.h"
#include "windows/viewlog/ViewLog.h"

namespace vexil {

void ComposeProgram(std::vector<std::string> args) {
  SetCommandLine(std::move(args));
  StartProgramServices();
  RegisterFonts();
  // The windows placed by the screen's edges or near the tray read the
  // screen through this source; without it every such placement fails.
  InstallQtScreenGeometry();
  RegisterPathDialogForm();
  RegisterClipboard();
  RegisterHintForm();
  RegisterHintFormEx();
  RegisterHintController();
  RegisterTrayWinForm();
  RegisterProcessingForm();
  RegisterRecycleForm();
  RegisterSelectFoldersForm();
  RegisterSHistoryForm();
  RegisterViewLogForm();
  RegisterThreadStatForm();
  RegisterChangePasswordForm();
  RegisterFilePropertiesForm();
  RegisterFolderPropertiesController();
  RegisterTaskForms();
  RegisterSearchFilesDialog();
  // Where the screen shows windows, questions go to the classic dialog; it
  // replaces the unattended answers, so it comes after them.
  SetDialogService(std::make_shared<TUnattendedDialogs>());
  InstallQtDialogServiceOnScreen();
  RegisterPNGMessageForms();
  TrayIconServices().RestoreForms.Set(
      [] { RestoreForms(dynamic_cast<const QWidget*>(TrayWinController().CurrentSyncForm())); });
  RegisterMainFormClass();
  RegisterLoginFormClass();
  RegisterFolderPropertiesForm();
  RegisterFilePropertiesForm2();
  RegisterFileShareForm();
  RegisterLinksForm();
  // The program's exit has decided: exit() ends the loop whatever a window
  // says, where quit() asks every window to close and gives up on the first
  // that refuses (the sign-in wizard asks whether to leave).
  MainController().QuitLoop = [] { QCoreApplication::exit(0); };
  MainController().UpdateTasksLists = [] {
    if (const auto tasks = TasksController()) tasks->UpdateLists();
  };
  StartTestInterface();
  MainController().HideVisibleForms = HideVisibleForms;
}

void FreeRemainingForms() {
  // A window may take others with it: each is looked at only while it lives.
  std::vector<QPointer<QWidget>> forms;
  for (QWidget* form : QApplication::topLevelWidgets()) forms.emplace_back(form);
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
    try {
      if (auto* form = dynamic_cast<TSyncForm*>(it->data())) form->Free();
    } catch (...) {
      if (gLog.Get()) LogCaught("FreeRemainingForms");
    }
  }
}

}  // namespace vexil
