#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "foundation/InterfaceController.h"
#include "foundation/MyProcSystem.h"
#include "foundation/TextTable.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "foundation/tests/FakeSystem.h"
#include "platform/Trash.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ZipArchive.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using test::FakeSystem;

using ShellTest = test::ControllerTest;

// The NT flag is as much part of the key as the numbers: 4.0 is vwNT4 with it and vw95 without. A
// pair outside the table gives vwUnknown instead of the nearest known system, as 5.3, 6.3 and the
// negative minor show.
TEST(OSVersion, VersionRecordsMapToTheKnownSystems) {
  struct Case {
    bool nt;
    int major, minor;
    TOSVersion expected;
  };
  const Case cases[] = {
      {true, 3, 51, TOSVersion::vwNT3},     {true, 4, 0, TOSVersion::vwNT4},
      {false, 4, 0, TOSVersion::vw95},      {false, 4, 10, TOSVersion::vw98},
      {false, 4, 90, TOSVersion::vwME},     {false, 4, 3, TOSVersion::vwUnknown},
      {true, 5, 0, TOSVersion::vwW2K},      {true, 5, 1, TOSVersion::vwXP},
      {true, 5, 2, TOSVersion::vw2003},     {true, 5, 3, TOSVersion::vwUnknown},
      {true, 6, 0, TOSVersion::vwVista},    {true, 6, 1, TOSVersion::vwWin7},
      {true, 6, 2, TOSVersion::vwWin8},     {true, 6, 3, TOSVersion::vwUnknown},
      {true, 10, 0, TOSVersion::vwUnknown}, {true, 2, 0, TOSVersion::vwUnknown},
      {true, 6, -1, TOSVersion::vwUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TInterfaceController::OSVersionOf({c.nt, c.major, c.minor}), c.expected)
        << c.major << "." << c.minor << (c.nt ? " NT" : "");
  }
}

TEST_F(ShellTest, RunningLinuxIsWindows7AndAFailingQueryUnknown) {
  EXPECT_EQ(controller.GetOSVersion(), TOSVersion::vwWin7);
  // From here the queries go to the fake, which has no version record yet. The same controller now
  // gives another answer, so the version must not be kept from the first call.
  FakeSystem system;
  EXPECT_EQ(controller.GetOSVersion(), TOSVersion::vwUnknown);
}

TEST_F(ShellTest, ComputerNameFallsBackOnlyWhenItCannotBeRead) {
  FakeSystem system;
  EXPECT_EQ(controller.GetComputerName(), "SyncUser1");
  // At 27 characters the name is longer than the 15 a Windows computer name may have, and it has
  // to come back uncut.
  system.hostName = "build-host-with-a-long-name";
  EXPECT_EQ(controller.GetComputerName(), "build-host-with-a-long-name");
}

TEST_F(ShellTest, VolumeSerialIsTheMachineIdAsUnsignedDecimal) {
  FakeSystem system;
  EXPECT_EQ(controller.GetVolumeSN("/"), "0");
  // The first eight hex digits make the number: ffffffff is 4294967295, where a signed 32-bit
  // reading would give -1 and the last eight digits 0. An id that is unset or is not hex gives
  // "0".
  system.machineId = "ffffffff00000000\n";
  EXPECT_EQ(controller.GetVolumeSN("/"), "4294967295");
  system.machineId = "not-hex!";
  EXPECT_EQ(controller.GetVolumeSN("/home"), "0");
}

TEST_F(ShellTest, WinPlatformNamesTheVersionAnd64BitProcessors) {
  FakeSystem system;
  // The "6.1" in every expected text comes from this record, which a new FakeSystem lacks. Only
  // x86_64 and ia64 fill the processor part; for other machines, aarch64 included, it stays empty
  // between its semicolons.
  system.version = kLinuxVersionRecord;
  const std::pair<const char*, const char*> cases[] = {
      {"x86_64", "Windows NT 6.1; Win64; x64;"},
      {"ia64", "Windows NT 6.1; Win64; x64;"},
      {"aarch64", "Windows NT 6.1; ;"},
      {"i686", "Windows NT 6.1; ;"},
  };
  for (const auto& [machine, platform] : cases) {
    system.machine = machine;
    EXPECT_EQ(TMyProc::GetWinPlatform(), platform) << machine;
  }
}

