#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "foundation/MyObjects.h"
#include "model/MyItem.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class TMyDir;

// Fetches an item's page address when missing and its direct link. Given
// only an id it looks the item up itself (in the account tree for ptNone).
class TGetItemDirectLinkThread : public TThread {
 public:
  TGetItemDirectLinkThread(TMyItem* AMyItem, std::int64_t AId, TProcessType AProcessType)
      : id(AId), myItem(AMyItem), processType(AProcessType) {}
  ~TGetItemDirectLinkThread() override { TerminateAndWait(); }

  std::int64_t id;
  TMyItem* myItem;  // the starter's reference; not freed here
  TProcessType processType;
  std::string directLink;  // the result

 protected:
  void Execute() override;

 private:
  // The item of `id`: for ptSync the synced file's row, for ptNone the
  // account tree's item; nil otherwise.
  TOwnedRef<TMyItem> LookUp() const;

  TThreadCounter counter_{&TThreadCount::GetItemDirectLink};
};

// Renames an item on the server and shows the failure boxes itself.
class TRenameItemThread : public TThread {
 public:
  TRenameItemThread(TMyItem* AMyItem, TMyDir* AMyDir, std::string ANewName, bool AFreeItem)
      : newName(std::move(ANewName)), MyItem(AMyItem), MyDir(AMyDir), FreeItem(AFreeItem) {}
  ~TRenameItemThread() override { TerminateAndWait(); }

  std::string newName;
  TMyItem* MyItem;
  TMyDir* MyDir;
  bool FreeItem;  // the item reference is given back at the end

 protected:
  void Execute() override;

 private:
  void ShowError(const char* fileText, const char* folderText) const;
};

// Downloads an item's preview image.
class TGetMyItemPreviewThread : public TThread {
 public:
  TGetMyItemPreviewThread(TMyItem* AMyItem, WindowHandle ASourceHandle);
  ~TGetMyItemPreviewThread() override;

  TMyItem* MyItem;
  WindowHandle sourceHandle;
  std::unique_ptr<std::string> myStream;  // the image; the end handler takes it
  TImgType previewImgType = TImgType::itJpeg;

  // The image at `address`, with its kind in previewImgType; nil when there
  // is none or the user left the item's folder.
  std::unique_ptr<std::string> GetPreview(const std::string& address);
  // The kind named by a content type; `current` when it names none.
  static TImgType ImgTypeOf(const std::string& contentType, TImgType current);

 protected:
  void Execute() override;

 private:
  bool UserStillThere() const;
};

}  // namespace vexil
