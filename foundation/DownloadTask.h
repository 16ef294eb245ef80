#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/EnumSet.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/Segment.h"
#include "foundation/SharedObject.h"
#include "foundation/SyncTask.h"

namespace vexil {

class TMyItem;

// A status filter of transfer-task queries.
using TDTSSet = TEnumSet<TDownloadTaskStatus>;
// The ordinals of these enumerations are stored in the transfer-task rows.
// One column of a transfer task's row each.
enum class TDownloadTaskParam : int {
  dtpId,
  dtpName,
  dtpIsFile,
  dtpURL,
  dtpSize,
  dtpLoadSize,
  dtpDirectory,
  dtpStatus,
  dtpSegmentsCount,
  dtpSubLevel,
  dtpElapsed,
  dtpTempFile,
  dtpAction,
  dtpParentId,
  dtpFileDataCenter,
  dtpUploadUrl,
  dtpUpdateFileId,
  dtpUpdateFileName,
  dtpErrorText,
  dtpListPos,
  dtpURLType,
  dtpFromCorvane,
  dtpUser,
  dtpModified,
  dtpMD5,
  dtpUploadId
};
using TDTPSet = TEnumSet<TDownloadTaskParam>;
enum class TUrlType : int { utNone, utUrlDownload, utDownloadHelper };
enum class TDownloadTaskResponse : int { dtrOK, dtrNoPartitialContent, dtrWrongFile };

// One transfer of a file or folder, a download or an upload (Action), with
// its byte ranges; the data its DTask row holds. Shared: every holder gives
// its reference back with Free.
class TDownloadTask : public TSharedObject {
 public:
  TDownloadTask();

  bool isFile = true;
  std::string ErrorText;
  std::string URL;  // download: the direct link; upload: the file's link once confirmed
  std::string name;
  std::int64_t id = 0;       // the row's key; negative while only temporary
  std::int64_t Elapsed = 0;  // milliseconds spent loading
  std::int64_t LoadSize = 0;
  std::int64_t FileSize = 0;
  std::string directory;
  TDownloadTaskStatus Status = TDownloadTaskStatus::dtsStoped;
  int subLevel = -1;
  int SegmentsBusy = 0;
  TMyList<TSegment>* SegmentsOK = nullptr;  // owned while present
  TMyOwnedList<TSegment> SegmentsNO;
  double Speed = 0;
  TDateTime TimeFinish = 0;
  TDateTime TimeStart = 0;
  TDateTime TimeSite = 0;
  std::string TempFile;
  TDateTime TimeNow = 0;
  std::int64_t SizeNow = 0;
  double SpeedNow = 0;
  bool NeedUpdate = false;
  TSyncTaskAction Action = TSyncTaskAction::staNone;
  std::int64_t fileDataCenter = 0;
  std::int64_t parentID = 0;
  std::string uploadUrl;
  std::int64_t updateFileId = 0;
  std::string updateFileName;
  TUrlType UrlType = TUrlType::utNone;
  bool fromCorvane = true;
  TMyCriticalSection cs;
  TIfFileExists ifFileExists = TIfFileExists::ifeAsk;
  bool fromActive = false;
  bool checkingSha1 = false;
  TDownloadTaskResponse responseResult = TDownloadTaskResponse::dtrOK;
  std::string User;
  bool Modified = false;
  std::string md5;
  std::int64_t UploadId = 0;

  // Kind, name, URL (the direct link), id, size and parent from an online item.
  void GetFromMyItem(const TMyItem& item);
  // Whether a new task may be added for that process: always.
  bool CheckDuplicated(TProcessType processType) const;
  bool HasRealId() const { return id > 0; }
  bool HasTempId() const { return id < 0; }

 protected:
  ~TDownloadTask() override;
};

}  // namespace vexil
