/*
 * Exercises the history calls of the jax object and the storing of fetched events in the global
 * database. The usual course is to take the last id, make changes, fetch the events since that id
 * and look them up in the database by item id. The failure tests check that nothing is stored and
 * which calls report through isError and which raise.
 */
#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"

namespace vexil {
namespace {

class MyWebJaxHistoryTest : public test::JaxOperationsTest {};

TEST_F(MyWebJaxHistoryTest, LastIdAndEventsStoredAsSiteTasks) {
  // Taken before the two changes, so that exactly two events, the creation and the rename, are
  // newer than it.
  const std::int64_t before = jax.getHistoryLastId(root);
  const std::int64_t docs = jax.createNewFolder(root, "Docs");
  ASSERT_GT(docs, 0);
  ASSERT_TRUE(jax.renameFolder(docs, "Papers"));
  const std::int64_t last = jax.getHistoryLastId(root);
  EXPECT_GT(last, before);

  bool isError = true;
  EXPECT_EQ(jax.getHistoryFromId(root, before, isError), 2);
  EXPECT_FALSE(isError);
  EXPECT_EQ(GlobalDB()->SHTCount(""), 2);
  const auto events = GlobalDB()->GetSHTById(docs);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->Count(), 2);
  EXPECT_FALSE(events->GetItems(0)->IsFile);
  // The newest event stands last, so the events of an item are kept oldest first.
  EXPECT_EQ(events->GetItems(1)->ID, last);
  EXPECT_EQ(events->GetItems(0)->computerName, "desk||md5");
  // Nothing is newer than the last id, so the count is 0.
  EXPECT_EQ(jax.getHistoryFromId(root, last, isError), 0);

  const auto list = jax.getHistory(root, isError);
  ASSERT_TRUE(list);
  EXPECT_GE(list->Count(), 2);
  const auto texts = jax.getOperationDescriptions();
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->front(), "delete");
}

TEST_F(MyWebJaxHistoryTest, FailuresStoreNothingAndSayso) {
  jax.createNewFolder(root, "Docs");
  // Uses up the five attempts. This method then returns 0 and sets isError, while getHistoryLastId
  // raises in the same situation.
  Service().ScriptFault("getHistoryFromId", "http500", 5);
  bool isError = false;
  EXPECT_EQ(jax.getHistoryFromId(root, 0, isError), 0);
  EXPECT_TRUE(isError);
  EXPECT_EQ(GlobalDB()->SHTCount(""), 0);
  // A sign-out while the reply travels: the events are not stored.
  desktop->FLoggedIn = false;
  EXPECT_EQ(jax.getHistoryFromId(root, 0, isError), 0);
  desktop->FLoggedIn = true;
  EXPECT_EQ(GlobalDB()->SHTCount(""), 0);

  std::string hash = "old";
  EXPECT_FALSE(jax.getHistoryLastId(root, hash));
  EXPECT_EQ(hash, "");
  EXPECT_EQ(jax.getHistoryFromId(root, std::string("7"), isError), 0);
  EXPECT_TRUE(isError);
}

TEST_F(MyWebJaxHistoryTest, LastIdRaisesAfterItsRetries) {
  Service().ScriptFault("getHistoryLastId", "http500", 5);
  EXPECT_THROW(jax.getHistoryLastId(root), TExecuteException);
  EXPECT_EQ(Calls("getHistoryLastId"), 5u);
  // A fault with this text gives -1, unlike the five transport failures above, which raise.
  Service().ScriptFault("getHistoryLastId", "fault", 1, "refused");
  EXPECT_EQ(jax.getHistoryLastId(root), -1);
  const auto lines = LogUpToNow();
  // The spelling has to match what the program writes to its log.
  EXPECT_EQ(CountOf(lines, "attemtp=5"), 1);
  EXPECT_EQ(CountOf(lines, "TMyWebJax.getHistoryLastId(dirID=" + std::to_string(root) + ")"), 1);
}

}  // namespace
}  // namespace vexil
