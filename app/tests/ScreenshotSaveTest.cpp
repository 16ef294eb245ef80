// Screenshots stored as numbered files in "My Screenshots" of a real sync
// folder, with their previews, on the fake clock's local date; and the
// notice of an uploaded screenshot reaching the notification queue.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/controller/ProgramTransferHooks.h"
#include "app/notify/HintManager.h"
#include "app/screenshots/ScreenshotSave.h"
#include "foundation/Exceptions.h"
#include "foundation/Notifications.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The size is the only property the tests read back from a picture, so one plain colour does for
// all of them.
QImage Picture(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  // A new QImage has uninitialised pixels; the fill gives them defined contents before they are
  // scaled or encoded.
  picture.fill(Qt::darkCyan);
  return picture;
}

// Puts each test in a sandboxed sync folder with its own log file, clock and counter. The savers
// it hands out share that counter, so several saves in a test behave like saves in one run of the
// program.
class ScreenshotSaveTest : public LogTest {
 protected:
  ScreenshotSaveTest() {
    Log().SetLogFileName(logFile);
    // One minute before midnight: file names carry 2026_12_19, and advancing the clock by two
    // minutes is enough to reach the next day.
    clock.SetLocalNow(2026, 12, 19, 23, 59, 0);
  }

  fs::path Shots() const { return fs::path(root) / "My Screenshots"; }
  // Only the stem of the image's path is used, so ".../Screenshot_2026_12_19_0003.png" gives
  // ".crvx/Screenshot_2026_12_19_0003.png" below "My Screenshots", and an image of another type
  // would still get a .png preview.
  std::string PreviewOf(const std::string& image) const {
    return (Shots() / ".crvx" / (fs::path(image).stem().string() + ".png")).string();
  }
  // Each call makes a new saver over the same counter, which is how numbering goes on from one
  // temporary saver to the next. The callback captures this, so a saver must not outlive the
  // fixture.
  TScreenshotSaver Saver() {
    return TScreenshotSaver(counter, [this](const std::string& image) { return PreviewOf(image); });
  }
  // Every name in "My Screenshots" besides the hidden cache folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // directory_iterator throws when the folder does not exist, so this can be called only after
    // something has made "My Screenshots".
    for (const auto& entry : fs::directory_iterator(Shots())) {
      if (entry.path().filename() != ".crvx") names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Nothing is filtered here, so a temporary file left beside the previews would show up in the
  // set.
  std::set<std::string> HiddenNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Shots() / ".crvx")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Starts at 0, which makes 1 the first number tried in an empty folder. A test may set it
  // beforehand to act as if earlier saves had taken place.
  std::atomic<int> counter{0};
  std::string root = sandbox.Dir("home/Vexil").string();
};

// Four digits are a minimum width, not a limit: 42 is padded to 0042, while 10000 keeps its five
// digits.
TEST(ScreenshotNameTest, NamesAreDatedAndNumberedWithAtLeastFourDigits) {
  const struct {
    int number;
    const char* name;
  } cases[] = {{1, "Screenshot_2026_12_19_0001.png"},
               {42, "Screenshot_2026_12_19_0042.png"},
               {9999, "Screenshot_2026_12_19_9999.png"},
               {10000, "Screenshot_2026_12_19_10000.png"}};
  for (const auto& c : cases) EXPECT_EQ(ScreenshotFileName("2026_12_19", c.number), c.name);
}

