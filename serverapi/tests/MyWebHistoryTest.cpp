/*
 * Exercises the history methods of TMyWeb, which combine a plain HTTP question for the newest
 * event id with SOAP operations that fetch the events. getHistoryFromId asks over HTTP first and
 * turns to SOAP when the service has something newer than the caller. getHistoryLastId uses SOAP
 * as a fallback for an HTTP answer that is no number. The tests tell the two ways apart by
 * counting HTTP paths and SOAP operations separately.
 */
#include <string>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Exceptions.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

// The history methods of a web object against the stand-in service, which
// is both the history service and the API server; the history events are
// stored in the user's database.
class MyWebHistoryTest : public test::ServiceApiTest {
 protected:
  // The order matters: the user directory is set before the database is created in it, and FLogin
  // is switched to the owner before the file is created under that login. Creating the file and
  // renaming it twice gives the folder a history. The recorded requests are cleared last, so the
  // tests count from zero.
  MyWebHistoryTest() {
    desktop->SetServer("127.0.0.1:" + std::to_string(Service().Port()));
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/user").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    web.GetDesktopApp(Service().ApiUrl(), true);
    root = Service().CreateAccount("owner-" + login, kPassword).root;
    account->FLogin = "owner-" + login;
    const std::int64_t file = Service().CreateFile(account->FLogin, root, "a.txt");
    Service().Admin(
        "/admin/change",
        {{"op", "rename"}, {"file", "1"}, {"id", std::to_string(file)}, {"name", "b.txt"}});
    Service().Admin(
        "/admin/change",
        {{"op", "rename"}, {"file", "1"}, {"id", std::to_string(file)}, {"name", "c.txt"}});
    Service().Admin("/admin/requests/clear");
  }
  ~MyWebHistoryTest() override {
    FreeGlobalDB();
    DBResetAll(true);
  }

  TMyWeb web{TWSDLType::wtJax};
  std::int64_t root = 0;
};

TEST_F(MyWebHistoryTest, EventsAreFetchedOnlyWhenTheHistoryServiceHasNewerOnes) {
  const std::int64_t last = web.getHistoryLastIdEx(root);
  // Keeps last - 1 in the table below a positive id.
  ASSERT_GT(last, 1);
  EXPECT_EQ(Calls("getHistoryLastId"), 0u);
  struct Case {
    std::int64_t fromId;
    int stored;
    std::size_t soapCalls;
  } cases[] = {{last, 0, 0}, {last + 5, 0, 0}, {last - 1, 1, 1}, {0, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromId);
    Service().Admin("/admin/requests/clear");
    bool isError = true;
    const int stored = web.getHistoryFromId(root, c.fromId, isError);
    if (c.stored >= 0) {
      EXPECT_EQ(stored, c.stored);
    } else {
      EXPECT_GE(stored, 2);  // every event of the folder
    }
    EXPECT_EQ(Calls("getHistoryFromId"), c.soapCalls);
    EXPECT_EQ(PathCalls("/rest/history"), 1u);
    // The flag is judged only where a SOAP call was made; for the other cases the test leaves its
    // value open.
    EXPECT_FALSE(isError && c.soapCalls > 0);
  }
}

TEST_F(MyWebHistoryTest, AFailedHistoryServiceGivesNoEventsAndTheSoapLastId) {
  const std::int64_t last = web.getHistoryLastIdEx(root);
  // Two faults for two calls: getHistoryFromId takes the first and getHistoryLastId the second.
  Service().ScriptFault("/rest/history", "fault", 2, "not a number");
  bool isError = false;
  EXPECT_EQ(web.getHistoryFromId(root, 0, isError), 0);
  EXPECT_EQ(Calls("getHistoryFromId"), 0u);
  // The last id falls back to the SOAP operation only then.
  EXPECT_EQ(web.getHistoryLastId(root), last);
  EXPECT_EQ(Calls("getHistoryLastId"), 1u);
  // The faults are used up, so HTTP answers again and the SOAP count stays at 1.
  EXPECT_EQ(web.getHistoryLastId(root), last);
  EXPECT_EQ(Calls("getHistoryLastId"), 1u);
}

TEST_F(MyWebHistoryTest, ASignInTextOfTheHistoryServiceAsksForANewSignIn) {
  Service().ScriptFault("/rest/history", "fault", 1, "User inactive");
  EXPECT_EQ(web.getHistoryLastIdEx(root), -1);
  EXPECT_TRUE(IsWaitingForLogin());
  const auto posted = mainWindow->Messages(WM_NEED_RELOGIN);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(ToReloginType(static_cast<WParam>(posted[0].lParam)), TReloginType::rlAccRemoved);
  // The identification travels in the body, never in the address.
  for (const std::string& entry : Service().Requests()) {
    EXPECT_EQ(entry.find(kPassword), std::string::npos) << entry;
  }
}

TEST_F(MyWebHistoryTest, TransientFailuresAreRetriedThenRaised) {
  Service().ScriptFault("/rest/history", "http500", 5);
  EXPECT_THROW(web.getHistoryLastIdEx(root), TExecuteException);
  EXPECT_EQ(PathCalls("/rest/history"), 5u);
  Service().ScriptFault("/rest/history", "http500", 5);
  // After five failed attempts the wrapper raises as well. It does not fall back to SOAP, as it
  // does for a reply that is not a number.
  EXPECT_THROW(web.getHistoryLastId(root), TExecuteException);
  EXPECT_EQ(Calls("getHistoryLastId"), 0u);
  // The closing bars keep the search from matching getHistoryLastIdEx, which begins with the same
  // name.
  const auto lines = WaitForText("TMyWeb.getHistoryLastId|||");
  EXPECT_TRUE(Contains(lines, "TMyWeb.getHistoryLastIdEx->Post"));
}

TEST_F(MyWebHistoryTest, FormsWithoutAServerOperationAnswerAtOnce) {
  bool isError = false;
  EXPECT_EQ(web.getHistoryFromId(root, std::string("17"), isError), 0);
  EXPECT_TRUE(isError);
  // Starts filled to show that the method empties it even though it returns false.
  std::string hash = "abc";
  EXPECT_FALSE(web.getHistoryLastId(root, hash));
  EXPECT_EQ(hash, "");
  EXPECT_TRUE(Service().Requests().empty());
  // This object was never given a desktop or an address and still answers, as no request is
  // needed.
  EXPECT_EQ(TMyWeb(TWSDLType::wtAxis).getHistoryFromId(root, std::string("17"), isError), 0);
}

}  // namespace
}  // namespace vexil
