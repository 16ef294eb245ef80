#pragma once

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SearchExts.h"

namespace vexil {

enum TFileGlobalType { fgtNone, fgtAudio, fgtVideo, fgtPhoto };

// Number of an image in the file-icon image list of the tray window (0..30).
using TTrayFileIcon = int;

// How the client shows and classifies one kind of file.
struct TFileType {
  TFileType();

  std::string description;
  std::string ext;  // lower-case extension with its dot, or a pseudo-name such as "folder"
  int idIconPlay = -1;
  int idIcon16 = 4;
  TFileGlobalType globalType = fgtNone;
  TTrayFileIcon TrayFileIcon = 0;
};

// The fixed table of file types. Built once at start-up; read-only afterwards,
// so any thread may look up entries.
class TFileTypesList {
 public:
  TFileTypesList();
  TFileTypesList(const TFileTypesList&) = delete;
  TFileTypesList& operator=(const TFileTypesList&) = delete;

  // The entry for an extension given with its dot (or a pseudo-name), compared
  // without regard to case; entry 0 for anything not in the table.
  const TFileType* GetTypeByExt(std::string_view ext) const;
  // Fills, per media kind, 37 buckets of "ext:" texts keyed by the first
  // character after the dot: 0 other, 1..10 digits, 11..36 letters.
  void GetAllTypes(TSearchExts& ASearchExts) const;

  const std::vector<std::unique_ptr<TFileType>>& Types() const { return Types_; }

 private:
  std::vector<std::unique_ptr<TFileType>> Types_;
  std::map<std::string, const TFileType*> TypesByExt_;  // keyed by the folded extension
};

// The table of the running program; nil until the main controller has built it.
extern TFileTypesList* FileTypesList;

// Extension of a file name from its last "." (with the dot), empty without one.
inline std::string_view ExtractFileExt(std::string_view name) {
  // A dot in a folder part of a path is no extension.
  const auto last = name.find_last_of("./");
  if (last == std::string_view::npos || name[last] != '.') {
    return {};
  }
  return name.substr(last);
}

namespace detail {
void ReportSetFileTypesError(const char* message);
}

// Gives every file of a listing of items (pointers with `name`, `isFile` and
// `fileType`) the table's entry for its extension. False without the table
// or the list, or after a logged error.
template <class Items>
bool SetFileTypes(Items* items) {
  if (FileTypesList == nullptr || items == nullptr) {
    return false;
  }
  try {
    for (auto& item : *items) {
      if (item->isFile) {
        item->fileType = FileTypesList->GetTypeByExt(ExtractFileExt(item->name));
      }
    }
    return true;
  } catch (const std::exception& e) {
    detail::ReportSetFileTypesError(e.what());
  }
  return false;
}

}  // namespace vexil
