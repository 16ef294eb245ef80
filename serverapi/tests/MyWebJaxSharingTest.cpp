/*
 * Exercises the sharing calls of TMyWebJax against a running test service: inviting, listing,
 * accepting, withdrawing, and reading or setting rights and folder properties. Each test creates
 * its folders through Service(), calls the wrapper as the owner, and switches the caller with
 * SignInAs where a member's view matters. Failures are scripted per operation and used up one per
 * request, so the number given to ScriptFault decides whether a retry still succeeds. Calls counts
 * the requests of one operation since the last clear, which is how the tests tell a refusal ending
 * at once from an exchange tried five times.
 */
#include <string>
#include <vector>

#include "serverapi/MyWebJax.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

class MyWebJaxSharingTest : public test::ServiceApiTest {
 protected:
  MyWebJaxSharingTest() {
    // The base fixture is constructed first, so login can already be used here. Both accounts have
    // to exist before a test invites them, because the service refuses an unknown address.
    friendA = "a-" + login;
    friendB = "b-" + login;
    Service().CreateAccount(friendA, kPassword, {{"email", friendA}});
    Service().CreateAccount(friendB, kPassword, {{"email", friendB}});
    jax.GetDesktopApp(Service().ApiUrl(), true, nullptr);
  }

  // The calls that follow are made by `who`.
  void SignInAs(const std::string& who) { account->FLogin = who; }

  // The whole XML reply the service would give for `result`.
  template <class R>
  void ScriptReply(const std::string& operation, const R& result) {
    // The count of 1 limits the scripted reply to the next request; later ones reach the service's
    // own handling again. Encoding with the codec lets the client decode the reply by its normal
    // path.
    Service().ScriptFault(operation, "reply", 1, TSoapCodec().Reply(operation, result));
  }

  std::string friendA, friendB;
  TMyWebJax jax;
};

// Invitations are written with numeric rights and read back through the member list, so both
// directions of the mapping are covered, first with the service's replies and then with a scripted
// one.
TEST_F(MyWebJaxSharingTest, FoldersAndFilesAreSharedWithMembersAndTheirRights) {
  const std::int64_t dir = Service().CreateFolder(login, 0, "Team");
  const std::string friendC = "c-" + login;
  Service().CreateAccount(friendC, kPassword, {{"email", friendC}});
  EXPECT_EQ(jax.startSharingForDirEx({friendA}, "welcome", dir, 1), "");
  EXPECT_EQ(jax.startSharingForDirEx({friendB}, "", dir, 0), "");
  EXPECT_EQ(jax.startSharingForDirEx({friendC}, "", dir, 7), "");  // not 1: read only

  const auto members = jax.findInvitedMembersForDirectory(dir);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 3u);
  // Compared by index, so the members must come back in the order they were invited. friendC was
  // invited with 7 and is expected with 0.
  const std::pair<std::string, std::uint8_t> expected[] = {
      {friendA, 1}, {friendB, 0}, {friendC, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*members)[i].email, expected[i].first);
    EXPECT_EQ((*members)[i].Access, expected[i].second) << i;
    EXPECT_EQ((*members)[i].status, eSharedEntityInviteStatus::seisWaiting);
  }
  // The list was already requested once above. Without clearing, the zero below could not show
  // that folder 0 is turned away before a request is made.
  Service().Admin("/admin/requests/clear");
  EXPECT_FALSE(jax.findInvitedMembersForDirectory(0));
  EXPECT_EQ(Calls("findInvitedMembersForDirectory"), 0u);

  // Rights the client does not know are no rights it can show.
  invitedMember owner;
  owner.invitedEmail = friendA;
  owner.status = sharedEntityInviteStatus::ACCEPTED;
  owner.userRights = "Owner";
  // The right "Owner" is put in by a scripted reply, since invitations made through the wrapper
  // came back above only as 0 or 1.
  ScriptReply("findInvitedMembersForDirectory", std::optional<invitedMemberArray>({owner}));
  const auto unusual = jax.findInvitedMembersForDirectory(dir);
  ASSERT_TRUE(unusual);
  // An unknown right maps to 255, apart from both 0 and 1, while the status of the same member is
  // still decoded normally.
  EXPECT_EQ((*unusual)[0].Access, 255);
  EXPECT_EQ((*unusual)[0].status, eSharedEntityInviteStatus::seisAccepted);

  const std::int64_t file = Service().CreateFile(login, 0, "plan.txt");
  EXPECT_EQ(jax.startSharingForFile({friendA}, "have a look", file), "");
  const auto invites = jax.findActiveInvitesForFile(file);
  ASSERT_TRUE(invites);
  // A fatal check, because front() on an empty list would be undefined.
  ASSERT_EQ(invites->size(), 1u);
  const RSharedInvite& invite = invites->front();
  EXPECT_GT(invite.ID, 0);
  EXPECT_EQ(invite.EntityID, file);
  EXPECT_EQ(invite.EntityType, eEntityType::etFile);
  EXPECT_EQ(invite.InvitedEmail, friendA);
  EXPECT_EQ(invite.message, "have a look");
  EXPECT_EQ(invite.Name, "plan.txt");
  EXPECT_EQ(invite.Status, eSharedEntityInviteStatus::seisWaiting);
  EXPECT_TRUE(invite.Active);
  // The test does not know the exact time of the invitation, so it checks a lower bound only.
  EXPECT_GT(invite.InviteTime, 40000.0);
}

