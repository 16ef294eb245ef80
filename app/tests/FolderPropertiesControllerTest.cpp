// The folder description controller against a recording form and the
// stand-in service.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/FormEvents.h"
#include "app/controller/GUI.h"
#include "app/folderdescription/FolderPropertiesController.h"
#include "app/tests/MainThreadLoop.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

// The window as the controller drives it: what it shows and what the user
// typed.
class RecordingDescriptionForm : public IFolderPropertiesForm, public ISecondaryWindow {
 public:
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override {}
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override { ++shows; }
  void BringToFront(bool) override {}
  void Processing(bool) override {}
  void SetVisible(bool) override {}
  // Stays true after the first Show, as Close and Hide leave the count alone.
  bool IsFormVisible() override { return shows > 0; }
  WindowHandle GetHandle() override { return 0; }

  void CreateControls() override { setUp.push_back("controls"); }
  void ApplyFonts() override { setUp.push_back("fonts"); }
  void ApplyTexts() override { setUp.push_back("texts"); }
  void PrepareShow(const std::string& AName, TPropShowType) override { name = AName; }
  // The form is its own window, so the controller's calls on either interface end up in this one
  // object.
  ISecondaryWindow* FormWindow() override { return this; }
  // A plain flag that the latest call decides, not a count.
  void SetBusy(bool ABusy) override { busy = ABusy; }
  // What is on screen and what is to be saved are separate fields. A test that imitates typing
  // sets both shown and typed.
  std::string ReadDescription() override { return shown; }
  void ShowDescription(const std::string& AText) override { shown = AText; }
  std::string DescriptionToSave() override { return typed; }
  void ShowErrorText(const std::string& AText) override { error = AText; }
  void CancelRename() override { ++renamesCancelled; }
  void SetDescriptionEnabled(bool) override {}
  void SetSaveEnabled(bool) override {}
  void ShowDirectory(const std::string& ADirectory) override { directory = ADirectory; }

  std::vector<std::string> setUp;
  std::string name, directory, shown, typed, error;
  bool busy = false;
  int shows = 0;
  int renamesCancelled = 0;
};

class FolderPropertiesControllerTest : public ServiceApiTest {
 protected:
  FolderPropertiesControllerTest() {
    // Registered first, because TGUI can only make the controller from a known maker. The cast
    // then gives access to members of the concrete class, such as OldDescription and Item.
    RegisterFolderPropertiesController();
    controller = std::dynamic_pointer_cast<TFolderPropertiesController>(TGUI::FolderProperties());
    controller->OnFormCreate(&form);
    FormOpenedEvent().Set([this](const std::string& label) { events.push_back(label); });
  }
  ~FolderPropertiesControllerTest() override {
    // Waits until no reading or saving thread is left, pumping the loop meanwhile, so none of them
    // outlives the form and the loop. The event handler captures this fixture and is therefore
    // cleared as well.
    EXPECT_TRUE(Eventually([this] {
      loop.Pump();
      return gThreadCount.GetDirDescription + gThreadCount.SaveFileProperties == 0;
    }));
    FormOpenedEvent().Set(nullptr);
  }

  // A folder of the account with that description, as the service keeps it.
  TOwnedRef<TMyItem> Folder(const std::string& description) {
    const std::int64_t id = std::stoll(
        Service().Admin("/admin/folder", {{"login", login}, {"name", "Album"}}).at("id"));
    // Goes through the same service call as a save, so every folder made here already counts as
    // one setDirDescription.
    EXPECT_EQ(AcquireMyWeb()->setDirDescription(id, description, false, false), "");
    TOwnedRef<TMyItem> item(new TMyItem());
    item->id = id;
    item->isFile = false;
    item->name = "Album";
    return item;
  }
  ::testing::AssertionResult Idle() {
    return Eventually([this] {
      // Pumped on every check, so work queued for the main thread is done while the test waits for
      // busy to drop.
      loop.Pump();
      return !form.busy;
    });
  }
  std::string OnService(std::int64_t id) { return AcquireMyWeb()->getDirDescription(id); }

  // Declared first and so destroyed last of these members, after the form and the controller.
  MainThreadLoop loop;
  ScriptedDialogs dialogs;
  RecordingDescriptionForm form;
  std::shared_ptr<TFolderPropertiesController> controller;
  std::vector<std::string> events;
};

