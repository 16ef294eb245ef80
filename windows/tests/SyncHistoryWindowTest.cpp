// The sync history window over the user's real sync.db, on the offscreen
// platform.
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/controller/SecondaryWindows.h"
#include "app/history/SyncHistoryRules.h"
#include "foundation/DateTime.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcClipboard.h"
#include "sync/SyncHistory.h"
#include "sync/SyncHistorySave.h"
#include "tests/support/RecordingOpener.h"
#include "windows/QtClipboard.h"
#include "windows/history/SHistory.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/UserDataWindowTest.h"

namespace vexil::test {
namespace {

using A = TSyncHistoryTaskAction;

// Drives the sync history window from stored records to what its lists, page label, actions and
// dialogs show. A test writes its records first, opens the window through its registered form, and
// then triggers actions or header clicks. A page is read while the overlay is on, so the checks
// after a step that reads again have to wait for the overlay to go off. The rows come newest first
// by the order of writing, which is why the tests can address a record by its row. The last test
// repeats the main states in a larger font.
class SyncHistoryWindowTest : public UserDataWindowTest {
 protected:
  SyncHistoryWindowTest() {
    RegisterSHistoryForm();
    RegisterClipboard();
  }

  // A record written as the engine writes one, finished at `finish`.
  void Write(const std::string& name, A action, bool isFile = true,
             TDateTime finish = EncodeDateTime(2025, 1, 1), const std::string& computer = "desk") {
    TOwnedRef<TSyncHistoryTask> record(new TSyncHistoryTask());
    record->name = name;
    record->Action = action;
    record->isFile = isFile;
    record->directory = folder.string();
    // The query after the question mark is there to be dropped: the details and the copied link
    // are expected without it.
    record->url = "https://example.com/download/1/" + name + "?k=secret";
    record->size = 2048;
    record->Elapsed = 1000;
    record->TimeFinish = finish;
    record->computerName = computer;
    // A failed assertion leaves this helper but not the calling test, which goes on without the
    // record.
    ASSERT_TRUE(Save(*record));
  }
  // Opens the window as the history command does and waits for its page.
  TfSHistory* Open() {
    // Kept in a member so that a test can show the window again through the same accessor.
    accessor = InterfaceController()->GetFormInstance<ISecondaryWindow>(kSyncHistoryForm);
    EXPECT_TRUE(accessor);
    accessor->Show();
    TfSHistory* form = Window();
    // The null check comes first so that the wait never touches a missing window. The function
    // returns a value, which rules out ASSERT here, so callers assert the pointer themselves.
    EXPECT_TRUE(form && PumpUntil([form] { return !form->Overlay()->On(); }));
    return form;
  }
  // Searches the top-level widgets anew on each call, so it gives null once the window is freed,
  // when a pointer kept from before would dangle.
  static TfSHistory* Window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* form = dynamic_cast<TfSHistory*>(widget)) return form;
    }
    return nullptr;
  }
  // Gives null for a name the form does not have, and the callers use the result unchecked.
  static QAction* Action(QWidget* form, const char* name) {
    return form->findChild<QAction*>(name);
  }
  // The texts of one column in row order; it serves the record list and the details alike.
  static std::vector<std::string> Column(const QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      texts.push_back(list->topLevelItem(i)->text(column).toStdString());
    return texts;
  }
  // Needed after each step that loads a page, before the rows or the page label are read.
  static void Settle(TfSHistory* form) {
    ASSERT_TRUE(PumpUntil([form] { return !form->Overlay()->On(); }));
  }

  // Initialised from the sandbox of the base class, which is built before this member.
  std::filesystem::path folder = sandbox.Dir("Vexil/docs");
  std::shared_ptr<ISecondaryWindow> accessor;
};

