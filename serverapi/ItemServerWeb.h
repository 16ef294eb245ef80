#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "serverapi/ItemServer.h"

namespace vexil {

// The item operations of the program: each takes a web object from the pool
// and runs the object's operation of the same name, which answers the
// neutral result without a call for a flavour without an implementation.
class TItemServerWeb : public IItemServer {
 public:
  std::string getFileDownloadLink(std::int64_t id) override;
  TOwnedRef<TMyItem> getItemInfo(std::int64_t id, bool isFile, bool& isError) override;
  std::string getDirectLink(const std::string& link) override;
  std::string getDirectLinkEx(const std::string& link) override;
  std::string renameEx(std::int64_t id, bool isFile, const std::string& newName) override;
  std::string getPreviewLink(std::int64_t id) override;
  std::int64_t createNewFolder(std::int64_t parentId, const std::string& name) override;
  std::unique_ptr<TFolderProperties> getFolderSharingProperties(std::int64_t id) override;
  std::string setFolderSharingProperties(std::int64_t id,
                                         const TFolderProperties& properties) override;
  int getInvitePermission(std::int64_t id) override;
  RFilePropertiesInfo getFilePropertiesInfo(std::int64_t id) override;

  std::unique_ptr<TMyItemList> getItems(std::int64_t id, int& errorCode) override;
  std::unique_ptr<TMyItemList> getRecycleBinItems() override;
  std::unique_ptr<TMyItemList> getFavorites() override;
  // The accepted invitations' folders, the last invitation first; an empty
  // list when there are none or they could not be read.
  std::unique_ptr<TMyItemList> getSharedWithMeItems() override;
  std::string pasteFilesDirs(std::int64_t toDirId, bool makeCopy,
                             const std::vector<std::int64_t>& fileIds,
                             const std::vector<std::int64_t>& dirIds) override;

  void CheckAllConnectionFlags(int attempt, const std::string& context) override;
  int ClassifyApiException(std::exception& E) override;
};

// Makes TItemServerWeb the item operations of the run.
void InstallItemServer();

}  // namespace vexil
