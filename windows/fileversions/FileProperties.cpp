/*
 * Shows the stored versions of one synced file and deletes or restores the selected ones. The
 * caller gives the item and the page, then shows the window; the first showing on the versions
 * page starts LoadList, whose worker asks the service and hands the answer to FillList through
 * Synchronize. A press on a row's icon goes through OnListMouseDown and RunOnVersions to another
 * worker, after which the list is loaded again. The workers take copies of what they need and hold
 * a weak pointer to alive_, which they test before they touch the window.
 */
#include "windows/fileversions/FileProperties.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include "app/controller/ControllerSupport.h"
#include "app/controller/FormEvents.h"
#include "app/fileversions/FileVersionRows.h"
#include "app/forms/FormBorder.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcListings.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActions.h"
#include "windows/QtFormHelpers.h"

namespace vexil {
namespace {

// The enum's value serves as the tab's index, so the constructor must add the tabs in the enum's
// order.
constexpr int kVersionsPage = static_cast<int>(TFilePropertiesPage::tsFileVersion);
constexpr int kColumnWidths[] = {200, 80, 130, 48, 48};

// What a worker names when it could not do its work on a version.
std::string Failure(const fileVersionEntity& AVersion, const std::string& AText) {
  // Version 3 of a.txt gives "a.txt (3): " and the text; a version without a name starts at the
  // bracket.
  return AVersion.name.value_or("") + " (" + std::to_string(AVersion.version) + "): " + AText;
}

std::string ProgramError() {
  return TranslatedText("Errors", "programExecution");
}

// Goes from the last chosen version back to the first. A version that cannot be deleted is named
// in failures and the loop goes on; without a service object they all end up there.
void DeleteVersions(const std::vector<fileVersionEntity>& chosen,
                    std::vector<std::string>& failures) {
  const IMyWeb web = AcquireMyWeb();
  for (auto version = chosen.rbegin(); version != chosen.rend(); ++version) {
    if (!web || !web->deleteFileFinal(version->versionFileId)) {
      failures.push_back(Failure(*version, ProgramError()));
    }
  }
}

// A restored version is a new file of the service, which the engine adds
// to the sync folder as an item added there and downloads.
void RestoreVersions(const std::vector<fileVersionEntity>& chosen,
                     std::vector<std::string>& failures) {
  const IMyWeb web = AcquireMyWeb();
  for (auto version = chosen.rbegin(); version != chosen.rend(); ++version) {
    // Without a service object the id is -1, so the test below also covers a null web, and the
    // calls through it further down are not reached.
    const std::int64_t id =
        web ? web->restoreFileFromVersion(version->originalFileId, version->version, -1) : -1;
    if (id <= 0) {
      failures.push_back(Failure(*version, ProgramError()));
      continue;
    }
    bool isError = false;
    // The task for the engine is filled from the new file's own record, not from the version's.
    const TOwnedRef<TMyItem> item = web->getItemInfo(id, true, isError);
    if (isError || !item) {
      failures.push_back(Failure(*version, ProgramError()));
      continue;
    }
    TOwnedRef<TSyncTask> task(new TSyncTask());
    task->GetFromMyItem(*item);
    task->name = item->name;
    task->parentId = item->parentId;
    const TSyncFolderRef folder = Sync().GetActiveSFolderRef();
    // Ends the whole run: RunOnVersions logs the exception, and the versions after this one are
    // not tried.
    if (!folder.get()) throw TMyException("not Assigned Sync.ActiveSFolder");
    task->SFolder_id = folder.get()->ID;
    OnAddSiteSTask(folder.get(), *task, true, true, "", false, "RestoreFVersionThreadMethod");
  }
}

}  // namespace

TfFileProperties::TfFileProperties() {
  setObjectName("TfFileProperties");
  SetFormBorder(this, {});
  setAttribute(Qt::WA_DeleteOnClose);
  pcFileProperties_ = new QTabWidget(this);
  pcFileProperties_->setObjectName("pcFileProperties");
  for (const char* page : {"tsFileDescription", "tsGeneral", "tsUpdate"}) {
    auto* tab = new QWidget(pcFileProperties_);
    tab->setObjectName(page);
    pcFileProperties_->addTab(tab, page);
  }
  tsFileVersion_ = new QWidget(pcFileProperties_);
  tsFileVersion_->setObjectName("tsFileVersion");
  pcFileProperties_->addTab(tsFileVersion_, "tsFileVersion");
  // Connected once the tabs are in: the first addTab changes the current page and would call
  // PageChanged while the list and the button are still null.
  connect(pcFileProperties_, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

  lvFVersion_ = new TListView(tsFileVersion_);
  lvFVersion_->setObjectName("lvFVersion");
  lvFVersion_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFVersion_->setColumnCount(5);
  int width = 0;
  for (int i = 0; i < 5; ++i) {
    lvFVersion_->setColumnWidth(i, kColumnWidths[i]);
    width += kColumnWidths[i];
  }
  // The columns add up to 506, so the list is 530 wide, the tabs 546 and the window 562.
  lvFVersion_->setGeometry(4, 4, width + 24, 260);
  lvFVersion_->OnMouseMove = [this](QPoint p) { OnListMouseMove(p); };
  lvFVersion_->OnMouseDown = [this](QPoint p, Qt::MouseButton b) { OnListMouseDown(p, b); };

  bOK_ = new QPushButton(this);
  bOK_->setObjectName("bOK");
  connect(bOK_, &QPushButton::clicked, this, [this] { close(); });
  pcFileProperties_->setGeometry(8, 8, width + 40, 300);
  resize(width + 56, 360);
  // The local variable hides the method width(), hence this->. In a window of 562 the button
  // starts at 462 and ends 12 before the right edge.
  bOK_->setGeometry(this->width() - 100, 320, 88, 28);
  pProcessing_ = new TBusyOverlay(this);
  // Made last, since a language change calls SetTranslation, which uses the tabs, the list and the
  // button.
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    return 0;
  });
}

