// The file properties controller against a recording window and the
// stand-in service with real synced files: what it loads, what a Save sends
// (the service's store shows it), renaming and updating the local file, and
// completions that arrive after the window closed.
#include <gmock/gmock.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/fileproperties/FilePropertiesController.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Expected messages come from the text table, so the tests hold whatever the wording of the
// current language is.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}

// Encodes a small picture in memory. The buffer must be open for writing before the image is saved
// into it.
std::string PngBytes() {
  QImage image(8, 6, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Reads the bytes unconverted. A file that cannot be opened gives an empty string and not an
// error, so a check for a missing file needs fs::exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The window as the controller sees it: records what it is told and
// answers what the test set.
class RecordingFileForm : public IFilePropertiesForm {
 public:
  std::vector<std::string> calls;
  // kNotChanged stands for a field the user left alone. It differs from an empty string, which is
  // a change that clears the field.
  std::string tags = kNotChanged, description = kNotChanged, makePrivate = kNotChanged;
  std::string editedName, chosenFile, text;
  bool chooses = false, previewReadable = true;
  int caret = 0;
  std::optional<RFilePropertiesInfo> shown;
  std::string directLink, error, preview;
  TImgType previewType = TImgType::itJpeg;
  bool errorFlag = false, closed = false;

  // Counts whole entries only: "busy 2" does not match "busy 20".
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  // An unchanged field leaves the argument as the controller passed it in, so the controller's own
  // starting value decides what happens. The two getters below work the same way.
  void GetTags(std::string& ATags) override {
    if (tags != kNotChanged) ATags = tags;
  }
  void GetDescription(std::string& ADescription) override {
    if (description != kNotChanged) ADescription = description;
  }
  void GetPrivate(std::string& AMakePrivate) override {
    if (makePrivate != kNotChanged) AMakePrivate = makePrivate;
  }
  void OnBeforeRenameFile(std::string& ANewFileName) override { ANewFileName = editedName; }
  void OnAfterRenameFile(const std::string& ANewFileName, bool ASuccess) override {
    calls.push_back((ASuccess ? "renamed " : "not renamed ") + ANewFileName);
  }
  void OnCancelRenameFile() override { calls.push_back("rename cancelled"); }
  void SetEditDirectLink(const std::string& AText) override { directLink = AText; }
  // The text is taken over and the caller's string emptied. A later call replaces the kept error,
  // so a test sees the last one only.
  void SetError(std::string& AText) override {
    error = AText;
    AText.clear();
  }
  void OnProcessing(int ACount) override { calls.push_back("busy " + std::to_string(ACount)); }
  // Keeps a copy, so `shown` has a value only once properties have arrived.
  void OnGetFilePropertiesInfo(const RFilePropertiesInfo& AInfo) override {
    calls.push_back("properties");
    shown = AInfo;
  }
  void UpdateCharsLeft() override { calls.push_back("chars left"); }
  void SetFonts() override { calls.push_back("SetFonts"); }
  void SetControls() override { calls.push_back("SetControls"); }
  void SetTranslation() override { calls.push_back("SetTranslation"); }
  void OnFormShow(const TMyItem& AMyItem) override { calls.push_back("shown " + AMyItem.name); }
  bool OnGetMyItemPreview(const std::string& APicture, TImgType AType) override {
    calls.push_back("preview");
    preview = APicture;
    previewType = AType;
    return previewReadable;
  }
  // The chosen name is handed over even when the answer is false. Choosing the file that is
  // already there counts as no choice: with AOldName "/r/a.txt" and the same chosenFile the result
  // is false, although `chooses` is true.
  bool OpenDialogExecute(const std::string& AOldName, std::string& ANewName) override {
    calls.push_back("dialog " + AOldName);
    ANewName = chosenFile;
    return chooses && chosenFile != AOldName;
  }
  std::string GetDescriptionText() override { return text; }
  void SetDescriptionText(const std::string& AText) override { text = AText; }
  int GetDescriptionCaretPos() override { return caret; }
  void SetDescriptionCaretPos(int ACaretPos) override { caret = ACaretPos; }
  void SetButtonSaveVisible() override { calls.push_back("save shown"); }
  void SetErrorFlag(bool Value) override { errorFlag = Value; }
  void InitForm() override {}
  // Only sets the flag. The controller's OnFormClose is not run from here; a test that needs it
  // calls it itself.
  void Close() override { closed = true; }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override {}
  void Processing(bool) override {}
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return !closed; }
  WindowHandle GetHandle() override { return 0; }
};

// Holds one controller attached to one recording window. The global file type list points into the
// fixture, so it is set before the controller is given its window and cleared in the destructor
// body, while `types` still exists.
class FilePropertiesControllerTest : public SharingTest {
 protected:
  FilePropertiesControllerTest() {
    FileTypesList = &types;
    controller->OnFormCreate(&form);
  }
  ~FilePropertiesControllerTest() override { FileTypesList = nullptr; }

  TFileTypesList types;

  // Opens the window on a synced file and waits for its loads.
  void Open(const TOwnedRef<TSyncTask>& file) {
    // The controller receives a clone, so what it does to its item, such as a rename, is to be
    // read from controller->MyItem and not from the test's `file`.
    controller->SetMyItem(TOwnedRef<TMyItem>(file->Clone()), paths.at(kRootId));
    controller->DoFormShow();
    // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
    // The same holds in Save.
    ASSERT_TRUE(Settled());
  }
  ::testing::AssertionResult Settled() {
    // Both conditions must hold in the same check: the controller counts no pending work, and no
    // worker is still running.
    return Until([&] { return controller->InWork == 0 && WorkersRunning() == 0; });
  }
  void Save() {
    controller->OnButtonSaveClick();
    ASSERT_TRUE(Settled());
  }
  std::string LocalPath(const std::string& name) { return paths.at(kRootId) + "/" + name; }

  std::shared_ptr<TFilePropertiesController> controller =
      std::make_shared<TFilePropertiesController>();
  RecordingFileForm form;
};

// The window is prepared and shown with the item's name before any load is reported. The single
// load then takes the busy count from 1 to 0, with the properties delivered in between.
// ElementsAre also fixes the order, so an extra or swapped call fails the test.
TEST_F(FilePropertiesControllerTest, OpeningShowsTheFileThenItsLoadedProperties) {
  auto file = LinkedFile(kRootId, "notes.txt", "some words");
  ASSERT_EQ(AcquireMyWeb()->setFileTags(file->id, "work, draft"), "");
  Open(file);

  EXPECT_THAT(events, ElementsAre("File properties"));
  EXPECT_THAT(form.calls, ElementsAre("SetFonts", "SetTranslation", "SetControls",
                                      "shown notes.txt", "busy 1", "properties", "busy 0"));
  ASSERT_TRUE(form.shown);
  EXPECT_EQ(form.shown->Description.title, "notes.txt");
  EXPECT_EQ(form.shown->Description.tags, "work, draft");
  EXPECT_EQ(form.shown->fileID, file->id);
  EXPECT_TRUE(form.shown->exifInfo.empty);
  EXPECT_EQ(ServiceCalls("getDirectLink"), 0u) << "no direct link without premium";
  EXPECT_EQ(ServiceCalls("getPreviewLink"), 0u) << "no preview of a text";
}

TEST_F(FilePropertiesControllerTest, APremiumPhotoHasItsDirectLinkAndPreview) {
  account->premium = true;
  const std::string png = PngBytes();
  auto file = LinkedFile(kRootId, "photo.png", png);
  // Gives the stored file its camera data and picture size, so that the exif part of the loaded
  // properties is not empty.
  Service().Admin(
      "/admin/media",
      {{"id", std::to_string(file->id)}, {"make", "Canon"}, {"width", "8"}, {"height", "6"}});
  Open(file);
  // The preview gets a wait of its own, as Settled watches only the work count and the workers.
  EXPECT_TRUE(Until([&] { return form.Count("preview") == 1; }));

  EXPECT_THAT(form.directLink, HasSubstr("/photo.png"));
  EXPECT_EQ(form.directLink.find('?'), std::string::npos) << "shown without its query";
  EXPECT_EQ(form.preview, png);
  EXPECT_EQ(form.previewType, TImgType::itPng);
  ASSERT_TRUE(form.shown);
  EXPECT_FALSE(form.shown->exifInfo.empty);
  EXPECT_EQ(form.shown->exifInfo.make, "Canon");
  EXPECT_TRUE(form.shown->mp3Info.empty);
  // Both the link and the properties kept the window busy.
  EXPECT_EQ(form.Count("busy 2"), 1);
}

TEST_F(FilePropertiesControllerTest, PropertiesThatCannotBeReadAreToldOrLeftEmpty) {
  // Another account's file: access is refused, nothing is shown.
  const std::string owner = "owner." + login;
  const std::int64_t ownerRoot = Service().CreateAccount(owner, kPassword).root;
  const std::int64_t foreign = Service().CreateFile(owner, ownerRoot, "theirs.txt", 3);
  // The item sits under this account's root but carries the id of the other account's file, so the
  // refusal has to come from the service.
  auto item = File(foreign, kRootId, "theirs.txt");
  Open(item);
  EXPECT_FALSE(form.shown);
  EXPECT_EQ(form.error, "");
  EXPECT_EQ(controller->FirstFilePropInfo.fileID, -99999);

  // The service fails: the failure is told.
  Service().ScriptFault("getFilePropertiesInfo", "http500", 5);
  auto mine = LinkedFile(kRootId, "mine.txt");
  // A fresh window and controller keep the first half's results out of the checks below.
  RecordingFileForm second;
  auto again = std::make_shared<TFilePropertiesController>();
  again->OnFormCreate(&second);
  again->SetMyItem(TOwnedRef<TMyItem>(mine->Clone()), paths.at(kRootId));
  again->DoFormShow();
  // Settled watches the fixture's own controller, so this second one needs the same wait written
  // out.
  ASSERT_TRUE(Until([&] { return again->InWork == 0 && WorkersRunning() == 0; }));
  EXPECT_FALSE(second.shown);
  EXPECT_NE(second.error, "");
}

// One Save: what the window reports, which operations must reach the service, and what its store
// must hold afterwards.
struct SaveCase {
  const char* name;
  std::string tags, description, makePrivate;  // what the window found changed
  std::vector<std::string> calls;              // in order
  std::string storedTags, storedDescription, storedPrivate;
};

class SaveTest : public FilePropertiesControllerTest,
                 public ::testing::WithParamInterface<SaveCase> {};

// The file starts with the tags "old", which lets the checks tell tags that were left alone from
// tags that were cleared.
TEST_P(SaveTest, OnlyWhatChangedIsSentInItsOrder) {
  const SaveCase& c = GetParam();
  auto file = LinkedFile(kRootId, "report.txt", "abc");
  ASSERT_EQ(AcquireMyWeb()->setFileTags(file->id, "old"), "");
  Open(file);
  // Forgets the requests made so far. Without this the setFileTags call that prepared the file
  // would count as sent by the Save.
  Service().Admin("/admin/requests/clear");
  form.tags = c.tags;
  form.description = c.description;
  form.makePrivate = c.makePrivate;

  Save();
  std::vector<std::string> sent;
  // The result follows the order of this list, so a case's `calls` must be written in the same
  // order.
  for (const char* op : {"setFileTags", "setFileDescriptionOnly", "setForPublisherOnly"}) {
    if (ServiceCalls(op) > 0) sent.push_back(op);
  }
  EXPECT_EQ(sent, c.calls);
  const auto facts = Facts(file->id, true);
  EXPECT_EQ(facts.at("tags"), c.storedTags);
  EXPECT_EQ(facts.at("description"), c.storedDescription);
  EXPECT_EQ(facts.at("publisherOnly"), c.storedPrivate);
  // The window closes after each successful Save, including the one that had nothing to send.
  EXPECT_TRUE(form.closed);
  EXPECT_EQ(form.error, "");
}

// "Nothing" sends no request and leaves "old" in place, while "ClearedTags" sends an empty text
// and wipes it. A private file is reported by the window as "-1" but stored as "1". "OnlyPublic"
// sends its "0" although the store already holds "0", because the window's report decides and not
// a comparison with the service. The last argument names the cases; GoogleTest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Changes, SaveTest,
    ::testing::Values(
        SaveCase{"Nothing", kNotChanged, kNotChanged, kNotChanged, {}, "old", "", "0"},
        SaveCase{"All",
                 "a, b",
                 "About it",
                 "-1",
                 {"setFileTags", "setFileDescriptionOnly", "setForPublisherOnly"},
                 "a, b",
                 "About it",
                 "1"},
        SaveCase{"ClearedTags", "", kNotChanged, kNotChanged, {"setFileTags"}, "", "", "0"},
        SaveCase{
            "OnlyPublic", kNotChanged, kNotChanged, "0", {"setForPublisherOnly"}, "old", "", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The three changes go out one after another, tags first, then description, then privacy, and the
// first failure ends the Save. The window stays open with its fields, so the user can try again.
TEST_F(FilePropertiesControllerTest, AFailedCallStopsTheSaveAndKeepsTheWindow) {
  auto file = LinkedFile(kRootId, "report.txt", "abc");
  Open(file);
  form.tags = "t1";
  form.description = "d1";
  form.makePrivate = "-1";

  // A refusal of the service: its text is shown, the later calls are not made.
  Service().ScriptFault("setFileTags", "reply", 1,
                        SoapReply("setFileTags", std::string("Tags are too long")));
  Save();
  EXPECT_EQ(form.error, "Tags are too long");
  EXPECT_FALSE(form.closed);
  EXPECT_EQ(ServiceCalls("setFileDescriptionOnly"), 0u);
  EXPECT_EQ(ServiceCalls("setForPublisherOnly"), 0u);

  // A call that cannot be made at all ends the same way, with its reason.
  Service().ScriptFault("setFileDescriptionOnly", "http500", 5);
  Save();
  EXPECT_NE(form.error, "");
  EXPECT_FALSE(form.closed);
  EXPECT_EQ(ServiceCalls("setForPublisherOnly"), 0u);
  // What was sent before the failure is not taken back: the second Save stored the tags "t1",
  // while the privacy change was not reached and stays "0".
  EXPECT_EQ(Facts(file->id, true).at("tags"), "t1");
  EXPECT_EQ(Facts(file->id, true).at("publisherOnly"), "0");
}

// A key press within the limit only remembers the caret, here 5. One that goes past the limit cuts
// the text and puts that remembered caret back, so the caret ends at 5 and not at 256.
TEST_F(FilePropertiesControllerTest, TheDescriptionIsHeldTo255Characters) {
  auto file = LinkedFile(kRootId, "report.txt");
  Open(file);
  form.text = "short";
  form.caret = 5;
  controller->DoDescKeyPress();
  EXPECT_EQ(controller->PrevCaret, 5);
  std::string longText;
  // "é" takes two bytes in UTF-8, so 256 of them are 512 bytes. Keeping 255 of them, 510 bytes,
  // shows that the limit counts characters; a limit in bytes would cut far earlier.
  for (int i = 0; i < 256; ++i) longText += "é";
  form.text = longText;
  form.caret = 256;
  // Drops what the first key press recorded, so the list below belongs to the second one alone.
  form.calls.clear();
  controller->DoDescKeyPress();
  std::string kept;
  for (int i = 0; i < 255; ++i) kept += "é";
  EXPECT_EQ(form.text, kept);
  EXPECT_EQ(form.caret, 5) << "the caret goes back where it was";
  EXPECT_THAT(form.calls, ElementsAre("chars left", "save shown"));
}

struct RenameCase {
  std::string name;
  bool renamed;
};

// Keeping the present name counts as a success. Refused are a name another file has, a path with a
// separator, "..", and an empty name. The cases share one file, so the real rename comes last;
// after it the present name would no longer be "report.txt".
TEST_F(FilePropertiesControllerTest, RenamingTakesOneFreeLeafName) {
  auto file = LinkedFile(kRootId, "report.txt", "abc");
  WriteFile(LocalPath("taken.txt"), "other");
  Open(file);
  for (const RenameCase& c : {RenameCase{"report.txt", true}, RenameCase{"taken.txt", false},
                              RenameCase{"a/b.txt", false}, RenameCase{"..", false},
                              RenameCase{"", false}, RenameCase{"final.txt", true}}) {
    SCOPED_TRACE(c.name);
    // A refusal shows its message inside DoRenameFile, so the answer has to be ready before the
    // call. For a rename that succeeds none is prepared.
    if (!c.renamed) dialogs.Answer(1);
    form.calls.clear();
    form.editedName = c.name;
    controller->DoRenameFile();
    EXPECT_THAT(form.calls, ElementsAre((c.renamed ? "renamed " : "not renamed ") + c.name));
    if (!c.renamed) {
      EXPECT_EQ(dialogs.Last().text, Tr("Errors", "renameFolder"));
    }
  }
  EXPECT_EQ(controller->MyItem->name, "final.txt");
  EXPECT_EQ(ReadFile(LocalPath("final.txt")), "abc");
  // The refused rename onto this name must not have overwritten the other file.
  EXPECT_EQ(ReadFile(LocalPath("taken.txt")), "other");
  EXPECT_FALSE(fs::exists(LocalPath("report.txt")));
  controller->DoCancelRename();
  EXPECT_THAT(form.calls, ::testing::Contains("rename cancelled"));
}

TEST_F(FilePropertiesControllerTest, UpdateCopiesTheChosenFileOverTheSyncedOne) {
  auto file = LinkedFile(kRootId, "report.txt", "old content");
  const std::string source = sandbox.Dir("elsewhere").string() + "/new.txt";
  WriteFile(source, "new content");
  Open(file);

  // The file itself, or nothing chosen: nothing happens.
  form.chooses = true;
  form.chosenFile = LocalPath("report.txt");
  controller->OnUpdateSaveClick();
  form.chooses = false;
  controller->OnUpdateSaveClick();
  EXPECT_EQ(dialogs.Count(), 0u);
  // The chooser was opened both times with the synced file's path; it answered false first because
  // the same file was chosen, then because nothing was.
  EXPECT_EQ(form.Count("dialog " + LocalPath("report.txt")), 2);

  form.chooses = true;
  form.chosenFile = source;
  dialogs.Answer(1);
  controller->OnUpdateSaveClick();
  // The result is told when the work is done, so the message is read only after the wait.
  ASSERT_TRUE(Settled());
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, Tr("Captions", "UpdateFile"));
  EXPECT_EQ(dialogs.Last().text, Tr("FilePropertiesForm", "UpdateFileOK"));
  EXPECT_EQ(ReadFile(LocalPath("report.txt")), "new content");
  EXPECT_EQ(ReadFile(source), "new content");

  // A folder chosen: the copy fails.
  form.chosenFile = sandbox.Dir("elsewhere").string();
  dialogs.Answer(1);
  controller->OnUpdateSaveClick();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(dialogs.Last().text,
            Format(Tr("SyncTranslation", "mesBox5_"),
                   {"report.txt", Tr("FilePropertiesForm", "UpdateFile") + "..."}));
  // The failed copy leaves the content of the earlier successful update untouched.
  EXPECT_EQ(ReadFile(LocalPath("report.txt")), "new content");

  // The local copy gone: told, nothing copied.
  fs::remove(LocalPath("report.txt"));
  form.chosenFile = source;
  dialogs.Answer(1);
  controller->OnUpdateSaveClick();
  // No wait comes before this check: with the local copy missing, the message must be there as
  // soon as the click returns.
  EXPECT_EQ(dialogs.Last().text, Format(Tr("SyncTranslation", "mesBox6_"), {"report.txt"}));
  EXPECT_FALSE(fs::exists(LocalPath("report.txt")));
  // Runs after a successful, a failed and a refused update, so a leftover from one of them would
  // show up here.
  for (const auto& entry : fs::directory_iterator(paths.at(kRootId))) {
    EXPECT_EQ(entry.path().string().find(".crvx"), std::string::npos) << "no temporary file left";
  }
}

// Open is not used, because it waits for the loads to end. Here both are delayed so that they are
// still under way when the window closes.
TEST_F(FilePropertiesControllerTest, CompletionsAfterTheWindowClosedDoNothing) {
  account->premium = true;
  auto file = LinkedFile(kRootId, "photo.png", PngBytes());
  Service().ScriptFault("getFilePropertiesInfo", "delay", 1, "", 300);
  Service().ScriptFault("getDirectLink", "delay", 1, "", 300);
  controller->SetMyItem(TOwnedRef<TMyItem>(file->Clone()), paths.at(kRootId));
  controller->DoFormShow();
  // Starts as something other than caFree, so the check below proves that the controller set it.
  TCloseAction action = caHide;
  controller->OnFormClose(action);
  EXPECT_EQ(action, caFree);
  // Cleared after the close, so an entry found below can only come from a late completion.
  form.calls.clear();
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  EXPECT_THAT(form.calls, IsEmpty());
  EXPECT_EQ(form.directLink, "");
}

}  // namespace
}  // namespace vexil::test
