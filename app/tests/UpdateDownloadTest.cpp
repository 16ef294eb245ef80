// The program update's download against the stand-in service: from the
// question's Yes through the start thread, the installer's detached
// signature and the transfer to the installer checked on disk, the progress
// window on the way, and every way the start or the check refuses an
// installer. The keys are made by the test; the program trusts the one the
// machine's registry names.
#include "app/update/UpdateDownload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/FakeProcessingForm.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingHints.h"
#include "app/update/UpdateCheck.h"
#include "app/update/UpdateSignature.h"
#include "foundation/Desktop.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/MyProcPaths.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "platform/Registry.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/UpdateSigning.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/TransferThreads.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using U = TUpdateStatus;
using S = TProcessingFormStatus;

constexpr std::size_t kPiece = 1024;

// The program's trust in a key, as the installation writes it.
void TrustKey(const std::string& publicKey) {
  Registry(RegRoot::LocalMachine).WriteString("Software\\Vexil", "UpdatePublicKey", publicKey);
  InstallUpdateSignatureCheck();
}

// An installer as a script: it writes its arguments to `marker` (aside,
// then renamed, so the test never reads half of it), followed by a few
// pieces of the transfer that the shell never reads, so that the transfer
// reports its progress (the service takes files of up to 8 KiB this way).
std::string InstallerScript(const fs::path& marker) {
  return "#!/bin/sh\necho \"$@\" > '" + marker.string() + ".part' && mv '" + marker.string() +
         ".part' '" + marker.string() + "'\nexit 0\n# " + std::string(6 * kPiece, 'x') + "\n";
}

class UpdateDownloadTest : public ServiceApiTest {
 protected:
  UpdateDownloadTest() {
    CreateTranslation();
    SetHintManager(hints);
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.tempDir = sandbox.Dir("home/.local/share/Vexil/temp").string();
    gIniParams.Set(std::make_unique<TIniParams>());
    desktop->FAPISettingsLoaded = true;  // the service's address is the test's
    SetTransferTaskHooks(std::make_shared<TTransferThreads>());
    auto sync = std::make_unique<TSync>();
    sync->Process = std::make_shared<TSyncProcess>();
    gSync.Set(std::move(sync));
    DownloadOptMan().Enabled = false;
    account->OwnedSizeLimit = 1LL << 62;
    userOptions->Download.SegmentsCount = 1;
    userOptions->Download.DataToDisk = kPiece;
    progress.Bind();
    TMyProc::SetDecodeId([](const std::string& code) {
      const IMyWeb web = AcquireMyWeb();
      return web ? web->decodeId(code) : std::string();
    });
    TrustKey(key.PublicKey());
    Service().Admin("/admin/config",
                    {{"key", "tool.WINDOWS.UPDATER_SYNC.version"}, {"value", "4.1.0.0"}});
  }
  ~UpdateDownloadTest() override {
    desktop->FLoggedIn = false;
    EXPECT_TRUE(Eventually(
        [&] {
          Pump();
          return Settled();
        },
        std::chrono::seconds(30)));
    WaitForShellThreads(std::chrono::seconds(10));
    TLocalProc::SetUpdateFileCheck(nullptr);
    TMyProc::SetDecodeId(nullptr);
    progress.Unbind();
    SetTransferTaskHooks(nullptr);
    gSync.Free();
    DownloadOptMan().Enabled = true;
    gIniParams.Free();
    SetHintManager(nullptr);
    FreeTranslation();
  }

