#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

class UnattendedDialogsTest : public test::LogTest {
 protected:
  UnattendedDialogsTest() {
    Log().SetLogFileName(logFile);
    SetDialogService(std::make_shared<TUnattendedDialogs>());
  }
  ~UnattendedDialogsTest() override { SetDialogService(nullptr); }
};

// Nobody to answer: the box counts as closed without a button, the log
// says so, and with no don't-ask choice kept the question comes again.
TEST_F(UnattendedDialogsTest, AQuestionIsLoggedLeftUnansweredAndAskedAgainTheNextTime) {
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_EQ(TMyProc::MessageBox("Delete the file?", "Delete", mtConfirmation, {mbYes, mbNo}, true,
                                  "unattended question"),
              mrNone);
  }
  EXPECT_FALSE(DontShowList().Find("unattended question"));
  const auto lines = LogUpToNow();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find(
                                       "Nobody to answer, left unanswered: Delete: Delete "
                                       "the file?") != std::string::npos;
                          }),
            2);
}

}  // namespace
}  // namespace vexil
