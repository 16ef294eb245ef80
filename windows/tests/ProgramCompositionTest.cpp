// The program composed as its main composes it, its main window made: every
// slot of the start-up is filled but those that wait for a later window.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "app/login/LoginController.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/SlotCensus.h"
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

// The start's request for the wizard may still be queued when the program
// ends; the end's last turns of the main loop hand it over.
TEST_F(ProgramCompositionTest, AWizardAskedForOnceTheProgramEndsIsNotOpened) {
  Desktop().stopProcess = true;
  MainController().OnOpenLoginFormMessage(0, "");
  EXPECT_EQ(MainController().Login.CurrentForm(), nullptr);
}

}  // namespace
}  // namespace vexil::test
