#pragma once

#include <memory>
#include <string>

namespace vexil {

// Kind of a tray notification.
enum THintTypeEx {
  htError,
  htErrorPermission,
  htSingleError,
  htWarning,
  htInfo,
  htScreenshotInfo,
  htFileInfo,
  htSummaryInfo,
  htUpdate
};

// Icon of a tray balloon.
enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

// The queue of tray notifications that the main window shows. The hint
// manager of the windowed program installs itself here; it guards its own
// queue, so any thread may add to it.
class IHintManager {
 public:
  virtual ~IHintManager() = default;
  virtual void AddHint(const std::string& Msg, const std::string& Header,
                       THintTypeEx AHintType) = 0;
};

void SetHintManager(std::shared_ptr<IHintManager> manager);
std::shared_ptr<IHintManager> HintManager();

}  // namespace vexil
