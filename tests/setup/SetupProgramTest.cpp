// A new user installs the product with Dorlan (language, Next, Install on
// the wizard's screen), the installed client starts; a silent Dorlan
// updates it in place and starts it again; Uninstall removes it all. The
// programs run as they are built, in a sandbox whose install root, machine
// folder, home and XDG folders are the test's, with the stand-in service
// taking the pings and a recording opener taking the survey page.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/VncScreen.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TBox = VncScreen::TBox;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil";
constexpr const char* kOsmiraClass = "CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}";

// The running processes of the program file `exe`: pid and arguments.
std::vector<std::pair<pid_t, std::vector<std::string>>> ProcessesOf(const fs::path& exe) {
  std::vector<std::pair<pid_t, std::vector<std::string>>> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code failed;
    if (fs::read_symlink(entry.path() / "exe", failed) != exe) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    found.emplace_back(std::stoi(name), args);
  }
  return found;
}

std::vector<std::string> Pings(LocalServiceLauncher& service) {
  std::vector<std::string> queries;
  std::istringstream lines(service.Get("/admin/requests"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("/desktop_stats.jsp\t"))
      queries.push_back(line.substr(line.rfind('\t') + 1));
  }
  return queries;
}

class SetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = sandbox.Root() / "root";
    installDir = root / "opt/Vexil";
    setenv("VEXIL_INSTALL_ROOT", root.c_str(), 1);
    setenv("VEXIL_STATS_SITE", service.BaseUrl().c_str(), 1);
    setenv("LANG", "C", 1);
    const fs::path suppressions = sandbox.WriteFile("vnc.supp", "leak:libqvnc.so\n");
    const char* options = std::getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS",
           ((options ? std::string(options) + ":" : "") + "suppressions=" + suppressions.string())
               .c_str(),
           1);
  }
  void TearDown() override {
    for (const auto& [pid, args] : ProcessesOf(installDir / "Vexil")) kill(pid, SIGKILL);
    unsetenv("VEXIL_INSTALL_ROOT");
    unsetenv("VEXIL_STATS_SITE");
  }

  // Starts `program` on a screen of its own.
  std::unique_ptr<ChildProcess> OnScreen(const std::string& program,
                                         const std::vector<std::string>& args) {
    port = FreeLoopbackPort();
    auto child = std::make_unique<ChildProcess>(
        program, args,
        std::vector<std::string>{"QT_QPA_PLATFORM=vnc:size=" + std::to_string(kWidth) + "x" +
                                 std::to_string(kHeight) + ":port=" + std::to_string(port)});
    screen = std::make_unique<VncScreen>(port, 60s);
    return child;
  }
  // The window at the screen's centre once it is at least `minWidth` wide.
  TBox WindowAtCentre(int minWidth) {
    std::optional<TBox> window;
    EXPECT_TRUE(Eventually(
        [&] {
          frame = screen->Grab();
          window = VncScreen::WindowAt(frame, kWidth / 2, kHeight / 2);
          return window && window->width >= minWidth;
        },
        60s));
    return window.value_or(TBox{});
  }
  // The buttons on the row `fromTop` pixels into the window.
  std::vector<TBox> ButtonsOnRow(const TBox& window, int fromTop) {
    return VncScreen::RunsOnRow(frame, window.top + fromTop, window.left + 1,
                                window.left + window.width - 1, 60);
  }
  void Click(const TBox& button) {
    screen->Click(button.left + button.width / 2, button.top + button.height / 2, 80ms);
  }
  // The wizard's place, taken on its welcome page (whose picture reaches
  // its top edge; later pages start below a dark line).
  void FindWizard() { wizard = WindowAtCentre(400); }
  // Clicks the wizard's main button (Next, Install, Uninstall), which
  // stands left of Cancel at the window's bottom right: its right part is
  // at 350 pixels from the window's left edge for any caption width up to
  // 100 pixels.
  void ClickMainButton() { screen->Click(wizard.left + 350, wizard.top + 338, 80ms); }
  bool OnLocationPage() {
    frame = screen->Grab();
    return frame.At(wizard.left + 100, wizard.top + 160) == 0xFFFFFFu;  // the folder field
  }

  // A new user's installation: English, Next, Install; Dorlan ends with 0.
  void InstallByClicks() {
    auto dorlan = OnScreen(VEXIL_DORLAN, {});
    const TBox language = WindowAtCentre(200);
    const auto row = ButtonsOnRow(language, 84);
    ASSERT_EQ(row.size(), 2u) << "OK and Cancel";
    Click(row[0]);
    ASSERT_TRUE(Eventually([&] { return WindowAtCentre(0).width >= 400; }, 60s));
    FindWizard();
    ClickMainButton();  // Next >
    ASSERT_TRUE(Eventually([&] { return OnLocationPage(); }, 30s));
    ClickMainButton();  // Install
    ASSERT_EQ(dorlan->Wait(180s), 0);
  }

  Sandbox sandbox;
  LocalServiceLauncher service;
  RecordingOpener opener{sandbox};
  int port = 0;
  TBox wizard;
  std::unique_ptr<VncScreen> screen;
  VncScreen::TFrame frame;
  fs::path root;
  fs::path installDir;
};