TfFileProperties::~TfFileProperties() = default;

void TfFileProperties::SetMyItem(TOwnedRef<TSyncTask> AItem) {
  MyItem_ = std::move(AItem);
}

// Before the window is shown this loads nothing, because PageChanged asks isVisible(); showEvent
// calls PageChanged again and the load starts there.
void TfFileProperties::SetActivePage(TFilePropertiesPage APage, bool ATabsVisible) {
  pcFileProperties_->tabBar()->setVisible(ATabsVisible);
  pcFileProperties_->setCurrentIndex(static_cast<int>(APage));
}

void TfFileProperties::Show() {
  show();
}

void TfFileProperties::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

void TfFileProperties::SetTranslation() {
  setWindowTitle(pcFileProperties_->currentIndex() == kVersionsPage
                     ? QT("FilePropertiesForm", "fileVersion")
                     : QT("FilePropertiesForm", "Caption"));
  lvFVersion_->setHeaderLabels({QT("MainForm", "Name"), QT("FilePropertiesForm", "Size"),
                                QT("FilePropertiesForm", "dateUploaded"),
                                QT("RecycleForm", "Delete"), QT("RecycleForm", "Restore")});
  lvFVersion_->FitColumns();
  bOK_->setText(QT("Common", "Close"));
}

void TfFileProperties::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centred in the screen's free area: with 1920 by 1040 free from 0,0 a window of 562 by 360 goes
  // to 679,340.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  SetTranslation();
  SendFormEvent("File versions");
  // Qt has marked the widget visible by the time of this event, so the isVisible() test in
  // PageChanged holds.
  PageChanged();
}

void TfFileProperties::PageChanged() {
  SetTranslation();
  // The exchange stands last, so the flag is not spent while the page is another one or the window
  // is hidden. The item must be set by then: without one LoadList returns, and this path does not
  // call it again.
  if (pcFileProperties_->currentIndex() == kVersionsPage && isVisible() &&
      std::exchange(_firstProperties, false)) {
    LoadList();
  }
}

