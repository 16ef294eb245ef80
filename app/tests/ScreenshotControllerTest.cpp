// The main controller saving what the capture library left on the real
// clipboard (offscreen) into the signed-in program's sync folder.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/screenshots/ScreenshotHook.h"
#include "app/tests/MainFormTestSupport.h"
#include "foundation/tests/ScriptedMessageForm.h"
#include "model/LocalProcNames.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the controller against the real clipboard and a log file in the sandbox. Saving goes on in
// the background, so tests poll with Until for a file or a log line before they check anything
// else.
class ScreenshotControllerTest : public MainFormTest {
 protected:
  ScreenshotControllerTest() {
    Log().SetLogFileName(logFile);
    Link();
    // Marks the first screenshot's message as already seen, so that saves run without it; the test
    // of that message clears the flag itself.
    Desktop().Registry->SetUserFlag("FirstScreenshotMsgView", true);
  }
  // The clipboard belongs to the whole process, so a picture left there would reach the next test.
  ~ScreenshotControllerTest() override { QGuiApplication::clipboard()->clear(); }

  fs::path Shots() const { return fs::path(rootPath) / "My Screenshots"; }
  std::vector<fs::path> Saved() const {
    std::vector<fs::path> files;
    // A directory_iterator throws on a missing folder. Before the first save there is none, and
    // that has to read as no files.
    if (!fs::is_directory(Shots())) return files;
    for (const auto& entry : fs::directory_iterator(Shots())) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
  }
  // Drives the main loop (and the save's clipboard waits on the clock) until done.
  bool Until(const std::function<bool()>& done) {
    // Each try runs the queued main-thread work, then Qt's events, and moves the test clock on by
    // 10 ms, so waits measured on that clock end without real time passing. The limit of 30
    // seconds guards against a condition that never comes true.
    return Eventually(
        [&] {
          MainLoop().ProcessPending();
          QCoreApplication::processEvents();
          clock.Advance(10ms);
          return done();
        },
        30s);
  }
  int LogCount(const std::string& text) {
    std::ifstream in(logFile);
    int count = 0;
    // Adds 1 for each line that contains the text, however often it occurs in that line. A log
    // file that does not exist yet gives 0.
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
    return count;
  }
  bool LogHas(const std::string& text) { return LogCount(text) > 0; }

  std::string logFile = (sandbox.Dir("home/.local/share/Vexil") / "errors.log").string();
};