// 120 records at 50 to a page make pages of 50, 50 and 20. All have the same finish time, so the
// order expected here can come from the order of writing alone: r119 first, r000 last.
TEST_F(SyncHistoryWindowTest, PagesOfFiftyNewestFirstWithTheDetailsOfTheSelectedRecord) {
  for (int i = 0; i < 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%03d.txt", i);
    Write(name, A::shtaUploaded);
  }
  TfSHistory* form = Open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), QT("HistoryForm", "sCaption"));
  EXPECT_EQ(Events(), std::vector<std::string>{"History"});
  EXPECT_EQ(form->PageLabel()->text(), "1/3");
  EXPECT_EQ(form->List()->topLevelItemCount(), 50);
  EXPECT_EQ(form->List()->topLevelItem(0)->text(0), "r119.txt") << "the newest first";
  EXPECT_EQ(form->List()->topLevelItem(0)->text(1), QT("HistoryForm", "fileUploaded"));
  EXPECT_FALSE(Action(form, "tbLeft")->isEnabled());
  EXPECT_TRUE(Action(form, "tbRight")->isEnabled());
  // The test has selected no row itself, yet the details must already be those of r119.txt, the
  // first row.
  const std::vector<std::string> details = Column(form->Details(), 1);
  ASSERT_EQ(details.size(), 6u) << "an upload's details";
  EXPECT_EQ(details[0], "https://example.com/download/1/r119.txt");
  EXPECT_EQ(details[1], folder.string());
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", GrabState("page1-upload")));

  // Each step waits for its page before the next one is triggered.
  Action(form, "tbRight")->trigger();
  Settle(form);
  Action(form, "tbRight")->trigger();
  Settle(form);
  EXPECT_EQ(form->PageLabel()->text(), "3/3");
  EXPECT_EQ(form->List()->topLevelItemCount(), 20);
  EXPECT_EQ(form->List()->topLevelItem(19)->text(0), "r000.txt");
  EXPECT_FALSE(Action(form, "tbRight")->isEnabled());
  EXPECT_TRUE(Action(form, "tbLeft")->isEnabled());

  // A wider window widens the names of both lists.
  const int names = form->List()->columnWidth(0);
  const int parameters = form->Details()->columnWidth(0);
  form->resize(form->width() + 60, form->height());
  Pump();
  EXPECT_EQ(form->List()->columnWidth(0), names + 60);
  EXPECT_EQ(form->Details()->columnWidth(0), parameters + 60);

  // Every showing starts on the first page.
  form->hide();
  // The window was hidden on page 3, so a page number kept over the hiding would show here as 3/3.
  accessor->Show();
  Settle(form);
  EXPECT_EQ(form->PageLabel()->text(), "1/3");
}

