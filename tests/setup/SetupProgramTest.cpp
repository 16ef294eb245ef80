// A new user installs the product with Dorlan (language, Next, Install on
// the wizard's screen), the installed client starts; a silent Dorlan
// updates it in place and starts it again; Uninstall removes it all. The
// programs run as they are built, in a sandbox whose install root, machine
// folder, home and XDG folders are the test's, with the stand-in service
// taking the pings and a recording opener taking the survey page.
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/BuildSettings.h"
#include "iconext/nautilus/tests/NautilusHost.h"
#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/TestFiles.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "setup/tests/MachineState.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/VncScreen.h"

namespace vexil::test {
namespace {

// "Sync" and the version's digits, as the installer's ping names the build.
std::string BuildLabel() {
  std::string label = "Sync";
  for (const char* c = build::kVersionText; *c; ++c) {
    if (*c != '.') label += *c;
  }
  return label;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TBox = VncScreen::TBox;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil";
constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kOsmiraClass = "CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}";
// The classes of the three registered modules (Osmira, Tovik, Brell).
constexpr const char* kModuleClasses[] = {kOsmiraClass,
                                          "CLSID\\{5C1F1C0E-7B0A-4E53-9A6B-2F4E8D0C3A11}",
                                          "CLSID\\{A7D2E4B9-31C8-4F0D-8E25-6B9C0F1A4D72}"};
// The client's icon in the icon theme, at each size and as its drawing.
constexpr const char* kAppIconFiles[] = {
    "16x16/apps/vexil.png",   "22x22/apps/vexil.png",   "24x24/apps/vexil.png",
    "32x32/apps/vexil.png",   "48x48/apps/vexil.png",   "64x64/apps/vexil.png",
    "128x128/apps/vexil.png", "256x256/apps/vexil.png", "scalable/apps/vexil.svg"};
constexpr const char* kIdentifiersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
constexpr const char* kApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The running processes of the program file `exe`: pid and arguments.
std::vector<std::pair<pid_t, std::vector<std::string>>> ProcessesOf(const fs::path& exe) {
  std::vector<std::pair<pid_t, std::vector<std::string>>> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // By the link's text, or by the file it opens: a process that runs in
    // another mount namespace or under another root shows another text for
    // the same file. A process whose program file was removed or replaced
    // since it started is found by its text with " (deleted)" after it.
    std::error_code failed;
    const fs::path shown = fs::read_symlink(entry.path() / "exe", failed);
    if (shown != exe && shown.string() != exe.string() + " (deleted)" &&
        !fs::equivalent(entry.path() / "exe", exe, failed))
      continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (!args.empty()) args.erase(args.begin());
    found.emplace_back(std::stoi(name), args);
  }
  return found;
}

// The provider of the file manager's extension module at `path`, made as
// the file manager makes it at its start (the module stays loaded).
GObject* FileManagerProvider(const fs::path& path) {
  int count = 0;
  char* error = nullptr;
  const GType* types = vexil_test_load_extension(path.c_str(), &count, &error);
  EXPECT_NE(types, nullptr) << (error ? error : "");
  g_free(error);
  return types && count == 1 ? static_cast<GObject*>(g_object_new(types[0], nullptr)) : nullptr;
}

std::string EmblemsOf(GObject* provider, const std::string& path) {
  char* emblems = vexil_test_emblems_of_path(provider, path.c_str());
  std::string text = emblems ? emblems : "";
  g_free(emblems);
  return text;
}

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The real uid of process `pid`.
uid_t UidOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Uid:")) return static_cast<uid_t>(std::stoul(line.substr(4)));
  }
  return static_cast<uid_t>(-1);
}

