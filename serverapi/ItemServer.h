#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/MyItem.h"

namespace vexil {

using TMyItemList = TMyOwnedList<TMyItem>;

// The server operations that online items and the account tree call, with
// the connection gate and failure classifier of plain requests. The program
// answers them through the operation wrapper of a web object; tests give
// their own.
class IItemServer {
 public:
  virtual ~IItemServer() = default;

  virtual std::string getFileDownloadLink(std::int64_t id) = 0;
  // The item, or nil with isError set when the server could not be asked.
  virtual TOwnedRef<TMyItem> getItemInfo(std::int64_t id, bool isFile, bool& isError) = 0;
  virtual std::string getDirectLink(const std::string& link) = 0;
  // The direct link through the download helper.
  virtual std::string getDirectLinkEx(const std::string& link) = 0;
  // The name as the server stored it; empty on failure.
  virtual std::string renameEx(std::int64_t id, bool isFile, const std::string& newName) = 0;
  virtual std::string getPreviewLink(std::int64_t id) = 0;
  // The new folder's id; not above zero on failure.
  virtual std::int64_t createNewFolder(std::int64_t parentId, const std::string& name) = 0;
  // Nil when the server gave none.
  virtual std::unique_ptr<TFolderProperties> getFolderSharingProperties(std::int64_t id) = 0;
  // Empty for done, the reason otherwise.
  virtual std::string setFolderSharingProperties(std::int64_t id,
                                                 const TFolderProperties& properties) = 0;
  // 0 read, 1 write, 2 access denied, 255 unknown.
  virtual int getInvitePermission(std::int64_t id) = 0;
  virtual RFilePropertiesInfo getFilePropertiesInfo(std::int64_t id) = 0;

  // Listings; nil when the server could not be asked. getItems sets
  // errorCode, -1 meaning no error.
  virtual std::unique_ptr<TMyItemList> getItems(std::int64_t id, int& errorCode) = 0;
  virtual std::unique_ptr<TMyItemList> getRecycleBinItems() = 0;
  virtual std::unique_ptr<TMyItemList> getFavorites() = 0;
  virtual std::unique_ptr<TMyItemList> getSharedWithMeItems() = 0;
  // Empty for done, the reason otherwise.
  virtual std::string pasteFilesDirs(std::int64_t toDirId, bool makeCopy,
                                     const std::vector<std::int64_t>& fileIds,
                                     const std::vector<std::int64_t>& dirIds) = 0;

  // The connection gate before attempt `attempt` of a plain request, and the
  // class of a failure (0: stop).
  virtual void CheckAllConnectionFlags(int attempt, const std::string& context) = 0;
  virtual int ClassifyApiException(std::exception& E) = 0;
};

// Empty at start-up: the sign-in fills it, with the pool of web objects.
void SetItemServer(std::shared_ptr<IItemServer> server);
// The installed operations; raises TMyException when there are none.
std::shared_ptr<IItemServer> ItemServer();

}  // namespace vexil
