// The file versions window against the stand-in service, whose versions
// come from new content uploaded for a file, on the offscreen platform.
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/SecondaryWindows.h"
#include "app/fileversions/FileVersionRows.h"
#include "database/SyncListLookups.h"
#include "foundation/InterfaceController.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ResponseConverters.h"
#include "sync/tests/SyncedRow.h"
#include "windows/fileversions/FileProperties.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/UserDataWindowTest.h"

namespace vexil::test {
namespace {

class FileVersionsWindowTest : public UserDataWindowTest {
 protected:
  static constexpr std::int64_t kFolderId = 100;

  FileVersionsWindowTest() {
    RegisterFilePropertiesForm();
    // The account's root is the sync folder in the sandbox.
    root = AcquireMyWeb()->getRoot()->id;
    auto* folder = new TSyncFolder();
    folder->ID = kFolderId;
    folder->PCFolder = rootPath;
    // The folder in the list and the row saved below carry the same kFolderId, and Show writes
    // that id into the window's item too. Change one of them alone and the three no longer belong
    // together.
    Sync().List.Add(folder);
    EXPECT_TRUE(
        SyncedRow(root, 0, "Vexil", false, sandbox.Root().string(), kFolderId)->Save({}, true));
  }

  // A file of the service with `updates` newer contents after its first.
  std::int64_t FileWithVersions(const std::string& name, int updates) {
    const std::int64_t id = NewFile(name, "content 0");
    // With updates = 3 the file starts as "content 0" and ends as "content 3"; the three contents
    // before the last become its versions. With updates = 0 the loop doesn't run and the file has
    // no versions.
    for (int i = 1; i <= updates; ++i) {
      Service().Admin("/admin/change", {{"login", login},
                                        {"op", "update"},
                                        {"file", "1"},
                                        {"id", std::to_string(id)},
                                        {"content", "content " + std::to_string(i)}});
    }
    return id;
  }
  // Opens the window for the file as the Explorer command does and waits
  // for its versions.
  TfFileProperties* Open(std::int64_t id) {
    TfFileProperties* form = Show(id);
    // A timeout is only recorded, because GoogleTest's ASSERT macros need a function that returns
    // void, and the form is returned all the same.
    EXPECT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
    return form;
  }
  // Opens the window for the file as the Explorer command does.
  TfFileProperties* Show(std::int64_t id) {
    bool isError = false;
    const TOwnedRef<TMyItem> info = AcquireMyWeb()->getFileInfo(id, isError);
    EXPECT_TRUE(info);
    TOwnedRef<TSyncTask> task(new TSyncTask());
    task->GetFromMyItem(*info);
    // The local directory and the sync folder's id come from the fixture and not from the
    // service's item. The restore test later expects the restored item in this same directory.
    task->directory = rootPath;
    task->SFolder_id = kFolderId;
    handle = InterfaceController()->CreateFormInstance<IOldFilePropertiesForm>(kFilePropertiesForm);
    EXPECT_TRUE(handle);
    auto* form = dynamic_cast<TfFileProperties*>(handle.get());
    // The task is moved into the window, so it must not be used below this line. Item and page are
    // both set before the window is shown.
    handle->SetMyItem(std::move(task));
    handle->SetActivePage(TFilePropertiesPage::tsFileVersion, false);
    handle->Show();
    return form;
  }
  static std::vector<std::string> Column(const QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
  }
  std::vector<fileVersionEntity> Versions(std::int64_t id) {
    // This asks the service itself, so a call adds to what Calls("getFileVersions") counts. Tests
    // that check the count do so before calling it or clear the requests after it. A null answer
    // becomes an empty list.
    auto versions = AcquireMyWeb()->getFileVersions(id);
    return versions ? *versions : std::vector<fileVersionEntity>{};
  }
  void Select(TfFileProperties* form, std::initializer_list<int> rows) {
    form->List()->clearSelection();
    for (const int row : rows) form->List()->topLevelItem(row)->setSelected(true);
  }
  void ClickIcon(TfFileProperties* form, int row, int column) {
    // The click lands eight pixels into the cell, on the icon. Any dialog it brings up takes an
    // answer queued earlier, so call dialogs.Answer before this method. The wait then covers the
    // reload that may follow.
    Click(form->List()->viewport(), CellPoint(form->List(), row, column, 8));
    ASSERT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
  }

