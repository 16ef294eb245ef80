/*
 * Caches a range's part-file name in _FileName, so a later change of Start, Finish or DTask_Id
 * shows only with regenerate set.
 */
#include "model/Segment.h"

#include "foundation/MyProcCredentials.h"

namespace vexil {

std::string TSegment::GetFileName(bool regenerate) {
  if (regenerate || _FileName.empty()) {
    const std::string task = std::to_string(DTask_Id);
    _FileName = task + TMyProc::GetStringMD5(task + "_" + std::to_string(Start) + "-" +
                                             std::to_string(Finish));
  }
  return _FileName;
}

}  // namespace vexil