TEST_F(MyWebJaxSharingTest, FailedSharingAlwaysAnswersAReason) {
  const std::int64_t dir = Service().CreateFolder(login, 0, "Team");
  const std::int64_t file = Service().CreateFile(login, 0, "plan.txt");
  // A refusal of the service ends at once with its text.
  EXPECT_EQ(jax.startSharingForDirEx({"nobody"}, "", dir, 1), "Invalid e-mail: nobody");
  // One request shows that the refusal was not retried; a failing exchange would have cost five.
  EXPECT_EQ(Calls("startSharingForDirEx"), 1u);
  // Attempts that all fail never look like success, for files as for folders.
  struct Case {
    // Doubles as the name the fault is scripted for and the name the requests are counted under,
    // so it must match what the wrapper sends.
    const char* operation;
    std::function<std::string()> call;
  } cases[] = {
      {"startSharingForFile", [&] { return jax.startSharingForFile({friendA}, "", file); }},
      {"startSharingForDir", [&] { return jax.startSharingForDir({friendA}, "", dir); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Five faults use up all attempts, so the caller gets the text of the fault instead of an
    // empty string, which would mean success.
    Service().ScriptFault(c.operation, "fault", 5, "java.lang.RuntimeException: busy");
    EXPECT_EQ(c.call(), "java.lang.RuntimeException: busy");
    EXPECT_EQ(Calls(c.operation), 5u);
    // A later success clears the failures' text.
    Service().ScriptFault(c.operation, "http500", 1);
    // The first attempt takes the single http500 and the second succeeds. The result must be empty
    // even though an attempt of this same call failed.
    EXPECT_EQ(c.call(), "");
  }
  // Only the successful attempt shared the folder.
  const auto invites = jax.findActiveInvitesForDirectory(dir);
  ASSERT_TRUE(invites);
  // The refused invitation of "nobody" and the six failed startSharingForDir attempts, five faults
  // and one http500, must leave no entry behind.
  EXPECT_EQ(invites->size(), 1u);
}

// Follows one invitation through its whole life: sent by the owner, seen and accepted by the
// friend, then withdrawn by the owner. Each step needs the state left by the one before, so the
// order matters.
TEST_F(MyWebJaxSharingTest, InvitationsAreFoundAcceptedAndWithdrawn) {
  desktop->Params.debugMode = true;
  const std::int64_t dir = Service().CreateFolder(login, 0, "Team:2024");
  ASSERT_EQ(jax.startSharingForDir({friendA}, "join us", dir), "");

  SignInAs(friendA);
  const auto waiting = jax.getActiveInvitesForUser();
  ASSERT_TRUE(waiting);
  ASSERT_EQ(waiting->size(), 1u);
  // The share's name becomes a folder name here.
  EXPECT_EQ(waiting->front().Name, "Team_2024");
  EXPECT_EQ(waiting->front().EntityID, dir);
  EXPECT_EQ(waiting->front().EntityType, eEntityType::etFolder);
  const auto lines = WaitForText("renamed to");
  // The log is read once the awaited text has arrived. One match means one rename line for the
  // single listing made so far.
  EXPECT_EQ(CountOf(lines, "Share \"Team:2024\" renamed to Team_2024"), 1);

  // Accepting takes the ID of the invitation, not the folder's, which is held in EntityID.
  EXPECT_EQ(jax.acceptInviteForDirectory(waiting->front().ID), "");
  const auto shared = jax.getSharedDirsByInvitedEmail();
  ASSERT_TRUE(shared);
  ASSERT_EQ(shared->size(), 1u);
  EXPECT_EQ(shared->front().Status, eSharedEntityInviteStatus::seisAccepted);
  // Having no waiting invitation is reported as no value, not as an empty list, so callers must
  // test the result before using it.
  EXPECT_FALSE(jax.getActiveInvitesForUser()) << "no invitation waits any longer";
  EXPECT_EQ(jax.acceptInviteForDirectory(999999), "No such invitation");
  // One request for the accepted invitation and one for the unknown ID: the refusal is not
  // retried.
  EXPECT_EQ(Calls("acceptInviteForDirectory"), 2u);

  SignInAs(login);
  // The accepted invitation still counts as active for the owner; it disappears from this list
  // after unInviteDirectory.
  const auto active = jax.findActiveInvitesForDirectory(dir);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->front().InvitedEmail, friendA);
  EXPECT_EQ(jax.unInviteDirectory({friendA}, dir), "");
  Service().Admin("/admin/requests/clear");
  EXPECT_FALSE(jax.findActiveInvitesForDirectory(dir));  // empty reply: nil
  // One request shows that an empty reply is taken as a valid answer and not retried as a failure.
  EXPECT_EQ(Calls("findActiveInvitesForDirectory"), 1u);
  SignInAs(friendA);
  EXPECT_FALSE(jax.getSharedDirsByInvitedEmail());
  SignInAs(login);
  EXPECT_EQ(jax.unInviteDirectory({friendA}, dir + 1000), "File not found");
}

TEST_F(MyWebJaxSharingTest, FolderPermissionsAreReadAndSetWithTheirEndTexts) {
  const std::int64_t dir = Service().CreateFolder(login, 0, "Public");
  EXPECT_FALSE(jax.getFolderPermissions(0));
  EXPECT_EQ(Calls("getFolderPermissions"), 0u);

  TFolderProperties wanted;
  wanted.ShareMode = 1;
  wanted.Access = 1;
  wanted.Password = "secret";
  // The folder's ID makes the subdomain differ between folders, since the service refuses a name
  // that is already taken.
  wanted.SubDomain = "team-" + std::to_string(dir);
  EXPECT_EQ(jax.setFolderPermissions(dir, wanted), "");
  const auto read = jax.getFolderPermissions(dir);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FolderID, dir);
  EXPECT_EQ(read->ShareMode, 1);
  EXPECT_EQ(read->Access, 1);
  EXPECT_EQ(read->Password, "secret");
  EXPECT_EQ(read->SubDomain, wanted.SubDomain);

  Service().ScriptFault("setFolderPermissions", "http500", 5);
  // Clearing the recorded requests leaves scripted faults in force, so the five http500 answers
  // set just above still apply.
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(jax.setFolderPermissions(dir, wanted),
            "Cannot execute setFolderPermissions. Please, see logs for more details");
  EXPECT_EQ(Calls("setFolderPermissions"), 5u);
  EXPECT_EQ(CountOf(WaitForText("Cannot execute setFolderPermissions"),
                    "Cannot execute setFolderPermissions"),
            1);
  Service().ScriptFault("setFolderPermissions", "fault", 1, "Folder not found");
  Service().Admin("/admin/requests/clear");
  // The service's text "Folder not found" is not handed on here. The caller gets the fixed word
  // "Error" after a single request.
  EXPECT_EQ(jax.setFolderPermissions(dir, wanted), "Error");
  EXPECT_EQ(Calls("setFolderPermissions"), 1u);

  // The members' rights are set as a list; no list, no call.
  ASSERT_EQ(jax.startSharingForDirEx({friendA}, "", dir, 0), "");
  // A null list is answered with false on the client side, before any request.
  EXPECT_FALSE(jax.setInvitesPermissions(dir, nullptr));
  EXPECT_EQ(Calls("setInvitesPermissions"), 0u);
  RInvitedMember member;
  member.email = friendA;
  member.Access = 1;
  const std::vector<RInvitedMember> rights{member};
  // The friend was invited with 0, so reading 1 back proves that the list reached the service and
  // replaced the right.
  EXPECT_TRUE(jax.setInvitesPermissions(dir, &rights));
  const auto members = jax.findInvitedMembersForDirectory(dir);
  ASSERT_TRUE(members);
  EXPECT_EQ(members->front().Access, 1);
  Service().ScriptFault("setInvitesPermissions", "http500", 5);
  EXPECT_FALSE(jax.setInvitesPermissions(dir, &rights));
  const auto lines = WaitForText("Cannot execute SetInvitesPermissions");
  // The log spells this operation with a capital S, unlike the name used for requests and faults.
  // Each of the five failed attempts writes one such line.
  EXPECT_EQ(CountOf(lines, "TMyWebJax.SetInvitesPermissions"), 5);
}