  // Default initialisers run before the constructor's body, so the path is ready when the body
  // gives it to the sync folder.
  std::string rootPath = sandbox.Dir("Vexil").string();
  std::int64_t root = 0;
  std::shared_ptr<IOldFilePropertiesForm> handle;
};

TEST_F(FileVersionsWindowTest, AFileWithoutVersionsShowsItsOwnRowOnly) {
  TfFileProperties* form = Open(FileWithVersions("plain.txt", 0));
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->Pages()->tabBar()->isVisible());
  EXPECT_EQ(form->windowTitle(), QT("FilePropertiesForm", "fileVersion"));
  EXPECT_EQ(Events(), std::vector<std::string>{"File versions"});
  EXPECT_EQ(Column(form->List(), 0), std::vector<std::string>{"plain.txt (Current)"});
  EXPECT_TRUE(form->List()->topLevelItem(0)->icon(TfFileProperties::kDeleteColumn).isNull());
  EXPECT_EQ(Calls("getFileVersions"), 1u);
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", GrabState("no-versions")));
}

TEST_F(FileVersionsWindowTest, ThreeVersionsAreDatedByTheNextEntryAndTheirIconsAskFirst) {
  const std::int64_t id = FileWithVersions("report.txt", 3);
  TfFileProperties* form = Open(id);
  ASSERT_TRUE(form);
  const std::vector<fileVersionEntity> versions = Versions(id);
  ASSERT_EQ(versions.size(), 3u);
  ASSERT_EQ(form->List()->topLevelItemCount(), 4);
  const auto dated = [](const fileVersionEntity& v) {
    return VersionDateText(ServerDateTime(*v.uploadTime));
  };
  // An entry's uploadTime dates the row above its own version: row 1 shows versions[0] but takes
  // its date from versions[1], and row 3, the last version, takes the current file's date. Row 0,
  // the current file, takes the date of versions[0].
  EXPECT_EQ(Column(form->List(), 2)[0], dated(versions[0]));
  EXPECT_EQ(Column(form->List(), 2)[1], dated(versions[1]));
  EXPECT_EQ(Column(form->List(), 2)[2], dated(versions[2]));
  EXPECT_EQ(Column(form->List(), 2)[3], VersionDateText(form->MyItem()->date));
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", GrabState("three-versions")));

  QWidget* viewport = form->List()->viewport();
  SendMouse(viewport, QEvent::MouseMove,
            CellPoint(form->List(), 1, TfFileProperties::kDeleteColumn, 8));
  EXPECT_EQ(viewport->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(QToolTip::text(), QT("RecycleForm", "Delete"));
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", GrabState("hint")));
  SendMouse(viewport, QEvent::MouseMove,
            CellPoint(form->List(), 0, TfFileProperties::kDeleteColumn, 8));
  EXPECT_EQ(viewport->cursor().shape(), Qt::ArrowCursor) << "the current file has no icons";

  // The first row's cell, or no selection, asks nothing.
  Select(form, {0});
  // The click goes to the delete cell of row 0 although that row is selected, so the missing
  // dialog is due to the row and not to an empty selection.
  ClickIcon(form, 0, TfFileProperties::kDeleteColumn);
  form->List()->clearSelection();
  EXPECT_EQ(dialogs.Count(), 0u);

  // The answer No has to stop the restore before any request goes out, which the count of zero at
  // the end shows.
  dialogs.Answer(mrNo);
  Select(form, {1});
  ClickIcon(form, 1, TfFileProperties::kRestoreColumn);
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "restoreDesc"));
  EXPECT_EQ(dialogs.Last().text, TranslatedText("RecycleForm", "restoreMess"));
  EXPECT_EQ(Calls("restoreFileFromVersion"), 0u);
}

TEST_F(FileVersionsWindowTest, DeletingRemovesTheChosenVersionsBottomUpAndReloadsOnce) {
  const std::int64_t id = FileWithVersions("notes.txt", 3);
  TfFileProperties* form = Open(id);
  ASSERT_TRUE(form);
  const std::vector<fileVersionEntity> before = Versions(id);
  // Opening the window and the call of Versions above have both asked for the versions. Clearing
  // the requests here makes the count below cover the deletion alone.
  Service().Admin("/admin/requests/clear");
  // Rows 1 and 3 are before[0] and before[2], so before[1] has to be the one left. The click on
  // the icon of row 3 deletes both selected rows.
  Select(form, {1, 3});
  dialogs.Answer(mrYes);
  ClickIcon(form, 3, TfFileProperties::kDeleteColumn);
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("RecycleForm", "deleteDesc"));
  EXPECT_EQ(Identities("deleteFileFinal").size(), 2u);
  EXPECT_EQ(Calls("getFileVersions"), 1u) << "one reload";
  const std::vector<fileVersionEntity> after = Versions(id);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].version, before[1].version);
  EXPECT_EQ(form->List()->topLevelItemCount(), 2);

  // A refused deletion says which version it was and the list shows the truth.
  Service().ScriptFault("deleteFileFinal", "http500", 5);
  Select(form, {1});
  // Two answers are queued in the order they are used: Yes for the question, then Ok for the error
  // message. That message is therefore the last dialog seen below.
  dialogs.Answer(mrYes);
  dialogs.Answer(mrOk);
  ClickIcon(form, 1, TfFileProperties::kDeleteColumn);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_NE(dialogs.Last().text.find("notes.txt (" + std::to_string(after[0].version) + ")"),
            std::string::npos);
  EXPECT_EQ(form->List()->topLevelItemCount(), 2);
}

