/*
 * Builds the tray menu and keeps its items, separators and submenus in one map by name, through
 * which later changes reach them. The constructor adds them in the order they appear on screen,
 * and the adding methods register each one as they go. Item is the look-up that the caption and
 * visibility methods rest on. A click on a recent-file command finds its way back to the record
 * through its parent menu, so the nesting built here has to stay as it is.
 */
#include "app/mainwindow/TrayMenu.h"

#include <QAction>

#include "app/forms/QtText.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"

namespace vexil {
namespace {

constexpr int kVerifyImage = 75;
constexpr int kOpenFolderImage = 64;
constexpr int kShareImage = 73;

std::string Dots(std::string text) {
  return text + "...";
}

}  // namespace

TTrayMenu::TTrayMenu(QWidget* parent) : QMenu(parent) {
  setObjectName("pmTray");
  Add(this, "miTVerifyAcc", kVerifyImage);
  AddSeparator("miTVerifyDelim");
  setDefaultAction(Add(this, "miTOpenFolder"));
  Add(this, "miTLaunchCorvane");
  Add(this, "miTViewHistory");
  AddSeparator("miN2");
  AddRecentFiles();
  Add(this, "miTFreeSpace");
  AddSeparator("miN4");
  Add(this, "mitGet5GB");
  Add(this, "miTPremiumFeatures");
  for (const char* name :
       {"miTUploadStatus", "miTDownloadStatus", "miTStatus", "miTOtherStatus", "miTErrorStatus"}) {
    Add(this, name);
  }
  // A line to read, not a command: disabled, it cannot be clicked.
  Item("miTStatus")->setEnabled(false);
  AddSeparator("miN5");
  Add(this, "miPauseSync")->setCheckable(true);
  AddSeparator("miN3");
  Add(this, "miTPreferences");
  Add(this, "miTHelp");
  AddSeparator("miN1");
  Add(this, "miTExit");
  // Hidden until the window's setters show them.
  for (const char* name : {"miTFreeSpace", "miN2", "miTUploadStatus", "miTDownloadStatus"}) {
    Item(name)->setVisible(false);
  }
  // The get-more-space offer lives on the window's button only.
  connect(this, &QMenu::aboutToShow, this, [this] { Item("mitGet5GB")->setVisible(false); });
}

// The menu becomes the action's parent, which RecentFileRecord relies on. Names have to be unique:
// a second use would replace the entry in the map, while the first action stayed in the menu out
// of reach.
QAction* TTrayMenu::Add(QMenu* menu, const std::string& name, int image) {
  QAction* action = menu->addAction(QString());
  action->setObjectName(Q(name));
  action->setProperty("imageIndex", image);
  items_[name] = action;
  return action;
}

// Named and registered like an item, so that ShowWithSeparator can find it.
void TTrayMenu::AddSeparator(const std::string& name) {
  QAction* separator = addSeparator();
  separator->setObjectName(Q(name));
  items_[name] = separator;
}

void TTrayMenu::AddRecentFiles() {
  QMenu* files = addMenu(QString());
  files->setObjectName("miLastUpdateFilesMenu");
  // A submenu is shown, hidden and captioned through its menu action, so that action goes into the
  // map under the item's name. The entries below work the same way.
  QAction* item = files->menuAction();
  item->setObjectName("miLastUpdateFiles");
  item->setProperty("imageIndex", -1);
  items_["miLastUpdateFiles"] = item;
  for (int tag = 1; tag <= kRecentFiles; ++tag) {
    const std::string n = std::to_string(tag);
    QMenu* entry = files->addMenu(QString());
    QAction* entryItem = entry->menuAction();
    entryItem->setObjectName(Q("miLastUpdateFile" + n));
    entryItem->setProperty("tag", tag);
    items_["miLastUpdateFile" + n] = entryItem;
    Add(entry, "miLastUpdateFileOpenFolder" + n, kOpenFolderImage)
        ->setText("Open containing folder");
    Add(entry, "miLastUpdateFileShare" + n, kShareImage)->setText("Share");
  }
}

// The map's std::less<> lets find compare a string_view directly, without building a std::string.
QAction* TTrayMenu::Item(std::string_view name) const {
  const auto found = items_.find(name);
  return found == items_.end() ? nullptr : found->second;
}

// A tag outside the range, such as 0 or 8, gives nil.
QAction* TTrayMenu::RecentFile(int tag) const {
  return Item("miLastUpdateFile" + std::to_string(tag));
}

bool TTrayMenu::RecentFileRecord(QObject* Sender, const TSyncHistoryTask*& Record) {
  const auto* command = qobject_cast<QAction*>(Sender);
  // Only the parent's type is tested, so callers should pass actions from the recent-file entries.
  // On false, Record is left untouched.
  const auto* entry = command ? qobject_cast<QMenu*>(command->parent()) : nullptr;
  if (entry == nullptr) return false;
  // The property holds the address as a number. Where it was never set, the value is 0 and Record
  // becomes null. The menu does not own the record, so it has to live as long as the entry carries
  // it.
  Record = reinterpret_cast<const TSyncHistoryTask*>(
      entry->menuAction()->property("record").value<quintptr>());
  return true;
}

// An unknown name is passed over without an error.
void TTrayMenu::SetCaption(std::string_view name, const std::string& text) {
  if (QAction* item = Item(name)) item->setText(Q(text));
}

void TTrayMenu::SetTranslation(const std::string& rootName) {
  SetCaption("miTVerifyAcc", TranslatedText("MainForm", "VerifyAccount"));
  SetCaption("miTOpenFolder", Format(TranslatedText("MainForm", "openFolder_"), {rootName}));
  SetCaption("miTLaunchCorvane",
             Format(TranslatedText("MainForm", "launchCorvane_"), {kProductName}));
  SetCaption("miTViewHistory", Dots(TranslatedText("MainMenu", "viewHistory")));
  SetCaption("miLastUpdateFiles", TranslatedText("PopupMenus", "LastUpdatedFiles"));
  // TfMain::SetTranslation sets this caption again right afterwards, as its offer may use another
  // text.
  SetCaption("mitGet5GB", Format(TranslatedText("SyncTranslation", "get5GbFree"), {5}));
  SetCaption("miTPremiumFeatures", TranslatedText("MainMenu", "GetMoreSpace"));
  SetCaption("miPauseSync", TranslatedText("PopupMenus", "PauseSync"));
  SetCaption("miTPreferences", Dots(TranslatedText("MainMenu", "preferences")));
  SetCaption("miTHelp", TranslatedText("MainMenu", "Help"));
  SetCaption("miTExit", TranslatedText("Common", "Exit"));
}

void TTrayMenu::ShowWithSeparator(std::string_view name, std::string_view separator, bool visible) {
  for (std::string_view item : {name, separator}) {
    if (QAction* action = Item(item)) action->setVisible(visible);
  }
}

}  // namespace vexil
