#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "explorer/OverlayIconCommon.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"
#include "foundation/ShellIcon.h"

namespace vexil {

// The overlay-icon object: owns the five objects over the overlay state file
// (the plain one and the four writers), keeps the switches "Active" and
// "UpdateAll", collects paths for a deferred redraw and sends the shell's
// change notifications (platform/ShellNotify). Held by counted references;
// any thread calls it; every operation logs its failure under its own name
// and returns normally. Created only through the controller's factory.
class TOverIcon : public IOverlayIcon {
 public:
  // Opens and builds the file, then empties its four tables; a file that
  // cannot be opened is logged, and every operation is then a no-op.
  explicit TOverIcon(const std::string& AName);
  ~TOverIcon() override;
  TOverIcon(const TOverIcon&) = delete;
  TOverIcon& operator=(const TOverIcon&) = delete;

  void AddToIconsList(const std::string& APath) override;
  bool GetActive() override { return FActive.load(); }
  TDBOverIcon* GetDB() override { return FDB.get(); }
  TFolderPath* GetFolderPath() override { return FFolderPath.get(); }
  TStatusEnable* GetSEnable() override { return FSEnable.get(); }
  TStatusError* GetSError() override { return FSError.get(); }
  TStatusUpdate* GetSUpdate() override { return FSUpdate.get(); }
  bool GetUpdateAll() override { return FUpdateAll.load(); }
  void SetActive(bool Value) override;
  void SetUpdateAll(bool Value) override;
  void UpdateIconsList() override;
  void UpdateShell(const std::string& APath, bool toUpdate, bool updateSubItems) override;
  void UpdateShellItemsInOpenFolder(const std::string& APath) override;
  void RemoveFolder(const std::string& /*APath*/) override {}
  void AddFolderPath(const std::string& APath, const std::string& ShortCutSource) override;
  void DeleteFolderPath(const std::string& APath) override;
  void SetState(TOverlayIconType AIcon, const std::string& APath, const std::string& AComment,
                bool AAddParent, bool AToUpdate) override;
  void RemoveState(TOverlayIconType AIcon, const std::string& APath, bool AToUpdate) override;
  void BeginChanges() override { FDB->BeginTransaction(); }
  void EndChanges() override { FDB->EndTransaction(); }

 private:
  void UpdateShellItem(const std::string& APath);
  void UpdateShellDirItems(const std::string& APath);
  // Redraws the open folders of every root.
  void DeleteOverlayIcon();
  // The folder an open window shows, from its text; empty when it shows none.
  std::string FolderOfWindowText(std::string text) const;

  // Plain flags in the original; atomic, since every thread reads them.
  std::atomic<bool> FActive{false};
  std::atomic<bool> FUpdateAll{false};
  std::unique_ptr<TFolderPath> FFolderPath;
  std::unique_ptr<TDBOverIcon> FDB;
  std::unique_ptr<TStatusEnable> FSEnable;
  std::unique_ptr<TStatusUpdate> FSUpdate;
  std::unique_ptr<TStatusError> FSError;
  std::vector<std::string> IconsToUpdate;
  std::mutex IconsListCS;
  TOSVersion FOSVersion;
};

// Binds the controller's overlay-icon factory to TOverIcon (start-up).
void BindOverlayIcons(TInterfaceController& controller);

}  // namespace vexil