TEST_F(MyWebJaxSharingTest, SharingPropertiesAreReadAndSetWithTheirEndText) {
  const std::int64_t dir = Service().CreateFolder(login, 0, "Site");
  TFolderProperties wanted;
  wanted.Access = 1;
  wanted.Password = "pw";
  EXPECT_EQ(jax.setFolderSharingProperties(dir, wanted), "");
  const auto read = jax.getFolderSharingProperties(dir);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FolderID, dir);
  EXPECT_EQ(read->Password, "pw");
  EXPECT_EQ(read->Access, 1);

  Service().ScriptFault("setFolderSharingProperties", "fault", 1, "Folder is locked");
  // A final fault passes the service's own text to the caller. When the exchange itself fails five
  // times, the fixed text below is returned instead.
  EXPECT_EQ(jax.setFolderSharingProperties(dir, wanted), "Folder is locked");
  Service().ScriptFault("setFolderSharingProperties", "http500", 5);
  EXPECT_EQ(jax.setFolderSharingProperties(dir, wanted),
            "Unable to execute setFolderSharingProperties");
  Service().ScriptFault("getFolderSharingProperties", "http500", 5);
  EXPECT_FALSE(jax.getFolderSharingProperties(dir));
}

// Checks the four answers of getInvitePermission: 0 for reading, 1 for writing, 2 for a refusal
// and 255 when the right cannot be told.
TEST_F(MyWebJaxSharingTest, InvitePermissionTellsRightsRefusalAndUnknown) {
  const std::int64_t dir = Service().CreateFolder(login, 0, "Team");
  ASSERT_EQ(jax.startSharingForDirEx({friendA}, "", dir, 0), "");
  EXPECT_EQ(jax.getInvitePermission(dir), 1) << "the owner writes";
  SignInAs(friendA);
  ASSERT_EQ(jax.acceptInviteForDirectory(jax.getActiveInvitesForUser()->front().ID), "");
  EXPECT_EQ(jax.getInvitePermission(dir), 0) << "a member invited to read";
  SignInAs(friendB);
  // The owner's and the member's questions were counted too; clearing leaves only the stranger's,
  // which must end after one request.
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(jax.getInvitePermission(dir), 2) << "a stranger";
  EXPECT_EQ(Calls("getInvitePermission"), 1u);
  SignInAs(login);

  ScriptReply("getInvitePermission", std::optional<std::string>("WRITE"));
  EXPECT_EQ(jax.getInvitePermission(dir), 1);
  ScriptReply("getInvitePermission", std::optional<std::string>(""));
  EXPECT_EQ(jax.getInvitePermission(dir), 255);
  // A refusal stays the answer when later attempts fail otherwise.
  Service().ScriptFault("getInvitePermission", "fault", 1,
                        "java.lang.RuntimeException: Access denied");
  // Faults are served in the order scripted: one refusal, then four http500, together five
  // attempts. The last failure must not turn the 2 into 255.
  Service().ScriptFault("getInvitePermission", "http500", 4);
  Service().Admin("/admin/requests/clear");
  EXPECT_EQ(jax.getInvitePermission(dir), 2);
  EXPECT_EQ(Calls("getInvitePermission"), 5u);
  Service().ScriptFault("getInvitePermission", "http500", 5);
  // With no refusal among the five attempts the right stays unknown, so the answer is 255 and not
  // 2.
  EXPECT_EQ(jax.getInvitePermission(dir), 255);
}