// Whether process `pid` runs with `entry` ("NAME=value") in its environment.
bool HasEnvironmentEntry(pid_t pid, const std::string& entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string item; std::getline(in, item, '\0');) {
    if (item == entry) return true;
  }
  return false;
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
    // An elevated setup program left by a failed run (started by the
    // stand-in pkexec, so no child of the test's).
    for (const auto& [pid, args] : ProcessesOf(VEXIL_DORLAN)) {
      if (HasEnvironmentEntry(pid, "VEXIL_INSTALL_ROOT=" + root.string())) kill(pid, SIGKILL);
    }
    if (asUser > 0) {
      kill(asUser, SIGKILL);
      waitpid(asUser, nullptr, 0);
    }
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
    ClickThroughInstallation();
    ASSERT_EQ(dorlan->Wait(180s), 0);
  }
  // On the screen of a Dorlan that asks for the language: English, Next, Install.
  void ClickThroughInstallation() {
    const TBox language = WindowAtCentre(200);
    const auto row = ButtonsOnRow(language, 84);
    ASSERT_EQ(row.size(), 2u) << "OK and Cancel";
    Click(row[0]);
    ASSERT_TRUE(Eventually([&] { return WindowAtCentre(0).width >= 400; }, 60s));
    FindWizard();
    ClickMainButton();  // Next >
    ASSERT_TRUE(Eventually([&] { return OnLocationPage(); }, 30s));
    ClickMainButton();  // Install
  }

  // --- an ordinary user of the machine ---

  static constexpr uid_t kUser = 61234;

  // Makes the sandbox a machine with an ordinary user kUser, whose home is
  // the sandbox's home: the home, temp and runtime folders become the
  // user's, the install root and the machine folder stay root's (readable),
  // and the stand-in pkexec is installed set-user-ID root (runnable by that
  // user only) in a folder "bin" with its environment for the elevated
  // program: root's own home and temp folder, the sandbox's machine, the
  // stand-in service and a screen at `screenPort`.
  void MakeOrdinaryUser(int screenPort) {
    const std::string id = std::to_string(kUser);
    passwd = sandbox.WriteFile("etc/passwd", Sandbox::ReadFile("/etc/passwd") +
                                                 "vexiltest:x:" + id + ":" + id +
                                                 "::" + sandbox.Home().string() + ":/bin/sh\n");
    group = sandbox.WriteFile("etc/group",
                              Sandbox::ReadFile("/etc/group") + "vexiltest:x:" + id + ":\n");
    chmod(sandbox.Root().c_str(), 0711);
    for (const char* mine : {"home", "tmp", "run", "opener"}) {
      const fs::path dir = sandbox.Dir(mine);
      lchown(dir.c_str(), kUser, kUser);
      for (const auto& entry : fs::recursive_directory_iterator(dir))
        lchown(entry.path().c_str(), kUser, kUser);
    }
    chmod(sandbox.Dir("machine").c_str(), 0755);
    fs::create_directories(root);
    bin = sandbox.Dir("bin");
    chmod(bin.c_str(), 0755);
    fs::copy_file(VEXIL_STANDIN_PKEXEC, bin / "pkexec");
    chown((bin / "pkexec").c_str(), 0, kUser);
    chmod((bin / "pkexec").c_str(), 04750);
    ElevateOnScreen(screenPort);
  }
  // The elevated program's environment, as the stand-in pkexec gives it:
  // root's own home and temp folder, the system's PATH on a machine that
  // has the desktop's opener (the test's stand-in opener first: the
  // installer warns when it finds none), the sandbox's machine, the
  // stand-in service and a screen at `screenPort`.
  void ElevateOnScreen(int screenPort) {
    std::ofstream env(bin / "pkexec.env");
    env << "HOME=" << sandbox.Dir("roothome").string()
        << "\nTMPDIR=" << sandbox.Dir("roottmp").string()
        << "\nPATH=" << (sandbox.Dir("opener") / "bin").string()
        << ":/usr/bin:/bin\nLANG=C\nQT_QPA_PLATFORM=vnc:size=" << kWidth << "x" << kHeight
        << ":port=" << screenPort << "\n";
    for (const char* name : {"VEXIL_INSTALL_ROOT", "VEXIL_MACHINE_DIR", "VEXIL_STATS_SITE",
                             "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env << name << "=" << value << "\n";
    }
  }
  // Starts `program` as user kUser, with the test's environment and
  // `changes` ("NAME=value"), in a mount namespace of its own in which the
  // passwd and group files also know that user; the programs it starts (the
  // stand-in pkexec and through it the elevated one, the client) share that
  // namespace. The system's own files stay as they are.
  void StartAsUser(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& changes) {
    std::vector<std::string> environment = changes;
    for (char** entry = environ; *entry; ++entry) {
      const std::string item = *entry;
      const std::string name = item.substr(0, item.find('=') + 1);
      bool changed = false;
      for (const std::string& change : changes) changed = changed || change.starts_with(name);
      if (!changed) environment.push_back(item);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    std::vector<char*> envp;
    for (std::string& arg : argv) argp.push_back(arg.data());
    for (std::string& item : environment) envp.push_back(item.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    const gid_t groups[] = {kUser};
    const pid_t parent = getpid();
    asUser = fork();
    if (asUser == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
          mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) ||
          mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) ||
          setgroups(1, groups) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
          setresuid(kUser, kUser, kUser) != 0) {
        _exit(126);
      }
      PrepareChild(parent);  // after the ids changed, which clear the parent-death signal
      execve(argp[0], argp.data(), envp.data());
      _exit(127);
    }
  }
  // The exit of the program started as the user, -1 when it did not end in `bound`.
  int WaitAsUser(std::chrono::milliseconds bound) {
    int status = 0;
    const bool ended = static_cast<bool>(
        Eventually([&] { return waitpid(asUser, &status, WNOHANG) == asUser; }, bound));
    if (!ended) return -1;
    asUser = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The calls the stand-in pkexec recorded, each as its arguments.
  std::vector<std::vector<std::string>> ElevationCalls() {
    std::vector<std::vector<std::string>> calls(1);
    std::istringstream lines(Sandbox::ReadFile(bin / "pkexec.args"));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty())
        calls.back().push_back(line);
      else
        calls.emplace_back();
    }
    calls.pop_back();
    return calls;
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
  fs::path passwd;
  fs::path group;
  fs::path bin;
  pid_t asUser = -1;
};

