/*
 * Checks what the desktop program does around its start: it turns a login into a folder name,
 * removes a folder tree within bounds, reads a host override and loads the server's settings page.
 * The first three work on strings and sandbox files. The load runs against a local service whose
 * page and faults each test scripts, and GetWSDLType is the call under test. Its results stay in
 * the shared desktop object, where a finished load is not repeated. A test that wants another load
 * must therefore go through LoadAgain, or move the fake clock during maintenance.
 */
#include "app/controller/DesktopOperations.h"

#include <filesystem>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "platform/Registry.h"
#include "serverapi/AccountServices.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ServiceSettings.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// A slash or a NUL becomes an underscore. A name that would be empty, "." or ".." gets one in
// front, since those would name the parent's own folder or the one above it. "../etc" needs no
// prefix, because without its slash it is an ordinary name.
TEST(UserFolder, TheLoginBecomesOneSafeFolderName) {
  const std::pair<const char*, const char*> cases[] = {
      {"ann@example.com", "ann@example.com"},
      {"../etc", ".._etc"},
      {"a/b", "a_b"},
      {"..", "_.."},
      {".", "_."},
      {"", "_"},
      {"Ann.Lee", "Ann.Lee"},
  };
  for (const auto& [login, folder] : cases) EXPECT_EQ(UserFolderName(login), folder) << login;
  // The length is given because a plain C string would end at the NUL and test just "a".
  EXPECT_EQ(UserFolderName(std::string("a\0b", 3)), "a_b");
}

TEST(UserFolder, ATreeIsRemovedOnlyInsideItsRoot) {
  Sandbox sandbox;
  const fs::path root = sandbox.Dir("data/Vexil");
  sandbox.WriteFile("data/Vexil/ann/incompleted/part.1", "x");
  // A sibling whose name begins with the root's name: comparing the paths as mere text prefixes
  // would take it for a folder inside the root.
  sandbox.WriteFile("data/Vexil2/keep", "x");
  EXPECT_FALSE(RemoveTreeInside((root.parent_path() / "Vexil2").string(), root.string()));
  // The root itself does not count as inside.
  EXPECT_FALSE(RemoveTreeInside(root.string(), root.string()));
  EXPECT_FALSE(
      RemoveTreeInside((root / "ann/../../Vexil2").lexically_normal().string(), root.string()));
  EXPECT_TRUE(fs::exists(root.parent_path() / "Vexil2/keep"));
  EXPECT_TRUE(RemoveTreeInside((root / "ann/incompleted").string(), root.string()));
  EXPECT_FALSE(fs::exists(root / "ann/incompleted"));
  EXPECT_TRUE(fs::exists(root / "ann"));
}

class HostOverrideTest : public LogTest {};

TEST_F(HostOverrideTest, HostTxtGivesTheHostThenThePort) {
  struct TCase {
    const char* text;
    std::string server;
    const char* port;
  };
  const std::string builtIn = ServiceSettings().apiHost;
  // The first line is the host and the second the port, each without surrounding blanks. A first
  // line that is blank or unreadable leaves the built-in host, and the port after it still counts.
  const TCase cases[] = {
      {"  files.example  \n8080\n", "files.example", "8080"},
      {"\n 8081\r\n", builtIn, "8081"},
      {"files.example", "files.example", ""},
      {"\xff\xfe\n8082\n", builtIn, "8082"},
      {"", builtIn, ""},
  };
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string dir = "exe" + std::to_string(index++);
    sandbox.WriteFile(dir + "/host.txt", c.text);
    // The desktop object is the same for all cases, so a case that expects the built-in host also
    // shows that the host of an earlier file does not linger.
    ReadHostOverride(*desktop, sandbox.Dir(dir).string());
    EXPECT_EQ(desktop->Server(), c.server);
    EXPECT_EQ(desktop->Port(), c.port);
  }
  ReadHostOverride(*desktop, sandbox.Dir("nothing").string());
  EXPECT_EQ(desktop->Server(), builtIn);
  // With no port set, the host stands alone, without a colon.
  EXPECT_EQ(ServerWithPort(*desktop), builtIn);
}