TEST_F(FolderPropertiesControllerTest, ShowingReadsTheDescriptionAndSavingWritesTheFolders) {
  ASSERT_TRUE(controller) << "TGUI makes the controller from its maker";
  EXPECT_EQ(form.setUp, (std::vector<std::string>{"controls", "fonts", "texts"}));
  auto folder = Folder("Summer 2025");
  // Taken now, because the folder is moved into the controller in the next call.
  const std::int64_t id = folder->id;
  controller->Show(std::move(folder), "/home/ann/Vexil", TProcessType::ptSync,
                   TPropShowType::psDescription);
  // The loop has not been pumped yet, so the form is still busy and must refuse to close; after
  // Idle the same query is accepted.
  EXPECT_TRUE(form.busy);
  EXPECT_FALSE(controller->OnFormCloseQuery()) << "no close while reading";
  ASSERT_TRUE(Idle());
  EXPECT_TRUE(controller->OnFormCloseQuery());
  EXPECT_EQ(events, std::vector<std::string>{"Folder properties"});
  EXPECT_EQ(form.name, "Album");
  EXPECT_EQ(form.directory, "/home/ann/Vexil");
  EXPECT_EQ(form.shown, "Summer 2025");
  EXPECT_EQ(form.shows, 1);

  form.typed = "Autumn";
  form.shown = "Autumn";
  controller->DoSetDescription();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(OnService(id), "Autumn");
  // A successful save makes the new text the one that a later refusal would restore.
  EXPECT_EQ(controller->OldDescription(), "Autumn");
  EXPECT_EQ(Calls("setDirDescription"), 2u) << "the fixture's and the save";
  EXPECT_EQ(Calls("setFileDescriptionOnly"), 0u) << "a folder is no file";

  // The form's answer for an untouched text. The controller then skips the request, and the count
  // stays at 2.
  form.typed = TFolderPropertiesController::kNotChanged;
  controller->DoSetDescription();
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Calls("setDirDescription"), 2u) << "nothing changed, nothing sent";
}

TEST_F(FolderPropertiesControllerTest, ARefusedSavePutsTheOldDescriptionBackAndSaysWhy) {
  auto folder = Folder("Kept");
  const std::int64_t id = folder->id;
  controller->Show(std::move(folder), "/d", TProcessType::ptSync, TPropShowType::psSharing);
  ASSERT_TRUE(Idle());
  // The show type selects the event's label: psSharing gives "Folder share", psDescription gives
  // "Folder properties".
  EXPECT_EQ(events, std::vector<std::string>{"Folder share"});
  // Scripted only after Folder, whose own setDirDescription call would otherwise use up the single
  // fault.
  Service().ScriptFault("setDirDescription", "fault", 1, "Description too long");
  form.typed = form.shown = std::string(5000, 'x');
  controller->DoSetDescription();
  ASSERT_TRUE(Idle());
  // What the service call answers for a refusal.
  EXPECT_EQ(form.error, "Cannot execute setDirDescription");
  // The 5000 characters are replaced on screen by the old text, which also remains on the service.
  EXPECT_EQ(form.shown, "Kept");
  EXPECT_EQ(controller->OldDescription(), "Kept");
  EXPECT_EQ(OnService(id), "Kept");
}

TEST_F(FolderPropertiesControllerTest, AFailedReadShowsABoxAndTheItemGoesWithTheWindow) {
  // Can be scripted ahead of Folder, which only writes a description. The first read, and so the
  // fault, belongs to the controller.
  Service().ScriptFault("getDirDescription", "fault", 1, "No such folder");
  auto folder = Folder("unused");
  // Queued before Show, since the error box appears while Idle is pumping.
  dialogs.Answer(mrOk);
  controller->Show(std::move(folder), "/d", TProcessType::ptSync, TPropShowType::psDescription);
  ASSERT_TRUE(Idle());
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  // A failed read passes on the service's own reason, where the refused save above gives only a
  // general text in the form.
  EXPECT_EQ(dialogs.Last().text, TranslatedText("Errors", "GetDescription") + ". " +
                                     TranslatedText("Captions", "Error") + ": No such folder");
  EXPECT_EQ(form.shown, "") << "the error is no description";
  controller->DoCancelRename();
  EXPECT_EQ(form.renamesCancelled, 1);
  // Closing asks for the window to be freed, and destroying it then makes the controller let go of
  // the item.
  EXPECT_EQ(controller->OnFormClose(), caFree);
  controller->OnFormDestroy();
  EXPECT_EQ(controller->Item(), nullptr);
}

}  // namespace
}  // namespace vexil::test
