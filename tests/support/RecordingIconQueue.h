#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/IconQueue.h"
#include "model/SyncFolderRow.h"

namespace vexil::test {

// The icon queue, recorded in call order: "set <icon> <path> <folder id or
// -> [parent ][redraw ]<comment>", "remove <icon> <path>[ redraw]",
// "move <icon> <old> <new>". Called on the test's thread only.
class RecordingIconQueue : public IIconQueue {
 public:
  void SetIcon(TOverlayIconType icon, TSyncFolder* folder, bool addParent, bool toUpdate,
               const std::string& path, const std::string& comment) override {
    calls.push_back("set " + std::to_string(static_cast<int>(icon)) + " " + path + " " +
                    (folder != nullptr ? std::to_string(folder->ID) : "-") + " " +
                    (addParent ? "parent " : "") + (toUpdate ? "redraw " : "") + comment);
    if (onSet) onSet();
  }
  void RemoveIcon(TOverlayIconType icon, bool toUpdate, const std::string& path) override {
    calls.push_back("remove " + std::to_string(static_cast<int>(icon)) + " " + path +
                    (toUpdate ? " redraw" : ""));
  }
  void UpdateIcon(TOverlayIconType icon, const std::string& oldPath,
                  const std::string& newPath) override {
    calls.push_back("move " + std::to_string(static_cast<int>(icon)) + " " + oldPath + " " +
                    newPath);
  }
  // Whether `path` shows `icon` once the queue has been worked off: the last
  // set or remove of that icon on it decides.
  bool Shows(TOverlayIconType icon, const std::string& path) const {
    const std::string kind = std::to_string(static_cast<int>(icon)) + " " + path;
    bool shown = false;
    for (const std::string& call : calls) {
      if (call.starts_with("set " + kind + " ")) shown = true;
      if (call == "remove " + kind || call.starts_with("remove " + kind + " ")) shown = false;
    }
    return shown;
  }

  std::vector<std::string> calls;
  std::function<void()> onSet;  // looks at the world as the overlay is set
};

}  // namespace vexil::test