// Points the desktop at the local service, so the page is fetched over a real connection, and
// collects the usage events that the load sends.
class ServerSettingsLoadTest : public LocalServiceApiTest {
 protected:
  ServerSettingsLoadTest() {
    desktop->SetServer("127.0.0.1", std::to_string(Service().Port()));
    desktop->Registry = std::make_shared<TAppRegistry>([] { return std::string("ann"); });
    // Removes settings an earlier test may have given the service, so every test starts from an
    // empty page.
    Service().Admin("/admin/settings/clear");
    AccountServices().SendUsageEvent.Set([this](const std::string& e) { events.push_back(e); });
  }
  ~ServerSettingsLoadTest() override {
    // The handler points to this fixture and is removed before the fixture goes.
    AccountServices().SendUsageEvent.Set(nullptr);
    InetStatus().Stop();
    ResetMyWebPool();
  }
  int PageRequests() {
    int count = 0;
    for (const std::string& r : Service().Requests())
      count += r.rfind("/dev/desktopapi.jsp", 0) == 0;
    // rfind at position 0 tests for a prefix, and the comparison adds 0 or 1. Requests to other
    // addresses, such as the ping page, are left out.
    return count;
  }
  std::string Local() const { return "http://127.0.0.1:" + std::to_string(Service().Port()); }
  // Loads the page anew, as a new run would.
  bool LoadAgain() {
    // Without this GetWSDLType would answer from the load already done.
    desktop->FAPISettingsLoaded = false;
    // Cleared by hand so that a value from one case cannot show up in the next.
    desktop->Update.oldUpdate = desktop->Update.criticalUpdate = false;
    desktop->Update.link.clear();
    desktop->wsdlType = TWSDLType::wtAxis;  // the load starts from jax
    return GetWSDLType();
  }
  // What the page may change, as text; "default" for the built-in address.
  std::map<std::string, std::string> Settings() {
    const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // Indexed by the number of the enum value, so the order must match that of TWSDLType.
    const char* variants[] = {"axis1", "axis2", "jax"};
    Registry machine(RegRoot::LocalMachine);
    const std::string address = desktop->ApiAddr();
    return {{"oldUpdate", flag(desktop->Update.oldUpdate)},
            {"link", desktop->Update.link},
            {"criticalUpdate", flag(desktop->Update.criticalUpdate)},
            {"ssl", flag(desktop->AllowSSLFromAPI)},
            {"sendEvent", flag(desktop->GASendEvent)},
            {"sendException", flag(desktop->GASendException)},
            {"eventId", desktop->GASendEventTrackingID},
            {"exceptionId", desktop->GASendExceptionTrackingID},
            {"appName", desktop->GASendAppName},
            {"filter", desktop->GASendFilter},
            {"downtime", flag(desktop->Downtime)},
            {"downtimeMessage", desktop->DowntimeMessage},
            {"mediaSearch", machine.ReadString("Software\\Vexil", "CheckMediaSearch").value_or("")},
            {"endpoint", address == desktop->apiAddrDefault ? "default" : address},
            {"variant", variants[static_cast<int>(desktop->wsdlType)]}};
  }

  std::vector<std::string> events;
};

