/*
 * Runs one context-menu command on a worker thread. Execute checks that a sync folder is active
 * and that the account may use the key, then takes the key's row from the command table. The row
 * decides whether plain paths or synced items are gathered: Collect cuts LongPath into paths, and
 * CollectPath adds each to PathList or looks up its item for STasks. The progress window is opened
 * before collecting and told to end afterwards, on success and on failure alike.
 */
#include "explorer/MenuThread.h"

#include <algorithm>
#include <filesystem>

#include "database/SyncListLookups.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyObjects.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Utf8.h"
#include "serverapi/Account.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncFolderItems.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using C = TMenuCollect;
using A = TMenuAction;

// Returned for a key without a row. Its own key is 0, which is how KeyOf tells a miss from a hit.
const TMenuKeyInfo kNoKey{0, C::mcNothing, false, A::maNone, nullptr};

// Without a controller the message is dropped, so callers need no check of their own.
void PostTo(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(window, msg, wParam, lParam);
  }
}

WindowHandle MainWindow() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

WParam Status(TProcessingFormStatus status) {
  return static_cast<WParam>(status);
}

}  // namespace

void EndProcessing() {
  TDesktop& desktop = Desktop();
  const WindowHandle processing = desktop.processingHandle.load();
  if (processing != 0) {
    PostTo(processing, WM_PROCESSING_STATUS, 0, 0);
  } else {
    desktop.ProcessingAbortFlag.exchange(1);
  }
}