TEST_F(MyWebJaxSharingTest, SubdomainCheckAndSharedSize) {
  const std::int64_t taken = Service().CreateFolder(login, 0, "Taken");
  const std::int64_t dir = Service().CreateFolder(login, 0, "Mine");
  const std::string name = "site-" + std::to_string(taken);
  TFolderProperties properties;
  properties.ShareMode = 1;
  properties.Access = 0;
  properties.SubDomain = name;
  ASSERT_EQ(jax.setFolderPermissions(taken, properties), "");

  EXPECT_EQ(jax.checkSubdomain(dir, "free-" + name), "");
  EXPECT_EQ(jax.checkSubdomain(dir, name), "Subdomain " + name + " is already taken");
  // One request for the free name and one for the taken name, so the refusal ended without a
  // retry.
  EXPECT_EQ(Calls("checkSubdomain"), 2u);
  Service().ScriptFault("checkSubdomain", "drop", 5);
  EXPECT_EQ(jax.checkSubdomain(dir, name),
            "Cannot execute checkSubdomain. Please, see logs for more details");

  const std::int64_t sub = Service().CreateFolder(login, dir, "Sub");
  Service().CreateFile(login, dir, "a.bin", 100);
  Service().CreateFile(login, sub, "b.bin", 50);
  Service().CreateFile(login, taken, "elsewhere.bin", 7);
  // The size includes subfolders: 100 in the folder plus 50 in Sub gives 150, while the 7 in the
  // other folder stay out.
  EXPECT_EQ(jax.getSharedDirSize(dir), 150);
  Service().ScriptFault("getSharedDirSize", "fault", 1, "Folder not found");
  Service().Admin("/admin/requests/clear");
  // A failure is -1, which cannot be mistaken for the size of an empty folder.
  EXPECT_EQ(jax.getSharedDirSize(dir), -1);
  EXPECT_EQ(Calls("getSharedDirSize"), 1u);
}

}  // namespace
}  // namespace vexil
