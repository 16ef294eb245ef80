#pragma once

#include <cstdint>
#include <memory>

#include "foundation/CommonInternetList.h"
#include "foundation/Globals.h"
#include "model/TransferHistory.h"
#include "transfer/LoadProcess.h"

namespace vexil {

// The process of the manual uploads.
class TUploadProcess : public TLoadProcess {
 public:
  void SetActive(bool value) override { FActive.store(value); }
};

// The manual upload feature: its list, history and process, made by the
// main controller at start and kept to the end of the program. Main thread.
class TUpload {
 public:
  TUpload();
  ~TUpload();
  TUpload(const TUpload&) = delete;
  TUpload& operator=(const TUpload&) = delete;

  std::unique_ptr<TUploadList> List;
  std::unique_ptr<TUploadHistory> History;
  std::shared_ptr<TUploadProcess> Process;
  std::int64_t destId = 0;
};

// The process of the manual uploads: the one of the upload container while
// it exists, else one kept for uploads started without it (tests, tools).
std::shared_ptr<TUploadProcess> ManualUploadProcess();
// The main controller's manual upload feature: set at start, freed at the end.
inline TGlobal<TUpload> gUpload;

}  // namespace vexil
