/*
 * Checks how TLimitStatus turns its limit flags and its set of over-full folders into a yes/no
 * answer or an exception. An empty type set asks for every limit, a filled one only for those
 * named, and the last argument chooses between returning false and raising.
 */
#include "serverapi/LimitStatus.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/Exceptions.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

using Type = TLimitStatusType;

class LimitStatusTest : public test::LogTest {
 protected:
  TLimitStatus status{nullptr};
};

TEST_F(LimitStatusTest, EachFlagFailsItsCheckAndRaisesItsException) {
  // Ties each flag to its type and its exception through a pointer to member, so one loop can run
  // the same checks on all three.
  struct Case {
    const char* name;
    std::atomic<bool> TLimitStatus::*flag;
    Type type;
    std::function<void()> expectRaise;
  };
  const Case cases[] = {
      {"size", &TLimitStatus::OverSizeLimit, Type::lstFreeSpace,
       [&] { EXPECT_THROW(status.CheckStatus({}, true), TAccountFreeSpaceException); }},
      {"files", &TLimitStatus::OverFileCountLimit, Type::lstFileAdd,
       [&] { EXPECT_THROW(status.CheckStatus({}, true), TFilesLimitException); }},
      {"folders", &TLimitStatus::OverFolderCountLimit, Type::lstFolderAdd,
       [&] { EXPECT_THROW(status.CheckStatus({}, true), TFoldersLimitException); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the flag of the previous case, which would otherwise fail the next line.
    status.Reset();
    EXPECT_TRUE(status.CheckStatus({}, true));
    (status.*c.flag) = true;
    EXPECT_FALSE(status.CheckStatus({}, false));
    EXPECT_FALSE(status.CheckStatus({c.type}, false));
    c.expectRaise();
  }
  // Only the types asked for are tested.
  status.Reset();
  status.OverFolderCountLimit = true;
  EXPECT_TRUE(status.CheckStatus({Type::lstFileAdd, Type::lstFreeSpace}, true));
  // A failed earlier test fails the later ones.
  status.Reset();
  status.OverSizeLimit = true;
  // The size test fails first; the folder test that follows would pass and must not turn the
  // result back to true.
  EXPECT_FALSE(status.CheckStatus({Type::lstFreeSpace, Type::lstFolderAdd}, false));
  status.Reset();
  EXPECT_FALSE(status.OverSizeLimit);
}

TEST_F(LimitStatusTest, FoldersOverTheirFileLimitReuseFreedSlots) {
  // Adding 10 twice must leave one entry. If both were stored and a removal took out one, folder
  // 10 would still fail its check after RemoveOverInFolderLimit(10).
  status.AddOverInFolderLimit(10);
  status.AddOverInFolderLimit(20);
  status.AddOverInFolderLimit(10);  // present: nothing changes
  EXPECT_FALSE(status.CheckStatus(10, {Type::lstFileAdd}, false));
  EXPECT_FALSE(status.CheckStatus(20, {}, false));
  EXPECT_THROW(status.CheckStatus(20, {}, true), TFilesLimitException);
  EXPECT_TRUE(status.CheckStatus(30, {}, true));
  // Folder additions are not limited by a folder's file count.
  EXPECT_TRUE(status.CheckStatus(10, {Type::lstFolderAdd}, true));

  status.RemoveOverInFolderLimit(10);
  EXPECT_TRUE(status.CheckStatus(10, {}, true));
  // Folder 30 arrives after 10 was removed and must be found like the others.
  status.AddOverInFolderLimit(30);
  EXPECT_FALSE(status.CheckStatus(30, {}, false));
  status.Reset();
  EXPECT_TRUE(status.CheckStatus(20, {}, true));
}

}  // namespace
}  // namespace vexil