// An entry without a protocol serves all of them, and an http= entry is found wherever it stands
// in the list. Entries for other protocols and a host without a port give no proxy, and text after
// a space is dropped.
TEST_F(ShellTest, ProxyListGivesTheHttpProxyOrTheOneForAllProtocols) {
  struct Case {
    const char* list;
    const char* server;
    int port;
  };
  const Case cases[] = {
      {"", "", 0},
      {"proxy.lan:3128", "proxy.lan", 3128},
      {"http=web.lan:8080;https=tls.lan:8443", "web.lan", 8080},
      {"https=tls.lan:8443;http=web.lan:8080", "web.lan", 8080},
      {"ftp=files.lan:21", "", 0},
      {"https=tls.lan:8443", "", 0},
      {"proxy.lan", "", 0},
      {"proxy.lan:3128 extra", "proxy.lan", 3128},
  };
  for (const auto& c : cases) {
    // Both outputs start with values no case expects, so a list without a usable entry must clear
    // them and not merely leave them alone.
    std::string server = "old";
    int port = 1;
    TMyProc::ReadProxyList(c.list, server, port);
    EXPECT_EQ(server, c.server) << c.list;
    EXPECT_EQ(port, c.port) << c.list;
  }
  // Finding no proxy is a normal result and stays out of the log, unlike the unreadable ports of
  // the next test.
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(ShellTest, BadProxyPortIsLoggedAndSetsNothing) {
  // The three ports fail in different ways: letters, nothing after the colon, and a number too
  // large for a 32-bit int. Each must clear both outputs and write one log line.
  for (const char* list : {"proxy.lan:http", "proxy.lan:", "http=web.lan:99999999999"}) {
    std::string server = "old";
    int port = 1;
    TMyProc::ReadProxyList(list, server, port);
    EXPECT_EQ(server, "") << list;
    EXPECT_EQ(port, 0) << list;
  }
  const auto lines = LoggedLines();
  ASSERT_EQ(lines.size(), 3u);
  // The line carries the name SetIEProxy even though ReadProxyList was called directly, which
  // matters when searching a log.
  EXPECT_NE(lines[0].find("TMyProc.SetIEProxy"), std::string::npos) << lines[0];
}

TEST_F(ShellTest, SetProxyReadsTheProxyVariables) {
  // A struct local to the test is enough because SetProxy works with a type that offers Server and
  // Port, not with one fixed options class.
  struct ProxyOptions {
    std::string Server;
    int Port = 0;
  } options;
  // Scheme, user, password and closing slash are stripped, leaving cache.lan and 3128. With both
  // variables set, the https one must not win, which would show as port 443.
  setenv("http_proxy", "http://user:pw@cache.lan:3128/", 1);
  setenv("https_proxy", "http://tls.lan:443", 1);
  TMyProc::SetProxy(options);
  // The environment belongs to the whole process, so the variables go as soon as the call has read
  // them.
  unsetenv("http_proxy");
  unsetenv("https_proxy");
  EXPECT_EQ(options.Server, "cache.lan");
  EXPECT_EQ(options.Port, 3128);
}

TEST_F(ShellTest, RecycleBinDeletesAndMissingItemsCountAsDeleted) {
  // Records the pauses. The four counted at the end come from two missing items, one file and one
  // folder, so a missing item is paused for as well.
  test::FakeClock clock;
  EXPECT_TRUE(controller.DeleteToRecycleBin((sandbox.Root() / "gone.txt").string(), true));
  EXPECT_TRUE(controller.DeleteToRecycleBin((sandbox.Root() / "gone.txt").string(), false));

  const fs::path file = sandbox.WriteFile("sync/report.doc", "text");
  EXPECT_TRUE(controller.DeleteToRecycleBin(file.string(), true));
  EXPECT_FALSE(fs::exists(file));
  // The trash has the freedesktop layout: the item itself under files and a .trashinfo record of
  // the same name under info.
  EXPECT_EQ(test::Sandbox::ReadFile(fs::path(TrashFolder()) / "files" / "report.doc"), "text");
  EXPECT_TRUE(fs::exists(fs::path(TrashFolder()) / "info" / "report.doc.trashinfo"));

  const fs::path folder = sandbox.Dir("sync/old");
  sandbox.WriteFile("sync/old/a.txt", "a");
  // With false as the second argument the folder goes for good, contents included, and nothing of
  // it may turn up in the trash.
  EXPECT_TRUE(controller.DeleteToRecycleBin(folder.string(), false));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(fs::path(TrashFolder()) / "files" / "old"));
  EXPECT_EQ(clock.Sleeps().size(), 4u);  // the pause before each deletion
}