TEST_F(ServerSettingsLoadTest, EachKeyOfThePageHasItsEffectAndItsDefault) {
  using TLines = std::vector<std::pair<std::string, std::string>>;
  // The text used when the page announces maintenance without a message of its own.
  const std::string down =
      "Vexil is down for maintenance. We expect to be back soon. Thank you for your patience.";
  // The service's own address, port included. An endpoint there is accepted, as is one on the
  // service's domain. A host that merely begins with that domain, an address with a user part and
  // a scheme such as ftp leave the default.
  const std::string local = Local();
  struct TCase {
    const char* name;
    TLines lines;  // through /admin/setting, in order
    // Holds the differences from the defaults only; every other setting must keep its default.
    std::map<std::string, std::string> changed;
    const char* source = "";  // the install source and whether it is reported
  };
  // Most switches take "true" or "1" in any case and keep their default on anything else.
  // critical.update refuses "1", and an unreadable media.search is written as "False". A key is
  // looked up in four forms, and the first one found wins: with version and source, with source,
  // with version, plain. So "google.app.name.web" beats "google.app.name.4012" when the install
  // source is "web", and is ignored when there is none.
  const TCase cases[] = {
      {"empty page", {}, {}},
      {"old update",
       {{"update.old", "true"}},
       {{"oldUpdate", "1"}, {"link", std::string(build::kWebSite) + "/download.jsp"}}},
      {"old update with its link",
       {{"update.old", "1"}, {"update.link", "http://dl.example/v.exe"}},
       {{"oldUpdate", "1"}, {"link", "http://dl.example/v.exe"}}},
      {"a link without the old update", {{"update.link", "http://dl.example/v.exe"}}, {}},
      {"unreadable old update", {{"update.old", "maybe"}}, {}},
      {"api over https", {{"api.via.https", "TRUE"}}, {{"ssl", "1"}}},
      {"api over https unreadable", {{"api.via.https", "yes"}}, {}},
      {"usage switches",
       {{"google.send.event", "1"}, {"google.send.exception", "true"}},
       {{"sendEvent", "1"}, {"sendException", "1"}}},
      {"unreadable usage switches keep their defaults",
       {{"google.send.event", "perhaps"}, {"google.send.exception", "-"}},
       {}},
      {"one tracking id for both",
       {{"google.tracking.id", "UA-1"}},
       {{"eventId", "UA-1"}, {"exceptionId", "UA-1"}}},
      {"the own ids win",
       {{"google.tracking.id.event", "UA-2"},
        {"google.tracking.id", "UA-1"},
        {"google.tracking.id.exception", "UA-3"}},
       {{"eventId", "UA-2"}, {"exceptionId", "UA-3"}}},
      {"app name and filter",
       {{"google.app.name", "Vexil"}, {"google.filter", "Upload"}},
       {{"appName", "Vexil"}, {"filter", "Upload"}}},
      {"critical update", {{"critical.update", "True"}}, {{"criticalUpdate", "1"}}},
      {"critical update is only the word", {{"critical.update", "1"}}, {}},
      {"downtime", {{"downtime", "true"}}, {{"downtime", "1"}, {"downtimeMessage", down}}},
      {"downtime with its message",
       {{"downtime", "1"}, {"downtime.message", "Back at ten"}},
       {{"downtime", "1"}, {"downtimeMessage", "Back at ten"}}},
      {"a message without downtime", {{"downtime.message", "Back at ten"}}, {}},
      {"a key run together is another key", {{"nodowntime", "true"}}, {}},
      {"a value holding a key",
       {{"google.app.name", "off downtime=1"}},
       {{"appName", "off downtime=1"}}},
      {"media search", {{"media.search", "true"}}, {{"mediaSearch", "True"}}},
      {"media search unreadable", {{"media.search", "on"}}, {{"mediaSearch", "False"}}},
      {"variant axis1", {{"variant", "axis1"}}, {{"variant", "axis1"}}},
      {"variant axis2", {{"variant", "axis2"}}, {{"variant", "axis2"}}},
      {"variant in capitals", {{"variant", "AXIS2"}}, {}},
      {"endpoint on the api host",
       {{"endpoint", local + "/jax3/Other"}},
       {{"endpoint", local + "/jax3/Other"}}},
      {"endpoint on the service's domain",
       {{"endpoint", "https://api2.corvane.com/jax3/D"}},
       {{"endpoint", "https://api2.corvane.com/jax3/D"}}},
      {"endpoint elsewhere", {{"endpoint", "http://corvane.com.evil.example/jax3/D"}}, {}},
      {"endpoint with user information",
       {{"endpoint", "http://api.corvane.com@evil.example/"}},
       {}},
      {"endpoint of another scheme", {{"endpoint", "ftp://127.0.0.1/jax3/D"}}, {}},
      {"values run to the line end", {{"google.filter", "a=b=c"}}, {{"filter", "a=b=c"}}},
      // Lookup: the version runs together ("4012"), the source only when set.
      {"version tag wins",
       {{"google.app.name", "plain"}, {"google.app.name.4012", "tagged"}},
       {{"appName", "tagged"}}},
      {"another version is another key", {{"google.app.name.4011", "old"}}, {}},
      {"source and version win over both",
       {{"google.app.name.4012", "version"},
        {"google.app.name.web", "source"},
        {"google.app.name.4012.web", "both"},
        {"google.app.name", "plain"}},
       {{"appName", "both"}},
       "web"},
      {"source wins over version",
       {{"google.app.name.4012", "version"}, {"google.app.name.web", "source"}},
       {{"appName", "source"}},
       "web"},
      {"source forms only with a source",
       {{"google.app.name.web", "source"}, {"google.app.name", "plain"}},
       {{"appName", "plain"}}},
      {"old form: the version follows the key",
       {{"variant", "jax"}, {"variant4012", "axis2"}, {"variant.4012", "axis1"}},
       {{"variant", "axis2"}}},
  };
  Registry machine(RegRoot::LocalMachine);
  ASSERT_TRUE(LoadAgain());
  // Taken from an empty page, as the base that each case's changes are laid over.
  const std::map<std::string, std::string> defaults = Settings();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Service().Admin("/admin/settings/clear");
    for (const auto& [key, value] : c.lines)
      Service().Admin("/admin/setting", {{"key", key}, {"value", value}});
    // Written for each case, as an empty text where there is no source, so "web" does not carry
    // over to the next one.
    machine.WriteString("Software\\Vexil", "Source", c.source);
    // A page without media.search writes nothing here, so the value of an earlier case would
    // otherwise remain.
    machine.DeleteValue("Software\\Vexil", "CheckMediaSearch");
    ASSERT_TRUE(LoadAgain());
    std::map<std::string, std::string> expected = defaults;
    for (const auto& [field, value] : c.changed) expected[field] = value;
    EXPECT_EQ(Settings(), expected);
  }
}

