// The main controller's commands of the tray menu: the web pages it opens
// and the sync folder, through the recording opener.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "foundation/BuildSettings.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "serverapi/ServiceSettings.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

// Runs the tray menu's commands on a real main controller and checks what reaches the opener that
// records instead of launching anything. The calls arrive from other threads, so Opened runs one
// command, waits for one call more than it has seen and returns that call's last argument. The
// server, the login and the stop flag are set on the desktop and account objects of the base
// fixture.
class TrayCommandsTest : public ServerApiTest {
 protected:
  TrayCommandsTest() { desktop->SetServer(ServiceSettings().apiHost); }
  // The shell threads may still be calling the opener, a member of this fixture, so they are
  // awaited before the members are destroyed.
  ~TrayCommandsTest() override {
    WaitForShellThreads(std::chrono::seconds(10));
    gSync.Free();
  }

  // What the opener was given by the command (the calls come in no order:
  // the new one is what is left once the earlier ones are taken away).
  std::string Opened(const std::function<void()>& command) {
    command();
    auto calls = opener.WaitForCalls(seen.size() + 1);
    // One equal entry is removed for each call seen before. Opening the same page twice therefore
    // still leaves one call over as the new one.
    for (const auto& call : seen) {
      if (const auto it = std::find(calls.begin(), calls.end(), call); it != calls.end()) {
        calls.erase(it);
      }
    }
    // Anything but exactly one new call gives an empty text, which fails the caller's comparison.
    if (calls.size() != 1) return "";
    seen.push_back(calls.front());
    return calls.front().empty() ? "" : calls.front().back();
  }

  RecordingOpener opener{sandbox};
  std::vector<std::vector<std::string>> seen;
  TMainController controller{{}};
};

TEST_F(TrayCommandsTest, TheAccountPageNamesOnlyTheLoginOnTheSiteTheServerChooses) {
  const std::string product = build::kProductSite;
  const std::string service = build::kWebSite;
  ASSERT_NE(product, service) << "the cases tell the two sites apart";
  struct Case {
    std::string server, port, login;
    bool syncOnly;
    std::string page;
  };
  // A local address with a port is used as it stands over http, instead of either site. In the
  // login "@" becomes %40 and "+" becomes %2B, since a bare plus in a query is commonly read as a
  // space. An empty login drops the whole parameter, not just its value.
  const Case cases[] = {
      {ServiceSettings().apiHost, "", "ann@example.com", true,
       product + "/index.jsp?login=ann%40example.com"},
      {"API.Corvane.COM", "", "ann@example.com", false,
       service + "/index.jsp?login=ann%40example.com"},
      {"127.0.0.1", "8080", "bob+x@example.com", true,
       "http://127.0.0.1:8080/index.jsp?login=bob%2Bx%40example.com"},
      {ServiceSettings().apiHost, "", "", true, product + "/index.jsp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server + " " + c.login);
    desktop->SetServer(c.server, c.port);
    account->FLogin = c.login;
    account->SyncUser = c.syncOnly;
    const std::string page = Opened([&] { controller.OnLaunchCorvaneMenuClick(); });
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(page.find("hash"), std::string::npos) << "the stored password never travels";
  }
  EXPECT_EQ(Opened([&] { controller.OnHelpMenuClick(); }), product + "/help.jsp");
}

TEST_F(TrayCommandsTest, OpenFolderShowsTheActiveRootAndTheStoppingProgramOpensNothing) {
  auto sync = std::make_unique<TSync>();
  // The list takes the folder, and gSync takes the list. The plain pointer stays usable for the
  // comparison below because gSync holds the list until the fixture is destroyed.
  auto* folder = new TSyncFolder();
  folder->ID = 7;
  folder->PCFolder = sandbox.Dir("Vexil").string();
  sync->List.Add(folder);
  gSync.Set(std::move(sync));
  EXPECT_EQ(Opened([&] { controller.OnOpenFolderMenuClick(); }), folder->PCFolder + "/");

  // A call that does not come cannot be waited for. So one more command is run after the flag is
  // cleared, and its call is awaited. A total of two, the folder and this help page, shows that
  // the three commands in between opened nothing.
  desktop->stopProcess = true;
  controller.OnOpenFolderMenuClick();
  controller.OnLaunchCorvaneMenuClick();
  controller.OnHelpMenuClick();
  desktop->stopProcess = false;
  Opened([&] { controller.OnHelpMenuClick(); });
  EXPECT_EQ(opener.Calls().size(), 2u) << "nothing was opened while the program stopped";
}

}  // namespace
}  // namespace vexil::test
