#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/LockedValue.h"
#include "foundation/SharedObject.h"

namespace vexil {

struct TFileType;
class TDownloadTask;
class TThread;
using TThreadEndHandler = std::function<void(TThread&)>;

enum class TMyItemStatus : int { sUnknown, sNormal, sDeleted, sTrashed, sIncomplete, sConflicted };
// The kind of a preview image.
enum class TImgType : int { itJpeg, itBmp, itGif, itPng };

// The fields of an item that its copy carries (CopyTo).
struct TMyItemCopied {
  std::int64_t id = 0;  // > 0 a server id, < 0 a temporary local id, 0 none
  std::int64_t parentId = 0;
  std::int64_t size = -1;  // -1 unknown
  std::int64_t downloadCount = 0;
  std::string md5;
  std::string previewLink;
  std::string directLink;
  std::string downloadLink;
  std::string name;
  TDateTime date = 0;
  const TFileType* fileType = nullptr;  // not owned
  bool isFile = true;
  bool Highlighted = false;
  bool NeedUpdate = false;
  // Set by the share window's workers and by the main thread on the same item.
  TSharedFlag shared = false;
};

// A file or folder of the online account as the server describes it: the
// data that listings, synced items and cached rows carry. Shared: every
// holder gives its reference back with Free. What asks the server or the
// account about the item is free functions taking it first, declared in
// serverapi/MyItemServer.h; its re-creation as a synced item is AddAsSTask
// of sync/SyncActions.h.
class TMyItem : public TSharedObject, public TMyItemCopied {
 public:
  TMyItem() = default;

  // What a listing says of a folder; a copy does not carry them.
  bool hasMembers = false;
  std::string access;

  TMyItemStatus Status() const { return FStatus; }
  // A deleted item is kept as trashed.
  void SetStatus(TMyItemStatus Value);
  bool Removed() const;
  // True marks the item trashed; False changes nothing.
  void SetRemoved(bool Value);
  bool Incomplete() const { return FStatus == TMyItemStatus::sIncomplete; }
  void SetIncomplete(bool Value);

  // Copies the server's view of the item (not hasMembers, not access).
  virtual void CopyTo(TMyItem* Dest) const;
  virtual bool HasRealId() const { return id > 0; }
  virtual bool HasRealParentId() const { return parentId > 0; }
  virtual bool HasTempId() const { return id < 0; }
  virtual bool HasTempParentId() const { return parentId < 0; }
  // The name's extension is ".lnk" in any case.
  virtual bool IsShortcut() const;

  // "normal", "deleted", ... ; empty for sUnknown.
  static std::string MyItemStatusToString(TMyItemStatus Status);
  // The first status whose text equals StatusStr without regard to case;
  // sUnknown when none does.
  static TMyItemStatus StringToMyItemStatus(const std::string& StatusStr);

  // Copies the listing facts of another item (not previewLink).
  bool GetFromMyItem(const TMyItem* MyItem);
  // Takes what a transfer task knows of its item: name, kind, the server id
  // (a temporary task's upload id once the server gave one), the task's link
  // as direct link, size, parent and MD5; dated now. False (logged) for nil.
  bool GetFromUTask(const TDownloadTask* PUtask);
  // Takes what an item query answers; nothing for nil.
  void AssignInfo(const TMyItem* PMyItem);

  // Store a differing value and answer true; an equal one answers false.
  bool SetDirectLink(const std::string& ADirectLink);
  bool SetDownloadLink(const std::string& ADownloadLink);
  // Stores a non-empty value and answers true.
  bool SetPreviewLink(const std::string& APreviewLink);
  bool SetShared(bool FShared);
  // Share mode 1 is shared, every other mode not.
  bool SetShared(int ShareMode);

  // Link codes for web pages and forums: the page address labelled with the
  // name, or for a photo with its image (the direct link without its query,
  // which is stored back, and "/img/" for its first "/download/"). Names and
  // addresses are escaped for HTML (& < > ").
  std::string GetHTMLCode();
  std::string GetForumCode();
  std::string GetForumCode2();

  // There is no preview cache: nothing is found and nothing is kept.
  std::unique_ptr<std::string> GetCachedPreview(TImgType& previewImgType) const;
  bool CachePreview(const std::string& myStream, TImgType previewImgType) const;
  // Whether the item waits in the download list: never.
  bool IsInDList(const std::string& destDirectory, bool fromCorvane,
                 bool& downloadDuplicated) const;

 protected:
  ~TMyItem() override = default;

 private:
  // What both item copies take.
  void CopyInfo(const TMyItem& source);

  TMyItemStatus FStatus = TMyItemStatus::sUnknown;
};

}  // namespace vexil