TEST_F(ServerSettingsLoadTest, APageThatDoesNotReadLeavesTheDefaultsAndStillCounts) {
  const struct {
    const char* name;
    const char* kind;
    // A string with its own length and not a char pointer, because the binary page starts with a
    // NUL.
    std::string text;
    std::map<std::string, std::string> changed;
  } cases[] = {
      {"empty", "reply", "", {}},
      {"binary", "reply", std::string("\0\xff\x01=\x02\n\x80", 7), {}},
      {"not found", "http404", "", {}},
      {"server error", "http500", "", {}},
      {"dropped", "drop", "", {}},
      // A page written with CR LF lines reads as one written with LF.
      {"CR LF lines",
       "reply",
       "downtime=true\r\napi.via.https=1\r\ngoogle.send.event=true\r\n",
       {{"downtime", "1"},
        {"ssl", "1"},
        {"sendEvent", "1"},
        {"downtimeMessage",
         "Vexil is down for maintenance. We expect to be back soon. Thank you for your "
         "patience."}}},
      // A key given twice: the first line counts.
      {"key twice", "reply", "google.filter=first\ngoogle.filter=second", {{"filter", "first"}}},
  };
  ASSERT_TRUE(LoadAgain());
  const std::map<std::string, std::string> defaults = Settings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the request log, so the count below covers this case alone.
    Service().Admin("/admin/requests/clear");
    // Replaces a single answer for the page: "reply" sends the given text, the other kinds fail in
    // their own way.
    Service().ScriptFault("/dev/desktopapi.jsp", c.kind, 1, c.text);
    clock.ClearSleeps();
    ASSERT_TRUE(LoadAgain());
    // A page that fails still counts as loaded, so a broken service neither holds up the start nor
    // is asked again by the next caller.
    EXPECT_TRUE(desktop->FAPISettingsLoaded);
    EXPECT_EQ(PageRequests(), 1) << "loaded at the first attempt";
    std::map<std::string, std::string> expected = defaults;
    for (const auto& [field, value] : c.changed) expected[field] = value;
    EXPECT_EQ(Settings(), expected);
  }
}

TEST_F(ServerSettingsLoadTest, TheAddressesCarryThePortAndTheLoadHappensOncePerRun) {
  EXPECT_TRUE(GetWSDLType());
  const std::string base = "http://127.0.0.1:" + std::to_string(Service().Port()) + "/";
  EXPECT_EQ(desktop->apiAddrDefault, base + "jax3/DesktopApp");
  EXPECT_EQ(InetStatus().ApiServerInfo().URL(), base + "dev/ping.jsp");
  EXPECT_TRUE(desktop->FAPISettingsLoaded);
  EXPECT_NE(MyWebPool(), nullptr);
  // A second caller, also one that waited for the first, answers at once.
  auto later = std::async(std::launch::async, [] { return GetWSDLType(); });
  EXPECT_TRUE(later.get());
  // Outside maintenance no amount of time brings a second read; the count below stays at 1.
  clock.Advance(std::chrono::minutes(5));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 1);
  EXPECT_TRUE(events.empty()) << "no usage event without an installation";
}