// The box is 64 by 50, the proportions are kept and fractions are cut off. 1280x1024 is bound by
// its height: 1280 * 50 / 1024 = 62.5 gives 62. 1920x1080 is bound by its width: 1080 * 64 / 1920
// = 36. 32x25 is doubled to fill the box.
TEST(ScreenshotPreviewTest, PreviewsFitTheBoxUpOrDown) {
  const struct {
    QSize picture, preview;
  } cases[] = {{{1280, 1024}, {62, 50}}, {{1920, 1080}, {64, 36}}, {{32, 25}, {64, 50}},
               {{64, 50}, {64, 50}},     {{50, 64}, {39, 50}},     {{1000, 1}, {64, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()));
    const QImage preview = CreatePreview(Picture(c.picture.width(), c.picture.height()));
    // A height of 0 in the table marks the case with no preview: 1000x1 scaled to a width of 64
    // would be 0.064 high, which is cut to 0, so a null image is expected.
    if (c.preview.height() == 0) {
      EXPECT_TRUE(preview.isNull()) << "a preview of no height is none";
    } else {
      EXPECT_EQ(preview.size(), c.preview);
    }
  }
  EXPECT_TRUE(CreatePreview(QImage()).isNull());
}

TEST_F(ScreenshotSaveTest, ImagesAreWrittenByTheirExtension) {
  const QImage picture = Picture(40, 30);
  // "b.JPG" shows that the case of the extension does not matter.
  for (const char* name : {"a.png", "b.JPG", "c.bmp"}) {
    const std::string path = (fs::path(root) / name).string();
    ASSERT_TRUE(SaveImageByExtension(picture, path)) << name;
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), picture.size()) << name;
  }
  // Two kinds of failure are told apart: an extension that is not handled returns false and leaves
  // no file, while a known format that cannot be written, here for want of its folder, throws.
  EXPECT_FALSE(SaveImageByExtension(picture, root + "/d.gif"));
  EXPECT_FALSE(fs::exists(root + "/d.gif"));
  EXPECT_THROW(SaveImageByExtension(picture, root + "/missing/e.png"), TScreenshotException);
}

TEST_F(ScreenshotSaveTest, TheFirstSaveOfTheRunTakesTheNumberAfterTheFilesThere) {
  // The contents are no images, so only the names can count towards the next number. The counter
  // is still 0, yet the save must take 0003, and the text read back later proves that the old
  // files were not overwritten.
  sandbox.WriteFile("home/Vexil/My Screenshots/Screenshot_2026_12_19_0001.png", "old one");
  sandbox.WriteFile("home/Vexil/My Screenshots/Screenshot_2026_12_19_0002.png", "old two");
  const std::string path = Saver().Save(root, Picture(1280, 1024));
  EXPECT_EQ(fs::path(path).filename(), "Screenshot_2026_12_19_0003.png");
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(1280, 1024));
  EXPECT_EQ(QImage(QString::fromStdString(PreviewOf(path))).size(), QSize(62, 50));
  EXPECT_EQ(Sandbox::ReadFile(Shots() / "Screenshot_2026_12_19_0001.png"), "old one");
  EXPECT_EQ(HiddenNames(), std::set<std::string>{fs::path(PreviewOf(path)).filename().string()})
      << "no temporary file is left";
}

TEST_F(ScreenshotSaveTest, TheCounterGoesOnAcrossMidnight) {
  // As if six screenshots had already been taken in this run, so the next one is 0007 although the
  // folder is empty.
  counter = 6;
  EXPECT_EQ(fs::path(Saver().Save(root, Picture(8, 8))).filename(),
            "Screenshot_2026_12_19_0007.png");
  // 23:59 plus two minutes is 00:01 on 20 December. The date in the name changes, but the number
  // goes on to 0008 instead of starting again at 1.
  clock.Advance(std::chrono::minutes(2));
  EXPECT_EQ(fs::path(Saver().Save(root, Picture(8, 8))).filename(),
            "Screenshot_2026_12_20_0008.png");
}