  static void Config(const std::string& name, const std::string& value) {
    Service().Admin("/admin/config", {{"key", name}, {"value", value}});
  }
  // The installer as the service offers it: the file, its address as the
  // tool's and, unless none, its signature.
  std::int64_t Publish(const std::string& bytes, const std::optional<std::string>& signature) {
    const auto values = Service().Admin(
        "/admin/file", {{"login", login}, {"name", kUpdateFileName}, {"content", bytes}});
    const std::int64_t id = std::stoll(values.at("id"));
    Config("tool.WINDOWS.UPDATER_SYNC.url", Service().BaseUrl() + "/download/" +
                                                std::to_string(id) + "/" + kUpdateFileName +
                                                "?direct=1");
    if (signature) Config("signature." + std::to_string(id), *signature);
    return id;
  }
  void Pump() {
    loop.Pump();
    MainLoop().ProcessPending();
  }
  static bool Settled() {
    return gThreadCount.CheckUpdate.load() == 0 && gThreadCount.GetProgramUpdate.load() == 0 &&
           gThreadCount.DownloadFile.load() == 0 && gThreadCount.DownloadSegment.load() == 0;
  }
  // The user's Yes to the question of a check he started, then the download
  // to its end. The check begins just before the sign-in ends, so that no
  // 24-hour check runs beside it.
  void DownloadFromTheQuestion() {
    dialogs.Answer(mrYes);
    desktop->FLoggedIn = false;
    TUpdateProc::Check(nullptr, false, true);
    desktop->FLoggedIn = true;
    ASSERT_TRUE(Eventually(
        [&] {
          Pump();
          return Settled();
        },
        std::chrono::seconds(60)));
    Pump();
  }
  // The contents fetched of the installer itself (not its signature).
  static std::size_t InstallerRequests(std::int64_t id) {
    return PathCalls("/download/" + std::to_string(id) + "/" + kUpdateFileName + "\t");
  }
  std::string Installer() const { return desktop->Path.tempDir + "/" + kUpdateFileName; }
  std::string Ini() const {
    return Sandbox::ReadFile(fs::path(desktop->Path.userDir) / "sync.ini");
  }
  // The error notices shown, by their text.
  std::vector<std::string> Errors() const {
    std::vector<std::string> found;
    for (const auto& [text, kind] : hints->hints) {
      if (kind == htError) found.push_back(text);
    }
    return found;
  }
  static bool Executable(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0111) != 0;
  }

  UpdateSigningKey key;
  const fs::path marker = sandbox.Root() / "installed.txt";
  MainThreadLoop loop;
  ScriptedDialogs dialogs;
  FakeProgressWindows progress;
  UserDatabase database{*desktop, sandbox};
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
};

