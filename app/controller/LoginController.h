#pragma once

#include <atomic>
#include <string>

#include "serverapi/ConnectionGate.h"

namespace vexil {

enum class TLoginFormPage { lfpStart, lfpLogin, lfpFolder, lfpWizardPage1 };

// The login wizard's controller until the wizard exists: it logs what it is
// asked, keeps the sign-in option as the wizard would, and in a test run
// ("-test" with a "-login=" on the command line) signs in once per run with
// the command line's credentials. Main thread.
class TLoginController {
 public:
  // With lfpStart the option RememberMe is cleared and saved first. With
  // lfpFolder and a "-sync_folder=" value the folder becomes the sync folder
  // of the account's root without asking.
  void Open(TLoginFormPage APage, const std::string& AFolderLocation = "");
  void OpenForReLogin(TReloginType reloginType, bool AForceSignIn, bool AIgnoreReloginFlag);

  bool NeedRelogin = false;

  // A sign-in without the wizard's page (the test switches, or saved options
  // from a run that had no name) takes the computer's own name as the
  // wizard's name field does, so that this computer's identity, its
  // conflicted copies and its history entries carry a name.
  static void TakeDefaultComputerName();

 private:
  void SignInFromCommandLine();
  // Makes the "-sync_folder=" folder the sync folder of the account's root,
  // in the background; the new folder starts syncing.
  void CreateSyncFolder(const std::string& localPath);
  bool signedInOnce_ = false;
};

}  // namespace vexil
