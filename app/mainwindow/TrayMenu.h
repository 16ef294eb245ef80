#pragma once

#include <QMenu>

#include <map>
#include <string>
#include <string_view>

class QAction;

namespace vexil {

class TSyncHistoryTask;

// The tray menu (pmTray) of the main window. Each item, separator and
// recent-file entry is a QAction whose object name is the item's name
// ("miTVerifyAcc", "miN5", "miLastUpdateFile3"), with its picture in the
// program's item pictures as the property "imageIndex" (-1: none). A
// recent-file entry carries the sync-history record it stands for as the
// property "record" (its address; none while the entry is empty). The
// captions come from the text table (SetTranslation); the status items and
// the free-space item get theirs from the main window. The main window owns
// the menu; its commands are connected by the window. Main thread.
class TTrayMenu : public QMenu {
 public:
  static constexpr int kRecentFiles = 7;

  explicit TTrayMenu(QWidget* parent);

  // The item of that name; nil when the menu has none.
  QAction* Item(std::string_view name) const;
  // The recent-file entry of that tag (1..7).
  QAction* RecentFile(int tag) const;
  // Whether Sender is a command of a recent-file entry; Record is then the
  // record that entry carries (nil for none).
  static bool RecentFileRecord(QObject* Sender, const TSyncHistoryTask*& Record);
  // Captions from the text table; the open-folder item names `rootName`.
  void SetTranslation(const std::string& rootName);
  void SetCaption(std::string_view name, const std::string& text);
  // Shows or hides the item with the separator that belongs to it.
  void ShowWithSeparator(std::string_view name, std::string_view separator, bool visible);

 private:
  QAction* Add(QMenu* menu, const std::string& name, int image = -1);
  void AddSeparator(const std::string& name);
  void AddRecentFiles();

  std::map<std::string, QAction*, std::less<>> items_;
};

}  // namespace vexil