TEST_F(SyncHistoryWindowTest, EachHeaderClickFlipsTheOrderAndMovesTheSign) {
  // Written in this order, finished in another: the time column keeps the
  // order of writing.
  Write("b.txt", A::shtaDeleted, true, EncodeDateTime(2025, 3, 1), "zeta");
  Write("c.txt", A::shtaAdded, true, EncodeDateTime(2025, 1, 1), "alpha");
  Write("a.txt", A::shtaUploaded, true, EncodeDateTime(2025, 2, 1), "mid");
  TfSHistory* form = Open();
  ASSERT_TRUE(form);
  // By finish time the order would be b, a, c; by writing, newest first, it is a, c, b.
  EXPECT_EQ(Column(form->List(), 0), (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
  const auto click = [&](int column) {
    // Emits the header's signal directly, so no mouse position has to be worked out.
    form->List()->header()->sectionClicked(column);
    Settle(form);
    return Column(form->List(), 0);
  };
  // Fetched once and read again after later page loads, which replace the rows but must leave the
  // header item in place.
  const QTreeWidgetItem* header = form->List()->headerItem();
  // The direction flips on each click, whichever column is clicked: names ascending, actions
  // descending, time ascending, computers descending. The second click gives the same rows as the
  // first, so there the move of the sign is what shows that the column changed.
  EXPECT_EQ(click(0), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << "first: ascending";
  EXPECT_FALSE(header->icon(0).isNull());
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", GrabState("sorted")));
  // Actions by number: added (1), deleted (2), uploaded (3); descending now.
  EXPECT_EQ(click(1), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(header->icon(0).isNull()) << "the sign moved";
  EXPECT_FALSE(header->icon(1).isNull());
  EXPECT_EQ(click(2), (std::vector<std::string>{"b.txt", "c.txt", "a.txt"}))
      << "ascending by the order of writing";
  EXPECT_EQ(click(3), (std::vector<std::string>{"b.txt", "a.txt", "c.txt"})) << "zeta first";
}

TEST_F(SyncHistoryWindowTest, TheCommandsOfARecordOpenItsFileFolderAndLink) {
  RecordingOpener opener(sandbox);
  // The temporary stream closes the file at the end of the statement, so it exists before the
  // window opens. No file is made for the other two records.
  std::ofstream(folder / "here.txt") << "x";
  Write("gone.txt", A::shtaDeleted);
  Write("missing.txt", A::shtaDownloaded);
  Write("here.txt", A::shtaDownloaded);
  TfSHistory* form = Open();
  ASSERT_TRUE(form);
  // Clearing first leaves exactly one row selected. PreparePopup has to follow the selection,
  // because it sets which commands are enabled for that record and no menu is opened here to call
  // it.
  const auto select = [&](int row) {
    form->List()->clearSelection();
    form->List()->topLevelItem(row)->setSelected(true);
    form->PreparePopup();
  };
  select(0);  // here.txt
  EXPECT_TRUE(Action(form, "miSHOpenDownloadedFile")->isEnabled());
  EXPECT_TRUE(Action(form, "miSHCopyURLToClipboard")->isEnabled());
  Action(form, "miSHCopyURLToClipboard")->trigger();
  EXPECT_EQ(InterfaceController()->CreateFormInstance<IClipboard>(kClipboardForm)->Text(),
            "https://example.com/download/1/here.txt");
  Action(form, "miSHOpenDownloadedFile")->trigger();
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), (folder / "here.txt").string());

  // The file is not on disk but its folder is, so one command goes off and the other stays on.
  select(1);  // missing.txt
  EXPECT_FALSE(Action(form, "miSHOpenDownloadedFile")->isEnabled());
  EXPECT_TRUE(Action(form, "miSHBrowseDestinationFolder")->isEnabled());

  select(2);  // gone.txt
  // The record does have a url, as Write gives one to each, so the command is off because of the
  // action.
  EXPECT_FALSE(Action(form, "miSHCopyURLToClipboard")->isEnabled());
  const std::vector<std::string> deleted = Column(form->Details(), 0);
  EXPECT_EQ(deleted, (std::vector<std::string>{QT("HistoryForm", "Location").toStdString(),
                                               QT("HistoryForm", "completionTime").toStdString()}));
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", GrabState("deleted-details")));
}

TEST_F(SyncHistoryWindowTest, ClearAsksAndEmptiesTheTableAndAnEmptyHistoryIsOnePage) {
  Write("one.txt", A::shtaUploaded);
  TfSHistory* form = Open();
  ASSERT_TRUE(form);
  // The answer has to be set before the trigger, since the question comes up while the command
  // runs.
  dialogs.Answer(mrNo);
  Action(form, "tbClear")->trigger();
  EXPECT_EQ(SyncHistory()->Count(), 1);
  dialogs.Answer(mrYes);
  // The menu's command asks the same question as the toolbar's; this time the answer empties the
  // table.
  Action(form, "miSHClearAll")->trigger();
  Settle(form);
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("Captions", "clearHistory"));
  EXPECT_EQ(dialogs.Last().text, TranslatedText("Confirms", "clearSyncHistory"));
  EXPECT_EQ(SyncHistory()->Count(), 0);
  EXPECT_EQ(form->List()->topLevelItemCount(), 0);
  EXPECT_EQ(form->PageLabel()->text(), "1/1");
  EXPECT_FALSE(Action(form, "tbRight")->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", GrabState("empty")));
  Action(form, "tbClear")->trigger();
  // The two dialogs counted are the refused one and the accepted one; the third trigger adds none.
  EXPECT_EQ(dialogs.Count(), 2u) << "an empty list asks nothing";
}

TEST_F(SyncHistoryWindowTest, WhileAPageIsReadTheWindowStaysAndClosesAfterwards) {
  Write("one.txt", A::shtaUploaded);
  // The database is busy while the page is read.
  const auto connection = GlobalDB()->GetConnection(TTableList::tlSHistory);
  // While this lock is held the read cannot finish, which keeps the overlay on for as long as the
  // test needs.
  connection->Lock(TLockType::ltLockForWrite);
  // Open() is not used here, because it waits for the overlay to go off and that cannot happen
  // before the unlock.
  accessor = InterfaceController()->GetFormInstance<ISecondaryWindow>(kSyncHistoryForm);
  accessor->Show();
  TfSHistory* form = Window();
  ASSERT_TRUE(form);
  Pump();
  EXPECT_TRUE(form->Overlay()->On());
  EXPECT_FALSE(Action(form, "tbRefresh")->isEnabled());
  // Both ways of closing are tried during the read, and neither may remove the window.
  PressKey(form, Qt::Key_Escape);
  form->close();
  Pump();
  EXPECT_EQ(Window(), form) << "closing waits for the read";
  EXPECT_TRUE(form->isVisible());
  // Must come before Settle, which would otherwise wait for a read that is still blocked.
  connection->UnLock(TLockType::ltLockForWrite);
  Settle(form);
  EXPECT_EQ(form->List()->topLevelItemCount(), 1);
  PressKey(form, Qt::Key_Escape);
  // Looks the window up again instead of using form, which dangles once the window is freed.
  EXPECT_TRUE(PumpUntil([] { return Window() == nullptr; })) << "closed and freed";
  accessor->Show();
  EXPECT_NE(Window(), nullptr) << "the next command makes a new window";
}

// Built on the fixture above, so Write, Open and Settle serve here unchanged.
class SyncHistoryLargerFontTest : public TLargerFontTest<SyncHistoryWindowTest> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole: the toolbar, the page label, the headers of both lists
// and every cell after the names, the completion times with the widest
// hour among them, the actions with the other name of a rename.
TEST_F(SyncHistoryLargerFontTest, EachStateShowsEveryTextWhole) {
  const TDateTime late = EncodeDateTime(2025, 12, 28, 23, 58, 59);
  // Written first, so with 62 records in all it starts on the second page.
  Write("gone.txt", A::shtaDeleted, true, late, "desk");
  for (int i = 0; i < 60; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%03d.txt", i);
    Write(name, A::shtaUploaded, true, late, "workstation-upstairs");
  }
  // Built by hand because Write cannot set the other name of a rename. Being the last one written,
  // it takes row 0 and moves the newest upload, r059.txt, to row 1.
  TOwnedRef<TSyncHistoryTask> renamed(new TSyncHistoryTask());
  renamed->name = "Quarterly reports";
  renamed->Action = A::shtaRenamedOld;
  renamed->isFile = false;
  renamed->directory = folder.string();
  renamed->optionalStr = "Reports of the year before last";
  renamed->TimeFinish = late;
  renamed->computerName = "desk";
  ASSERT_TRUE(Save(*renamed));
  TfSHistory* form = Open();
  ASSERT_TRUE(form);
  // Without the larger font in force, the grabs below would prove nothing about it.
  ASSERT_TRUE(InLargerFont(*form->PageLabel()));
  ASSERT_TRUE(InLargerFont(*form->Details()->header()));
  form->List()->clearSelection();
  form->List()->topLevelItem(1)->setSelected(true);  // an upload: every detail
  ASSERT_EQ(form->Details()->topLevelItemCount(), 6);
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", LargerState("page1-upload")));

  // Sorting by name also brings gone.txt from the second page to the first, where findItems can
  // reach it below.
  form->List()->header()->sectionClicked(0);
  Settle(form);
  EXPECT_FALSE(form->List()->headerItem()->icon(0).isNull());
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", LargerState("sorted")));

  const QList<QTreeWidgetItem*> gone = form->List()->findItems("gone.txt", Qt::MatchExactly);
  ASSERT_EQ(gone.size(), 1);
  form->List()->clearSelection();
  gone[0]->setSelected(true);
  ASSERT_EQ(form->Details()->topLevelItemCount(), 2) << "a deleted file's details";
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", LargerState("deleted-details")));

  dialogs.Answer(mrYes);
  Action(form, "tbClear")->trigger();
  Settle(form);
  ASSERT_EQ(form->List()->topLevelItemCount(), 0);
  EXPECT_TRUE(SaveScreen(*form, "TfSHistory", LargerState("empty")));
}

}  // namespace
}  // namespace vexil::test
