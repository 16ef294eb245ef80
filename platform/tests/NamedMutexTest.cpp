#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using NamedMutexTest = test::SandboxTest;

TEST_F(NamedMutexTest, SecondCreateOpensTheExistingMutex) {
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
  auto first = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Owned());
  EXPECT_TRUE(NamedMutex::Exists("VexilSingleInstance"));
  EXPECT_FALSE(NamedMutex::Exists("OtherMutex"));

  auto second = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->Owned());
  EXPECT_FALSE(second->TryAcquire());

  first.reset();
  EXPECT_TRUE(second->TryAcquire());
  second.reset();
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
}

TEST_F(NamedMutexTest, LockFileStaysInTheRuntimeFolder) {
  auto mutex = NamedMutex::Create("Global\\..\\..\\escape");
  ASSERT_TRUE(mutex);
  EXPECT_TRUE(std::filesystem::exists(RuntimeFolder() + "/Global_.._.._escape.lock"));
  EXPECT_EQ(RuntimeFileName("..", ".sock"), "...sock");
  EXPECT_EQ(RuntimeFileName("a/b", ".lock"), "a_b.lock");
}

TEST_F(NamedMutexTest, UnusableRuntimeFolderGivesNoMutex) {
  std::filesystem::permissions(sandbox.Root() / "run", std::filesystem::perms::all);
  EXPECT_FALSE(NamedMutex::Create("VexilSingleInstance"));
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
}

}  // namespace
}  // namespace vexil
