#pragma once

#include <memory>
#include <string>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "model/TransferRow.h"
#include "platform/MessageBus.h"

namespace vexil {

class TSegment;
class TThread;

// The transfer task's resume: the ranges held and still missing, their
// segment files, the start of the file and segment threads and the active
// totals (transfer/DownloadTaskResume.cpp). Failures are logged under
// "TDownloadTask.<name>" and answer false or nil. Any thread.

// The ranges already held, owned by the caller; nil when none.
std::unique_ptr<TMyOwnedList<TSegment>> GetSegmentsOk(TDownloadTask& task, TProcessType processType,
                                                      bool newFile);
bool SortSegmentsOK(TDownloadTask& task);
// Rebuilds SegmentsNO (and LoadSize from 0) from the held ranges.
void GetSegmentsNO(TDownloadTask& task, TProcessType processType, bool newFile);
TSegment* GetFullSegment(const TDownloadTask& task);  // 0 .. FileSize - 1, owned by the caller
// Names the range's part file and, unless ptUpdate or ptNone, stores the
// range as started. Raises database failures (logged under "TSegment.Save");
// any other answers false.
bool Save(TSegment& segment, TProcessType processType);
// Deletes the range's segment file in the hidden temporary folder (nothing
// when it cannot be placed, logged).
void DeleteSegmentFile(const TDownloadTask& task, TSegment& segment);

// Starts the task's file thread; false for a folder or when the program's
// cap of file threads of that direction is reached.
bool StartLoad(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle);
// Starts one segment thread with its own copy of the range.
void LoadSegment(TDownloadTask& task, const TSegment& segment, TThread* parentThread,
                 const std::string& cookies);

// A sync file task joins (toAdd) or leaves the active totals, once each; a
// newly counted one warns once per run of too little space.
void AddActiveStatus(TDownloadTask& task, TProcessType processType, bool toAdd);

}  // namespace vexil
