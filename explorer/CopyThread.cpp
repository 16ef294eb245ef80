/*
 * Copies a list of files and folders into the sync folder on a separate thread and reports the
 * failures together in one warning balloon. Execute sends regular files one way and everything
 * else the other, and both ways ask before replacing something of the same name. Each failure adds
 * a line to resultText_ and exceptions are caught per source, so one bad source does not stop
 * those after it.
 */
#include "explorer/CopyThread.h"

#include <filesystem>

#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path, bool asFolder) {
  // With the error code nothing is thrown; a path that cannot be examined counts as absent.
  std::error_code ec;
  return asFolder ? fs::is_directory(path, ec) : fs::exists(path, ec);
}

// True when `folder` is `path` or one of its ancestors, by whole names.
bool Contains(const std::string& folder, const std::string& path) {
  // Comparing part by part keeps /a/b from containing /a/bc, which a plain text prefix would
  // allow.
  const fs::path a = fs::path(folder).lexically_normal(), b = fs::path(path).lexically_normal();
  auto i = a.begin(), j = b.begin();
  for (; i != a.end() && j != b.end(); ++i, ++j) {
    if (i->empty()) break;  // a trailing separator
    if (*i != *j) return false;
  }
  // Names left over in the folder mean it lies deeper than the path. An empty one is only a
  // trailing separator, so /a/b/ still contains /a/b.
  return i == a.end() || i->empty();
}

bool AskToReplace(const char* textKey, const char* captionKey, TMsgDlgType icon) {
  return TMyProc::MessageBox(TranslatedText("SyncTranslation", textKey),
                             TranslatedText("SyncTranslation", captionKey), icon,
                             {mbYes, mbNo}) == mrYes;
}

// Empty when there is no sync object or no active folder; no source is then skipped as the root.
std::string ActiveRoot() {
  TSync* sync = gSync.Get();
  if (sync == nullptr) return {};
  const TSyncFolderRef active = sync->GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

}  // namespace

TCopyThread::TCopyThread() {
  // The object frees itself once the thread ends, so whoever starts it must not use the pointer
  // afterwards.
  SetFreeOnTerminate(true);
}

TCopyThread::~TCopyThread() = default;

void TCopyThread::Execute() {
  try {
    // A source equal to this root is passed over without a message.
    const std::string root = ActiveRoot();
    const std::shared_ptr<IRegistry> registry = Desktop().Registry;
    const std::string destination = registry ? registry->GetSyncFolderPath(0) : std::string();
    for (const std::string& source : FFileName) {
      std::error_code ec;
      if (fs::is_regular_file(source, ec)) {
        CopyToCorvaneFile(source, destination);
      } else if (source != root) {
        CopyToCorvaneFolder(source, destination);
      }
    }
    // No failures, no balloon.
    if (resultText_.empty()) return;
    if (const auto controller = gInterfaceController.Get()) {
      controller->SendMessage(controller->MainHandle(), WM_SHOW_BALLOON_HINT,
                              static_cast<WParam>(htWarning), 0, resultText_);
    }
  } catch (...) {
    LogCurrentException("TCopyThread.Execute");
  }
}

void TCopyThread::Failed(const char* errorKey, const std::string& source) {
  // The separator goes in only between entries, so the text has no blank first or last line.
  if (!resultText_.empty()) resultText_ += "\n";
  resultText_ += TranslatedText("Errors", errorKey) + ": " + source;
}

void TCopyThread::CopyToCorvaneFile(const std::string& source, const std::string& destination) {
  try {
    const std::string target = (fs::path(destination) / fs::path(source).filename()).string();
    // Answering no is a choice, not a failure, so nothing is added to the report.
    if (Exists(target, false) && !AskToReplace("mesBox3_1", "mesBox3_2", mtInformation)) return;
    if (!TLocalProc::MyCopyFile(source, target, nullptr)) Failed("CopyFile", source);
  } catch (...) {
    LogCurrentException("TCopyThread.CopyToCorvaneFile");
    Failed("CopyFile", source);
  }
}

void TCopyThread::CopyToCorvaneFolder(const std::string& source, const std::string& destination) {
  try {
    // A folder that holds the sync folder would be copied into its own copy.
    if (Contains(source, destination)) return Failed("CopyFolder", source);
    const std::string target =
        (fs::path(destination) / fs::path(source).lexically_normal().filename()).string();
    if (Exists(target, true) && !AskToReplace("mesBox4_1", "mesBox4_2", mtConfirmation)) return;
    // An empty result means success; anything else is reported as one failure for the whole
    // folder.
    if (!TLocalProc::MyCopyDir(source, target, 0, false, false).empty()) {
      Failed("CopyFolder", source);
    }
  } catch (...) {
    LogCurrentException("TCopyThread.CopyToCorvaneFolder");
    Failed("CopyFolder", source);
  }
}

}  // namespace vexil
