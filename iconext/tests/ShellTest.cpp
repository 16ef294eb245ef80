// The extension's shared state: its reader's life follows the file and the
// client, and its use and release never overlap.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "iconext/Shell.h"
#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/FakeClient.h"
#include "iconext/tests/client/TestFiles.h"
#include "platform/ComModule.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"

namespace vexil::osmira {
namespace {

namespace fs = std::filesystem;
using S = TCurrentIconState;

class ShellTest : public test::SandboxTest {
 protected:
  ShellTest()
      : root(sandbox.Dir("sync").string()),
        dbFile((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string()) {}
  ~ShellTest() override {
    SetLookupProbe(nullptr);
    FreeShell();
    DBResetAll(true);
  }

  // The client writes overlay.db with one file in error, then lets it go.
  void ClientWritesAnError(const std::string& name) {
    std::ofstream(root + "/" + name) << "x";
    test::TClientOverlay client(dbFile, root);
    client.AddError(root + "/" + name, "hint");
  }

  std::string root;
  std::string dbFile;
};

TEST_F(ShellTest, TheModulesFolderAndTheUsersStateFile) {
  TShell& shell = GetShell();
  EXPECT_EQ(shell.DBName(), dbFile);
  EXPECT_EQ(
      shell.ModulePath(),
      fs::path(ModuleFileOf(reinterpret_cast<const void*>(&GetShell))).parent_path().string() +
          "/");
  EXPECT_EQ(&GetShell(), &shell);
  EXPECT_TRUE(TShell::HasFolderAttr(0x20000000) && !TShell::HasFolderAttr(0x00080000));
  EXPECT_TRUE(TShell::HasHiddenAttr(0x00080000) && !TShell::HasHiddenAttr(0x20000000));
}

TEST_F(ShellTest, TwoFirstCallsAtOnceMakeOneShell) {
  for (int round = 0; round < 20; ++round) {
    FreeShell();
    std::atomic<bool> go{false};
    TShell* seen[2] = {};
    std::thread first([&] {
      while (!go) {
      }
      seen[0] = &GetShell();
    });
    std::thread second([&] {
      while (!go) {
      }
      seen[1] = &GetShell();
    });
    go = true;
    first.join();
    second.join();
    ASSERT_EQ(seen[0], seen[1]);
  }
}

TEST_F(ShellTest, TheReaderIsMadeOnlyOnceTheFileExists) {
  TShell& shell = GetShell();
  test::TFakeClient running;
  EXPECT_TRUE(shell.SyncOpen());
  EXPECT_FALSE(shell.HasDB());
  EXPECT_EQ(shell.GetPathState(root + "/first.txt", false), S::cisNone);
  EXPECT_FALSE(fs::exists(dbFile));

  ClientWritesAnError("first.txt");
  ASSERT_TRUE(shell.HasDB());
  EXPECT_EQ(shell.GetPathState(root + "/first.txt", false), S::cisError);
  EXPECT_EQ(test::OpenDescriptors(dbFile), 1);
}

// The reader goes as soon as a lookup finds the client stopped, closing the
// file, which the client may then replace; it comes back with the client.
TEST_F(ShellTest, ANonRunningClientReleasesTheReaderAndTheFileMayBeReplaced) {
  TShell& shell = GetShell();
  ClientWritesAnError("first.txt");
  {
    test::TFakeClient running;
    ASSERT_TRUE(shell.SyncOpen() && shell.HasDB());
    EXPECT_EQ(shell.GetPathState(root + "/first.txt", false), S::cisError);
  }
  {
    // Start-up or shut-down: the mutex without the window.
    test::TFakeClient stopping(test::TFakeClient::TParts::cpMutexOnly);
    EXPECT_FALSE(shell.SyncOpen());
  }
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);

  fs::remove(dbFile);
  ClientWritesAnError("second.txt");
  test::TFakeClient back;
  ASSERT_TRUE(shell.SyncOpen() && shell.HasDB());
  EXPECT_EQ(shell.GetPathState(root + "/second.txt", false), S::cisError);
  EXPECT_EQ(shell.GetPathState(root + "/first.txt", false), S::cisOK);
}

// A call held inside its lookup's step keeps the reader: a call that finds
// the client stopped waits for it, then releases the reader.
TEST_F(ShellTest, TheReaderIsNeverReleasedDuringALookup) {
  TShell& shell = GetShell();
  ClientWritesAnError("first.txt");
  auto client = std::make_unique<test::TFakeClient>();
  ASSERT_TRUE(shell.SyncOpen() && shell.HasDB());

  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  std::vector<std::string> events;
  SetLookupProbe([&] {
    std::unique_lock hold(lock);
    inside = true;
    changed.notify_all();
    changed.wait(hold, [&] { return release; });
    events.push_back("lookup ends");
  });
  S state = S::cisUnknnown;
  std::thread lookup([&] { state = shell.GetPathState(root + "/first.txt", false); });
  {
    std::unique_lock hold(lock);
    changed.wait(hold, [&] { return inside; });
  }
  SetLookupProbe(nullptr);
  client.reset();
  std::thread stop([&] {
    const bool open = shell.SyncOpen();
    std::lock_guard hold(lock);
    events.push_back(open ? "still open" : "released");
  });
  // The release waits for the lock the lookup holds.
  const TRWLock& readerLock = shell.ReaderLock().RWLock();
  EXPECT_TRUE(test::Eventually([&] {
    for (int i = 0; i < readerLock.NodeCount(); ++i) {
      if (readerLock.GetRWNode(i).IsWait()) return true;
    }
    return false;
  }));
  {
    std::lock_guard hold(lock);
    EXPECT_TRUE(events.empty());
    release = true;
  }
  changed.notify_all();
  lookup.join();
  stop.join();
  EXPECT_EQ(state, S::cisError);
  EXPECT_EQ(events, (std::vector<std::string>{"lookup ends", "released"}));
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);
}

}  // namespace
}  // namespace vexil::osmira
