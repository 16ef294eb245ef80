// The two questions the sync engine asks through the main window and waits
// for, sent from an engine thread to the main controller's message map over
// a real sync.db, registry hive, shortcut files and the stand-in service:
// where a linked folder's missing local folder went, and what to do with an
// item another computer deleted on the server.
#include <gmock/gmock.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/controller/MainController.h"
#include "app/controls/PNGButton.h"
#include "app/forms/PNGMessage.h"
#include "app/forms/QtMessageLoop.h"
#include "app/mainwindow/MainMessageMap.h"
#include "app/tests/RecordingMainForm.h"
#include "foundation/AppRegistry.h"
#include "foundation/Format.h"
#include "foundation/ShellIcon.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcLinks.h"
#include "platform/FolderSettings.h"
#include "platform/ShellLink.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "sync/tests/PlacementTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/LnkInfo.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SyncTrees.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using D = TSyncDeleteLocal;

// The message window with a path as a user answers it: each scripted step
// picks a place (or keeps the one shown) and presses a button; a refusal
// shows its error and the window waits for the next step.
class TScriptedPathDialog : public IPNGMessageFormWithDir {
 public:
  struct TStep {
    TMsgDlgBtn button;
    std::string path;  // empty: the one shown
  };
  struct TState {
    std::deque<TStep> script;
    std::vector<std::string> errors;
    std::string mess, caption, path;
    TMsgDlgButtons buttons;
    bool dontShowBox = false;
    int shown = 0;
  };
  explicit TScriptedPathDialog(std::shared_ptr<TState> state) : s_(std::move(state)) {}

  void SetMessageForDir(const std::string& Mess, const std::string& DialogCaption,
                        const std::string& Path, TMsgDlgButtons Buttons,
                        CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                        const std::string&) override {
    s_->mess = Mess;
    s_->caption = DialogCaption;
    s_->path = path_ = old_ = Path;
    s_->buttons = Buttons;
    s_->dontShowBox = ShowDontShowCheckBox;
    callback_ = std::move(ClickCallBack);
  }
  int ShowModal() override {
    ++s_->shown;
    while (!s_->script.empty()) {
      const TStep step = s_->script.front();
      s_->script.pop_front();
      if (!step.path.empty()) path_ = step.path;
      if (callback_(this, step.button) == caFree) return 1;
    }
    ADD_FAILURE() << "the path question waits for an answer nobody scripted";
    return 0;
  }
  std::string oldPath() override { return old_; }
  std::string PathText() override { return path_; }
  void SetError(const std::string& errorText) override { s_->errors.push_back(errorText); }

  void SetMessage(const std::string&, const std::string&, TMsgDlgButtons, CfPNGCallBack, bool,
                  const std::string&) override {}
  void SetButtonCaption(TMsgDlgBtn, const std::string&) override {}
  void Show() override {}
  void Close() override {}
  void Processing(bool) override {}
  bool AdjustToTray() override { return false; }

 private:
  std::shared_ptr<TState> s_;
  CfPNGCallBack callback_;
  std::string old_, path_;
};

// The main window as the engine reaches it: its handle on the main loop,
// whose messages go through the main window's message map to the controller.
class TControllerWindow : public IMainWindowState {
 public:
  explicit TControllerWindow(TMainController& controller) : map_(controller, {}) {
    handle_ = Bus().CreateWindow(MainLoop(), [this](Message& m) { return map_.Dispatch(m); });
  }
  ~TControllerWindow() override { Bus().DestroyWindow(handle_); }
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }

 private:
  TMainMessageMap map_;
  WindowHandle handle_ = 0;
};

// The preferences on screen: the main window shows.
class TShownMainForm : public TRecordingMainForm {
 public:
  using TRecordingMainForm::TRecordingMainForm;
  bool IsFormVisible() override { return shown; }
  bool shown = true;
};