TEST_F(ScreenshotControllerTest, TheClipboardsPictureBecomesANumberedFileWithItsPreview) {
  QImage picture(1280, 1024, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  QGuiApplication::clipboard()->setImage(picture);
  MainController().ThreadSaveScreenshot();
  ASSERT_TRUE(Until([&] { return !Saved().empty(); }));
  const fs::path saved = Saved().front();
  EXPECT_TRUE(std::regex_match(saved.filename().string(),
                               std::regex(R"(Screenshot_\d{4}_\d{2}_\d{2}_\d{4,}\.png)")))
      << saved;
  // The preview is awaited separately from the picture. An image that cannot be loaded yet has the
  // size 0x0, so the polling goes on. The expected size keeps the proportions at a height of 50:
  // 1280 * 50 / 1024 = 62.5, cut to 62.
  ASSERT_TRUE(Until([&] {
    return QImage(QString::fromStdString(TLocalProc::GetPreviewImageFileName(saved.string())))
               .size() == QSize(62, 50);
  }));
  EXPECT_EQ(QImage(QString::fromStdString(saved.string())).size(), QSize(1280, 1024));
}

TEST_F(ScreenshotControllerTest, AClipboardWithoutAPictureIsLoggedAndWritesNothing) {
  QGuiApplication::clipboard()->setText("only text");
  MainController().ThreadSaveScreenshot();
  // The log line shows that the attempt has run to its refusal; without this wait an empty folder
  // could just mean that nothing had started.
  ASSERT_TRUE(Until([&] { return LogHas("No CF_BITMAP in Clipboard"); }));
  EXPECT_TRUE(LogHas("TfMain.SaveScreenshot"));
  EXPECT_TRUE(Saved().empty());
}

TEST_F(ScreenshotControllerTest, NothingIsSavedWhenTheOptionIsOffOrNobodyIsSignedIn) {
  QImage picture(20, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QGuiApplication::clipboard()->setImage(picture);
  // The second step turns the option on again before signing out, so that being signed out is the
  // only reason left for not saving.
  const std::function<void()> unset[] = {
      [] { UserOptions().General.HandleScreenshots = false; },
      [] {
        UserOptions().General.HandleScreenshots = true;
        Desktop().SetLoggedIn(false);
      },
  };
  for (const auto& step : unset) {
    step();
    MainController().SaveScreenshot();
    EXPECT_TRUE(Saved().empty());
    EXPECT_FALSE(fs::exists(Shots()));
  }
  // A marker behind the steps: once it has reached the file, lines logged before it can be
  // expected there as well, so the missing "SaveScreenshot" means something.
  Log().AddText("end of steps");
  ASSERT_TRUE(Until([&] { return LogHas("end of steps"); }));
  EXPECT_FALSE(LogHas("SaveScreenshot")) << "without a trace";
}

// The message of the account's first screenshot: once, even for two that
// come together, shown modally on the main thread; once more after the flag
// was cleared (as the preferences clear it when the option goes off), and
// that screenshot is saved only after the message.
TEST_F(ScreenshotControllerTest, TheFirstScreenshotsMessageShowsOnceUntilItsFlagIsCleared) {
  struct TSeenBox : TScriptedMessageForm {
    explicit TSeenBox(std::function<std::size_t()> saved)
        : TScriptedMessageForm(mrOk), saved_(std::move(saved)) {}
    int ShowModal() override {
      onMainThread = std::this_thread::get_id() == mainThread;
      // Counts the saved files at the moment the message opens, before it is answered. The
      // starting value 99 cannot be mistaken for a count these tests reach.
      savedBefore = saved_();
      return TScriptedMessageForm::ShowModal();
    }
    std::function<std::size_t()> saved_;
    std::thread::id mainThread = std::this_thread::get_id();
    bool onMainThread = false;
    std::size_t savedBefore = 99;
  };
  std::vector<std::shared_ptr<TSeenBox>> boxes;
  // Every request for a message form makes a new box, so the number of boxes is the number of
  // messages shown.
  gInterfaceController.Get()->PNGMessageForms.Bind([&] {
    boxes.push_back(std::make_shared<TSeenBox>([&] { return Saved().size(); }));
    return boxes.back();
  });
  Desktop().Registry->SetUserFlag("FirstScreenshotMsgView", false);
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QGuiApplication::clipboard()->setImage(picture);

  // Two saves are started back to back while the flag is still clear. Both must end as files, yet
  // only one box may appear.
  MainController().ThreadSaveScreenshot();
  MainController().ThreadSaveScreenshot();
  ASSERT_TRUE(Until([&] { return Saved().size() == 2; }));
  ASSERT_EQ(boxes.size(), 1u);
  const TSeenBox& box = *boxes.front();
  EXPECT_EQ(box.caption, "Save screenshot to Vexil!");
  EXPECT_TRUE(box.mess.starts_with("From now on Vexil uploads your screenshots")) << box.mess;
  EXPECT_NE(box.mess.find("in the Vexil settings"), std::string::npos) << box.mess;
  EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK}));
  EXPECT_FALSE(box.dontShowBox);
  EXPECT_EQ(box.modalShows, 1);
  EXPECT_TRUE(box.onMainThread);
  EXPECT_TRUE(Desktop().Registry->GetUserFlag("FirstScreenshotMsgView"));

  // The flag is set by now, so a third file arrives and the count of boxes stays at 1.
  MainController().ThreadSaveScreenshot();
  ASSERT_TRUE(Until([&] { return Saved().size() == 3; }));
  EXPECT_EQ(boxes.size(), 1u);

  Desktop().Registry->SetUserFlag("FirstScreenshotMsgView", false);
  MainController().ThreadSaveScreenshot();
  ASSERT_TRUE(Until([&] { return Saved().size() == 4; }));
  ASSERT_EQ(boxes.size(), 2u);
  // Three files were there when the second message opened, and the fourth came only after it.
  EXPECT_EQ(boxes.back()->savedBefore, 3u) << "the save waits for the message";
}

