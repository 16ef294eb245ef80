/*
 * Protects texts with a key kept in a file and reads them back, through the same or another
 * protector of that file. The first Protect creates the key; Unprotect never does. Reading ends in
 * one of three states: Unprotected with the text, Plain for a value that was never protected, and
 * Undecryptable for a protected one that this key can't open. In the last two the text is empty.
 */
#include "foundation/DataProtector.h"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using Status = TDataProtector::TUnprotectStatus;

class DataProtectorTest : public test::SandboxTest {
 protected:
  fs::path KeyFile(const std::string& name = "keys/one.key") const { return sandbox.Root() / name; }
};

// Only the permission bits are kept, since st_mode also holds the file type.
unsigned Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST_F(DataProtectorTest, SecretsComeBackThroughAnotherProtectorOfTheSameKey) {
  // The explicit length keeps the zero byte inside "a\0b"; built from the bare literal, the string
  // would end after "a".
  const std::string secrets[] = {
      "", "p", "pass word", "Grüße – 密码", std::string("a\0b", 3), std::string(5000, 'x')};
  TDataProtector writer(KeyFile());
  TDataProtector reader(KeyFile());
  for (const std::string& secret : secrets) {
    const std::string stored = writer.Protect(secret);
    if (secret.size() > 4) {  // shorter texts may turn up in Base64 by chance
      EXPECT_EQ(stored.find(secret), std::string::npos);
    }
    const auto result = reader.Unprotect(stored);
    EXPECT_EQ(result.status, Status::Unprotected);
    EXPECT_EQ(result.text, secret);
  }
}

TEST_F(DataProtectorTest, KeyIsMadeOnceWithOwnerOnlyModes) {
  TDataProtector protector(KeyFile());
  const std::string first = protector.Protect("secret");
  EXPECT_EQ(Mode(KeyFile()), 0600u);
  EXPECT_EQ(Mode(KeyFile().parent_path()), 0700u);
  const std::string second = protector.Protect("secret");
  EXPECT_NE(first, second) << "each value gets its own nonce";
  EXPECT_EQ(TDataProtector(KeyFile()).Unprotect(first).text, "secret");
}

TEST_F(DataProtectorTest, ValuesThatWereNeverProtectedAreReportedPlain) {
  TDataProtector protector(KeyFile());
  // With a key in place, Plain must come from the form of the value and not from a missing key.
  // "abcd" is well-formed Base64 and still counts as never protected, so callers have to take the
  // stored value itself.
  protector.Protect("make the key");
  for (const char* stored :
       {"", "hunter2", "abcd", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=", "===="}) {
    const auto result = protector.Unprotect(stored);
    EXPECT_EQ(result.status, Status::Plain) << stored;
    EXPECT_EQ(result.text, "");
  }
}

TEST_F(DataProtectorTest, ForeignDamagedOrKeylessValuesAreUndecryptable) {
  const std::string stored = TDataProtector(KeyFile()).Protect("secret");
  std::string damaged = stored;
  // Swaps one Base64 letter for another, so the value still looks like a protected one and fails
  // only when it is opened.
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';

  // Creates the second key first; otherwise the next check would only repeat the case of the
  // missing key below.
  EXPECT_EQ(TDataProtector(KeyFile("keys/other.key")).Protect("x").empty(), false);
  const auto foreign = TDataProtector(KeyFile("keys/other.key")).Unprotect(stored);
  EXPECT_EQ(foreign.status, Status::Undecryptable);
  EXPECT_EQ(foreign.text, "");
  EXPECT_EQ(TDataProtector(KeyFile()).Unprotect(damaged).status, Status::Undecryptable);

  const auto keyless = TDataProtector(KeyFile("keys/missing.key")).Unprotect(stored);
  EXPECT_EQ(keyless.status, Status::Undecryptable);
  EXPECT_FALSE(fs::exists(KeyFile("keys/missing.key"))) << "reading never makes a key";
}

// Every thread has its own protector and its own slot in `stored`, so they meet only at the key
// file. A thread that had encrypted with a key that lost the race would leave a value that the
// surviving key can't open.
TEST_F(DataProtectorTest, ProtectorsRacingToMakeTheKeyAgreeOnOne) {
  std::string stored[4];
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] { stored[i] = TDataProtector(KeyFile()).Protect("same"); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (const std::string& value : stored) {
    EXPECT_EQ(TDataProtector(KeyFile()).Unprotect(value).text, "same");
  }
}

TEST_F(DataProtectorTest, UserKeyLivesInTheUsersConfigurationFolder) {
  const std::string stored = ProtectForUser("secret");
  EXPECT_EQ(UnprotectForUser(stored).text, "secret");
  // The home folder is the sandbox's, so the real user's key is not touched.
  EXPECT_EQ(TDataProtector::UserKeyFile(), sandbox.Home() / ".config" / "Vexil" / "protector.key");
  EXPECT_EQ(Mode(TDataProtector::UserKeyFile()), 0600u);
}

}  // namespace
}  // namespace vexil
