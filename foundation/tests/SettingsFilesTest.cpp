/*
 * Saves the update settings and the transfer histories to files in the sandbox and reads them
 * back, or plants a file by hand and checks what loading makes of it. The settings go from
 * `desktop->Update` to the ini file and back into the same object, so a test has to change the
 * object between saving and loading. Histories are read into fresh objects instead. The log shows
 * whether a failure was reported, and the planted files lie in the same folder as `userDir`.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>

#include "foundation/IniParams.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "model/TransferHistory.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

class SettingsFilesTest : public test::OptionsTest {
 protected:
  std::string IniFile() const { return userDir + "/sync.ini"; }
};

TEST_F(SettingsFilesTest, UpdateStateIsWrittenInKeyOrderAndReadBack) {
  TIniParams params;
  EXPECT_EQ(params.path, IniFile());
  EXPECT_EQ(params.Form, nullptr);
  TUpdate& update = desktop->Update;
  update.Status = TUpdateStatus::usDownloaded;
  update.id = 90210;
  update.directory = "/tmp/updates";
  update.name = "VexilSetup.exe";
  update.Version = {4, 0, 12, 7};
  update.showMessage = false;
  update.updateOnStart = true;
  params.Update->Save();
  EXPECT_EQ(sandbox.ReadFile(IniFile()),
            "[Update]\nstatus=3\nUpdateOnStart=1\ndirectory=/tmp/updates\nname=VexilSetup.exe\n"
            "id=90210\nversion=4.0.12.7\nshowMessage=0\n\n");

  // Every field gets a value other than the saved one, so that a field Load skipped would show up
  // in the checks below.
  update.Status = TUpdateStatus::usNone;
  update.id = 0;
  update.directory = update.name = "";
  update.Version = {};
  update.showMessage = true;
  update.updateOnStart = false;
  params.Update->Load();
  const TUpdate& u = desktop->Update;
  EXPECT_EQ(u.Status, TUpdateStatus::usDownloaded);
  EXPECT_TRUE(u.updateOnStart);
  EXPECT_EQ(u.directory + "|" + u.name, "/tmp/updates|VexilSetup.exe");
  EXPECT_EQ(u.id, 90210);
  EXPECT_EQ(u.Version, (TProgramVersion{4, 0, 12, 7}));
  EXPECT_FALSE(u.showMessage);
}

TEST_F(SettingsFilesTest, MissingFileOrKeysGiveTheDefaultsAndOlderDotlessVersionsStillRead) {
  TIniParams params;
  // The 5 tells two cases apart: it stays when there is no file, but becomes 0 once a file exists
  // that lacks the id key.
  desktop->Update.id = 5;
  params.Update->Load();  // no file: nothing changes, nothing logged
  EXPECT_EQ(desktop->Update.id, 5);

  // Section and key are spelled in another case than Save writes them. The version is split digit
  // by digit, so 1229 reads as 1.2.2.9.
  sandbox.WriteFile("home/.local/share/Vexil/sync.ini",
                    "[update]\nSTATUS=9\nversion=1229\n[Form]\nwidth=640\n");
  params.Update->Load();
  const TUpdate& u = desktop->Update;
  EXPECT_EQ(u.Status, TUpdateStatus::usNone) << "an unknown state is none";
  EXPECT_FALSE(u.updateOnStart);
  EXPECT_EQ(u.id, 0);
  EXPECT_EQ(u.Version, (TProgramVersion{1, 2, 2, 9}));
  EXPECT_TRUE(u.showMessage);

  // Save has to keep what it does not own: the [Form] section was only in the file, and its width
  // of 640 must still be there for TFormParams.
  params.Update->Save();
  TFormParams form(params);
  form.Load();
  EXPECT_EQ(form.width, 640) << "other sections survive a save";
  EXPECT_EQ(CountContaining(LoggedLines(), "Params."), 0);
}

TEST_F(SettingsFilesTest, UnwritableFileIsLoggedNotRaised) {
  // The path goes on below sync.ini, which the next line makes a plain file, so nothing can be
  // created there, whatever rights the test runs with.
  TIniParams params(userDir + "/sync.ini/below");
  sandbox.WriteFile("home/.local/share/Vexil/sync.ini", "[Update]\n");
  params.Update->Save();
  EXPECT_EQ(CountContaining(LoggedLines(), "TUpdateParams.Save"), 1);
}

// A finished transfer task; the list it goes into holds its reference.
TDownloadTask* Task(const std::string& name, TDownloadTaskStatus status, bool isFile = true) {
  auto* task = new TDownloadTask();
  task->name = name;
  task->URL = "https://www.example.com/get/" + name;
  // Size and parent id do not fit in 32 bits, and the elapsed value is above the signed 32-bit
  // limit of 2147483647, so a narrower type on the way to the file and back would change them.
  task->FileSize = 6000000000LL;
  task->directory = "/home/anna/Downloads/";
  task->Status = status;
  task->Elapsed = 4200000000LL;
  task->TimeFinish = EncodeDateTime(2026, 12, 16, 9, 5, 7);
  task->parentID = 9000000000LL;
  task->isFile = isFile;
  return task;
}

// Reduces a history file to its element names, as in "Root Task0:Name,URL,", so that one
// comparison covers which tasks were written, their numbers and the order of their fields. Values
// are left out.
std::string Layout(const fs::path& file) {
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(file.c_str()));
  std::string layout = document.document_element().name();
  for (const pugi::xml_node& task : document.document_element().child("Tasks").children()) {
    layout += std::string(" ") + task.name() + ":";
    for (const pugi::xml_node& value : task.children()) layout += std::string(value.name()) + ",";
  }
  return layout;
}

TEST_F(SettingsFilesTest, HistoriesKeepFinishedFilesUnderTheirListIndex) {
  using S = TDownloadTaskStatus;
  TDownloadHistory downloads;
  TUploadHistory uploads;
  // Both kinds get the same four tasks through their base class. Each round makes new task
  // objects, so the two lists share none.
  for (TTransferHistory* history :
       {static_cast<TTransferHistory*>(&downloads), static_cast<TTransferHistory*>(&uploads)}) {
    history->Tasks.Add(Task("a.txt", S::dtsLoaded));
    history->Tasks.Add(Task("gone.txt", S::dtsDeleted));
    history->Tasks.Add(Task("folder", S::dtsFolder, false));
    history->Tasks.Add(Task("b.txt", S::dtsError));
    history->Save();
  }
  // The deleted task at index 1 and the folder at index 2 are left out, yet the last file keeps
  // its number: Task0 is followed by Task3. Downloads store the URL, uploads the parentID.
  EXPECT_EQ(Layout(fs::path(userDir) / downloads.FileName),
            "XMLDownloadHistory Task0:Name,URL,FileSize,Directory,Status,Elapsed,TimeFinish,"
            " Task3:Name,URL,FileSize,Directory,Status,Elapsed,TimeFinish,");
  EXPECT_EQ(Layout(fs::path(userDir) / uploads.FileName),
            "XMLUploadHistory Task0:Name,FileSize,Directory,Status,Elapsed,TimeFinish,parentID,"
            " Task3:Name,FileSize,Directory,Status,Elapsed,TimeFinish,parentID,");

  TDownloadHistory readDownloads;
  readDownloads.Load();
  ASSERT_EQ(readDownloads.Tasks.Count(), 2);
  // Loading closes the gap in the numbers, so the file stored as Task3 is now item 1.
  const TDownloadTask* b = readDownloads.Tasks.GetItems(1);
  EXPECT_EQ(b->name + "|" + b->URL + "|" + b->directory,
            "b.txt|https://www.example.com/get/b.txt|/home/anna/Downloads/");
  EXPECT_EQ(b->FileSize, 6000000000LL);
  EXPECT_EQ(b->Elapsed, 4200000000LL);
  EXPECT_EQ(b->Status, S::dtsError);
  EXPECT_DOUBLE_EQ(b->TimeFinish, EncodeDateTime(2026, 12, 16, 9, 5, 7));
  TUploadHistory readUploads;
  readUploads.Load();
  ASSERT_EQ(readUploads.Tasks.Count(), 2);
  EXPECT_EQ(readUploads.Tasks.GetItems(0)->parentID, 9000000000LL);
  EXPECT_EQ(CountContaining(LoggedLines(), "History."), 0);
}

TEST_F(SettingsFilesTest, HistoryTasksThatDoNotReadAreSkippedAndADamagedFileIsLogged) {
  TDownloadHistory history;
  // Task1 to Task3 each have one unreadable field: a size that is no number, a time that is no
  // date, a status out of range. Task0 has neither URL nor Directory and is still accepted, so
  // those two may be missing.
  sandbox.WriteFile(
      "home/.local/share/Vexil/DownloadHistory.xml",
      "<XMLDownloadHistory><Tasks>"
      "<Task0><Name>ok</Name><FileSize>1</FileSize><Status>2</Status><Elapsed>3</Elapsed>"
      "<TimeFinish>16.12.2026 9:05:07</TimeFinish></Task0>"
      "<Task1><Name>size</Name><FileSize>x</FileSize><Status>2</Status><Elapsed>3</Elapsed>"
      "<TimeFinish>16.12.2026 9:05:07</TimeFinish></Task1>"
      "<Task2><Name>time</Name><FileSize>1</FileSize><Status>2</Status><Elapsed>3</Elapsed>"
      "<TimeFinish>yesterday</TimeFinish></Task2>"
      "<Task3><Name>state</Name><FileSize>1</FileSize><Status>99</Status><Elapsed>3</Elapsed>"
      "<TimeFinish>16.12.2026 9:05:07</TimeFinish></Task3>"
      "</Tasks></XMLDownloadHistory>");
  history.Load();
  ASSERT_EQ(history.Tasks.Count(), 1);
  EXPECT_EQ(history.Tasks.GetItems(0)->name, "ok");

  sandbox.WriteFile("home/.local/share/Vexil/DownloadHistory.xml", "<broken");
  history.Load();
  EXPECT_EQ(history.Tasks.Count(), 1) << "a damaged file leaves the list as it was";
  // The count covers both loads, so it also shows that the three skipped tasks gave no entry under
  // this name.
  EXPECT_EQ(CountContaining(LoggedLines(), "TDownloadHistory.Load"), 1);
}

}  // namespace
}  // namespace vexil
