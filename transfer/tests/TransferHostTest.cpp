// The kill tests' host program on its own: it signs in, opens the user's
// sync.db and ends once nothing is left to transfer.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TransferHostLauncher.h"

namespace vexil::test {
namespace {

constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

class TransferHostTest : public ServicePerSuite<SandboxTest> {
 protected:
  TransferHostTest() { Service().CreateAccount(login, kPassword); }

  std::filesystem::path userDir = sandbox.Dir("home/.local/share/Vexil/host");
  std::string login = "host" + std::to_string(++count_) + "@example.com";

 private:
  static inline int count_ = 0;
};

TEST_F(TransferHostTest, SignsInRunsTheEmptyProcessAndEnds) {
  TransferHostLauncher host(Service().ApiUrl(), login, kPassword, userDir);
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_TRUE(std::filesystem::exists(userDir / "sync.db"));
}

TEST_F(TransferHostTest, AWrongPasswordEndsWithoutOpeningTheDatabase) {
  TransferHostLauncher host(Service().ApiUrl(), login, "md5:ffffffffffffffffffffffffffffffff",
                            userDir);
  EXPECT_EQ(host.Wait(), 1);
  EXPECT_FALSE(std::filesystem::exists(userDir / "sync.db"));
}

}  // namespace
}  // namespace vexil::test
