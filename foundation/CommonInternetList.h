#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vexil {

// Base of the transfer engine's download and upload lists: the file that
// keeps the list, its folder, one lock for the file and one for the list,
// and the counter of temporary ids of new transfers (counting down, so the
// ids stay below zero).
class TCommonInternetList {
 public:
  std::string FileName;
  std::string Path;
  std::mutex csFile;
  std::mutex csList;
  std::atomic<std::int64_t> curLocalID{-2};
};

// The list of the manual uploads; made by the upload container.
class TUploadList : public TCommonInternetList {};

// The list of the manual downloads; made by the download container.
class TDownloadList : public TCommonInternetList {};

}  // namespace vexil
