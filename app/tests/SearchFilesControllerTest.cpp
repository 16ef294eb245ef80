// The media search window's flow against a recording form: the real search
// over a made-up computer's drives in the sandbox, the real shortcuts in a
// real sync folder. The test's thread is the main thread; the workers'
// hand-overs wait until the test pumps the main loop.
#include <filesystem>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/mediasearch/SearchFilesController.h"
#include "app/tests/MadeUpDrives.h"
#include "app/tests/MainLoopHandOver.h"
#include "foundation/FileTypes.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcTexts.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using B = TSearchFilesButton;
using S = TProcessingFormStatus;

// The form as a record of what the controller made it show.
class RecordingForm : public ISearchFilesForm, public IMediaTree {
 public:
  // The tree is kept as a flat vector. A node's handle is its index there, and parent holds the
  // parent's index or -1 at the top level.
  struct Node {
    int parent;
    TMediaNode data;
  };
  // ISearchFilesForm
  void ShowPage(int APage) override { page = APage; }
  void SetButtonVisible(B AButton, bool AVisible) override { visible[AButton] = AVisible; }
  void SetButtonEnabled(B AButton, bool AEnabled) override { enabled[AButton] = AEnabled; }
  bool IsTotalChecked() override { return total; }
  IMediaTree& ResultTree() override { return *this; }
  void ClearTree() override {
    nodes.clear();
    // The selection is an index into nodes, so it must not survive the clearing.
    selected = -1;
  }
  int TreeNodeCount() override { return static_cast<int>(nodes.size()); }
  void AddEmptyNode(const std::string& AText) override {
    // An EmptyID of -2 marks this node as a mere text line, and SelectedNode tests for the same
    // value.
    nodes.push_back({-1, {AText, "", -2, false}});
  }
  // Returns the ticked direct children of one node, not those further down; AIndex is a handle
  // that AddNode returned.
  std::vector<std::string> CheckedFolders(int AIndex) override {
    std::vector<std::string> paths;
    for (const Node& n : nodes) {
      if (n.parent == AIndex && n.data.Checked) paths.push_back(n.data.DataStr);
    }
    return paths;
  }
  // With nothing selected all the members keep their defaults. Otherwise the middle value is false
  // for the text line made by AddEmptyNode, which lets the controller tell it from a real result.
  TSelectedMediaNode SelectedNode() override {
    if (selected < 0) return {};
    const Node& n = nodes[static_cast<size_t>(selected)];
    return {true, n.data.EmptyID != -2, n.data.Checked};
  }
  void SetSelectedNodeChecked(bool AChecked) override {
    // Needs a selected node: with selected at -1 the index would be out of range.
    nodes[static_cast<size_t>(selected)].data.Checked = AChecked;
  }
  void SetRadios(bool AEnabled, bool AChecked) override {
    radiosEnabled = AEnabled;
    radioChecked = AChecked;
  }
  void SetProcessing(bool AValue, const std::string& AStatus, bool APanel,
                     bool AHideTree) override {
    busy = AValue;
    status = AStatus;
    panel = APanel;
    treeHidden = AHideTree;
  }
  void SetProgressTimer(bool AEnabled) override { timer = AEnabled; }
  void ProcessMessages() override {}
  void CloseForm() override {
    // Asks the controller first, as a window does when it is closed. This is the only place that
    // counts closed, so the tests can read it as the number of closes that were agreed to.
    if (controller->CloseQuery()) {
      ++closed;
      controller->OnClose();
    }
  }
  // IMediaTree
  void BeginUpdate() override {}
  void EndUpdate() override {}
  // Nodes are only appended, so the returned index stays valid until ClearTree.
  int AddNode(int Parent, const TMediaNode& Data, int) override {
    nodes.push_back({Parent, Data});
    return static_cast<int>(nodes.size()) - 1;
  }
  void Expand(int) override {}
  void Select(int Node) override { selected = Node; }
  void MakeSelectionVisible() override {}

  // Not owned. The fixture sets it before Init, since CloseForm calls back through it.
  TSearchFilesController* controller = nullptr;
  int page = -1, selected = -1, closed = 0;
  std::map<B, bool> visible, enabled;
  // timer starts as true on purpose: finding it false after construction proves that the
  // controller turned it off. page starts at -1 for the same reason.
  bool total = true, busy = false, panel = false, treeHidden = false, timer = true;
  bool radiosEnabled = false, radioChecked = false;
  std::string status;
  std::vector<Node> nodes;
};

