/*
 * Tests the web object where it adds something to the wrapper it owns: choosing between file and
 * folder renames, building the list of accepted shared folders, and lengthening timeouts around a
 * batch start. The first tests run through the real wrapper against the scripted service and count
 * requests. The last two put a recording subclass into myWebJax, which shows the state and the
 * arguments the wrapper is called with while no request is sent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

  // Keeps the list's order, so comparisons check that too. The list must not be null; callers here
  // assert that first.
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
  // The second argument picks the operation, true meaning a file, so both counts are checked after
  // the first rename.
  EXPECT_EQ(Calls("renameFileEx"), 1u);
  EXPECT_EQ(Calls("renameFolderEx"), 0u);
  EXPECT_EQ(web.renameEx(folder, false, "Papers"), "Papers");
  EXPECT_EQ(Calls("renameFolderEx"), 1u);
  EXPECT_EQ(Listing(root), (std::vector<std::string>{"Papers", "b (2).txt", "b.txt"}));
}

TEST_F(MyWebMethodsTest, SharedWithMeAreTheAcceptedFoldersAsItems) {
  const std::string member = "m-" + login;
  // The e-mail equals the login, so the invitations sent to this text belong to this account.
  Service().CreateAccount(member, kPassword, {{"email", member}});
  std::vector<std::int64_t> folders;
  for (const char* name : {"One", "Two", "Three"}) {
    folders.push_back(Service().CreateFolder(login, root, name));
    ASSERT_EQ(web.startSharingForDir({member}, "", folders.back()), "");
  }
  // From here on requests run as the invited member; the sharing above had to be done as the
  // owner.
  account->FLogin = member;
  bool isError = true;
  const TMyWeb::TItemList none = web.getSharedWithMeItems(isError);
  ASSERT_TRUE(none) << "a list even when nothing was accepted";
  EXPECT_EQ(none->Count(), 0);
  EXPECT_EQ(Calls("getItemInfo"), 0u);

  const auto waiting = web.getActiveInvitesForUser();
  ASSERT_TRUE(waiting);
  for (const RSharedInvite& invite : *waiting) {
    // One and Three are accepted while Two stays pending, so the result has an invitation to leave
    // out.
    if (invite.EntityID != folders[1]) {
      ASSERT_EQ(web.acceptInviteForDirectory(invite.ID), "");
    }
  }
  std::vector<std::int64_t> expected;  // accepted ones, the last invitation first
  const auto invites = web.getSharedDirsByInvitedEmail();
  ASSERT_TRUE(invites);
  // The expected order comes from the service's invitations walked backwards and does not rely on
  // the order of acceptance.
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
  // The five faults are used up by repeated lookups of the first folder, and the second is then
  // looked up normally. Of the two expected ids only the one at index 1 remains.
  const TMyWeb::TItemList partial = web.getSharedWithMeItems(isError);
  ASSERT_TRUE(partial);
  EXPECT_EQ(Ids(partial), std::vector<std::int64_t>{expected[1]});

  // Another flavour also gives a list without entries instead of null.
  TMyWeb other(TWSDLType::wtAxis);
  const TMyWeb::TItemList empty = other.getSharedWithMeItems(isError);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Count(), 0);
}

TEST_F(MyWebMethodsTest, BatchUploadStartPostsWithLongTimeoutsUntilItEndsAlsoByAFailure) {
  std::vector<THttpTimeouts> posts;
  // BeforeSoapPost runs first and the timeouts are copied after it, so the copy includes whatever
  // it sets on the client.
  web.HTTPRIO->SetOnBeforePost([&](THTTPRIOEx& node, THttpClient& client) {
    BeforeSoapPost(node, client);
    posts.push_back(client.timeouts);
  });
  const TFileUploadParam files[] = {{.DirId = root, .FileName = "a.bin", .FullSize = 1}};
  Service().ScriptFault("simpleUploadStarts", "http500", 5);
  EXPECT_THROW(web.SimpleUploadStarts(files), TExecuteException);
  web.getFreeSpace();
  // Five attempts at the batch start plus one getFreeSpace. The first five wait up to 300000 ms
  // for a reply; the sixth is back at 30000 ms although the batch ended in an exception.
  ASSERT_EQ(posts.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(posts[i].readMs, 300000) << "attempt " << i + 1;
  EXPECT_EQ(posts[5].readMs, 30000);
  for (const THttpTimeouts& post : posts) EXPECT_EQ(post.connectMs, 60000);
}

// The web object lengthens its own posts, whatever its wrapper does.
TEST_F(MyWebMethodsTest, TheLongTimeoutsAreTheWebObjectsOwn) {
  // Notes whether slow posts are switched on at the moment the wrapper is called, then throws, so
  // the test also covers leaving the web object's method by an exception.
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
  // Taken before ownership moves into web; the reference stays valid as long as web keeps this
  // wrapper.
  TRecordingJax& jax = *recording;
  web.myWebJax = std::move(recording);
  const TFileUploadParam files[] = {{.DirId = root, .FileName = "a.bin", .FullSize = 1}};
  EXPECT_THROW(web.SimpleUploadStarts(files), std::runtime_error);
  EXPECT_TRUE(jax.slowDuringCall);
  EXPECT_FALSE(web.HTTPRIO->SlowPosts());
}

// A wrapper that notes the arguments of the operations whose arguments share
// a type, so one handed on in the wrong place shows.
struct TArgumentsJax : TMyWebJax {
  // A semicolon follows each id, the last included: 1 and 2 become 1;2; and an empty list becomes
  // an empty text.
  static std::string Join(std::span<const std::int64_t> ids) {
    std::string text;
    for (const std::int64_t id : ids) text += std::to_string(id) + ";";
    return text;
  }
  bool GetItemInfos(std::span<const std::int64_t> files,
                    std::span<const std::int64_t> dirs) override {
    seen = "files " + Join(files) + " dirs " + Join(dirs);
    return true;
  }
  std::string pasteFilesDirs(std::int64_t to, bool copy, std::span<const std::int64_t> files,
                             std::span<const std::int64_t> dirs) override {
    seen = std::to_string(to) + (copy ? " copy" : " move") + " files " + Join(files) + " dirs " +
           Join(dirs);
    return "";
  }
  std::string GetSegmentMD5(std::int64_t file, std::int64_t offset, std::int64_t size) override {
    seen = std::to_string(file) + " at " + std::to_string(offset) + " for " + std::to_string(size);
    return "";
  }
  std::int64_t restoreFileFromVersion(std::int64_t file, int version, std::int64_t to) override {
    seen = std::to_string(file) + " v" + std::to_string(version) + " to " + std::to_string(to);
    return 0;
  }
  int checkSharedDirAccess(std::int64_t dir, const std::string& code,
                           const std::string& password) override {
    seen = std::to_string(dir) + " code " + code + " password " + password;
    return 0;
  }
  TItemList getSharedDirItems(std::int64_t dir, const std::string& code,
                              const std::string& password, bool&) override {
    // Leaves the same note as the access check, so both operations expect the same text in the
    // table.
    checkSharedDirAccess(dir, code, password);
    return nullptr;
  }
  std::string uploadFinishFile(const std::string& url, std::int64_t file,
                               const std::string& md5) override {
    seen = url + " " + std::to_string(file) + " md5 " + md5;
    return "";
  }
  bool uploaderLoggedIn(const std::string& version, const std::string& mac, bool&) override {
    seen = "version " + version + " mac " + mac;
    return true;
  }
  std::string getToolUrl(const std::string& agent, const std::string& key) override {
    seen = "agent " + agent + " key " + key;
    return "";
  }
  std::string getToolVersion(const std::string& agent, const std::string& key) override {
    return getToolUrl(agent, key);
  }
  std::string setDirDescription(std::int64_t dir, const std::string& text, bool asDefault,
                                bool toAll) override {
    seen = std::to_string(dir) + " " + text + (asDefault ? " default" : "") + (toAll ? " all" : "");
    return "";
  }
  std::string setFileDescription(std::int64_t file, const TFileDescription& d, bool asDefault,
                                 bool toAll) override {
    // Of the record only the description text is noted; its other fields leave no trace in seen.
    return setDirDescription(file, d.description, asDefault, toAll);
  }
  std::string seen;
};

TEST_F(MyWebMethodsTest, ArgumentsOfOneTypeReachTheWrapperInTheirPlaces) {
  auto owned = std::make_unique<TArgumentsJax>();
  TArgumentsJax& jax = *owned;
  web.myWebJax = std::move(owned);
  // The numbers differ within a row so that a swap changes the text: 1 and 2 are files, 3 is a
  // folder, 9 the target.
  const std::int64_t files[] = {1, 2};
  const std::int64_t dirs[] = {3};
  bool isError = false;
  TFileDescription description;
  description.description = "text";
  struct Case {
    std::function<void()> call;
    const char* seen;
  };
  const Case cases[] = {
      {[&] { web.GetItemInfos(files, dirs); }, "files 1;2; dirs 3;"},
      {[&] { web.pasteFilesDirs(9, true, files, dirs); }, "9 copy files 1;2; dirs 3;"},
      {[&] { web.GetSegmentMD5(5, 100, 20); }, "5 at 100 for 20"},
      {[&] { web.restoreFileFromVersion(5, 2, 8); }, "5 v2 to 8"},
      {[&] { web.checkSharedDirAccess(4, "c", "p"); }, "4 code c password p"},
      {[&] { web.getSharedDirItems(4, "c", "p", isError); }, "4 code c password p"},
      {[&] { web.uploadFinishFile("http://up/", 6, "ab"); }, "http://up/ 6 md5 ab"},
      {[&] { web.uploaderLoggedIn("2.1", "00:11", isError); }, "version 2.1 mac 00:11"},
      {[&] { web.getToolUrl("agent", "key"); }, "agent agent key key"},
      {[&] { web.getToolVersion("agent", "key"); }, "agent agent key key"},
      {[&] { web.setDirDescription(3, "text", true, false); }, "3 text default"},
      {[&] { web.setFileDescription(3, description, false, true); }, "3 text all"},
  };
  for (const Case& c : cases) {
    // Some neighbouring rows expect the same text, such as the two with code c and password p.
    // Without the clearing, a call that never reached the wrapper would pass on the text of the
    // row before.
    jax.seen.clear();
    c.call();
    EXPECT_EQ(jax.seen, c.seen);
  }
  // The recording wrapper answers these calls itself, so a request here would mean the web object
  // had gone round it.
  EXPECT_TRUE(Service().Requests().empty());
}

}  // namespace
}  // namespace vexil