TEST_F(FileVersionsWindowTest, ARestoredVersionIsANewItemOfTheSyncFolder) {
  const std::int64_t id = FileWithVersions("draft.txt", 2);
  TfFileProperties* form = Open(id);
  ASSERT_TRUE(form);
  Select(form, {2});  // the oldest: "content 0"
  dialogs.Answer(mrYes);
  ClickIcon(form, 2, TfFileProperties::kRestoreColumn);
  EXPECT_EQ(Calls("restoreFileFromVersion"), 1u);
  int error = 0;
  const auto items = AcquireMyWeb()->getItems(root, error);
  ASSERT_TRUE(items);
  std::int64_t restored = 0;
  for (int i = 0; i < items->Count(); ++i) {
    // The file itself keeps its name, so the restored content is found by the numbered name "draft
    // (2).txt".
    if (items->GetItems(i)->name == "draft (2).txt") restored = items->GetItems(i)->id;
  }
  ASSERT_NE(restored, 0) << "the service holds the restored version beside the file";
  const TOwnedRef<TSyncTask> item = GetSTask(Sync().List, restored, true);
  ASSERT_TRUE(item) << "the engine took it as added on the service";
  EXPECT_EQ(item->directory, rootPath);
  // The one dialog is the question answered with Yes; an error message would make it two.
  EXPECT_EQ(dialogs.Count(), 1u) << "no error";
}

TEST_F(FileVersionsWindowTest, WithoutASyncFolderTheRestoreIsLoggedAndTheListReloaded) {
  // This removes the folder the constructor added, before the window opens, so the restore finds
  // no active sync folder.
  Sync().List.ClearItems();
  const std::int64_t id = FileWithVersions("alone.txt", 1);
  TfFileProperties* form = Open(id);
  ASSERT_TRUE(form);
  Select(form, {1});
  dialogs.Answer(mrYes);
  ClickIcon(form, 1, TfFileProperties::kRestoreColumn);
  EXPECT_TRUE(Contains(LogUpToNow(), "not Assigned Sync.ActiveSFolder"));
  // One request comes from opening the window and the second from the reload after the restore
  // that could not be done.
  EXPECT_EQ(Calls("getFileVersions"), 2u);
}

TEST_F(FileVersionsWindowTest, WhileBusyEnterAndEscapeDoNothingAndAfterwardsTheyClose) {
  // The delay has to be in place before Show, since opening the window sends the request. Show is
  // used instead of Open because Open would wait until the busy state is over.
  Service().ScriptFault("getFileVersions", "delay", 1, "", 1500);
  TfFileProperties* form = Show(FileWithVersions("slow.txt", 1));
  Pump();
  ASSERT_TRUE(form->Overlay()->On());
  EXPECT_FALSE(form->Ok()->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", GrabState("busy")));
  PressKey(form, Qt::Key_Escape);
  PressKey(form, Qt::Key_Return);
  EXPECT_TRUE(form->isVisible());
  ASSERT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
  const QPointer<TfFileProperties> alive(form);
  // The test gives up its own reference first, so that it can't keep the window alive. The
  // QPointer turns null when Qt destroys the window, which makes the freeing visible without
  // touching a dead pointer.
  handle.reset();
  PressKey(form, Qt::Key_Return);
  EXPECT_TRUE(PumpUntil([&] { return alive.isNull(); })) << "Enter closes and frees it";
}

class FileVersionsLargerFontTest : public TLargerFontTest<FileVersionsWindowTest> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole: the headers and every cell after the names, the
// versions' dates above all, and the buttons.
TEST_F(FileVersionsLargerFontTest, EachStateShowsEveryTextWhole) {
  TfFileProperties* form = Open(FileWithVersions("plain.txt", 0));
  ASSERT_TRUE(form);
  ASSERT_TRUE(InLargerFont(*form->Ok()));
  ASSERT_TRUE(InLargerFont(*form->List()->header()));
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", LargerState("no-versions")));
  form->close();

  form = Open(FileWithVersions("report.txt", 3));
  ASSERT_TRUE(form);
  ASSERT_EQ(form->List()->topLevelItemCount(), 4);
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", LargerState("three-versions")));
  SendMouse(form->List()->viewport(), QEvent::MouseMove,
            CellPoint(form->List(), 1, TfFileProperties::kDeleteColumn, 8));
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", LargerState("hint")));
  form->close();

  // The delay is set only now, after the two earlier windows have loaded, so that it meets the
  // request of this third one.
  Service().ScriptFault("getFileVersions", "delay", 1, "", 1500);
  form = Show(FileWithVersions("slow.txt", 1));
  Pump();
  ASSERT_TRUE(form->Overlay()->On());
  EXPECT_TRUE(SaveScreen(*form, "TfFileProperties", LargerState("busy")));
  // The delayed load is waited for, so that it isn't still running when the fixture is taken down.
  ASSERT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
}

}  // namespace
}  // namespace vexil::test