// Joins a real controller, the recording form and the made-up drives. Results from the workers
// reach the form only while a test pumps the main loop, so a test can look at the state in
// between.
class SearchFilesControllerTest : public SandboxTest {
 protected:
  SearchFilesControllerTest() {
    disk = drives.Mount("disk", "8:1", "ext4", "/dev/sda1");
    sync = sandbox.Dir("home/Vexil Sync").string();
    TSearchExts exts;
    TFileTypesList().GetAllTypes(exts);
    // The pointer has to be in place before Init, where the controller begins to drive the form.
    form.controller = controller.get();
    controller->Init(&form, exts, sync, "", "");
  }
  ~SearchFilesControllerTest() override {
    controller->FormDestroyed();
    // Workers hold their own shared references to the controller. A use count of 1 means that only
    // the fixture's is left; the loop must be pumped meanwhile, as their hand-overs wait for it.
    EXPECT_TRUE(PumpUntil([this] { return controller.use_count() == 1; })) << "workers ended";
  }
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    return MainLoopHandOver::PumpUntil(done);
  }
  // Puts four files of one type into the folder and returns its path with a closing slash, the
  // form in which the tree's DataStr holds found folders.
  std::string Media(const std::string& folder, const std::string& ext) {
    for (int i = 0; i < 4; ++i) sandbox.WriteFile(folder + "/" + std::to_string(i) + ext, "m");
    return (sandbox.Root() / folder).string() + "/";
  }

  // Members are destroyed in reverse order, so the form goes before the controller and the main
  // loop goes last, after the destructor's body has waited for the workers.
  MainLoopHandOver mainLoop;
  MadeUpDrives drives{sandbox};
  ScriptedDialogs dialogs;
  std::string disk, sync;
  std::shared_ptr<TSearchFilesController> controller = std::make_shared<TSearchFilesController>();
  RecordingForm form;
};

TEST_F(SearchFilesControllerTest, FromTheChoiceToTheShortcuts) {
  EXPECT_EQ(form.page, 0);
  EXPECT_TRUE(form.visible[B::Continue]);
  EXPECT_FALSE(form.visible[B::Ok]);
  EXPECT_FALSE(form.visible[B::Back]);
  EXPECT_FALSE(form.enabled[B::Ok]);
  EXPECT_FALSE(form.timer);
  const auto music = Media("disk/Music/A", ".mp3");
  const auto photo = Media("disk/B", ".png");

  controller->Continue();
  EXPECT_EQ(form.page, 1);
  EXPECT_TRUE(form.visible[B::Ok] && form.visible[B::Back] && !form.visible[B::Continue]);
  // Still busy for certain, because the search's result cannot be handed over before the loop is
  // pumped.
  EXPECT_TRUE(form.busy);
  EXPECT_TRUE(form.panel && form.treeHidden);
  EXPECT_EQ(form.status, TMyProc::GetStatusText(S::pfsSearchingMedia));
  ASSERT_TRUE(PumpUntil([&] { return form.enabled[B::Ok]; }));
  EXPECT_FALSE(form.busy);
  EXPECT_FALSE(form.treeHidden);
  // Four nodes that are there first, at 0 to 3, and the two folders found below them.
  ASSERT_EQ(form.nodes.size(), 6u);
  const auto at = [&](const std::string& path) {
    for (size_t i = 0; i < form.nodes.size(); ++i) {
      if (form.nodes[i].data.DataStr == path) return static_cast<int>(i);
    }
    // The -1 for an unknown path fails the checks for at least 4 that follow, so the later casts
    // to size_t never see it.
    return -1;
  };
  ASSERT_GE(at(music), 4);
  ASSERT_GE(at(photo), 4);
  // The music folder hangs below node 0 and the photo folder below node 2.
  EXPECT_EQ(form.nodes[static_cast<size_t>(at(music))].parent, 0);
  EXPECT_EQ(form.nodes[static_cast<size_t>(at(photo))].parent, 2);
  EXPECT_EQ(form.selected, 0);
  EXPECT_TRUE(form.radiosEnabled && form.radioChecked) << "the radio buttons follow the selection";
  int image = -1;
  TSearchFilesController::NodeImage(form.nodes[2].data, false, image);
  EXPECT_EQ(image, 3);
  TSearchFilesController::NodeImage(form.nodes[static_cast<size_t>(at(photo))].data, false, image);
  EXPECT_EQ(image, 4);

  // Sets the selection directly, without an event to the controller, which then has to ask the
  // form for the selected node when the radio button is clicked.
  form.selected = at(photo);
  controller->RadioClicked(false);
  EXPECT_FALSE(form.nodes[static_cast<size_t>(at(photo))].data.Checked);
  EXPECT_FALSE(form.radioChecked);
  controller->Ok();
  EXPECT_FALSE(form.enabled[B::Ok]);
  EXPECT_FALSE(form.enabled[B::Back]);
  EXPECT_TRUE(form.timer);
  // The photo folder has just been unticked, so of the two folders found only the music one gets a
  // shortcut.
  EXPECT_EQ(controller->FilesToCreate(), 1);
  // Waits without pumping the loop: the worker makes its file, but its report stays queued. That
  // is why the progress can read 100% (1 of 1) while the form is still open.
  ASSERT_TRUE(Eventually([&] { return controller->FilesDone() == 1; }));
  controller->OnProgressTimer();
  EXPECT_EQ(form.status, TMyProc::GetStatusText(S::pfsCreateStructureLinks) + " (100%)");
  EXPECT_EQ(form.closed, 0) << "until the fourth thread reported";
  ASSERT_TRUE(PumpUntil([&] { return form.closed == 1; }));
  EXPECT_TRUE(controller->SearchingComplete());
  EXPECT_FALSE(form.timer);
  EXPECT_EQ(dialogs.Count(), 0u);
  // The shortcut is named after the found folder, A, and the folder for photos is not made when
  // nothing in it is ticked.
  EXPECT_TRUE(fs::exists(fs::path(sync) / "My Music" / "A.lnk"));
  EXPECT_FALSE(fs::exists(fs::path(sync) / "My Photo"));
}

