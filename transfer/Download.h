#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/CommonInternetList.h"
#include "foundation/Globals.h"
#include "foundation/MyList.h"
#include "model/TransferHistory.h"
#include "transfer/LoadProcess.h"

namespace vexil {

// The cookie line a foreign site set, kept for the downloads from it.
struct TSiteCookie {
  std::string SiteName;  // compared without regard to case
  std::string Cookie;
};

// The process of the manual and update downloads. Its own NeedSpace is the
// one their segments lower; the base's stays unused.
class TDownloadProcess : public TLoadProcess {
 public:
  void SetActive(bool value) override { FActive.store(value); }
  std::atomic<std::int64_t> NeedSpace{0};
};

// The manual download feature: its list, history, process and the cookies
// of foreign sites, made by the main controller at start and kept to the
// end of the program. Main thread.
class TDownload {
 public:
  TDownload();
  ~TDownload();
  TDownload(const TDownload&) = delete;
  TDownload& operator=(const TDownload&) = delete;

  std::unique_ptr<TDownloadList> List;
  std::unique_ptr<TDownloadHistory> History;
  std::shared_ptr<TDownloadProcess> Process;
  TMyList<TSiteCookie> Cookies;  // owned
};

// The process of the manual and update downloads: the one of the download
// feature while it exists, else one kept for the program's whole run.
std::shared_ptr<TDownloadProcess> ManualDownloadProcess();
// The main controller's manual download feature: set at start, freed at the end.
inline TGlobal<TDownload> gDownload;

}  // namespace vexil