// A caller that comes while the page is being read waits for that load and
// answers from it.
TEST_F(ServerSettingsLoadTest, ASecondCallerDuringTheLoadWaitsForItAndReadsNothingItself) {
  Service().ScriptFault("/dev/desktopapi.jsp", "delay", 1, "", 300);
  auto first = std::async(std::launch::async, [] { return GetWSDLType(); });
  // Waits until the service has seen the request. The second call then surely starts while the
  // delayed first load is still under way.
  ASSERT_TRUE(Eventually([&] { return PageRequests() == 1; }));
  auto second = std::async(std::launch::async, [] { return GetWSDLType(); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  // One request for two callers shows that the second used the result of the first.
  EXPECT_EQ(PageRequests(), 1);
  EXPECT_TRUE(desktop->FAPISettingsLoaded);
}

TEST_F(ServerSettingsLoadTest, DuringMaintenanceThePageIsReadAgainEveryTenSeconds) {
  Service().Admin("/admin/setting", {{"key", "downtime"}, {"value", "true"}});
  ASSERT_TRUE(GetWSDLType());
  EXPECT_TRUE(desktop->Downtime);
  // From here only the test moves the clock (the probes ran it on).
  InetStatus().Stop();
  // Ten seconds after the first load the page is due again, which makes the second request.
  clock.Advance(std::chrono::seconds(10));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 2);
  EXPECT_TRUE(desktop->Downtime) << "still announced";

  // The service has ended the maintenance from here on, but the desktop cannot know it before its
  // next successful read.
  Service().Admin("/admin/setting", {{"key", "downtime"}, {"value", "false"}});
  clock.Advance(std::chrono::seconds(9));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 2) << "not before 10 s";
  EXPECT_TRUE(desktop->Downtime);
  // A reload that fails keeps what the last one said.
  Service().ScriptFault("/dev/desktopapi.jsp", "http500");
  // Completes the ten seconds since the second read, 9 and 1, so the third request goes out and
  // meets the scripted error. In contrast to a first load that fails, the earlier answer stays and
  // the defaults do not come back.
  clock.Advance(std::chrono::seconds(1));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 3);
  EXPECT_TRUE(desktop->Downtime);
  // The fourth request is the first to read the changed page.
  clock.Advance(std::chrono::seconds(10));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 4);
  EXPECT_FALSE(desktop->Downtime) << "the end of the maintenance is seen";
  clock.Advance(std::chrono::seconds(10));
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 4) << "once it ended, the page is not read again";
}

TEST_F(ServerSettingsLoadTest, AfterAnInstallationTheLoadSendsItsUsageEvent) {
  const struct {
    std::vector<std::string> switches;
    const char* event;
  } cases[] = {{{"-install"}, "Install"}, {{"-update"}, "Update"}};
  for (const auto& c : cases) {
    events.clear();
    desktop->Params.afterInstall = true;
    // afterInstall is set in both cases, so afterUpdate alone decides which event is sent. The
    // flags are set directly; the switch text serves only to choose between them.
    desktop->Params.afterUpdate = c.switches[0] == "-update";
    // The event belongs to a load, and a finished load is not repeated, so the second case needs a
    // new one.
    ASSERT_TRUE(LoadAgain());
    EXPECT_EQ(events, std::vector<std::string>{c.event});
  }
}

TEST_F(ServerSettingsLoadTest, AStopWhileWaitingAtTheGateEndsTheLoadAtOnce) {
  // Set before the call, so the load gives up before it sends any request.
  desktop->stopProcess = true;
  EXPECT_FALSE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 0);
  // A load that was stopped is not marked as done, in contrast to one that failed, so the next
  // call can load normally.
  EXPECT_FALSE(desktop->FAPISettingsLoaded);
  // The next call starts over.
  desktop->stopProcess = false;
  EXPECT_TRUE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 1);
}

}  // namespace
}  // namespace vexil::test