TEST_F(SetupProgramTest, InstalledStartedUpdatedAndRemovedWithNothingLeftBehind) {
  InstallByClicks();

  for (const char* file : {"Vexil", "Uninstall", "regsvr32", "Osmira.so", "Tovik.so", "Brell.so",
                           "libvexil-nautilus.so", "libFaldron.so", "Ismay.rcc", "Icon/s_ok.ico"}) {
    EXPECT_TRUE(fs::is_regular_file(installDir / file)) << file;
  }
  Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Install_Dir"), installDir.string());
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Source"), "Sync");

  EXPECT_EQ(machine.ReadString("Software\\Vexil", "MultiLanguage"), "True");
  const std::string guid = machine.ReadString("Software\\Vexil", "guid").value_or("");
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(machine.ReadString(kEntryKey, "UninstallString"), (installDir / "Uninstall").string());
  // The version the client reports and the update check compares.
  EXPECT_EQ(machine.ReadString(kEntryKey, "DisplayVersion"), build::kVersionText);
  EXPECT_TRUE(Eventually(
      [] { return Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(kOsmiraClass); }));
  for (const char* moduleClass : kModuleClasses) {
    EXPECT_TRUE(Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(moduleClass))
        << moduleClass;
  }
  EXPECT_FALSE(machine.SubKeyNames(kIdentifiersKey).empty()) << "the overlay identifiers";
  EXPECT_FALSE(machine.ValueNames(kApprovedKey).empty()) << "the approved handlers";
  const std::string extensions = VEXIL_NAUTILUS_EXTENSION_DIR;
  EXPECT_EQ(fs::read_symlink(root / extensions.substr(1) / "libvexil-nautilus.so"),
            installDir / "libvexil-nautilus.so");
  const fs::path theme = root / "usr/local/share/icons/hicolor";
  for (const char* icon : kAppIconFiles) {
    EXPECT_GT(fs::exists(theme / icon) ? fs::file_size(theme / icon) : 0, 100u) << icon;
  }
  // The menu holds the client and one uninstaller, no entry for the guide
  // the payload does not carry; they and the desktop shortcut pass the
  // desktop's checker, show the client's icon by its name in the theme and
  // start programs that are there.
  const fs::path menu = root / "usr/local/share/applications";
  std::vector<std::string> menuItems;
  for (const auto& [path, item] : LocalTree(menu)) menuItems.push_back(path);
  EXPECT_EQ(menuItems,
            (std::vector<std::string>{"Vexil", "Vexil/Uninstall.desktop", "Vexil/Vexil.desktop"}));
  const fs::path shortcut = sandbox.Home() / "Desktop/Vexil.desktop";
  for (const fs::path& entry :
       {menu / "Vexil/Vexil.desktop", menu / "Vexil/Uninstall.desktop", shortcut}) {
    const std::string text = Sandbox::ReadFile(entry);
    EXPECT_EQ(RunCommand("desktop-file-validate '" + entry.string() + "'").output, "")
        << entry << "\n"
        << text;
    EXPECT_NE(text.find("\nIcon=vexil\n"), std::string::npos) << entry;
    const std::size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << entry;
    const std::string program = text.substr(exec + 6, text.find('\n', exec + 1) - exec - 6);
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << entry << ": " << program;
    EXPECT_NE(text.find("\nStartupWMClass=" + fs::path(program).filename().string() + "\n"),
              std::string::npos)
        << entry;
  }
  struct stat shortcutInfo {};
  EXPECT_EQ(stat(shortcut.c_str(), &shortcutInfo), 0);
  EXPECT_EQ(shortcutInfo.st_mode & 0777, 0755u) << "the desktop starts only an executable entry";
  EXPECT_TRUE(
      fs::exists(root / "usr/local/share/icons/hicolor/scalable/emblems/emblem-vexil-ok.svg"));
  EXPECT_EQ(Pings(service),
            std::vector<std::string>{"install=true&build=" + BuildLabel() +
                                     "&tb=&langdesk=en&updated=False&guid=" + guid});
  // The client runs with the first installation's switches.
  std::vector<std::pair<pid_t, std::vector<std::string>>> clients;
  ASSERT_TRUE(
      Eventually([&] { return (clients = ProcessesOf(installDir / "Vexil")).size() == 1; }, 30s));
  EXPECT_EQ(clients[0].second, (std::vector<std::string>{"-install", "-runOnStartup", "-lngen"}));
  EXPECT_TRUE(Eventually([] { return fs::exists(AutostartEntryPath("Vexil")); }, 60s));
  // The file manager loads the adapter from where the installation linked
  // it, and a file in a sync folder of the running client shows its emblem.
  const std::string syncRoot = sandbox.Dir("sync").string();
  SetSyncFolderPath(syncRoot, 1);
  TClientOverlay overlay((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string(),
                         syncRoot);
  const std::string synced = MakeFile(syncRoot, "ok.txt");
  GObject* provider = FileManagerProvider(root / extensions.substr(1) / "libvexil-nautilus.so");
  ASSERT_NE(provider, nullptr);
  EXPECT_TRUE(Eventually([&] { return EmblemsOf(provider, synced) == "vexil-ok"; }, 30s));

  // --- the silent update: the client closed, the files laid anew, the client again ---
  // On a machine without the desktop's opener: the update warns on its
  // error output, names the package and its command, and goes on.
  const pid_t first = clients[0].first;
  const fs::path errors = sandbox.Root() / "update-errors.txt";
  // Its error output alone (a group of its own: RunCommand sends the
  // command's to its output), its standard output away.
  const TCommandResult update = RunCommand(
      "(env QT_QPA_PLATFORM=offscreen PATH='" + PathWithoutOpener() + "' timeout -k 5 180 '" +
      VEXIL_DORLAN + "' /silent >/dev/null 2>'" + errors.string() + "')");
  ASSERT_TRUE(update.succeeded) << Sandbox::ReadFile(errors);
  EXPECT_NE(Sandbox::ReadFile(errors).find(
                "Warning: The desktop's opener xdg-open is not installed. Install the package "
                "xdg-utils (sudo apt install xdg-utils)."),
            std::string::npos)
      << Sandbox::ReadFile(errors);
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
  EXPECT_FALSE(fs::exists(root / extensions.substr(1) / "libvexil-nautilus.so"));
  EXPECT_FALSE(
      fs::exists(root / "usr/local/share/icons/hicolor/scalable/emblems/emblem-vexil-ok.svg"));
  for (const char* icon : kAppIconFiles) EXPECT_FALSE(fs::exists(theme / icon)) << icon;
  EXPECT_FALSE(fs::exists(sandbox.Home() / ".local/share/Vexil"));
  Registry after(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_FALSE(after.KeyExists("Software\\Vexil"));
  EXPECT_FALSE(after.KeyExists(kEntryKey));
  for (const char* moduleClass : kModuleClasses) {
    EXPECT_FALSE(Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(moduleClass))
        << moduleClass;
  }
  EXPECT_EQ(after.SubKeyNames(kIdentifiersKey), std::vector<std::string>{});
  EXPECT_EQ(after.ValueNames(kApprovedKey), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(AutostartEntryPath("Vexil")));
  EXPECT_EQ(Registry(RegRoot::CurrentUser).ReadString("Software\\Vexil", "Login"),
            "someone@example.com");
  EXPECT_EQ(EmblemsOf(provider, synced), "") << "the adapter answers nothing now";
  g_object_unref(provider);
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

// An ordinary user installs: the first instance cannot write the machine,
// so it asks the stand-in pkexec to run the installer elevated with the
// user's folders handed over; the elevated instance's wizard is clicked
// through on its screen while a second installer is refused at once; the
// client starts as the user from the command handed back, the machine's
// values and the working folder are gone, and what the installation put in
// the user's folders belongs to the user, not to root. Then the user removes
// it the same way: the elevated uninstaller closes the user's client and
// takes the user's login start out of the user's own hive and autostart
// folder (root's stay untouched), and the user's own instance opens the
// survey page.
TEST_F(SetupProgramTest, AnOrdinaryUserInstallsAndRemovesThroughTheElevation) {
  port = FreeLoopbackPort();
  MakeOrdinaryUser(port);
  StartAsUser(VEXIL_DORLAN, {},
              {"QT_QPA_PLATFORM=offscreen", "PATH=" + bin.string() + ":" + std::getenv("PATH")});
  screen = std::make_unique<VncScreen>(port, 60s);
  WindowAtCentre(200);  // the elevated instance asks for the language

  // Meanwhile root starts another installer: it refuses at once, a silent
  // one without a box.
  ChildProcess second(VEXIL_DORLAN, {}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(second.Wait(60s), 2) << "refused while the first holds the install root";
  ChildProcess silent(VEXIL_DORLAN, {"/silent"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(silent.Wait(60s), 2) << "refused without waiting for a click";

  ClickThroughInstallation();
  ASSERT_EQ(WaitAsUser(180s), 0);

  const auto calls = ElevationCalls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 5u);
  EXPECT_EQ((std::vector<std::string>(calls[0].begin(), calls[0].begin() + 4)),
            (std::vector<std::string>{"pkexec", fs::canonical(VEXIL_DORLAN).string(), "/admin",
                                      "/stealth"}));
  ASSERT_TRUE(calls[0][4].starts_with("/uservar=" + (sandbox.Root() / "tmp").string() + "/"));
  const fs::path varDat = calls[0][4].substr(9);
  EXPECT_EQ(varDat.filename(), "var.dat");
  EXPECT_TRUE(fs::is_regular_file(installDir / "Vexil"));
  Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Install_Dir"), installDir.string());
  EXPECT_FALSE(machine.ValueExists("Software\\Vexil", "RunCmd"));
  EXPECT_FALSE(machine.ValueExists("Software\\Vexil", "RunParam"));

  std::vector<std::pair<pid_t, std::vector<std::string>>> clients;
  ASSERT_TRUE(
      Eventually([&] { return (clients = ProcessesOf(installDir / "Vexil")).size() == 1; }, 30s));
  EXPECT_EQ(clients[0].second, (std::vector<std::string>{"-install", "-runOnStartup", "-lngen"}));
  EXPECT_EQ(UidOf(clients[0].first), kUser) << "the client runs as the user";
  EXPECT_TRUE(Eventually([&] { return !fs::exists(varDat.parent_path()); }, 30s))
      << "the working folder is gone";

  // The user's files are the user's: the desktop shortcut the elevated
  // instance made, the hive and autostart entry the client wrote; root's
  // own home got none of them.
  const fs::path shortcut = sandbox.Home() / "Desktop/Vexil.desktop";
  EXPECT_TRUE(fs::exists(shortcut));
  EXPECT_EQ(OwnerOf(shortcut), kUser);
  EXPECT_EQ(OwnerOf(shortcut.parent_path()), kUser);
  const fs::path autostart = sandbox.Home() / ".config/autostart/Vexil.desktop";
  EXPECT_TRUE(Eventually([&] { return fs::exists(autostart); }, 60s));
  EXPECT_EQ(OwnerOf(autostart), kUser);
  EXPECT_EQ(OwnerOf(sandbox.Home() / ".config/Vexil/registry.db"), kUser);
  EXPECT_FALSE(fs::exists(sandbox.Root() / "roothome/.config/Vexil"));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "roothome/.config/autostart"));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "roothome/Desktop"));

  // --- the user removes it, elevated the same way ---
  EXPECT_TRUE(Eventually([] {
    return Registry(RegRoot::CurrentUser, RegAccess::ReadOnly).ValueExists(kRunKey, "Vexil");
  })) << "the client's login start in the user's hive";
  const bool settings =
      Registry(RegRoot::CurrentUser, RegAccess::ReadOnly).KeyExists("Software\\Vexil");
  port = FreeLoopbackPort();
  ElevateOnScreen(port);
  StartAsUser((installDir / "Uninstall").string(), {},
              {"QT_QPA_PLATFORM=offscreen", "PATH=" + bin.string() + ":" + std::getenv("PATH")});
  screen = std::make_unique<VncScreen>(port, 60s);
  FindWizard();
  ClickMainButton();  // Uninstall
  ASSERT_EQ(WaitAsUser(180s), 0);
  const auto removal = ElevationCalls();
  ASSERT_EQ(removal.size(), 2u);
  EXPECT_EQ(removal[1],
            (std::vector<std::string>{"pkexec", (installDir / "Uninstall").string(), "/admin"}));
  EXPECT_TRUE(ProcessesOf(installDir / "Vexil").empty()) << "the user's client was closed";
  EXPECT_FALSE(fs::exists(installDir));
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_FALSE(fs::exists(sandbox.Home() / ".local/share/Vexil"));
  Registry users(RegRoot::CurrentUser, RegAccess::ReadOnly);
  EXPECT_FALSE(users.ValueExists(kRunKey, "Vexil"));
  EXPECT_EQ(users.KeyExists("Software\\Vexil"), settings) << "the user's settings are kept";
  EXPECT_EQ(OwnerOf(sandbox.Home() / ".config/Vexil/registry.db"), kUser);
  EXPECT_FALSE(fs::exists(sandbox.Root() / "roothome/.config/Vexil"));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "roothome/.config/autostart"));
  EXPECT_EQ(opener.WaitForCalls(1),
            std::vector<std::vector<std::string>>{{service.BaseUrl() + "/uninstall.jsp"}});
}