// The library beside the program, switched on as the start does, and its
// test entry: the whole screen ends as a numbered file with its preview.
TEST_F(ScreenshotControllerTest, TheLibrarysCaptureIsSavedAsThePictureOfTheScreen) {
  TScreenshotHook hook(fs::path(VEXIL_FALDRON).parent_path().string());
  ASSERT_TRUE(hook.Found());
  EXPECT_FALSE(hook.Switch(true)) << "no screenshot key on the offscreen platform";
  // Switching on a second time fails again but must not repeat the message, which is why the log
  // is expected to hold it exactly once.
  EXPECT_FALSE(hook.Switch(true));
  Log().AddText("end of switches");
  ASSERT_TRUE(Until([&] { return LogHas("end of switches"); }));
  EXPECT_EQ(LogCount("The screenshot key is not available on this display"), 1);
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the process, so
  // a handle proves that the hook loaded it. It still takes a reference, which the dlclose at the
  // end gives back.
  void* library = dlopen(VEXIL_FALDRON, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "loaded by the hook";
  auto captureNow = reinterpret_cast<bool (*)()>(dlsym(library, "FaldronCaptureNow"));
  ASSERT_NE(captureNow, nullptr);
  ASSERT_TRUE(captureNow());

  ASSERT_TRUE(Until([&] { return !Saved().empty(); }));
  const fs::path saved = Saved().front();
  const QString preview =
      QString::fromStdString(TLocalProc::GetPreviewImageFileName(saved.string()));
  // The preview is written apart from the picture, so its file may be missing at first; a null
  // image keeps the wait going.
  ASSERT_TRUE(Until([&] { return !QImage(preview).isNull(); }));
  EXPECT_EQ(QImage(QString::fromStdString(saved.string())).size(),
            QGuiApplication::primaryScreen()->geometry().size());
  EXPECT_EQ(Saved().size(), 1u);
  dlclose(library);
}

// A program folder whose library was renamed away, or whose "libFaldron.so" is
// another library without the export: nothing is switched, nothing arrives.
TEST_F(ScreenshotControllerTest, WithoutTheLibraryOrItsExportTheHookAnswersFalse) {
  const fs::path renamed = sandbox.Dir("renamed");
  // The copy gets the expected name first and is then renamed, which leaves a folder that holds
  // the library's content but not its name.
  fs::copy_file(VEXIL_FALDRON, renamed / kScreenshotLibrary);
  fs::rename(renamed / kScreenshotLibrary, renamed / "libFaldron.so.off");
  const fs::path other = sandbox.Dir("other");
  // Here the name is right but the export is missing. Found must still answer false, so a matching
  // file name alone is not enough.
  fs::copy_file(VEXIL_EXPORTLESS_LIBRARY, other / kScreenshotLibrary);
  for (const fs::path& folder : {renamed, other}) {
    TScreenshotHook hook(folder.string());
    EXPECT_FALSE(hook.Switch(true)) << folder;
    EXPECT_FALSE(hook.Found()) << folder;
    EXPECT_FALSE(hook.Switch(false)) << folder;
  }
  Log().AddText("end of steps");
  ASSERT_TRUE(Until([&] { return LogHas("end of steps"); }));
  EXPECT_TRUE(Saved().empty());
  // Not even the folder for screenshots may appear, which is stricter than finding no files in it.
  EXPECT_FALSE(fs::exists(Shots()));
  EXPECT_EQ(LogCount("The screenshot key is not available"), 0) << "nothing was switched";
}

}  // namespace
}  // namespace vexil::test
