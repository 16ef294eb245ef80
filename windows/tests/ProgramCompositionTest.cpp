// The program composed as its main composes it, its main window made: every
// slot of the start-up is filled but those that wait for a later window.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QLabel>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "app/login/LoginController.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/SlotCensus.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/Registry.h"
#include "serverapi/Account.h"
#include "windows/tests/ComposedProgramTest.h"

namespace vexil::test {
namespace {

// The slots the composed program leaves empty on purpose, each with what
// will fill it.
const std::map<std::string, std::string>& LeftForLater() {
  static const std::map<std::string, std::string> later = {
      {"ItemServer", "the sign-in, with the pool of web objects"},
      {"TAccountServices.IsToSplit", "the account split and its window"},
  };
  return later;
}

using ProgramCompositionTest = ComposedProgramTest;

TEST_F(ProgramCompositionTest, TheStartUpFillsEverySlotButThoseLeftForLaterWindows) {
  std::string unfilled;
  std::vector<std::string> stillLater;
  for (const std::string& name : SlotCensus().Empty()) {
    if (LeftForLater().contains(name)) {
      stillLater.push_back(name);
    } else {
      unfilled += "\n  " + name;
    }
  }
  EXPECT_EQ(unfilled, "") << "slots the start-up leaves empty";
  // A slot filled meanwhile leaves the list.
  for (const auto& [name, subject] : LeftForLater()) {
    EXPECT_NE(std::find(stillLater.begin(), stillLater.end(), name), stillLater.end())
        << name << " is filled now; take it off the list (" << subject << ")";
  }
}

TEST_F(ProgramCompositionTest, TheMediaSearchDialogIsBoundAndTheExitAsksForItsWindow) {
  EXPECT_TRUE(InterfaceController()->CreateFormInstance<ISearchFilesDialog>(kSearchFilesDialog));
  ASSERT_TRUE(MainController().MediaSearchWindow);
  EXPECT_EQ(MainController().MediaSearchWindow(), WindowHandle{0}) << "no search window is open";
}

// The texts that name the sync root show the product's name until a root is
// synchronized, then the root's: the preferences' Advanced group and the
// step of moving the sync folder.
TEST_F(ProgramCompositionTest, TheTextsNameTheActiveSyncRoot) {
  const auto* location = MainWindow()->findChild<QLabel*>("lFolderLocationCaption");
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(location->text().toStdString(), "Vexil folder location");
  EXPECT_EQ(TMyProc::GetStatusText(TProcessingFormStatus::pfsMoveSFolder),
            "Moving 'Vexil' folder...");
  Sync().activeRootName = "Work";
  EXPECT_EQ(TMyProc::GetStatusText(TProcessingFormStatus::pfsMoveSFolder),
            "Moving 'Work' folder...");
}

// A file's location comes from the account's folders, the download-limit
// error names the account's limit and the service's pages carry the
// install source's referral part.
TEST_F(ProgramCompositionTest, TheAccountsAndTheInstallationsValuesReachTheTexts) {
  TAccount& account = Account();
  for (const auto& [id, parent, name] :
       {std::tuple{7, 0, "Photos"}, std::tuple{8, 7, "2024"}, std::tuple{9, 8, "June"}}) {
    auto dir = std::make_unique<TMyDir>();
    dir->id = id;
    dir->parentId = parent;
    dir->name = name;
    account.List.Dirs.Add(dir.release());
  }
  EXPECT_EQ(TMyProc::GetCorvanePath(9), "Photos\\2024\\June");
  EXPECT_EQ(TMyProc::GetCorvanePath(10), "") << "a folder the account does not know";

  account.OwnedSizeLimit = std::int64_t{5} * 1024 * 1024 * 1024;
  const TOwnedRef<TSyncTask> item(new TSyncTask);
  item->SetErrorType(TSyncErrorType::setDownloadFileSizeLimit);
  EXPECT_EQ(item->GetErrorText(), "Files from your account bigger than " +
                                      TMyProc::BytesToText(account.OwnedSizeLimit) +
                                      " can be directly downloaded with Premium account only.");

  const std::string page = "https://www.corvane.test/payment.jsp";
  EXPECT_EQ(TMyProc::AddURLRef(page), page) << "no source recorded";
  Registry(RegRoot::LocalMachine).WriteString("Software\\Vexil", "Source", "adwords");
  EXPECT_EQ(TMyProc::AddURLRef(page), page + "?ref=adwords");
  Registry(RegRoot::LocalMachine).WriteString("Software\\Vexil", "Source", "Sync");
  EXPECT_EQ(TMyProc::AddURLRef(page), page);
}

// The start's request for the wizard may still be queued when the program
// ends; the end's last turns of the main loop hand it over.
TEST_F(ProgramCompositionTest, AWizardAskedForOnceTheProgramEndsIsNotOpened) {
  Desktop().stopProcess = true;
  MainController().OnOpenLoginFormMessage(0, "");
  EXPECT_EQ(MainController().Login.CurrentForm(), nullptr);
}

}  // namespace
}  // namespace vexil::test