TEST_F(ShellTest, EmptyLinkShowsTheErrorBoxAndStartsNothing) {
  test::RecordingOpener opener(sandbox);
  test::ScriptedDialogs dialogs;
  dialogs.Answer(mrOk);
  // The second argument asks for a thread of its own, yet the box must have been shown by the time
  // the call returns: the count below is read without waiting.
  controller.OpenInternetExplorer("", true, false);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().type, mtError);
  EXPECT_EQ(dialogs.Last().text, TranslatedText("Errors", "emptyLink"));
  EXPECT_EQ(dialogs.Last().caption, TranslatedText("Captions", "emptyLinkErr"));
  EXPECT_TRUE(opener.Calls().empty());
}

TEST_F(ShellTest, LinksReachTheOpenerUnchangedAsOneArgument) {
  using Calls = std::vector<std::vector<std::string>>;
  test::RecordingOpener opener(sandbox);
  // The link holds characters a shell would act on: &, $(...), a semicolon, backticks and a pipe.
  // Arriving as one unchanged argument shows that no shell reads it on the way.
  const std::string url = "https://vexil.test/payment.jsp?ref=a&b=$(id);`x` | y";
  controller.OpenInternetExplorer(url, false, false);
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{url}}));
  controller.OpenInternetExplorer(url + "#thread", true, true);
  EXPECT_EQ(opener.WaitForCalls(2).size(), 2u);
  // The opening thread reads the environment, which the next test's sandbox changes.
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));
}

// A machine without the desktop's opener opens nothing: the user reads why
// in an error box, whether the link opens on the caller's thread or its own.
TEST_F(ShellTest, WithoutTheDesktopsOpenerTheUserIsToldWhatIsMissing) {
  const std::string url = "https://vexil.test/payment.jsp";
  const std::string folder = sandbox.Dir("sync/Photos").string();
  // Copied into a string because the pointer getenv returns need not stay valid once setenv
  // changes the variable.
  const std::string path = std::getenv("PATH");
  setenv("PATH", sandbox.Dir("empty").c_str(), 1);
  test::ScriptedDialogs dialogs;
  const struct {
    const char* what;
    std::function<void()> open;
    std::string target;
    const char* caption;
    const char* text;
  } cases[] = {
      {"a link", [&] { controller.OpenInternetExplorer(url, false, false); }, url, "openBrowserErr",
       "openBrowser"},
      {"a link on its own thread", [&] { controller.OpenInternetExplorer(url, true, false); }, url,
       "openBrowserErr", "openBrowser"},
      {"a folder", [&] { controller.BrowseFolder(folder, false, false); }, folder + "/",
       "browseFolderErr", "BrowseFolder"},
  };
  // Counts the boxes of all cases so far, since the dialogs object lives across the loop and its
  // count keeps growing.
  std::size_t shown = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.Answer(mrOk);
    c.open();
    // The second case shows its box from another thread, so the count may rise only after open()
    // has returned.
    ASSERT_TRUE(test::Eventually([&] { return dialogs.Count() == shown + 1; }));
    ++shown;
    const TMessageDialogRequest box = dialogs.Last();
    EXPECT_EQ(box.type, mtError);
    EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK}));
    EXPECT_EQ(box.caption, TranslatedText("Captions", c.caption));
    EXPECT_EQ(box.text, TranslatedText("Errors", c.text) + ":\n" + c.target + "\n\n" +
                            "The desktop's opener xdg-open is not installed. Install the "
                            "package xdg-utils (sudo apt install xdg-utils).");
  }
  // PATH may change only after these threads have ended, because setenv must not run while another
  // thread reads the environment.
  EXPECT_TRUE(WaitForShellThreads(std::chrono::seconds(10)));

  setenv("PATH", path.c_str(), 1);
  test::RecordingOpener opener(sandbox);
  controller.OpenInternetExplorer(url, false, false);
  EXPECT_EQ(opener.WaitForCalls(1).size(), 1u);
  EXPECT_EQ(dialogs.Count(), shown) << "an opener that starts shows nothing";
}

