#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"

namespace vexil {
namespace {

// The web object's methods that do more than hand a call to its wrapper.
class MyWebMethodsTest : public test::JaxOperationsTest {
 protected:
  MyWebMethodsTest() { web.GetDesktopApp(Service().ApiUrl(), true); }

  static std::vector<std::int64_t> Ids(const TMyWeb::TItemList& items) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < items->Count(); ++i) ids.push_back(items->GetItems(i)->id);
    return ids;
  }

  TMyWeb web{TWSDLType::wtJax};
};

TEST_F(MyWebMethodsTest, RenameGoesToTheOperationOfTheItemsKind) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  Service().CreateFile(login, root, "b.txt");
  const std::int64_t folder = Service().CreateFolder(login, root, "Docs");
  // The name the server chose comes back as it is.
  EXPECT_EQ(web.renameEx(file, true, "b.txt"), "b (2).txt");
  EXPECT_EQ(Calls("renameFileEx"), 1u);
  EXPECT_EQ(Calls("renameFolderEx"), 0u);
  EXPECT_EQ(web.renameEx(folder, false, "Papers"), "Papers");
  EXPECT_EQ(Calls("renameFolderEx"), 1u);
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"Papers", "b (2).txt", "b.txt"}));
}

TEST_F(MyWebMethodsTest, SharedWithMeAreTheAcceptedFoldersAsItems) {
  const std::string member = "m-" + login;
  Service().CreateAccount(member, kPassword, {{"email", member}});
  std::vector<std::int64_t> folders;
  for (const char* name : {"One", "Two", "Three"}) {
    folders.push_back(Service().CreateFolder(login, root, name));
    ASSERT_EQ(web.startSharingForDir({member}, "", folders.back()), "");
  }
  account->FLogin = member;
  bool isError = true;
  const TMyWeb::TItemList none = web.getSharedWithMeItems(isError);
  ASSERT_TRUE(none) << "a list even when nothing was accepted";
  EXPECT_EQ(none->Count(), 0);
  EXPECT_EQ(Calls("getItemInfo"), 0u);

  const auto waiting = web.getActiveInvitesForUser();
  ASSERT_TRUE(waiting);
  for (const RSharedInvite& invite : *waiting) {
    if (invite.EntityID != folders[1]) ASSERT_EQ(web.acceptInviteForDirectory(invite.ID), "");
  }
  std::vector<std::int64_t> expected;  // accepted ones, the last invitation first
  const auto invites = web.getSharedDirsByInvitedEmail();
  ASSERT_TRUE(invites);
  for (auto i = invites->rbegin(); i != invites->rend(); ++i) {
    if (i->Status == eSharedEntityInviteStatus::seisAccepted) expected.push_back(i->EntityID);
  }
  ASSERT_EQ(expected.size(), 2u);
  const TMyWeb::TItemList shared = web.getSharedWithMeItems(isError);
  ASSERT_TRUE(shared);
  EXPECT_EQ(Ids(shared), expected);
  EXPECT_FALSE(isError);

  // A folder that cannot be looked up is left out; the others still come.
  Service().ScriptFault("getItemInfo", "fault", 5, "java.lang.RuntimeException: busy");
  const TMyWeb::TItemList partial = web.getSharedWithMeItems(isError);
  ASSERT_TRUE(partial);
  EXPECT_EQ(Ids(partial), std::vector<std::int64_t>{expected[1]});

  TMyWeb other(TWSDLType::wtAxis);
  const TMyWeb::TItemList empty = other.getSharedWithMeItems(isError);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Count(), 0);
}

TEST_F(MyWebMethodsTest, BatchUploadStartPostsWithLongTimeoutsUntilItEndsAlsoByAFailure) {
  std::vector<THttpTimeouts> posts;
  web.HTTPRIO->SetOnBeforePost([&](THTTPRIOEx& node, THttpClient& client) {
    BeforeSoapPost(node, client);
    posts.push_back(client.timeouts);
  });
  const TFileUploadParam files[] = {{.DirId = root, .FileName = "a.bin", .FullSize = 1}};
  Service().ScriptFault("simpleUploadStarts", "http500", 5);
  EXPECT_THROW(web.SimpleUploadStarts(files), TExecuteException);
  web.getFreeSpace();
  ASSERT_EQ(posts.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(posts[i].readMs, 300000) << "attempt " << i + 1;
  EXPECT_EQ(posts[5].readMs, 30000);
  for (const THttpTimeouts& post : posts) EXPECT_EQ(post.connectMs, 60000);
}

// The web object lengthens its own posts, whatever its wrapper does.
TEST_F(MyWebMethodsTest, TheLongTimeoutsAreTheWebObjectsOwn) {
  struct TRecordingJax : TMyWebJax {
    explicit TRecordingJax(THTTPRIOEx& n) : node(n) {}
    bool SimpleUploadStarts(std::span<const TFileUploadParam>) override {
      slowDuringCall = node.SlowPosts();
      throw std::runtime_error("refused");
    }
    THTTPRIOEx& node;
    bool slowDuringCall = false;
  };
  auto recording = std::make_unique<TRecordingJax>(*web.HTTPRIO);
  TRecordingJax& jax = *recording;
  web.myWebJax = std::move(recording);
  const TFileUploadParam files[] = {{.DirId = root, .FileName = "a.bin", .FullSize = 1}};
  EXPECT_THROW(web.SimpleUploadStarts(files), std::runtime_error);
  EXPECT_TRUE(jax.slowDuringCall);
  EXPECT_FALSE(web.HTTPRIO->SlowPosts());
}

}  // namespace
}  // namespace vexil
