// The program composed as its main composes it, its main window made: every
// slot of the start-up is filled but those that wait for a later window.
#include <chrono>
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
#include "foundation/BuildSettings.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/SlotCensus.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/Registry.h"
#include "serverapi/Account.h"
#include "tests/support/RecordingOpener.h"
#include "windows/tests/ComposedProgramTest.h"
#include "windows/tests/SlotSources.h"

namespace vexil::test {
namespace {

using ProgramCompositionTest = ComposedProgramTest;

// The slot declarations of the production sources, read once.
const std::vector<TSlotDeclaration>& Declarations() {
  static const std::vector<TSlotDeclaration> declared = SlotDeclarations(VEXIL_SOURCE_DIR);
  return declared;
}

// Every slot of the start-up, found in the sources, is filled once the
// program is composed, unless its declaration says why it is left empty.
TEST_F(ProgramCompositionTest, TheStartUpFillsEverySlotTheSourcesDeclareButThoseEmptyOnPurpose) {
  const std::vector<TSlotDeclaration>& declared = Declarations();
  std::string faults;
  for (const std::string& fault : SlotFaults(declared, SlotCensus().States())) {
    faults += "\n  " + fault;
  }
  EXPECT_EQ(faults, "");
  // The reading reaches the program's own slots: the readers its start-up
  // fills and a slot left for the sign-in.
  std::set<std::string> names;
  for (const TSlotDeclaration& slot : declared) names.insert(slot.name);
  for (const char* name : {"ActiveRootNameReader", "FolderLookup", "OwnedSizeLimitReader",
                           "InstallSourceReader", "AccountPremiumSource", "ItemServer"}) {
    EXPECT_TRUE(names.contains(name)) << name;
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

// The offer of more space opens the payment page on Yes only for an account
// the service does not record as premium.
TEST_F(ProgramCompositionTest, TheSpaceOffersYesOpensThePaymentPageOnlyForAFreeAccount) {
  RecordingOpener opener(sandbox);
  Account().premium = true;
  EXPECT_EQ(TMyProc::OnNotEnoughtAccountSpaceEvent(nullptr, mbYes), caFree);
  Account().premium = false;
  EXPECT_EQ(TMyProc::OnNotEnoughtAccountSpaceEvent(nullptr, mbYes), caFree);
  opener.WaitForCalls(1, std::chrono::seconds(60));
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(60)));
  EXPECT_EQ(opener.Calls(),
            std::vector<std::vector<std::string>>{{std::string(build::kWebSite) + "/payment.jsp"}});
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