TEST_F(SetupProgramTest, InstalledStartedUpdatedAndRemovedWithNothingLeftBehind) {
  InstallByClicks();

  for (const char* file : {"Vexil", "Uninstall", "regsvr32", "Osmira.so", "Tovik.so", "Brell.so",
                           "libvexil-nautilus.so", "Icon/s_ok.ico"}) {
    EXPECT_TRUE(fs::is_regular_file(installDir / file)) << file;
  }
  Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Install_Dir"), installDir.string());
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Source"), "Sync");

  EXPECT_EQ(machine.ReadString("Software\\Vexil", "MultiLanguage"), "True");
  const std::string guid = machine.ReadString("Software\\Vexil", "guid").value_or("");
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(machine.ReadString(kEntryKey, "UninstallString"), (installDir / "Uninstall").string());
  EXPECT_EQ(machine.ReadString(kEntryKey, "DisplayVersion"), "1.2.29.26127");
  EXPECT_TRUE(Eventually(
      [] { return Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(kOsmiraClass); }));
  const std::string extensions = VEXIL_NAUTILUS_EXTENSION_DIR;
  EXPECT_EQ(fs::read_symlink(root / extensions.substr(1) / "libvexil-nautilus.so"),
            installDir / "libvexil-nautilus.so");
  EXPECT_TRUE(fs::exists(root / "usr/local/share/applications/Vexil/Vexil.desktop"));
  EXPECT_TRUE(fs::exists(root / "usr/local/share/applications/Uninstall Vexil.desktop"));
  EXPECT_TRUE(
      fs::exists(root / "usr/local/share/icons/hicolor/scalable/emblems/emblem-vexil-ok.svg"));
  EXPECT_EQ(Pings(service),
            std::vector<std::string>{
                "install=true&build=Sync122926127&tb=&langdesk=en&updated=False&guid=" + guid});
  // The client runs with the first installation's switches.
  std::vector<std::pair<pid_t, std::vector<std::string>>> clients;
  ASSERT_TRUE(
      Eventually([&] { return (clients = ProcessesOf(installDir / "Vexil")).size() == 1; }, 30s));
  EXPECT_EQ(clients[0].second, (std::vector<std::string>{"-install", "-runOnStartup", "-lngen"}));
  EXPECT_TRUE(Eventually([] { return fs::exists(AutostartEntryPath("Vexil")); }, 60s));

  // --- the silent update: the client closed, the files laid anew, the client again ---
  const pid_t first = clients[0].first;
  ChildProcess update(VEXIL_DORLAN, {"/silent"}, {"QT_QPA_PLATFORM=offscreen"});
  ASSERT_EQ(update.Wait(180s), 0);
  ASSERT_TRUE(Eventually(
      [&] {
        clients = ProcessesOf(installDir / "Vexil");
        return clients.size() == 1 && clients[0].first != first;
      },
      30s));
  EXPECT_EQ(clients[0].second, (std::vector<std::string>{"-update", "-norestart"}));
  EXPECT_EQ(
      Registry(RegRoot::LocalMachine, RegAccess::ReadOnly).ReadString("Software\\Vexil", "guid"),
      guid);
  EXPECT_EQ(Pings(service).size(), 1u) << "a silent run sends no ping";

  // --- the removal ---
  Registry(RegRoot::CurrentUser).WriteString("Software\\Vexil", "Login", "someone@example.com");
  auto uninstall = OnScreen((installDir / "Uninstall").string(), {});
  FindWizard();
  ClickMainButton();  // Uninstall
  ASSERT_EQ(uninstall->Wait(180s), 0);
  EXPECT_TRUE(ProcessesOf(installDir / "Vexil").empty()) << "the client was closed";
  EXPECT_FALSE(fs::exists(installDir)) << "nothing under opt/Vexil, the folder included";
  EXPECT_TRUE(LocalTree(root / "opt").empty());
  EXPECT_FALSE(fs::exists(root / "usr/local/share/applications/Vexil"));
  EXPECT_FALSE(fs::exists(root / "usr/local/share/applications/Uninstall Vexil.desktop"));
  EXPECT_FALSE(fs::exists(root / extensions.substr(1) / "libvexil-nautilus.so"));
  EXPECT_FALSE(
      fs::exists(root / "usr/local/share/icons/hicolor/scalable/emblems/emblem-vexil-ok.svg"));
  EXPECT_FALSE(fs::exists(sandbox.Home() / ".local/share/Vexil"));
  Registry after(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_FALSE(after.KeyExists("Software\\Vexil"));
  EXPECT_FALSE(after.KeyExists(kEntryKey));
  EXPECT_FALSE(Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(kOsmiraClass));
  EXPECT_FALSE(fs::exists(AutostartEntryPath("Vexil")));
  EXPECT_EQ(Registry(RegRoot::CurrentUser).ReadString("Software\\Vexil", "Login"),
            "someone@example.com");
  const auto pings = Pings(service);
  EXPECT_EQ(pings.back(), "install=false&build=Sync100&tb=&langdesk=en&");
  const auto calls = opener.WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{service.BaseUrl() + "/uninstall.jsp"});
}

