#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

// What a context-menu command collects for each selected path.
enum class TMenuCollect {
  mcNothing,       // nothing; the list stays empty
  mcFolderOrRoot,  // the folder item (shortcut fallback), else the root of its sync folder
  mcFile,          // the file item (a ".lnk" tried again as a folder)
  mcExistingFileElseFolder,  // an existing file as mcFile, anything else as mcFolderOrRoot
  mcFolderNoFallback,        // the folder item only
  mcPath,                    // the plain path, into PathList
  mcEndAtOnce,               // the thread ends before any processing message
};

// What the main controller does with the collected items once the command
// thread has ended.
enum class TMenuAction {
  maNone,
  maFolderDescription,   // folder properties, description page
  maFolderSharing,       // folder properties, sharing page
  maLinksWindow,         // links window for the items
  maCopyLinks,           // the download links to the clipboard, one per line
  maTweet,               // the first item shared on Twitter (name and link)
  maFacebook,            // the first item's link shared on Facebook
  maFileProperties,      // file properties of the first item
  maFileShare,           // file share window of the first item
  maFileVersions,        // file versions window of the first item
  maMoveToExternal,      // the first item moved to an external folder
  maCopyIntoSyncFolder,  // the paths copied into the sync folder (TCopyThread)
  maShortcutsToFolders,  // a shortcut in the active root for each folder path
  maRetryFile,           // the failed item at each path retried, as a file
  maRetryFolder,         // every failed item at or below each path retried
  maPremiumPage,         // the premium purchase page
  maHelpPage,            // the help page
};

// One row of the command table.
struct TMenuKeyInfo {
  char key;
  TMenuCollect collect;
  bool fetchLink;  // the download link of each collected item is fetched
  TMenuAction action;
  const char* notice;  // key in "SyncTranslation" shown when nothing was collected; null: none
};

// A worker's end of its processing: the progress window is told that the
// work ended, or, while it is not shown yet (no handle published), flagged
// to close as soon as it is. Any thread.
void EndProcessing();

// The command table, one row per known key.
const std::vector<TMenuKeyInfo>& MenuKeys();
// The row of `key`; a key not in the table collects nothing and does nothing.
const TMenuKeyInfo& MenuKey(char key);

// One context-menu command: the creator sets Key, LongPath and OnTerminate
// and starts it; the thread turns the selected paths into synced items
// (fetching download links for the keys that need them) and frees itself
// after OnTerminate, which runs on the main thread, has taken PathList and
// STasks. Any failure becomes resultText and leaves both lists empty (nil);
// the processing window is told to finish (or flagged to close) in every
// case once processing started. Counted in the thread counter "Menu".
class TMenuThread : public TThread {
 public:
  TMenuThread();
  ~TMenuThread() override;

  // The key of a command text: its last character (0 when the text is not
  // valid UTF-8, holds NUL or ends in a character that is no key).
  static char KeyOf(const std::string& text);

  char Key = 0;
  std::string LongPath;  // "path|path|...|" followed by the key
  std::unique_ptr<std::vector<std::string>> PathList;
  std::unique_ptr<TSyncTaskList> STasks;
  std::string resultText;

 protected:
  void Execute() override;

 private:
  bool AccountAllowsKey();
  void Collect(const TMenuKeyInfo& info);
  void CollectPath(const TMenuKeyInfo& info, const std::string& path);
  void FetchDownloadLink(TSyncTask& item);

  TThreadCounter counter_{&TThreadCount::Menu};
};

}  // namespace vexil
