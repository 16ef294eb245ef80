// The log viewer over the program's real log file, on the offscreen
// platform.
#include <QAction>
#include <QApplication>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/SecondaryWindows.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcVersions.h"
#include "platform/Trash.h"
#include "windows/QtClipboard.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/ServiceWindowTest.h"
#include "windows/viewlog/ViewLog.h"

namespace vexil::test {
namespace {

// Adds the viewer, the clipboard and a known version to the service fixture. The viewer reads a
// file of the test's own, so lines the program logged earlier do not appear among the rows.
class ViewLogWindowTest : public ServiceWindowTest {
 protected:
  ViewLogWindowTest() {
    RegisterViewLogForm();
    RegisterClipboard();
    // Copied text begins with this version, which the copy test expects as v2.5.1.301.
    desktop->Version = {2, 5, 1, 301};
  }
  // WriteLog points the process-wide log at the viewed file; this sends it back to the fixture's
  // own.
  ~ViewLogWindowTest() override { Log().SetLogFileName(logFile); }

  // The log goes on in a file of these lines.
  void WriteLog(const std::vector<std::string>& lines) {
    // The file is truncated, written and closed before the log is switched to it, so the buffered
    // lines are on disk when a viewer reads them.
    std::ofstream out(viewedLog, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
    out.close();
    Log().SetLogFileName(viewedLog);
  }
  // Returns once the first read has ended, so the rows are complete. It must not be called while
  // the test holds the log's lock, because the read could not finish.
  TfViewLog* Open() {
    const auto handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kViewLogForm);
    EXPECT_TRUE(handle);
    if (!handle) return nullptr;
    auto* form = dynamic_cast<TfViewLog*>(handle.get());
    handle->Show();
    EXPECT_TRUE(PumpUntil([form] { return !form->InProcess(); }));
    return form;
  }
  static QAction* Action(QWidget* form, const char* name) {
    return form->findChild<QAction*>(name);
  }
  static std::string Clipboard() {
    return InterfaceController()->CreateFormInstance<IClipboard>(kClipboardForm)->Text();
  }
  const std::string viewedLog = (sandbox.Dir("home/.local/share/Vexil") / "viewed.log").string();

  // Rows are counted from the top of the list, where the newest line stands, and any earlier
  // selection is replaced.
  static void Select(TfViewLog* form, std::initializer_list<int> rows) {
    form->List()->clearSelection();
    for (const int row : rows) form->List()->topLevelItem(row)->setSelected(true);
  }
};

TEST_F(ViewLogWindowTest, TheNewestLineFirstSplitAtItsFirstSeparator) {
  WriteLog({"01.02.2025 10:00:00|||T.A|||TMyException|||first", "no separator in this line",
            "01.02.2025 10:00:02|||T.C|||TMyException|||last|||with more"});
  TfViewLog* form = Open();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->windowTitle(), QT("ViewLogForm", "Caption"));
  ASSERT_EQ(form->List()->topLevelItemCount(), 3);
  const QTreeWidgetItem* newest = form->List()->topLevelItem(0);
  EXPECT_EQ(newest->text(0), "01.02.2025 10:00:02");
  EXPECT_EQ(newest->text(1), "T.C|||TMyException|||last|||with more");
  // Without a separator the time column stays empty and the whole line becomes the message, so no
  // text is lost.
  EXPECT_EQ(form->List()->topLevelItem(1)->text(0), "");
  EXPECT_EQ(form->List()->topLevelItem(1)->text(1), "no separator in this line");
  EXPECT_TRUE(SaveScreen(*form, "TfViewLog", GrabState("filled")));

  TfViewLog* second = Open();
  ASSERT_TRUE(second);
  EXPECT_NE(second, form) << "several viewers at once";
  EXPECT_TRUE(form->isVisible());
}

TEST_F(ViewLogWindowTest, CopiesCarryTheVersionAndADoubleClickCopiesTheMessageAlone) {
  WriteLog({"d1|||m1", "d2|||m2", "d3|||m3"});
  TfViewLog* form = Open();
  ASSERT_TRUE(form);
  const std::string version = "v2.5.1.301";
  Select(form, {1});
  // The popup's preparation decides whether Copy is enabled, and triggering a disabled QAction
  // does nothing, so it runs before the trigger.
  form->PreparePopup();
  EXPECT_TRUE(Action(form, "acCopy")->isEnabled());
  Action(form, "acCopy")->trigger();
  EXPECT_EQ(Clipboard(), version + "\nd2      m2");
  // Selected out of order on purpose: the copy has to follow the list, d3, d2, d1, and not the
  // order of selecting.
  Select(form, {2, 0, 1});
  PressKey(form, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), version + "\nd3      m3\nd2      m2\nd1      m1") << "in list order";
  Action(form, "acCopyAll")->trigger();
  EXPECT_EQ(Clipboard(), version + "\nd3      m3\nd2      m2\nd1      m1");