class EngineQuestionsTest : public ServiceSyncTest {
 protected:
  EngineQuestionsTest() {
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Registry = std::make_shared<TAppRegistry>([this] { return login; });
    gInterfaceController.Get()->OverlayIcons.Bind(
        [this](const std::string&) -> std::shared_ptr<IOverlayIcon> { return overlay; });
    desktop->ShellIcon.Set(std::make_shared<TShellIcon>());
    FolderSettings::Reset();
    gInterfaceController.Get()->PNGMessageFormsWithDir.Bind(
        [this]() -> std::shared_ptr<IPNGMessageFormWithDir> {
          return std::make_shared<TScriptedPathDialog>(dialog);
        });
    gInterfaceController.Get()->MainWindow.Set(window);
    desktop->Services.SetPausedFlag.Set([this](bool value) { paused = value; });
    controller.AttachForm(&form);
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  ~EngineQuestionsTest() override {
    controller.DetachForm(&form);
    gInterfaceController.Get()->MainWindow.Set(mainWindow);
    gInterfaceController.Get()->PNGMessageFormsWithDir.Bind(nullptr);
    desktop->ShellIcon.Set(nullptr);
    gInterfaceController.Get()->OverlayIcons.Bind(nullptr);
  }

  // A linked folder "Docs" of the root at `target`, on the service with a
  // file, its shortcut "Docs.lnk" in the root pointing there.
  TSyncFolder* LinkedDocs(const std::string& target) {
    const std::int64_t id = Service().CreateFolder(login, serverRoot, "Docs");
    Service().CreateFile(login, id, "notes.txt", 5, MD5Of("notes"));
    fs::create_directories(target);
    auto* linked = new TSyncFolder();
    linked->ID = id;
    linked->ParentID = kRootId;
    linked->PCFolder = target;
    linked->Name = "Docs";
    sync->List.Add(linked);
    paths[id] = target;
    auto row = SyncedRow(id, kRootId, "Docs.lnk", false, rootPath, id);
    row->shortcutTarget = target;
    EXPECT_TRUE(row->Save({}, true));
    std::string error;
    EXPECT_TRUE(WriteShellLink(Shortcut(), ShellLinkTo(target), error)) << error;
    EXPECT_TRUE(Embed(*linked, false, false));
    return linked;
  }
  std::string Shortcut() const { return rootPath + "/Docs.lnk"; }

  // An engine thread runs `work` (which sends its question) while this
  // thread serves the main loop; true once the work returned.
  bool OnEngineThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread engine([&] {
      work();
      done = true;
    });
    const bool ended = Eventually([&] {
      MainLoop().ProcessPending();
      return done.load();
    });
    engine.join();
    MainLoop().ProcessPending();
    return ended;
  }
  // The linked folder finds its local folder missing and asks.
  bool MissingAsked(TSyncFolder* linked) {
    return OnEngineThread([linked] { EXPECT_FALSE(CheckExist(*linked)); });
  }
  void Answer(TMsgDlgBtn button, const std::string& path = "") {
    dialog->script.push_back({button, path});
  }

  std::shared_ptr<TScriptedPathDialog::TState> dialog =
      std::make_shared<TScriptedPathDialog::TState>();
  std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
  std::vector<std::string> record;
  TShownMainForm form{record};
  TMainController controller{{}};
  std::shared_ptr<TControllerWindow> window = std::make_shared<TControllerWindow>(controller);
  std::atomic<bool> paused{false};
};

TEST_F(EngineQuestionsTest, OKMovesTheMissingLinkedFolderToTheChosenPlaceAndItsShortcutFollows) {
  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  const std::string chosen = sandbox.Dir("other disk/Docs").string();
  fs::remove_all(old);
  Answer(mbOK, chosen);

  ASSERT_TRUE(MissingAsked(linked)) << "the engine's send returns once the question closed";
  EXPECT_EQ(dialog->shown, 1);
  EXPECT_EQ(dialog->caption, TranslatedText("SyncTranslation", "folderNotFound"));
  EXPECT_EQ(dialog->mess, Format(TranslatedText("SyncTranslation", "defineNewPath"), {"Docs"}));
  EXPECT_EQ(dialog->path, old);
  EXPECT_EQ(dialog->buttons, (TMsgDlgButtons{mbOK, mbCancel}));
  EXPECT_FALSE(dialog->dontShowBox);

  EXPECT_EQ(linked->PCFolder, chosen);
  EXPECT_FALSE(linked->Paused());
  EXPECT_FALSE(paused.load()) << "synchronization resumed";
  EXPECT_EQ(Read(linked->ID)->shortcutTarget, chosen);
  EXPECT_EQ(TLocalProc::GetShortcutTarget(Shortcut(), false), chosen);
  const std::string info = LnkInfo(Shortcut());
  EXPECT_THAT(info, HasSubstr(chosen));
  EXPECT_THAT(info, ::testing::Not(HasSubstr("Error")));
  EXPECT_TRUE(CheckExist(*linked)) << "found at its new place";
}

TEST_F(EngineQuestionsTest, OKWithTheSamePlaceResumesAndTheNextCheckAsksAgain) {
  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  fs::remove_all(old);
  Answer(mbOK);
  ASSERT_TRUE(MissingAsked(linked));
  EXPECT_EQ(linked->PCFolder, old);
  EXPECT_FALSE(paused.load());
  EXPECT_EQ(dialog->shown, 1) << "one question per check";

  Answer(mbOK);
  ASSERT_TRUE(MissingAsked(linked));
  EXPECT_EQ(dialog->shown, 2);
}

