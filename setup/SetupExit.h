#pragma once

// The exit codes of the setup programs, so that a script running them
// (silently, as an update does) learns what happened without a window.
namespace vexil::setup {

enum TSetupExit : int {
  kSetupDone = 0,             // installed, updated or removed
  kSetupFailed = 1,           // the run failed (and was undone) or was cancelled
  kSetupAnotherRunning = 2,   // another installer or uninstaller holds the install root
  kSetupNoRights = 3,         // the machine cannot be changed with these rights
  kSetupNothingToUpdate = 4,  // a silent update found no installation
  kSetupClientRunning = 5,    // a silent update could not close the running client
};

}  // namespace vexil::setup