  Select(form, {0});
  QTreeWidgetItem* row = form->List()->topLevelItem(0);
  // The signal is emitted directly in place of a real double click. Only the message is expected,
  // without the version line or the time.
  emit form->List()->itemDoubleClicked(row, 1);
  EXPECT_EQ(Clipboard(), "m3");

  form->List()->clearSelection();
  form->PreparePopup();
  EXPECT_FALSE(Action(form, "acCopy")->isEnabled()) << "Copy needs a selected row";
}

TEST_F(ViewLogWindowTest, ClearMovesTheLogToTheTrashWithoutAskingAndCopyAllThenCopiesNothing) {
  WriteLog({"d1|||old entry"});
  TfViewLog* form = Open();
  ASSERT_TRUE(form);
  PressKey(form, Qt::Key_Delete, Qt::ControlModifier);
  // Clearing runs as a process of its own, so the list and the trash are checked only after it has
  // ended.
  ASSERT_TRUE(PumpUntil([form] { return !form->InProcess(); }));
  EXPECT_EQ(dialogs.Count(), 0u);
  EXPECT_EQ(form->List()->topLevelItemCount(), 0);
  const std::vector<TrashEntry> trashed = TrashEntries();
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_EQ(trashed[0].originalPath, viewedLog);

  // A known text is put on the clipboard first, so that copying an empty list can be seen to leave
  // it alone.
  InterfaceController()->CreateFormInstance<IClipboard>(kClipboardForm)->SetText("before");
  Action(form, "acCopyAll")->trigger();
  EXPECT_EQ(Clipboard(), "before");

  // Logging goes on under the same file name after the old file went to the trash. The single row
  // found after F5 shows that the new file starts without the old entry.
  Log().AddText("logged since", "T.New");
  EXPECT_TRUE(Contains(
      WaitForLog([](const auto& lines) { return Contains(lines, "logged since"); }, viewedLog),
      "logged since"));
  PressKey(form, Qt::Key_F5);
  ASSERT_TRUE(PumpUntil([form] { return !form->InProcess(); }));
  ASSERT_EQ(form->List()->topLevelItemCount(), 1);
  EXPECT_NE(form->List()->topLevelItem(0)->text(1).toStdString().find("logged since"),
            std::string::npos);
}

TEST_F(ViewLogWindowTest, WhileReadingEscapeWaitsAndTheWindowCannotBeMadeTooNarrow) {
  WriteLog({"d1|||one"});
  Log().Lock();  // the read waits for the log's file
  // The window is opened by hand here, as Open would wait for the end of a read that the lock
  // holds up.
  const auto handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kViewLogForm);
  auto* form = dynamic_cast<TfViewLog*>(handle.get());
  handle->Show();
  Pump();
  EXPECT_TRUE(form->InProcess());
  EXPECT_FALSE(Action(form, "acRefresh")->isEnabled());
  EXPECT_TRUE(SaveScreen(*form, "TfViewLog", GrabState("busy")));
  PressKey(form, Qt::Key_Escape);
  Pump();
  EXPECT_TRUE(form->isVisible()) << "closing waits for the read";
  // The lock has to be given back before the wait below, or the read would not end.
  Log().UnLock();
  ASSERT_TRUE(PumpUntil([form] { return !form->InProcess(); }));
  EXPECT_EQ(form->List()->topLevelItemCount(), 1);

  // Asks for less than the window allows; the width staying above 150 shows that a minimum is in
  // force.
  form->resize(120, form->height());
  Pump();
  EXPECT_GT(form->width(), 150);
  const QPointer<TfViewLog> alive(form);
  PressKey(form, Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([&] { return alive.isNull(); })) << "closed and freed";
}

class ViewLogLargerFontTest : public TLargerFontTest<ViewLogWindowTest> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole: the toolbar, the headers and the lines' messages after
// their times, the widest hour among them.
TEST_F(ViewLogLargerFontTest, EachStateShowsEveryTextWhole) {
  // The lines differ in kind: two with several separators and one without any, so both the time
  // column and a message standing alone are measured in the larger font.
  WriteLog({"28.12.2025 23:58:59|||TSyncFolder.Analyze|||TMyException|||first",
            "no separator in this line",
            "28.12.2025 23:59:59|||TUploadFileThread.Execute|||EIdSocketError|||last|||more"});
  Log().Lock();  // the read waits for the log's file
  const auto handle = InterfaceController()->CreateFormInstance<ISecondaryWindow>(kViewLogForm);
  auto* form = dynamic_cast<TfViewLog*>(handle.get());
  handle->Show();
  Pump();
  ASSERT_TRUE(form->InProcess());
  // Makes sure that the header really uses the larger font before any picture is taken.
  ASSERT_TRUE(InLargerFont(*form->List()->header()));
  EXPECT_TRUE(SaveScreen(*form, "TfViewLog", LargerState("busy")));
  Log().UnLock();
  ASSERT_TRUE(PumpUntil([form] { return !form->InProcess(); }));
  ASSERT_EQ(form->List()->topLevelItemCount(), 3);
  EXPECT_TRUE(SaveScreen(*form, "TfViewLog", LargerState("filled")));
}

}  // namespace
}  // namespace vexil::test
