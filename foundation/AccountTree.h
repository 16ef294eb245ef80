#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// A folder of the signed-in account as the account views show it.
struct TAccountFolder {
  std::int64_t id = 0;
  std::int64_t parentId = 0;  // 0: the root of the account
  std::string name;
  bool extraFolder = false;
};

// Pseudo folders of the account views and their pictures.
inline constexpr std::int64_t kRecycleBinFolderId = -2;
inline constexpr std::int64_t kFavouritesFolderId = -3;
inline constexpr std::int64_t kMediaSearchFolderId = -4;
inline constexpr std::int64_t kSharedWithMeFolderId = 0x7FFFFFF4;  // folders shared with the user
inline constexpr bool IsPseudoFolderId(std::int64_t id) {
  return id == kRecycleBinFolderId || id == kFavouritesFolderId || id == kMediaSearchFolderId ||
         id == kSharedWithMeFolderId;
}

// Items of a view that carry an account folder each, numbered in the order
// they were added.
class IFolderItems {
 public:
  virtual ~IFolderItems() = default;
  virtual int Count() const = 0;
  virtual const TAccountFolder& Data(int index) const = 0;
};

// A tree view of account folders; the window layer gives one per tree.
class IAccountTreeView : public IFolderItems {
 public:
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void Clear() = 0;
  // A node under `parent` (-1: top level); its index.
  virtual int AddNode(int parent, const std::string& text, int image, int selectedImage,
                      const TAccountFolder& data) = 0;
  // Sorts every level by text and expands the first node.
  virtual void SortAndExpandFirst() = 0;
};

}  // namespace vexil
