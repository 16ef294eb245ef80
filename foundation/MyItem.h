#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/SharedObject.h"

namespace vexil {

struct TFileType;

enum class TMyItemStatus : int { sUnknown, sNormal, sDeleted, sTrashed, sIncomplete, sConflicted };

// A file or folder of the online account as the server describes it: the
// data that listings, synced items and cached rows carry. Shared: every
// holder gives its reference back with Free.
class TMyItem : public TSharedObject {
 public:
  TMyItem() = default;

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
  bool shared = false;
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

 protected:
  ~TMyItem() override = default;

 private:
  TMyItemStatus FStatus = TMyItemStatus::sUnknown;
};

}  // namespace vexil