TEST_F(SearchFilesControllerTest, AResultNoLongerWantedIsDropped) {
  Media("disk/Music/A", ".mp3");
  controller->Continue();
  controller->Back();
  EXPECT_EQ(form.page, 0);
  EXPECT_FALSE(form.busy);
  // First the search has to end, then whatever it still queued is run. Only after both does an
  // empty tree prove that the late result was dropped.
  ASSERT_TRUE(PumpUntil([&] { return controller->SearchMan()->SearchesCount() == 0; }));
  MainLoop().ProcessPending();
  EXPECT_TRUE(form.nodes.empty());
  controller->Ok();
  EXPECT_EQ(form.closed, 0) << "OK does nothing once the search was called off";
}

TEST_F(SearchFilesControllerTest, NothingFoundAndOkCloses) {
  controller->Continue();
  ASSERT_TRUE(PumpUntil([&] { return form.enabled[B::Ok]; }));
  // The single node is the text line, which cannot be ticked, so the radio buttons stay disabled.
  ASSERT_EQ(form.nodes.size(), 1u);
  EXPECT_EQ(form.nodes[0].data.Text, "No media content found");
  EXPECT_FALSE(form.radiosEnabled);
  controller->RadioClicked(true);  // no node selected: nothing
  // With nothing to create, OK closes the form at once, with no worker and no question.
  controller->Ok();
  EXPECT_EQ(form.closed, 1);
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(SearchFilesControllerTest, ClosingEarlyAsksAndTheExitDoesNot) {
  // Answers are laid down before the call that asks, because the dialog is answered inside
  // CloseQuery. The No keeps the window open and the later Yes ends the search.
  dialogs.Answer(mrNo);
  EXPECT_FALSE(controller->CloseQuery()) << "page 0 asks too";
  controller->Continue();
  dialogs.Answer(mrYes);
  EXPECT_TRUE(controller->CloseQuery());
  EXPECT_TRUE(controller->Terminated());
  // Holds without pumping: the search is off the list as soon as CloseQuery returns.
  EXPECT_EQ(controller->SearchMan()->SearchesCount(), 0);
  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_EQ(dialogs.Last().type, mtConfirmation);
  controller->Ok();
  EXPECT_EQ(form.closed, 0) << "a search broken off makes no shortcuts";

  // The form still asks CloseQuery on this path, but now it agrees without a dialog, so the count
  // stays at 2.
  controller->ProgramExit();
  EXPECT_EQ(form.closed, 1);
  EXPECT_EQ(dialogs.Count(), 2u) << "no question at the exit";
}

TEST_F(SearchFilesControllerTest, TheUsualFoldersAreTheUsersMediaFolders) {
  drives.Mount("home", "8:2", "ext4", "/dev/sda2");
  const auto music = Media("home/Music/Band", ".mp3");
  const auto docs = Media("home/Documents/Scans", ".jpg");
  // Must not be found: it lies on a mounted drive but outside the user's folders, and a total
  // search would list it.
  Media("disk/Elsewhere", ".mp3");
  // Has to be set before Continue, which chooses between searching whole drives and the usual
  // folders.
  form.total = false;
  controller->Continue();
  ASSERT_TRUE(PumpUntil([&] { return form.enabled[B::Ok]; }));
  std::vector<std::string> found;
  for (const auto& n : form.nodes) {
    // Nodes with a parent are the found folders; the top-level ones are skipped.
    if (n.parent >= 0) found.push_back(n.data.DataStr);
  }
  EXPECT_THAT(found, ::testing::UnorderedElementsAre(music, docs))
      << "the documents, searched twice, once";
}

}  // namespace
}  // namespace vexil::test
