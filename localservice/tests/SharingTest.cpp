/*
 * Follows folder sharing from both sides: an owner shares through SOAP, and a second account tries
 * to get in before, during and after. Folders and files are mostly set up directly on the service,
 * so that the SOAP calls under test are the sharing ones. Access is judged by what the other
 * account can read or by the fault text it gets, and the owner's view is compared through the
 * invite, member, permission and history calls.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using SharingTest = SignedInSuite;

TEST_F(SharingTest, InvitationIsSentAcceptedAndOpensTheFolder) {
  SoapClient owner = Client();
  const auto shared = Service().CreateFolder(login, account.root, "Team");
  const auto file = Service().CreateFile(login, shared, "plan.txt", 4);
  const std::string guestLogin = OtherAccount();
  SoapClient guest = ClientOf(guestLogin);

  // The refusal before the invitation shows that the later success comes from accepting it.
  EXPECT_EQ(FaultOf([&] { guest.Call<accountItemArray>("getItems", shared); }),
            "Permission denied");
  owner.Call<void>("startSharingForDirEx", stringArray{guestLogin}, "Join us", shared, "write");

  const auto waiting = guest.Call<sharedInviteArray>("getActiveInvitesForUser");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].entityId, shared);
  EXPECT_EQ(waiting[0].entityType, 0);
  EXPECT_EQ(waiting[0].status, sharedEntityInviteStatus::WAITING);
  EXPECT_EQ(waiting[0].inviterEmail, login);
  EXPECT_EQ(waiting[0].message, "Join us");
  EXPECT_EQ(waiting[0].name, "Team");
  EXPECT_TRUE(waiting[0].active);
  EXPECT_EQ(owner.Call<sharedInviteArray>("findActiveInvitesForDirectory", shared).size(), 1u);

  // An invite is accepted by its own id, not by the id of the folder it opens.
  guest.Call<void>("acceptInviteForDirectory", waiting[0].id);
  EXPECT_EQ(guest.Call<sharedInviteArray>("getSharedDirsByInvitedEmail")[0].status,
            sharedEntityInviteStatus::ACCEPTED);
  EXPECT_EQ(guest.Call<accountItemArray>("getItems", shared)[0].id, file);
  EXPECT_EQ(guest.Call<std::string>("getInvitePermission", shared), "write");
  // The size is that of plan.txt, the single file of 4 bytes in the folder.
  EXPECT_EQ(guest.Call<std::int64_t>("getSharedDirSize", shared), 4);

  // A copy into the guest's own folder is the guest's, with a history of its own.
  LocalServiceLauncher::TAccount guestAccount{0, guest.Call<accountItem>("getRoot").id};
  // True asks for a copy and false would move. The two lists hold file ids and folder ids
  // separately, because the two kinds are numbered apart.
  guest.Call<std::string>("pasteFilesDirs", guestAccount.root, true, longArray{file}, longArray{});
  const auto copy = guest.Call<accountItemArray>("getItems", guestAccount.root).at(0);
  EXPECT_TRUE(guest.Call<fileVersionEntityArray>("getFileVersions", copy.id).empty())
      << "no older content of its own yet";
  // The owner of the original has no rights to the copy, since it lies in the guest's tree.
  EXPECT_EQ(FaultOf([&] { owner.Call<accountItem>("getFileInfo", copy.id); }), "Permission denied");

  const auto members = owner.Call<invitedMemberArray>("findInvitedMembersForDirectory", shared);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].invitedEmail, guestLogin);
  EXPECT_EQ(members[0].userRights, "write");
  // The member is found by its e-mail and gets new rights in place; the guest sees "read" on its
  // next question without accepting again.
  owner.Call<void>("setInvitesPermissions", shared,
                   invitedMemberArray{{guestLogin, std::nullopt, "read"}});
  EXPECT_EQ(guest.Call<std::string>("getInvitePermission", shared), "read");

  owner.Call<void>("unInviteDirectory", stringArray{guestLogin}, shared);
  EXPECT_EQ(FaultOf([&] { guest.Call<accountItemArray>("getItems", shared); }),
            "Permission denied");
  // The same loss of access is worded differently by operation: listing the folder says
  // "Permission denied", asking for the invite's permission says "Access denied".
  EXPECT_EQ(FaultOf([&] { guest.Call<std::string>("getInvitePermission", shared); }),
            "Access denied");
  EXPECT_TRUE(owner.Call<sharedInviteArray>("findActiveInvitesForDirectory", shared).empty());
}

TEST_F(SharingTest, SharingLeavesItsTraceInTheHistory) {
  SoapClient owner = Client();
  const auto shared = Service().CreateFolder(login, account.root, "Shared");
  // Taken after the folder was made, so that its creation is not among the events counted below.
  const auto start = owner.Call<std::int64_t>("getHistoryLastId", account.root);
  const std::string guestLogin = OtherAccount();
  owner.Call<void>("startSharingForDir", stringArray{guestLogin}, "", shared);
  owner.Call<void>("unInviteDirectoryForAll", shared);
  const auto events = owner.Call<dirHistoryDTOArray>("getHistoryFromId", account.root, start);
  // Sharing gives operation 9 and ending it for everyone gives 11, in that order. The events are
  // read from the root's history, yet dirId names the shared folder below it.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].operation, 9);
  EXPECT_EQ(events[1].operation, 11);
  EXPECT_EQ(events[0].dirId, shared);
}

TEST_F(SharingTest, PermissionsSharingPropertiesAndSubdomains) {
  SoapClient owner = Client();
  const auto dir = Service().CreateFolder(login, account.root, "Public");
  dirPermissionsInfo info;
  info.shareMode = 1;
  info.password = "pw";
  info.permission = "read";
  info.subDomain = "holiday";
  owner.Call<void>("setFolderPermissions", dir, info);
  const auto read = owner.Call<dirPermissionsInfo>("getFolderPermissions", dir);
  EXPECT_EQ(read.shareMode, 1);
  EXPECT_EQ(read.password, "pw");
  EXPECT_EQ(read.subDomain, "holiday");
  // The "read" set above is what others get.
  EXPECT_EQ(read.permission, "write");  // the owner's own rights
  EXPECT_FALSE(read.invited);
  // The true says that the id is a folder's; a file may have the same number.
  EXPECT_TRUE(owner.Call<accountItem>("getItemInfo", dir, true).shared);

  const auto other = Service().CreateFolder(login, account.root, "Other");
  // An empty answer means that the name is free. The taken name is tried in capitals to show that
  // "HOLIDAY" and "holiday" count as one, and the fault repeats the spelling that was asked for.
  EXPECT_EQ(owner.Call<std::string>("checkSubdomain", other, "fresh"), "");
  EXPECT_EQ(FaultOf([&] { owner.Call<std::string>("checkSubdomain", other, "HOLIDAY"); }),
            "Subdomain HOLIDAY is already taken");

  const auto props = owner.Call<sharedFolderPropertiesArray>("getFolderSharingProperties", dir);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].sharedMode, 1);
  EXPECT_EQ(props[0].subdomainName, "holiday");
  EXPECT_TRUE(props[0].upload);
  sharedFolderProperties change;
  change.password = "new";
  change.subdomainAllowed = true;
  change.subdomainName = "winter";
  // Success is the empty text here too. The next read goes through getFolderPermissions, which
  // shows that both operations work on the same stored subdomain.
  EXPECT_EQ(owner.Call<std::string>("setFolderSharingProperties", dir, change), "");
  EXPECT_EQ(owner.Call<dirPermissionsInfo>("getFolderPermissions", dir).subDomain, "winter");

  // Only the owner shares or changes a folder.
  SoapClient stranger = ClientOf(OtherAccount());
  EXPECT_EQ(FaultOf([&] { stranger.Call<void>("setFolderPermissions", dir, info); }),
            "Permission denied");
  EXPECT_EQ(FaultOf([&] {
              stranger.Call<void>("startSharingForDir", stringArray{"x@example.com"}, "", dir);
            }),
            "Permission denied");
}

TEST_F(SharingTest, PublicFolderIsOpenedByItsCodeAndPassword) {
  SoapClient owner = Client();
  const auto dir = Service().CreateFolder(login, account.root, "Open");
  Service().CreateFile(login, dir, "readme.txt");
  SoapClient visitor = ClientOf(OtherAccount());
  // The code of a folder is its id in decimal digits.
  const std::string code = std::to_string(dir);
  // The answers are 0 for access, 1 for a wrong password and 2 when the folder is not shared or
  // the code does not fit. An id of 12 has the code "12", so the "112" tried below gives 2 even
  // with the right password.
  EXPECT_EQ(visitor.Call<std::int32_t>("checkSharedDirAccess", dir, code, ""), 2);

  dirPermissionsInfo info;
  info.shareMode = 1;
  info.password = "sesame";
  owner.Call<void>("setFolderPermissions", dir, info);
  EXPECT_EQ(visitor.Call<std::int32_t>("checkSharedDirAccess", dir, code, "wrong"), 1);
  EXPECT_EQ(visitor.Call<std::int32_t>("checkSharedDirAccess", dir, code, "sesame"), 0);
  EXPECT_EQ(visitor.Call<std::int32_t>("checkSharedDirAccess", dir, "1" + code, "sesame"), 2);
  // The visitor was not invited: the code and the password alone open the listing, and a wrong
  // password turns it into a fault instead of an empty list.
  EXPECT_EQ(visitor.Call<accountItemArray>("getSharedDirItems", dir, code, "sesame")[0].name,
            "readme.txt");
  EXPECT_EQ(
      FaultOf([&] { visitor.Call<accountItemArray>("getSharedDirItems", dir, code, "wrong"); }),
      "Access denied");
}

}  // namespace
}  // namespace vexil::test
