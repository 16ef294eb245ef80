#pragma once

#include <QImage>
#include <QSize>
#include <atomic>
#include <functional>
#include <string>

namespace vexil {

// The box the preview of a screenshot fits in.
inline constexpr QSize kScreenshotPreviewBox{64, 50};

// "Screenshot_<date>_<number>.png", the number padded to four digits.
std::string ScreenshotFileName(const std::string& date, int number);

// The picture scaled (smoothly, up or down) to fit the box; a null image for
// an empty picture or box.
QImage CreatePreview(const QImage& picture, QSize box = kScreenshotPreviewBox);

// Writes the picture by the file's extension (".png", ".jpg", ".bmp", any
// letter case). False for another extension (nothing written); raises
// TScreenshotException when the file cannot be written.
bool SaveImageByExtension(const QImage& picture, const std::string& fileName);

// Stores screenshots as numbered files in "My Screenshots" of a sync folder.
// The counter is shared by every save of the process and never reset, so
// saves running at once on several threads never try the same number. A
// save never replaces a file: the picture is written under a hidden
// temporary name and then linked to its final name, which fails on a file
// already there (a synced one, say) and takes the next number instead.
// Any thread; no state besides the counter.
class TScreenshotSaver {
 public:
  using TPreviewName = std::function<std::string(const std::string& imagePath)>;
  using TBeforeCommit = std::function<void(const std::string& finalPath)>;

  // previewName answers the preview's path for an image (empty: none).
  TScreenshotSaver(std::atomic<int>& counter, TPreviewName previewName);

  // Saves the picture in "My Screenshots" of syncFolder (made with its
  // parents) under the current local date, with its preview; answers the
  // image's path. Raises TScreenshotException for an empty picture, a sync
  // folder that is no folder (it is never made here), a folder that cannot
  // be made or a file that cannot be written (nothing is
  // left behind then). A preview that fails is logged as
  // "SaveScreenshot->Preview" and the image is still saved.
  std::string Save(const std::string& syncFolder, const QImage& picture) const;

  // Called with each final name just before the save claims it.
  void SetBeforeCommit(TBeforeCommit hook) { beforeCommit_ = std::move(hook); }

 private:
  void WritePreview(const QImage& picture, const std::string& imagePath) const;

  std::atomic<int>& counter_;
  TPreviewName previewName_;
  TBeforeCommit beforeCommit_;
};

// The process's screenshot counter (0 at start).
std::atomic<int>& ScreenshotCounter();

}  // namespace vexil