void TfFileProperties::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
    // While busy the key is swallowed: it neither closes the window nor reaches the base class.
    if (!busy_) close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfFileProperties::closeEvent(QCloseEvent* event) {
  // The workers hold their own copies; the window may go at any time.
  alive_.reset();
  event->accept();
}

// A plain switch without a count, so the last call wins. RunOnVersions turns it off before
// LoadList turns it on again.
void TfFileProperties::Processing(bool AOn) {
  try {
    busy_ = AOn;
    pProcessing_->Switch(AOn);
    pcFileProperties_->setEnabled(!AOn);
    bOK_->setEnabled(!AOn);
    tsFileVersion_->setEnabled(!AOn);
  } catch (...) {
    LogAt("TfFileProperties.Processing");
  }
}

// Reads the id and the date before the worker starts, so the worker does not touch MyItem_. The
// busy state lasts until FillList ends, or is taken back here when the worker could not be
// started.
void TfFileProperties::LoadList() {
  if (!MyItem_) return;
  Processing(true);
  _fversionList.reset();
  const std::weak_ptr<int> alive = alive_;
  const std::int64_t id = MyItem_->id;
  const TDateTime date = MyItem_->date;
  try {
    TThreadAnonymouse::Run(gThreadCount.FillFileVersion, [this, alive, id, date] {
      std::unique_ptr<std::vector<fileVersionEntity>> versions;
      TDateTime known = date;
      try {
        const IMyWeb web = AcquireMyWeb();
        versions = web->getFileVersions(id);
        // An item without a date gets it from the service; a failed or empty answer leaves it at
        // 0.
        if (known == 0) {
          bool isError = false;
          if (const TOwnedRef<TMyItem> info = web->getFileInfo(id, isError); info && !isError) {
            known = info->date;
          }
        }
      } catch (...) {
        LogAt("TfFileProperties.FillFVersionThreadMethod");
      }
      // The block uses the worker's locals by reference, so it relies on Synchronize not returning
      // before it has run. The captured this is used only after the alive test.
      Synchronize([&] {
        if (alive.expired()) return;
        _fversionList = std::move(versions);
        if (MyItem_) MyItem_->date = known;
        FillList();
      });
    });
  } catch (...) {
    LogAt("TfFileProperties.FillFVersionThreadMethod");
    Processing(false);
  }
}

// After a failed load _fversionList is null, and FileVersionRows is given that null. The last two
// lines stand outside the try, so a failure still turns painting and the controls on again.
void TfFileProperties::FillList() {
  try {
    TVersionedFile file;
    file.name = MyItem_->name;
    file.size = MyItem_->size;
    file.date = MyItem_->date;
    file.syncTask = true;
    file.localFileTime =
        TLocalProc::GetFileDateTime(TMyProc::ToPath(MyItem_->directory, MyItem_->name));
    lvFVersion_->setUpdatesEnabled(false);
    lvFVersion_->clear();
    for (const TFileVersionRow& row : FileVersionRows(file, _fversionList.get())) {
      auto* item = new QTreeWidgetItem(lvFVersion_);
      item->setText(0, Q(row.name));
      item->setText(1, Q(row.size));
      item->setText(2, Q(row.date));
      if (row.icons) {
        item->setIcon(kDeleteColumn, Picture(TPicture::Delete));
        item->setIcon(kRestoreColumn, Picture(TPicture::Restore));
      }
    }
    lvFVersion_->FitColumns();
  } catch (...) {
    LogAt("TfFileProperties.fillLVFVersion");
  }
  lvFVersion_->setUpdatesEnabled(true);
  Processing(false);
}

// A result below 0 means no icon, 0 means Delete and the rest Restore. The column edges are asked
// at each call, because FitColumns may have moved them.
int TfFileProperties::IconAt(QPoint APoint) const {
  return VersionIconAt(lvFVersion_->RowAt(APoint), lvFVersion_->topLevelItemCount(), APoint.x(),
                       lvFVersion_->ColumnLeft(kDeleteColumn),
                       lvFVersion_->ColumnLeft(kRestoreColumn));
}