// The whole way: Yes, the progress window with its bar from getting the
// link to the end (the bar's steps on a larger file are the transfer's
// tests), the installer and its signature in the temporary folder
// (neither executable yet), the state downloaded and saved, the main window
// asked to suggest the update; then the exit's run starts it with
// "/silent", once it passed its check again.
TEST_F(UpdateDownloadTest, FromTheQuestionsYesTheSignedInstallerArrivesAndRunsSilently) {
  const std::string bytes = InstallerScript(marker);
  const std::int64_t id = Publish(bytes, key.Sign(bytes));
  DownloadFromTheQuestion();

  EXPECT_EQ(desktop->Update.Status, U::usDownloaded);
  EXPECT_EQ(desktop->Update.name, kUpdateFileName);
  EXPECT_EQ(desktop->Update.id, 0);
  EXPECT_NE(Ini().find("status=3"), std::string::npos) << Ini();
  EXPECT_EQ(Sandbox::ReadFile(Installer()), bytes);
  EXPECT_EQ(Sandbox::ReadFile(Installer() + ".sig"), key.Sign(bytes));
  EXPECT_EQ(fs::status(Installer() + ".sig").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(Executable(Installer())) << "nothing is executable before its start";
  EXPECT_GT(InstallerRequests(id), 0u);
  EXPECT_TRUE(Errors().empty());

  // The window: opened for the download with its bar, told of the link and
  // the download, the bar rising to 100, closed at the end.
  const auto& record = progress.record;
  const auto busy = [](S s) { return "busy " + std::to_string(static_cast<int>(s)); };
  const auto link = std::find(record.begin(), record.end(), busy(S::pfsGetFileLink));
  ASSERT_NE(link, record.end()) << ::testing::PrintToString(record);
  EXPECT_NE(std::find(link, record.end(), busy(S::pfsDownloadUpdate)), record.end())
      << ::testing::PrintToString(record);
  EXPECT_EQ(std::count(record.begin(), record.end(), "arrange with bar"), 1);
  std::vector<int> bar;
  for (const std::string& line : record) {
    if (line.starts_with("bar ")) bar.push_back(std::stoi(line.substr(4)));
  }
  ASSERT_FALSE(bar.empty()) << ::testing::PrintToString(record);
  EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << ::testing::PrintToString(bar);
  EXPECT_EQ(bar.back(), 100);
  EXPECT_EQ(record.back(), "close");
  EXPECT_EQ(mainWindow->Messages(WM_SUGGEST_UPDATE).size(), 1u);

  EXPECT_TRUE(TLocalProc::RunSilentUpdate());
  EXPECT_TRUE(Eventually([&] { return fs::exists(marker); }));
  EXPECT_EQ(Sandbox::ReadFile(marker), "/silent\n");
  EXPECT_EQ(desktop->Update.Status, U::usNone);
  EXPECT_NE(Ini().find("status=0"), std::string::npos) << Ini();
  EXPECT_TRUE(Executable(Installer()));
}

// An installer the check refuses, found when the transfer completes or
// when the download starts: nothing of it stays, nothing runs, the update
// is available again, and the notice and the log say why.
TEST_F(UpdateDownloadTest, AnInstallerThatFailsItsSignatureIsNeitherKeptNorRun) {
  const UpdateSigningKey otherKey;
  struct Case {
    const char* name;
    // The signature the service publishes for the installer's bytes;
    // nullopt: none.
    std::function<std::optional<std::string>(const std::string&)> signature;
    bool transferred;  // the installer was fetched, then refused
    const char* reason;
  };
  const Case cases[] = {
      {"one changed byte",
       [&](const std::string& bytes) {
         std::string changed = bytes;
         changed[20] ^= 1;
         return key.Sign(changed);
       },
       true, "The installer's signature does not match"},
      {"another pair's key", [&](const std::string& bytes) { return otherKey.Sign(bytes); }, true,
       "The installer's signature does not match"},
      {"no signature", [](const std::string&) { return std::nullopt; }, false,
       "No signature of the installer"},
      {"not base64", [](const std::string&) { return std::string("not*base64!\n"); }, false,
       "The signature is not base64 text"},
      {"another length",
       [](const std::string&) { return std::string(std::string(44, 'A') + "\n"); }, false,
       "The signature has 33 bytes instead of 64"},
      {"over 4 KiB", [](const std::string&) { return std::string(5000, 'A'); }, false,
       "The signature file is larger than 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = InstallerScript(marker);
    desktop->Update.Status = U::usNone;
    hints->hints.clear();
    const std::int64_t id = Publish(bytes, c.signature(bytes));
    DownloadFromTheQuestion();

    EXPECT_EQ(desktop->Update.Status, U::usAvailable);
    EXPECT_NE(Ini().find("status=1"), std::string::npos) << Ini();
    EXPECT_FALSE(fs::exists(Installer()));
    EXPECT_FALSE(fs::exists(Installer() + ".sig"));
    EXPECT_EQ(InstallerRequests(id) > 0, c.transferred);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    if (c.transferred) {
      EXPECT_TRUE(errors[0].starts_with("Unable to download updates: ")) << errors[0];
    }
    EXPECT_GE(CountOf(LogUpToNow(), c.reason), 1);
    EXPECT_EQ(progress.record.back(), "close");
    EXPECT_FALSE(TLocalProc::RunSilentUpdate()) << "nothing to run";
    EXPECT_FALSE(fs::exists(marker));
  }
}

// What stops the start before anything is fetched, with its reason for the
// user.
TEST_F(UpdateDownloadTest, ABadAddressOrATemporaryFolderThatCannotBeWrittenStopsTheStart) {
  struct Case {
    const char* name;
    std::string url;        // the tool's address
    bool temporaryBlocked;  // a file where the temporary folder goes
    const char* reason;
  };
  const std::string bytes = InstallerScript(marker);
  const std::int64_t id = Publish(bytes, key.Sign(bytes));
  const std::string good =
      Service().BaseUrl() + "/download/" + std::to_string(id) + "/" + kUpdateFileName + "?direct=1";
  const Case cases[] = {
      {"no address", "", false, "URL field is empty"},
      {"no file id", Service().BaseUrl() + "/tools/" + kUpdateFileName, false,
       "names no file of the service"},
      {"temporary folder blocked", good, true, "blocked"},
  };
  const std::string temp = desktop->Path.tempDir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config("tool.WINDOWS.UPDATER_SYNC.url", c.url);
    desktop->Path.tempDir =
        c.temporaryBlocked
            ? sandbox.WriteFile("home/.local/share/Vexil/blocked", "a file").string() + "/temp"
            : temp;
    desktop->Update.Status = U::usNone;
    hints->hints.clear();
    DownloadFromTheQuestion();
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    EXPECT_EQ(desktop->Update.Status, U::usAvailable);
    EXPECT_EQ(desktop->Update.id, 0);
    EXPECT_EQ(InstallerRequests(id), 0u);
    EXPECT_EQ(progress.record.back(), "close");
  }
}

// An installer changed after its transfer completed is refused by the
// check before the start, and goes.
TEST_F(UpdateDownloadTest, AnInstallerReplacedAfterItsDownloadIsRefusedAtTheStart) {
  const std::string bytes = InstallerScript(marker);
  Publish(bytes, key.Sign(bytes));
  DownloadFromTheQuestion();
  ASSERT_EQ(desktop->Update.Status, U::usDownloaded);
  const fs::path other = sandbox.Root() / "other.txt";
  std::ofstream(Installer(), std::ios::trunc) << InstallerScript(other);
  EXPECT_FALSE(TLocalProc::RunSilentUpdate());
  EXPECT_FALSE(fs::exists(Installer()));
  EXPECT_FALSE(fs::exists(Installer() + ".sig"));
  EXPECT_EQ(desktop->Update.Status, U::usAvailable);
  EXPECT_EQ(CountOf(LogUpToNow(), "The installer's signature does not match"), 1);
  WaitForShellThreads(std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(marker));
}

// The check itself on files it meets only on disk, and where a signature
// is looked for.
TEST_F(UpdateDownloadTest, TheCheckNeedsTheTrustedKeyAndARegularFileAndTheSignatureSitsBesideIt) {
  const std::string bytes = "#!/bin/sh\nexit 0\n";
  const std::string installer = sandbox.WriteFile("check/setup.sh", bytes).string();
  sandbox.WriteFile("check/setup.sh.sig", key.Sign(bytes));
  const std::string link = sandbox.Root().string() + "/check/link.sh";
  fs::create_symlink(installer, link);
  sandbox.WriteFile("check/link.sh.sig", key.Sign(bytes));
  sandbox.WriteFile("check/two.sh", bytes);
  sandbox.WriteFile("check/two.sh.sig", key.Sign(bytes) + key.Sign(bytes));
  struct Case {
    std::string publicKey, file;
    const char* verdict;  // "" when it passes
  };
  const Case cases[] = {
      {key.PublicKey(), installer, ""},
      {"", installer, "No key to check the update installer's signature with"},
      {"c2hvcnQ=", installer, "is not 32 bytes of base64"},
      {key.PublicKey(), link, "The installer cannot be read"},
      {key.PublicKey(), sandbox.Root().string() + "/check/two.sh", "The signature is not one line"},
      {key.PublicKey(), sandbox.Root().string() + "/check/none.sh",
       "No signature of the installer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " | " + c.publicKey);
    const std::string verdict = TUpdateSignature(c.publicKey).Check(c.file);
    if (*c.verdict == '\0') {
      EXPECT_EQ(verdict, "");
    } else {
      EXPECT_NE(verdict.find(c.verdict), std::string::npos) << verdict;
    }
  }
  struct Address {
    const char* url;
    const char* signature;
  };
  const Address addresses[] = {
      {"https://h/download/7/Vexil_Update.exe", "https://h/download/7/Vexil_Update.exe.sig"},
      {"https://h/download/7/Vexil_Update.exe?direct=1&t=2",
       "https://h/download/7/Vexil_Update.exe.sig?direct=1&t=2"},
      {"https://h/d/V.exe#part", "https://h/d/V.exe.sig#part"},
  };
  for (const Address& a : addresses) EXPECT_EQ(UpdateSignatureUrl(a.url), a.signature);
}

}  // namespace
}  // namespace vexil::test