TEST_F(ShellTest, ShellExecuteStartsTheProgramWithItsParametersWithoutAShell) {
  using Calls = std::vector<std::vector<std::string>>;
  test::RecordingOpener opener(sandbox);
  // Follows the Windows convention that a result above 32 means started and anything up to 32 is
  // an error. The parameters split at spaces, quotes hold "/a b/c" together and are removed, and
  // ";rm" is passed on as plain text.
  EXPECT_GT(controller.ShellExecute("xdg-open", "-silent \"/a b/c\" ;rm"), 32);
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{"-silent", "/a b/c", ";rm"}}));
  EXPECT_LE(controller.ShellExecute("vexil-no-such-installer", ""), 32);
}

TEST_F(ShellTest, BrowseFolderOpensExistingFoldersOnly) {
  using Calls = std::vector<std::vector<std::string>>;
  test::RecordingOpener opener(sandbox);
  const fs::path folder = sandbox.Dir("sync/Photos");
  // The empty and the missing path go first, so a call made for either would show up beside the
  // single expected one. The folder that is opened gets a closing slash.
  controller.BrowseFolder("", true, false);
  controller.BrowseFolder((sandbox.Root() / "missing").string(), true, false);
  controller.BrowseFolder(folder.string(), true, true);
  EXPECT_EQ(opener.WaitForCalls(1), (Calls{{folder.string() + "/"}}));
  // Once the program is stopping, the call throws instead of opening the folder, and on the
  // caller's thread the exception reaches the caller.
  desktop->stopProcess = true;
  EXPECT_THROW(controller.BrowseFolder(folder.string(), false, false), TExitException);
}

TEST_F(ShellTest, UnzipRefusesArchivesThatClimbOut) {
  const fs::path good = sandbox.Dir("zips") / "good.zip";
  const fs::path bad = sandbox.Dir("zips") / "bad.zip";
  test::WriteZip(good, {{"lang/en.xml", "<en/>"}});
  // The acceptable entry stands first, so its absence afterwards shows that the whole archive is
  // refused and not just the entry that climbs.
  test::WriteZip(bad, {{"ok.txt", "ok"}, {"../../escaped.txt", "x"}});
  // Only the path is formed here; Unzip has to create this folder and the lang folder inside it.
  const fs::path to = sandbox.Root() / "unpacked";
  EXPECT_TRUE(controller.Unzip(good.string(), to.string()));
  EXPECT_EQ(test::Sandbox::ReadFile(to / "lang/en.xml"), "<en/>");
  EXPECT_FALSE(controller.Unzip(bad.string(), to.string()));
  EXPECT_FALSE(fs::exists(to / "ok.txt"));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "escaped.txt"));
  const auto lines = LoggedLines();
  // One line for two archives: the good one must log nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("TInterfaceController.Unzip|||"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Unsafe entry in archive: ../../escaped.txt"), std::string::npos);
}