TEST_F(ScreenshotSaveTest, AFileArrivingUnderTheChosenNameIsKeptAndTheNextNumberTaken) {
  TScreenshotSaver saver = Saver();
  int calls = 0;
  // The hook runs with the path just chosen, before the file is put there, and runs again for the
  // next attempt. Counting the calls blocks only the first name; otherwise each new number would
  // be taken as well.
  saver.SetBeforeCommit([&](const std::string& path) {
    // The synced file of the same name arrives just before the save claims it.
    if (calls++ == 0) std::ofstream(path) << "synced meanwhile";
  });
  const std::string path = saver.Save(root, Picture(16, 16));
  EXPECT_EQ(fs::path(path).filename(), "Screenshot_2026_12_19_0002.png");
  EXPECT_EQ(Sandbox::ReadFile(Shots() / "Screenshot_2026_12_19_0001.png"), "synced meanwhile");
  EXPECT_EQ(Names(), (std::set<std::string>{"Screenshot_2026_12_19_0001.png",
                                            "Screenshot_2026_12_19_0002.png"}));
}

TEST_F(ScreenshotSaveTest, BadPicturesAndFoldersWriteNothing) {
  EXPECT_THROW(Saver().Save(root, QImage()), TScreenshotException) << "no picture";
  // Qt makes a null image of a 0x0 size too, so this is refused like the default-constructed one.
  EXPECT_THROW(Saver().Save(root, QImage(0, 0, QImage::Format_RGB32)), TScreenshotException);
  // The picture is checked before the folder is made, so a refused picture does not even leave an
  // empty "My Screenshots".
  EXPECT_FALSE(fs::exists(Shots()));
  sandbox.WriteFile("home/Vexil/My Screenshots", "a file, not a folder");
  EXPECT_THROW(Saver().Save(root, Picture(8, 8)), TScreenshotException);
  EXPECT_EQ(Sandbox::ReadFile(Shots()), "a file, not a folder");
  // The blocking file has to go first, so that the next save can fail only because of the missing
  // sync folder.
  fs::remove(Shots());
  EXPECT_THROW(Saver().Save(root + "/vanished", Picture(8, 8)), TScreenshotException)
      << "the sync folder itself is never made again";
  EXPECT_FALSE(fs::exists(root + "/vanished"));
  // Covers all four refused saves: none of them used up a number.
  EXPECT_EQ(counter.load(), 0) << "no name was tried";
}

TEST_F(ScreenshotSaveTest, AFailingPreviewIsLoggedAndTheImageStillSaved) {
  sandbox.WriteFile("home/Vexil/blocked", "a file");
  // "blocked" is a plain file, so no folder or file can be made below it. That breaks the preview
  // alone and leaves the image's own path usable.
  TScreenshotSaver saver(counter, [&](const std::string&) { return root + "/blocked/p.png"; });
  const std::string path = saver.Save(root, Picture(20, 10));
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(20, 10));
  EXPECT_TRUE(Contains(WaitForText("SaveScreenshot->Preview"), "blocked"));
}

TEST_F(ScreenshotSaveTest, TheUploadedScreenshotsNoticeIsQueuedWithItsTimes) {
  auto manager = std::make_shared<THintManager>();
  SetHintManager(manager);
  // Goes through the process-wide manager set just above, as the hooks object is given no manager
  // of its own.
  TProgramTransferHooks().ScreenshotHint("New screenshot", "/home/u/Vexil/My Screenshots/s.png",
                                         "/home/u/p.png", 1000, 30000);
  THintList list;
  ASSERT_TRUE(manager->GetHints(htScreenshotInfo, list, 0));
  ASSERT_EQ(list.Count(), 1);
  // The shared pointer keeps the item alive, so its fields can still be read once the manager has
  // been taken out.
  auto shot = std::dynamic_pointer_cast<TScreenshotHintItem>(list.GetItem(0));
  SetHintManager(nullptr);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Header, "New screenshot");
  // The message shows only the file name; the full path goes into ImageFileName.
  EXPECT_EQ(shot->Msg, "s.png");
  EXPECT_EQ(shot->ImageFileName, "/home/u/Vexil/My Screenshots/s.png");
  EXPECT_EQ(shot->PreviewFileName, "/home/u/p.png");
  EXPECT_EQ(shot->ViewMinTimeout, 1000u);
  EXPECT_EQ(shot->ViewMaxTimeout, 30000u);
}

}  // namespace
}  // namespace vexil::test