TEST_F(EngineQuestionsTest, APlaceThatIsAFileOrLiesInOrAroundASyncFolderIsRefusedInTheWindow) {
  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  fs::remove_all(old);
  const std::string file = sandbox.WriteFile("disk/a file", "x").string();
  const std::string inside = sandbox.Dir("Vexil/inner").string();
  const std::string synced = Format("%s '%s' ", {TranslatedText("Errors", "Synchronize"), "Docs"});
  Answer(mbOK, file);
  Answer(mbOK, rootPath);
  Answer(mbOK, inside);
  Answer(mbOK, sandbox.Root().string());
  Answer(mbOK, sandbox.Dir("disk/Docs moved").string());

  ASSERT_TRUE(MissingAsked(linked));
  ASSERT_EQ(dialog->errors.size(), 4u);
  EXPECT_THAT(dialog->errors[0], HasSubstr(TranslatedText("Errors", "DirName")));
  EXPECT_EQ(dialog->errors[1], synced + TranslatedText("Errors", "alreadySync"));
  EXPECT_EQ(dialog->errors[2], synced + TranslatedText("Errors", "parentFolderSync"));
  EXPECT_EQ(dialog->errors[3], synced + TranslatedText("Errors", "subFolderSync"));
  EXPECT_EQ(dialog->shown, 1) << "the window stayed open through the refusals";
  EXPECT_EQ(linked->PCFolder, sandbox.Dir("disk/Docs moved").string());
}

// The question as the user sees it: the program's message window with the
// folder's last place; OK there keeps that place.
TEST_F(EngineQuestionsTest, TheQuestionIsTheMessageWindowWithTheFoldersPath) {
  EnsureQtApplication();
  RegisterPNGMessageForms();
  auto qtLoop = std::make_unique<TQtMessageLoop>();
  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  fs::remove_all(old);
  bool seen = false;
  // The look for the window goes on until it comes; its pending turn goes
  // with this object at the test's end, never into a later test's loop.
  QObject looking;
  std::function<void()> answer = [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* form = dynamic_cast<TPNGMessWithDir*>(widget);
      if (form == nullptr || !form->isVisible()) continue;
      seen = true;
      EXPECT_EQ(form->findChild<QLineEdit*>("ePath")->text().toStdString(), old);
      EXPECT_TRUE(SaveScreen(*form, "TPNGMessWithDir", "missing-folder"));
      QTest::mouseClick(form->findChild<TsPNGButton*>("pngbOk"), Qt::LeftButton);
      return;
    }
    QTimer::singleShot(10, &looking, answer);
  };
  QTimer::singleShot(0, &looking, answer);
  ASSERT_TRUE(MissingAsked(linked));
  qtLoop.reset();
  EXPECT_TRUE(seen);
  EXPECT_EQ(linked->PCFolder, old);
  EXPECT_FALSE(paused.load());
  for (QWidget* widget : QApplication::topLevelWidgets()) delete widget;
}

// The folder is missing because a disk is gone or a folder was renamed: the
// server's copy may be the only one left, so Cancel (or the close button)
// only ends the synchronization.
TEST_F(EngineQuestionsTest, CancelEndsTheLinkedFoldersSyncAndDeletesNothingOnTheService) {
  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  const std::int64_t id = linked->ID;
  const Tree before = ServiceTree(Service(), login);
  ASSERT_TRUE(before.contains("Docs/notes.txt"));
  fs::remove_all(old);
  Answer(mbCancel);

  ASSERT_TRUE(MissingAsked(linked));
  EXPECT_EQ(sync->List.GetSFolder(id), nullptr) << "no longer synchronized";
  EXPECT_FALSE(paused.load());
  EXPECT_TRUE(fs::exists(Shortcut())) << "the shortcut stays where it was";
  EXPECT_EQ(TLocalProc::GetShortcutTarget(Shortcut(), false), old);
  EXPECT_TRUE(TrashedNames().empty());
  // Whatever the engine does next, it deletes nothing there.
  EXPECT_FALSE(Eventually([&] { return ServiceTree(Service(), login) != before; },
                          std::chrono::seconds(2), std::chrono::milliseconds(200)));
  for (const std::string& request : Service().Requests()) {
    EXPECT_THAT(request, ::testing::Not(HasSubstr("delete"))) << request;
  }
}

