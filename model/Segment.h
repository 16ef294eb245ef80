#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "foundation/MyObjects.h"

namespace vexil {

// The file size to give where the caller does not know it: no bound.
inline constexpr std::int64_t kUnknownFileSize = std::numeric_limits<std::int64_t>::max();

// One byte range of a transfer task.
class TSegment {
 public:
  std::int64_t Start = 0;
  std::int64_t Finish = 0;  // the last byte, inclusive
  std::int64_t DTask_Id = 0;
  std::int64_t _Current = 0;  // bytes of the range already present
  std::string _FileName;      // the part file of the range
  std::string _MD5;
  bool IsUpdate = false;

  // The part-file name: the task id followed by the MD5 of
  // "<task>_<start>-<finish>", made when none is set yet or on `regenerate`.
  std::string GetFileName(bool regenerate);
  // The transfer engine stores the range (Save of transfer/DownloadTaskResume.h).
};

}  // namespace vexil