TEST_F(SetupProgramTest, ASilentRemovalWithoutTheRecordedFolderOpensTheSurveyEvenWithFilesLeft) {
  InstallByClicks();
  // The icons' folder cannot be changed (a read-only mount over it), and
  // the installation folder is no longer recorded: the default one is used.
  const fs::path icons = installDir / "Icon";
  ASSERT_EQ(mount(icons.c_str(), icons.c_str(), nullptr, MS_BIND, nullptr), 0) << "needs root";
  ASSERT_EQ(mount(nullptr, icons.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Registry(RegRoot::LocalMachine).DeleteValue("Software\\Vexil", "Install_Dir");
  auto uninstall = OnScreen((installDir / "Uninstall").string(), {"/silent"});
  FindWizard();
  ClickMainButton();  // Uninstall: the walk runs at once, the uninstaller removes itself
  const int exit = uninstall->Wait(180s);
  umount2(icons.c_str(), MNT_DETACH);
  EXPECT_EQ(exit, 0);
  EXPECT_TRUE(fs::exists(icons / "s_ok.ico")) << "in use, left";
  EXPECT_FALSE(fs::exists(installDir / "Vexil"));
  EXPECT_FALSE(fs::exists(installDir / "Uninstall"));
  EXPECT_FALSE(Registry(RegRoot::LocalMachine, RegAccess::ReadOnly).KeyExists("Software\\Vexil"));
  const auto calls = opener.WaitForCalls(1);
  EXPECT_EQ(calls, std::vector<std::vector<std::string>>{{service.BaseUrl() + "/uninstall.jsp"}});
}

}  // namespace
}  // namespace vexil::test
