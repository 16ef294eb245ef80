/*
 * Stores a picture as a numbered PNG in the screenshots folder of a sync folder and adds a small
 * preview. Save first writes the full image under a temporary name, then gives it its final name
 * by a hard link, taking numbers from a shared counter until one is free. The preview comes last,
 * and its exceptions are logged, so it cannot undo a saved image. Earlier failures leave through
 * Fail.
 */
#include "app/screenshots/ScreenshotSave.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QImageWriter>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/Constants.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "model/LocalProcNames.h"

namespace vexil {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The image format of a file name's extension, or nullptr.
const char* FormatOf(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension, while "a/b.png"
  // gives ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string ext = Lower(fileName.substr(dot));
  if (ext == ".png") return "PNG";
  if (ext == ".jpg") return "JPG";
  if (ext == ".bmp") return "BMP";
  return nullptr;
}

void Fail(const std::string& text) {
  throw TScreenshotException(text);
}

void MakeFolder(const std::string& folder) {
  if (const int failed = LocalDisk::MakeDirs(folder)) {
    Fail(folder + ": " + LocalDisk::ErrorText(failed));
  }
}

// Writes the picture under a new unique name in folder; answers that name.
std::string WriteTemporary(const QImage& picture, const std::string& folder) {
  std::string name = folder + "/screenshot-XXXXXX.png";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The 4 is the length of ".png", which mkstemps leaves in place behind the six letters it
  // replaces. The call creates the file and so reserves the name; the descriptor is not needed,
  // because the image writer opens the file by name.
  const int fd = ::mkstemps(buffer.data(), 4);
  if (fd < 0) Fail(folder + ": " + LocalDisk::ErrorText(errno));
  ::close(fd);
  name = buffer.data();
  try {
    SaveImageByExtension(picture, name);
  } catch (...) {
    ::unlink(name.c_str());
    throw;
  }
  return name;
}

}  // namespace

std::string ScreenshotFileName(const std::string& date, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return "Screenshot_" + date + "_" + digits + ".png";
}

QImage CreatePreview(const QImage& picture, QSize box) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0 || box.isEmpty()) {
    return {};
  }
  // The smaller ratio keeps both sides inside the box: 1920 x 1080 in 64 x 50 gives min(0.0333,
  // 0.0463) and becomes 64 x 36.
  const double scale = std::min(static_cast<double>(box.width()) / picture.width(),
                                static_cast<double>(box.height()) / picture.height());
  // nearbyint rounds halves to even under the default rounding mode.
  const int width = static_cast<int>(std::nearbyint(picture.width() * scale));
  const int height = static_cast<int>(std::nearbyint(picture.height() * scale));
  // A very flat picture can round to nothing: 1000 x 5 in 64 x 50 has the scale 0.064, and 5 *
  // 0.064 = 0.32 becomes 0.
  if (width <= 0 || height <= 0) return {};
  return picture.convertToFormat(QImage::Format_RGB888)
      .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool SaveImageByExtension(const QImage& picture, const std::string& fileName) {
  const char* format = FormatOf(fileName);
  if (format == nullptr) return false;
  QImageWriter writer(QString::fromStdString(fileName), format);
  if (!writer.write(picture)) Fail(fileName + ": " + writer.errorString().toStdString());
  return true;
}

TScreenshotSaver::TScreenshotSaver(std::atomic<int>& counter, TPreviewName previewName)
    : counter_(counter), previewName_(std::move(previewName)) {}

std::string TScreenshotSaver::Save(const std::string& syncFolder, const QImage& picture) const {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) Fail("Empty picture");
  // A sync folder gone meanwhile is not made again here.
  struct stat info {};
  // Checked before MakeFolder, which makes missing parents and would bring the sync folder back.
  if (::stat(syncFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    Fail(syncFolder + ": the sync folder is missing");
  }
  const std::string folder = TMyProc::ToPath(syncFolder, kAdvDirectoryNames[adScreenshots]);
  // The temporary file waits in the hidden cache folder the engine skips,
  // on the same file system as its final name.
  const std::string hidden = TMyProc::ToPath(folder, TLocalProc::kTempExt);
  MakeFolder(hidden);
  const std::string temporary = WriteTemporary(picture, hidden);
  std::string path;
  for (;;) {
    // A number is used up even when its name is taken. With the counter at 0 and today's 0001 and
    // 0002 on disk, two links fail with EEXIST and the third pass stores 0003.
    const int number = counter_.fetch_add(1) + 1;
    path = TMyProc::ToPath(folder, ScreenshotFileName(FormatDateTime("yyyy_mm_dd", Now()), number));
    if (beforeCommit_) beforeCommit_(path);
    if (::link(temporary.c_str(), path.c_str()) == 0) break;
    // Kept at once, since the unlink below may overwrite errno.
    const int failed = errno;
    if (failed == EEXIST) continue;
    ::unlink(temporary.c_str());
    Fail(path + ": " + LocalDisk::ErrorText(failed));
  }
  ::unlink(temporary.c_str());
  WritePreview(picture, path);
  return path;
}

void TScreenshotSaver::WritePreview(const QImage& picture, const std::string& imagePath) const {
  try {
    const std::string preview = previewName_ ? previewName_(imagePath) : std::string();
    if (preview.empty()) return;
    const QImage small = CreatePreview(picture);
    if (small.isNull()) return;
    const std::size_t slash = preview.rfind('/');
    if (slash != std::string::npos) MakeFolder(preview.substr(0, slash));
    SaveImageByExtension(small, preview);
  } catch (const std::exception& e) {
    if (TLog* log = gLog.Get()) log->AddException("SaveScreenshot->Preview", e);
  }
}

std::atomic<int>& ScreenshotCounter() {
  // Set up on the first call and kept until the process ends, so a saver may hold a reference to
  // it.
  static std::atomic<int> counter{0};
  return counter;
}

}  // namespace vexil