void TfFileProperties::OnListMouseMove(QPoint APoint) {
  const int icon = IconAt(APoint);
  QWidget* viewport = lvFVersion_->viewport();
  if (icon < 0) {
    viewport->setCursor(Qt::ArrowCursor);
    QToolTip::hideText();
    return;
  }
  viewport->setCursor(Qt::PointingHandCursor);
  QToolTip::showText(viewport->mapToGlobal(APoint),
                     QT("RecycleForm", icon == 0 ? "Delete" : "Restore"), viewport);
}

std::vector<fileVersionEntity> TfFileProperties::ChosenVersions() const {
  std::vector<fileVersionEntity> chosen;
  if (!_fversionList) return chosen;
  // Row 0 is passed over and row n stands for entry n - 1: with rows 0 and 2 selected, the result
  // is entry 1 alone. The size test covers a list with more rows than entries.
  for (int row = 1; row < lvFVersion_->topLevelItemCount(); ++row) {
    const auto index = static_cast<std::size_t>(row - 1);
    if (lvFVersion_->topLevelItem(row)->isSelected() && index < _fversionList->size()) {
      chosen.push_back((*_fversionList)[index]);
    }
  }
  return chosen;
}

// The icon tells which action is meant; the work is then done on the whole selection, not just on
// the row under the mouse.
void TfFileProperties::OnListMouseDown(QPoint APoint, Qt::MouseButton AButton) {
  if (AButton != Qt::LeftButton || busy_ || lvFVersion_->selectedItems().isEmpty()) return;
  const int icon = IconAt(APoint);
  if (icon < 0) return;
  const bool remove = icon == 0;
  if (TMyProc::MessageBox(TranslatedText("RecycleForm", remove ? "deleteMess" : "restoreMess"),
                          TranslatedText("RecycleForm", remove ? "deleteDesc" : "restoreDesc"),
                          mtConfirmation, {mbYes, mbNo}) != mrYes) {
    return;
  }
  if (remove) {
    RunOnVersions(gThreadCount.FileVersionDelete, "TfFileProperties.DeleteFVersionThreadMethod",
                  DeleteVersions);
  } else {
    RunOnVersions(gThreadCount.FileVersionRestore, "TfFileProperties.RestoreFVersionThreadMethod",
                  RestoreVersions);
  }
}

// Does nothing without a chosen version. Otherwise it runs AWork in a worker, shows the failures
// in one message with a line for each, and loads the list again even after a failure, since part
// of the work may have been done.
void TfFileProperties::RunOnVersions(std::atomic<int>& ACounter, const char* AContext,
                                     TVersionWork AWork) {
  // The versions are taken from the selection before the worker starts.
  std::vector<fileVersionEntity> chosen = ChosenVersions();
  if (chosen.empty()) return;
  Processing(true);
  const std::weak_ptr<int> alive = alive_;
  try {
    TThreadAnonymouse::Run(
        ACounter, [this, alive, AContext, work = std::move(AWork), chosen = std::move(chosen)] {
          std::vector<std::string> failures;
          try {
            work(chosen, failures);
          } catch (...) {
            // The failures gathered before the exception are kept and still shown.
            LogAt(AContext);
          }
          Synchronize([&] {
            if (alive.expired()) return;
            Processing(false);
            std::string text;
            for (const std::string& failure : failures)
              text += (text.empty() ? "" : "\n") + failure;
            if (!text.empty()) TMyProc::MessageBox(text, "Vexil", mtError, {mbOK});
            LoadList();
          });
        });
  } catch (...) {
    LogAt(AContext);
    Processing(false);
  }
}

// Without an interface controller nothing is bound, so that must exist before this is called.
void RegisterFilePropertiesForm() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<IOldFilePropertiesForm>(kFilePropertiesForm, [] {
      return HeldWindow<IOldFilePropertiesForm>(new TfFileProperties());
    });
  }
}

}  // namespace vexil