namespace {

// The error code overload makes a missing or unreadable path count as no file instead of throwing;
// an mcExistingFileElseFolder key then looks for a folder.
bool IsExistingFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

// Built on the first call and constant from then on, so references to its rows stay valid. Keys
// must stay unique, because MenuKey returns the first match.
const std::vector<TMenuKeyInfo>& MenuKeys() {
  static const std::vector<TMenuKeyInfo> keys = {
      {'.', C::mcFolderOrRoot, false, A::maFolderDescription, "mes11_"},
      {'7', C::mcFolderOrRoot, false, A::maFolderSharing, "mes11_"},
      {'5', C::mcFolderOrRoot, false, A::maLinksWindow, "mes10_"},
      {'9', C::mcFolderOrRoot, true, A::maCopyLinks, "mes13_"},
      {'e', C::mcFolderOrRoot, true, A::maTweet, "mes7_"},
      {'g', C::mcFolderOrRoot, true, A::maFacebook, nullptr},
      {'1', C::mcFile, false, A::maLinksWindow, "mes6_"},
      {'3', C::mcFile, false, A::maFileProperties, "mes8_"},
      {'8', C::mcFile, true, A::maCopyLinks, "mes12_"},
      {'=', C::mcFile, false, A::maFileShare, "mes8_"},
      {'c', C::mcFile, true, A::maTweet, "mes7_"},
      {'d', C::mcFile, true, A::maFacebook, "mes7_"},
      {'j', C::mcFile, false, A::maFileVersions, "mes7_"},
      {'4', C::mcExistingFileElseFolder, false, A::maLinksWindow, "mes9_"},
      {'a', C::mcExistingFileElseFolder, true, A::maCopyLinks, "mes14_"},
      {'y', C::mcFolderNoFallback, false, A::maMoveToExternal, nullptr},
      {'0', C::mcPath, false, A::maCopyIntoSyncFolder, nullptr},
      {'z', C::mcPath, false, A::maShortcutsToFolders, nullptr},
      {'h', C::mcPath, false, A::maRetryFile, nullptr},
      {'k', C::mcPath, false, A::maRetryFolder, nullptr},
      {'b', C::mcEndAtOnce, false, A::maPremiumPage, nullptr},
      {'f', C::mcNothing, false, A::maHelpPage, nullptr},
      {'i', C::mcNothing, false, A::maHelpPage, nullptr},
  };
  return keys;
}

const TMenuKeyInfo& MenuKey(char key) {
  const auto& keys = MenuKeys();
  const auto found =
      std::find_if(keys.begin(), keys.end(), [key](const TMenuKeyInfo& k) { return k.key == key; });
  return found == keys.end() ? kNoKey : *found;
}

TMenuThread::TMenuThread() {
  SetFreeOnTerminate(true);
}

TMenuThread::~TMenuThread() = default;

// "/a|/b|1" gives '1', while "/a|/b|x" gives 0 because no row has the key 'x'. The last byte of a
// multi-byte character is never ASCII, so it matches no key either.
char TMenuThread::KeyOf(const std::string& text) {
  if (text.empty() || !IsValidUtf8(text) || text.find('\0') != std::string::npos) return 0;
  const char last = text.back();
  return MenuKey(last).key == last ? last : 0;
}

// Without a verified account only the premium and help pages are served;
// the main window is asked to tell the user.
bool TMenuThread::AccountAllowsKey() {
  const TAccount* account = gAccount.Get();
  const bool verified = Desktop().FLoggedIn.load() && account != nullptr && account->Verified;
  if (!verified) {
    if (Key != 'b' && Key != 'f' && Key != 'i') {
      PostTo(MainWindow(), WM_NEED_VERIFICATION, 0, 0);
      return false;
    }
    return true;
  }
  // Nothing here sets VerifiedNoticeShown, so each command of a verified user posts this message
  // until the flag is set.
  if (!VerifiedNoticeShown.load()) PostTo(MainWindow(), WM_VERIFIED_CHANGED, 0, 2);
  return true;
}

void TMenuThread::Execute() {
  try {
    TSync* sync = gSync.Get();
    if (sync == nullptr || sync->GetActiveSFolder() == nullptr) {
      throw TMyException(TranslatedText("Errors", "syncIsntYetSet"));
    }
    // This return, like the one for mcEndAtOnce, leaves both lists null and resultText empty, and
    // no progress window has been asked for yet.
    if (!AccountAllowsKey()) return;
    const TMenuKeyInfo& info = MenuKey(Key);
    if (info.collect == C::mcPath) {
      PathList = std::make_unique<std::vector<std::string>>();
    } else if (info.collect == C::mcEndAtOnce) {
      return;
    } else {
      // Also created for mcNothing, so a help key such as 'f' ends with an empty list rather than
      // a null one.
      STasks = std::make_unique<TSyncTaskList>();
    }
    PostTo(MainWindow(), WM_OPEN_PROCESSING_FORM, Status(TProcessingFormStatus::pfsLoad), 0);
    // The window has been requested by now, so it must be told to end before the exception goes
    // on; the outer handler only records the text and drops the lists.
    try {
      Collect(info);
    } catch (...) {
      EndProcessing();
      throw;
    }
    EndProcessing();
  } catch (const std::exception& e) {
    resultText = e.what();
    Log().AddException("TMenuThread.Execute", e);
    // Items gathered before the failure are dropped too, so whoever takes the lists never sees a
    // partial result.
    PathList.reset();
    STasks.reset();
  }
}

// Consumes LongPath: "/a/|/b|1" yields "/a" and "/b" and leaves "1", which has no bar after it and
// so is never taken for a path. The size check keeps the root folder "/" intact.
void TMenuThread::Collect(const TMenuKeyInfo& info) {
  for (std::size_t bar = LongPath.find('|'); bar != std::string::npos; bar = LongPath.find('|')) {
    std::string path = LongPath.substr(0, bar);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    LongPath.erase(0, bar + 1);
    CollectPath(info, path);
  }
}

void TMenuThread::CollectPath(const TMenuKeyInfo& info, const std::string& path) {
  if (info.collect == C::mcPath) {
    PathList->push_back(path);
    return;
  }
  if (info.collect == C::mcNothing || !STasks) return;
  const fs::path p(path);
  const std::string name = p.filename().string(), dir = p.parent_path().string();
  TSyncList& list = Sync().List;
  const auto find = [&](bool isFile, bool fallback) {
    return GetSTask(list, name, dir, isFile, TSyncAnalysisType::satNone, fallback);
  };
  TOwnedRef<TSyncTask> item;
  const bool asFile = info.collect == C::mcFile ||
                      (info.collect == C::mcExistingFileElseFolder && IsExistingFile(path));
  if (asFile) {
    item = find(true, true);
  } else if (info.collect == C::mcFolderNoFallback) {
    item = find(false, false);
  } else {
    item = find(false, true);
    // Only mcFolderOrRoot, and mcExistingFileElseFolder for a path that is no existing file, get
    // this far; the 'y' key looks up without fallback and so never acts on a root.
    if (!item && list.Count() > 0) {
      if (TSyncFolder* folder = list.GetSFolder(path)) item = GetRoot(*folder);
    }
  }
  // A new item still waiting for its upload does not exist on the server.
  if (!item || item->NewOnLocal()) return;
  // The link is fetched while item still holds the task; only then does release hand it to the
  // list, so a throwing fetch adds nothing.
  if (info.fetchLink) FetchDownloadLink(*item);
  STasks->Add(item.release());
}

// A link already stored is kept without asking the server. A folder query that reports an error
// throws and thereby ends the whole command, but an empty answer only leaves the item without a
// link, and CollectPath still adds it.
void TMenuThread::FetchDownloadLink(TSyncTask& item) {
  if (!item.downloadLink.empty()) return;
  const WindowHandle processing = Desktop().processingHandle.load();
  IMyWeb web = AcquireMyWeb();
  if (!item.isFile) {
    PostTo(processing, WM_PROCESSING_STATUS, Status(TProcessingFormStatus::pfsGetFolderLink), 1);
    bool isError = false;
    const TOwnedRef<TMyItem> info = web->getItemInfo(item.id, false, isError);
    if (isError) throw TMyException(TranslatedText("Errors", "getItemInfo"));
    if (info) item.SetDownloadLink(info->downloadLink);
    return;
  }
  PostTo(processing, WM_PROCESSING_STATUS, Status(TProcessingFormStatus::pfsGetFileDownloadLink),
         1);
  const std::string link = web->getFileDownloadLink(item.id);
  if (!link.empty()) item.SetDownloadLink(link);
}

}  // namespace vexil