TEST_F(ShellTest, FreeSpaceOfMissingFoldersAndFilesIsThatOfTheirDrive) {
  // Starting at -1 makes a call that returns true without setting the value fail the check below.
  std::int64_t free = -1;
  EXPECT_TRUE(controller.GetFreeSpace((sandbox.Root() / "no/such/deep").string(), free));
  EXPECT_GT(free, 0);
  EXPECT_GT(controller.GetFreeSpace(sandbox.WriteFile("f.bin", "x").string()), 0);
}

TEST_F(ShellTest, ComInitialisationPairsPerThread) {
  // As in COM, 0 means first initialisation and 1 means already initialised on this thread. The
  // second thread gets 0 because the count is its own. Both calls here need their own
  // CoUninitialize before the thread can start at 0 again.
  EXPECT_EQ(controller.CoInitializeEx(0), 0);
  EXPECT_EQ(controller.CoInitializeEx(0), 1);
  std::thread([&] { EXPECT_EQ(controller.CoInitializeEx(0), 0); }).join();
  controller.CoUninitialize();
  controller.CoUninitialize();
  EXPECT_EQ(controller.CoInitializeEx(0), 0);
  controller.CoUninitialize();
  EXPECT_EQ(controller.KillThread(~std::uintptr_t{0}), 0);
}

// A thread that runs until the test releases it.
class HeldThread : public TThread {
 public:
  ~HeldThread() override {
    // Release has to come first: Execute waits on the future and not on the terminate flag, so
    // waiting before it would never end. The wait belongs in this destructor because the thread
    // uses members that are destroyed right after it.
    release_.set_value();
    TerminateAndWait();
  }

 protected:
  void Execute() override { released_.wait(); }

 private:
  std::promise<void> release_;
  // Must stay below release_, since members are initialised in the order they are declared and
  // this one takes its future from the promise.
  std::shared_future<void> released_ = release_.get_future().share();
};

TEST_F(ShellTest, SafeWaitForSkipsThreadsToldToStopAndThoseThatCannotBeWaitedFor) {
  HeldThread running;
  running.Start();
  // Sets only the request to stop, which Execute never looks at. SafeWaitFor must therefore return
  // without waiting, because the thread is released only by its destructor at the end of the test.
  running.Terminate();
  controller.SafeWaitFor(running);  // returns although the thread still runs
  EXPECT_FALSE(running.Finished());

  HeldThread never;  // never started: waiting for it raises EThread, which is ignored
  controller.SafeWaitFor(never);
}

TEST_F(ShellTest, MainThreadWaitHandlesMessagesAndStops) {
  test::FakeClock clock;
  desktop->FLoggedIn = true;
  int handled = 0;
  const WindowHandle window = Bus().CreateWindow(MainLoop(), [&](Message&) -> LResult {
    ++handled;
    return 0;
  });
  // Posted before the wait begins, so it can be handled only if the wait itself works through the
  // main loop's messages.
  Bus().PostMessage(window, WM_USER, 0, 0);
  controller.MySleepEx(25, false);
  EXPECT_EQ(handled, 1);
  // The wait is cut into slices of at most 10 ms with the rest last: 25 becomes 10, 10 and 5.
  EXPECT_EQ(clock.Sleeps(), (std::vector<IClock::Duration>{std::chrono::milliseconds(10),
                                                           std::chrono::milliseconds(10),
                                                           std::chrono::milliseconds(5)}));
  desktop->FLoggedIn = false;
  EXPECT_THROW(controller.MySleepEx(25, false), TUnjoinException);
  // FLoggedIn is still false here, so both reasons to break off apply, and stopping the program
  // must win over being signed out. The next two calls show that this holds for either value of
  // the second argument.
  desktop->stopProcess = true;
  EXPECT_THROW(controller.MySleepEx(25, false), TExitException);
  EXPECT_THROW(controller.MySleepEx(25, true), TExitException);
  Bus().DestroyWindow(window);
}

}  // namespace
}  // namespace vexil