// A user installs the product, signs the client in and lets it sync, then
// removes the product: the sandbox (install root, machine folder, home,
// temporary and runtime folders) and the hives are, file by file and value
// by value, what they were before the installation, but for the user's
// own sync folder and what the removal keeps on purpose.
TEST_F(SetupProgramTest, AnInstallationAndItsRemovalLeaveTheMachineAsItWas) {
  const std::string login = LoginOfCurrentTest();
  const auto account = service.CreateAccount(login, "secret");
  service.Admin("/admin/file", {{"login", login},
                                {"parent", std::to_string(account.root)},
                                {"name", "welcome.txt"},
                                {"content", "hello"}});
  const fs::path syncFolder = sandbox.Home() / "Vexil";
  // The test's own: the service's pings, the recording opener, the
  // screen's suppressions, the client's test switches (put beside the
  // program and taken away again by the test), the sync folder.
  const auto state = [&] {
    return setup::test::MachineState(sandbox.Root(), [&](const std::string& path) {
      return path.starts_with("opener") || path == "vnc.supp" || path.starts_with("home/Vexil");
    });
  };
  // The machine's and the user's own folders, which a machine has before
  // any installation and which stay after it.
  const std::string extensions = VEXIL_NAUTILUS_EXTENSION_DIR;
  for (const fs::path& own : {root / "opt", root / "usr/local/share", root / extensions.substr(1),
                              sandbox.Home() / "Desktop", sandbox.Home() / ".config/autostart"})
    fs::create_directories(own);
  const auto before = state();

  InstallByClicks();
  ASSERT_TRUE(Eventually([&] { return ProcessesOf(installDir / "Vexil").size() == 1; }, 30s));
  for (const auto& [pid, args] : ProcessesOf(installDir / "Vexil")) kill(pid, SIGTERM);
  ASSERT_TRUE(Eventually([&] { return ProcessesOf(installDir / "Vexil").empty(); }, 60s));
  std::ofstream(installDir / "host.txt") << "127.0.0.1:" << service.Port() << "\n";
  std::ofstream(installDir / "params.txt")
      << "-test\n-login=" << login << "\n-password=secret\n-sync_folder=" << syncFolder.string()
      << "\n";
  ChildProcess client((installDir / "Vexil").string(), {}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_TRUE(Eventually([&] { return fs::exists(syncFolder / "welcome.txt"); }, 120s))
      << "signed in and synced; the client's log ends:\n"
      <<
      [&] {
        const std::string log = Sandbox::ReadFile(sandbox.Home() / ".local/share/Vexil/errors.log");
        return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
      }();
  fs::remove(installDir / "host.txt");
  fs::remove(installDir / "params.txt");

  auto uninstall = OnScreen((installDir / "Uninstall").string(), {});
  FindWizard();
  ClickMainButton();  // Uninstall
  ASSERT_EQ(uninstall->Wait(180s), 0);
  EXPECT_TRUE(ProcessesOf(installDir / "Vexil").empty()) << "the client was closed";
  // Kept on purpose, each with its reason: the user's settings stay for a
  // later installation, as the removal takes only the machine's keys.
  struct TKept {
    const char* item;
    bool below;  // with all it holds
    const char* reason;
  };
  const TKept kept[] = {
      {"home/.config/Vexil", true, "the user's hive and the key that protects its secrets"},
      {"HKCU\\SOFTWARE\\Vexil", true, "the user's settings: sync folders, account, choices"},
      {"HKCU\\SOFTWARE", false, "the key above the user's settings"},
      {"tmp/vexil-0", false, "the user's temporary folder, which the client and the setup share"}};
  auto after = state();
  for (const auto& [item, below, reason] : kept) {
    const auto keptItem = [item = std::string(item), below = below](const auto& entry) {
      return entry.first == item || (below && (entry.first.starts_with(item + "/") ||
                                               entry.first.starts_with(item + "\\")));
    };
    EXPECT_TRUE(std::any_of(after.files.begin(), after.files.end(), keptItem) ||
                std::any_of(after.registry.begin(), after.registry.end(), keptItem))
        << item << " (" << reason << ") is kept";
    std::erase_if(after.files, keptItem);
    std::erase_if(after.modes, keptItem);
    std::erase_if(after.registry, keptItem);
  }
  EXPECT_TRUE(after == before) << setup::test::StateDifference(before, after);
}

// A silent update from an installer whose payload was damaged on its way
// (64 KB flipped in the middle of the embedded archive) fails with its exit
// code, and the machine is as it was: the previous product installed,
// registered and starting, nothing of the run left. The client is killed
// first, as a crashed one ends: a hive it was changing keeps its journal,
// which the update's reading rolls back.
TEST_F(SetupProgramTest, AnUpdateFromADamagedPayloadLeavesThePreviousProductAsItWas) {
  InstallByClicks();
  std::vector<std::pair<pid_t, std::vector<std::string>>> clients;
  ASSERT_TRUE(
      Eventually([&] { return (clients = ProcessesOf(installDir / "Vexil")).size() == 1; }, 30s));
  ASSERT_TRUE(Eventually([] { return fs::exists(AutostartEntryPath("Vexil")); }, 60s));
  kill(clients[0].first, SIGKILL);
  ASSERT_TRUE(Eventually([&] { return ProcessesOf(installDir / "Vexil").empty(); }, 30s));

  std::string program = Sandbox::ReadFile(VEXIL_DORLAN);
  const std::string payload = Sandbox::ReadFile(fs::path(VEXIL_DORLAN).parent_path() / "Data.dat");
  const std::size_t start = program.find(payload.substr(0, 4096));
  ASSERT_NE(start, std::string::npos) << "the payload inside the installer";
  for (std::size_t at = start + payload.size() / 2; at < start + payload.size() / 2 + 65536; ++at)
    program[at] = static_cast<char>(~program[at]);
  const fs::path damaged = sandbox.WriteFile("damaged/Dorlan", program);
  fs::permissions(damaged, fs::perms::owner_all);
  // The machine's folders and hives as the run finds them.
  const auto machine = [&] {
    return setup::test::MachineState(sandbox.Root(), [](const std::string& path) {
      const std::string top = path.substr(0, path.find('/'));
      return top != "root" && top != "home" && top != "machine" && top != "tmp";
    });
  };
  const auto before = machine();

  ChildProcess update(damaged.string(), {"/silent"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(update.Wait(180s), 1) << "a failed update says so";
  const auto after = machine();
  EXPECT_TRUE(after == before) << setup::test::StateDifference(before, after);
  EXPECT_TRUE(Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly).KeyExists(kOsmiraClass));
  ChildProcess client((installDir / "Vexil").string(), {}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_TRUE(Eventually([&] { return ProcessesOf(installDir / "Vexil").size() == 1; }, 30s))
      << "the previous client starts";
}

// A programs' folder the installer cannot write (a read-only mount over it):
// the run fails, the user is told so in a box, and nothing starts: no
// client, no ping, no command left for a first instance.
TEST_F(SetupProgramTest, AnInstallationIntoAReadOnlyFolderFailsWithItsMessageAndStartsNothing) {
  const fs::path opt = root / "opt";
  fs::create_directories(opt);
  ASSERT_EQ(mount(opt.c_str(), opt.c_str(), nullptr, MS_BIND, nullptr), 0) << "needs root";
  struct TUnmount {
    fs::path path;
    ~TUnmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{opt};
  ASSERT_EQ(mount(nullptr, opt.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
  auto dorlan = OnScreen(VEXIL_DORLAN, {});
  ClickThroughInstallation();
  // The failed run's box stands in front of the wizard, wider than it: the
  // rows that reach beyond the wizard's left edge are the box's, and the
  // row through its one button crosses that button only.
  const int edge = wizard.left - 3;
  std::vector<TBox> buttons;
  ASSERT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        const std::uint32_t desktop = VncScreen::Desktop(frame);
        for (int y = 0; y < kHeight; ++y) {
          if (frame.At(edge, y) == desktop) continue;
          buttons = VncScreen::RunsOnRow(frame, y, edge, wizard.left + wizard.width + 3, 60);
          if (buttons.size() == 1) return true;
        }
        return false;
      },
      120s))
      << "the box of the failed run";
  Click(buttons[0]);
  EXPECT_EQ(dorlan->Wait(60s), 1);
  EXPECT_TRUE(ProcessesOf(installDir / "Vexil").empty()) << "no client started";
  EXPECT_EQ(Pings(service), std::vector<std::string>{}) << "no ping for a failed run";
  Registry machine(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_FALSE(machine.ValueExists("Software\\Vexil", "RunCmd"));
  EXPECT_FALSE(fs::exists(installDir / "Vexil"));
}

}  // namespace
}  // namespace vexil::test
