// The folder picker as the interface controller runs it, over a real Qt
// window on the offscreen platform; the user's clicks come from a timer
// while the window is modal.
#include "windows/PathDialogForm.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/InterfaceController.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TitleBars.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Runs the folder picker through the interface controller and answers it from a timer, since the
// call blocks while the window is modal. A test first calls WhenShown to queue the answer, then
// Select to open the picker. The queued step records what the window shows into the fixture's
// fields and closes it, which lets Select return.
class PathDialogFormTest : public test::QtTest {
 protected:
  PathDialogFormTest() {
    CreateInterfaceController();
    RegisterPathDialogForm();
  }
  ~PathDialogFormTest() override { FreeInterfaceController(); }

  // Once the picker is open: looks at it, then closes it as `close` says.
  void WhenShown(std::function<void(QFileDialog&)> close) {
    // The zero timer fires only once an event loop runs, here the picker's own. By then WhenShown
    // has returned, so the callback is captured by copy.
    QTimer::singleShot(0, [this, close] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      caption = dialog->windowTitle().toStdString();
      acceptText = dialog->labelText(QFileDialog::Accept).toStdString();
      shownAt = fs::path(dialog->directory().absolutePath().toStdString());
      dialog->grab().save("PathDialogForm.png");
      titleBar = test::TitleBarFault(*dialog, "TPathDialogForm");
      close(*dialog);
    });
  }
  bool Select(const std::string& caption, std::string& directory) {
    return gInterfaceController.Get()->AdvSelectDirectory(caption, directory, true);
  }

  test::Sandbox sandbox;
  std::string caption, acceptText;
  // This text stands until the timer step replaces it, so a picker that never opened shows up in
  // the check.
  std::string titleBar = "not shown";
  fs::path shownAt;
};

TEST_F(PathDialogFormTest, OkStoresTheChosenFolderAndCancelLeavesTheOldOne) {
  const fs::path start = sandbox.Dir("photos/2024");
  const fs::path other = sandbox.Dir("music");
  std::string directory = (start / "gone/deeper").string();  // no longer there
  WhenShown([&](QFileDialog& dialog) {
    dialog.selectFile(QString::fromStdString(other.string()));
    // QFileDialog keeps accept protected, so it is invoked by name.
    QMetaObject::invokeMethod(&dialog, "accept");
  });
  ASSERT_TRUE(Select("Select where you want to place this folder:", directory));
  // The trailing colon of the prompt is dropped for the window title.
  EXPECT_EQ(caption, "Select where you want to place this folder");
  EXPECT_EQ(shownAt, start) << "opened on the nearest folder that exists";
  EXPECT_EQ(acceptText, "OK") << "the English text while no text table is loaded";
  EXPECT_EQ(directory, other.string());
  EXPECT_EQ(titleBar, "") << "the picker offers no minimize button";

  // The directory still holds the music folder from the accepted run, which cancelling must keep.
  WhenShown([](QFileDialog& dialog) { QMetaObject::invokeMethod(&dialog, "reject"); });
  EXPECT_FALSE(Select("Pick", directory));
  EXPECT_EQ(directory, other.string());
}

TEST_F(PathDialogFormTest, WithoutAPickerWindowNothingIsChosen) {
  // Replaces the fixture's controller with one that has no picker registered; the destructor frees
  // this second one.
  FreeInterfaceController();
  CreateInterfaceController();
  std::string directory = "/tmp";
  EXPECT_FALSE(Select("Pick", directory));
  EXPECT_EQ(directory, "/tmp");
}

}  // namespace
}  // namespace vexil