TEST_F(EngineQuestionsTest, WithoutAFolderOrAWindowToAskNothingShowsAndSynchronizationResumes) {
  paused = true;
  ASSERT_TRUE(OnEngineThread([] {
    const auto id = static_cast<std::uint64_t>(0x1234567890LL);
    InterfaceController()->SendMessage(InterfaceController()->MainHandle(), WM_SYNC_FOLDER_MISSING,
                                       static_cast<WParam>(id >> 32),
                                       static_cast<LParam>(id & 0xFFFFFFFFu));
  }));
  EXPECT_EQ(dialog->shown, 0);
  EXPECT_FALSE(paused.load());

  const std::string old = sandbox.Dir("disk/Docs").string();
  TSyncFolder* linked = LinkedDocs(old);
  fs::remove_all(old);
  gInterfaceController.Get()->PNGMessageFormsWithDir.Bind(nullptr);
  ASSERT_TRUE(MissingAsked(linked));
  EXPECT_EQ(dialog->shown, 0);
  EXPECT_FALSE(paused.load()) << "no window could ask: synchronization resumes";
}

// Another computer deleted a synced file on the service; the option says
// ask. The user picks Delete for all: the local copy goes, the choice is
// kept and shown in the preferences, and the next deletion asks nothing.
TEST_F(EngineQuestionsTest, DeleteForAllRemovesTheLocalCopyKeepsTheChoiceAndAsksNoMore) {
  ScriptedDialogs dialogs;
  UserOptions().Path = desktop->Path.myUserDir;
  UserOptions().Sync.DeleteOnLocal = D::sdlAsk;
  const std::int64_t docs = ServerFolder(kRootId, "docs");
  auto first = ServerFile(docs, "first.txt", "one");
  auto second = ServerFile(docs, "second.txt", "two");
  Service().Admin(
      "/admin/change",
      {{"login", login}, {"op", "delete"}, {"file", "1"}, {"id", std::to_string(first->id)}});
  dialogs.Answer(mrYes, true);

  bool applied = false;
  ASSERT_TRUE(
      OnEngineThread([&] { applied = OnDeleteSiteSTask(*first, "laptop", "CheckSiteHistory"); }));
  EXPECT_TRUE(applied);
  EXPECT_EQ(dialogs.Count(), 1u);
  EXPECT_FALSE(fs::exists(paths.at(docs) + "/first.txt")) << "the local copy went";
  EXPECT_EQ(controller.GetActionForDeleteOnServerResult(), D::sdlYes);
  EXPECT_EQ(UserOptions().Sync.DeleteOnLocal, D::sdlYes);
  TUserOptions saved;
  saved.Path = UserOptions().Path;
  saved.Load();
  EXPECT_EQ(saved.Sync.DeleteOnLocal, D::sdlYes) << "kept in options.xml";
  EXPECT_EQ(form.GetDeleteActionIndex(), 1) << "the preferences show delete";

  ASSERT_TRUE(OnEngineThread([&] { OnDeleteSiteSTask(*second, "laptop", "CheckSiteHistory"); }));
  EXPECT_EQ(dialogs.Count(), 1u) << "nothing asked the second time";
  EXPECT_FALSE(fs::exists(paths.at(docs) + "/second.txt"));
}

TEST_F(EngineQuestionsTest, AQuestionNobodyCanAnswerKeepsTheItemAndAFailedOneKeepsTheLastAnswer) {
  UserOptions().Sync.DeleteOnLocal = D::sdlAsk;
  const std::int64_t docs = ServerFolder(kRootId, "docs");
  auto file = ServerFile(docs, "kept.txt", "keep");
  {
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk);  // Restore
    ASSERT_TRUE(OnEngineThread([&] { OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory"); }));
    EXPECT_EQ(controller.GetActionForDeleteOnServerResult(), D::sdlRestore);
  }
  // No dialog can be shown: nobody answered, the copy and its row stay.
  SetDialogService(std::make_shared<TUnattendedDialogs>());
  ASSERT_TRUE(OnEngineThread([&] { OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory"); }));
  EXPECT_EQ(controller.GetActionForDeleteOnServerResult(), D::sdlAsk);
  EXPECT_TRUE(fs::exists(paths.at(docs) + "/kept.txt"));
  EXPECT_TRUE(Read(file->id, true));
  SetDialogService(nullptr);

  // A message without its item: logged, the last answer stays, 0 answers.
  controller.FActionForDeleteOnServerResult = D::sdlRestore;
  LResult answer = -1;
  ASSERT_TRUE(OnEngineThread([&] {
    answer = InterfaceController()->SendMessage(InterfaceController()->MainHandle(),
                                                WM_SET_ACTION_FOR_DELETE_ON_SERVER, 0, 0,
                                                static_cast<TSyncTask*>(nullptr));
  }));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(controller.GetActionForDeleteOnServerResult(), D::sdlRestore);
  EXPECT_TRUE(Contains(LogUpToNow(), "TMainController.OnSetActionForDeleteOnServerMessage"));
}

}  // namespace
}  // namespace vexil::test
