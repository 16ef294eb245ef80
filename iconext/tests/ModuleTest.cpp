// The built module Osmira as a file manager's adapter uses it: loaded from
// its file, asked through its entry points and the handlers' interface,
// unloaded again.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/FakeClient.h"
#include "iconext/tests/client/TestFiles.h"
#include "platform/Com.h"
#include "platform/ComModule.h"
#include "platform/ShellIconOverlay.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

struct THandlerClass {
  const char* classID;
  const char* iconFile;
  int state;  // the ordinal of the client's reading rule
};

// The four handlers, in the order the module makes their factories.
constexpr THandlerClass kClasses[] = {
    {"{96E9E464-3105-4721-8ACC-86E38D9B3D8B}", "Icon/s_ok.ico", 2},
    {"{8EABB967-D673-46AA-ADF7-93DB0B049CBC}", "Icon/s_update.ico", 3},
    {"{223084C9-54D6-4429-A973-1A8AECC76761}", "Icon/s_error.ico", 4},
    {"{24B86A4A-2E7F-4DD8-9A05-7E63833B250C}", "Icon/s_enable.ico", 1},
};

TGUID Guid(const char* text) {
  return StringToGUID(text).value();
}

std::string IconOfState(int state) {
  for (const THandlerClass& info : kClasses) {
    if (info.state == state) return info.iconFile;
  }
  return {};
}

int ThreadCount() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// The names of this process's threads, for a failure's message.
std::string ThreadNames() {
  std::string names;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += name + " ";
  }
  return names;
}

class ModuleTest : public test::SandboxTest {
 protected:
  ModuleTest()
      : root(sandbox.Dir("sync").string()),
        dbFile((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string()) {}

  static std::unique_ptr<TComModule> Load(const std::string& path = VEXIL_OSMIRA) {
    std::string error;
    auto module = TComModule::Load(path, &error);
    EXPECT_TRUE(module) << error;
    return module;
  }

  static TComPtr<IShellIconOverlayIdentifier> Handler(const TComModule& module,
                                                      const THandlerClass& info) {
    TComPtr<IShellIconOverlayIdentifier> handler;
    EXPECT_EQ(
        module.CreateInstance(Guid(info.classID), IShellIconOverlayIdentifier::kIID, handler.Out()),
        S_OK)
        << info.classID;
    return handler;
  }

  // The handlers that take `path` as a member, by their icon file.
  static std::vector<std::string> Members(const TComModule& module, const std::string& path) {
    std::vector<std::string> members;
    for (const THandlerClass& info : kClasses) {
      auto handler = Handler(module, info);
      if (handler && handler->IsMemberOf(path.c_str(), 0) == S_OK) members.push_back(info.iconFile);
    }
    return members;
  }

  std::string File(const std::string& name) const { return test::MakeFile(root, name); }

  // A copy of the module in `folder`, loaded from there.
  static std::unique_ptr<TComModule> LoadCopyIn(const fs::path& folder) {
    fs::copy_file(VEXIL_OSMIRA, folder / "Osmira.so");
    return Load((folder / "Osmira.so").string());
  }

  std::string root;
  std::string dbFile;
};

TEST_F(ModuleTest, OnlyTheFourEntryPointsAreExportedAndNothingOfTheProgramIsShared) {
  EXPECT_EQ(test::DynamicSymbols(VEXIL_OSMIRA, true),
            (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                   "DllUnregisterServer"}));
  for (const std::string& name : test::DynamicSymbols(VEXIL_OSMIRA, false)) {
    EXPECT_EQ(name.find("vexil"), std::string::npos) << name;
  }
}

TEST_F(ModuleTest, EachClassHasItsFactoryAndEveryOtherAskIsRefused) {
  auto module = Load();
  ASSERT_TRUE(module);
  for (const THandlerClass& info : kClasses) {
    TComPtr<IClassFactory> factory;
    ASSERT_EQ(module->GetClassObject(Guid(info.classID), IClassFactory::kIID, factory.Out()), S_OK);
    TComPtr<IUnknown> unknown;
    EXPECT_EQ(factory->QueryInterface(IUnknown::kIID, unknown.Out()), S_OK);
    void* none = &unknown;
    EXPECT_EQ(factory->QueryInterface(IShellIconOverlayIdentifier::kIID, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Every object is new.
    TComPtr<IShellIconOverlayIdentifier> first, second;
    ASSERT_EQ(factory->CreateInstance(nullptr, IShellIconOverlayIdentifier::kIID, first.Out()),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IShellIconOverlayIdentifier::kIID, second.Out()),
              S_OK);
    EXPECT_NE(first.get(), second.get());
    TComPtr<IUnknown> outer;
    EXPECT_EQ(factory->CreateInstance(first.get(), IUnknown::kIID, outer.Out()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::kIID, outer.Out()), E_NOINTERFACE);
  }
  void* none = &none;
  EXPECT_EQ(module->GetClassObject(Guid("{00000000-0000-0000-0000-000000000001}"),
                                   IClassFactory::kIID, &none),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  auto entry = reinterpret_cast<TDllGetClassObject>(module->Symbol("DllGetClassObject"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(nullptr, &IClassFactory::kIID, &none), E_INVALIDARG);
  EXPECT_EQ(entry(nullptr, nullptr, nullptr), E_POINTER);
}

// The module keeps its factories as long as it is loaded.
TEST_F(ModuleTest, TheModuleCanNeverBeUnloadedWhileLoaded) {
  auto module = Load();
  ASSERT_TRUE(module);
  EXPECT_EQ(module->Call("DllCanUnloadNow"), S_FALSE);
  {
    auto handler = Handler(*module, kClasses[0]);
    EXPECT_EQ(module->Call("DllCanUnloadNow"), S_FALSE);
  }
  EXPECT_EQ(module->Call("DllCanUnloadNow"), S_FALSE);
}

TEST_F(ModuleTest, TheIconIsBesideTheModuleAndThePriorityIsTheHighest) {
  // A module folder with spaces and characters of more than one byte.
  const fs::path folder = sandbox.Dir("Programme mit Leerzeichen/Vexil \xC3\xA9\xE2\x82\xAC");
  auto module = LoadCopyIn(folder);
  ASSERT_TRUE(module);
  for (const THandlerClass& info : kClasses) {
    auto handler = Handler(*module, info);
    ASSERT_TRUE(handler);
    const std::string expected = folder.string() + "/" + info.iconFile;
    char buffer[4096];
    int index = 7;
    std::uint32_t flags = 0;
    ASSERT_EQ(handler->GetOverlayInfo(buffer, sizeof buffer, &index, &flags), S_OK);
    EXPECT_EQ(std::string(buffer), expected);
    EXPECT_EQ(index, 7);  // left as it was: the file's first icon
    EXPECT_EQ(flags, IShellIconOverlayIdentifier::ISIOI_ICONFILE);
    int priority = 50;
    EXPECT_EQ(handler->GetPriority(&priority), S_OK);
    EXPECT_EQ(priority, 0);
  }
}

// The room is counted in characters with the terminating NUL; a cut never
// splits a character.
TEST_F(ModuleTest, AShortBufferGetsTheIconPathCutBetweenCharacters) {
  const fs::path folder = sandbox.Dir("\xC3\xA9\xE2\x82\xAC");
  auto module = LoadCopyIn(folder);
  ASSERT_TRUE(module);
  auto handler = Handler(*module, kClasses[0]);
  ASSERT_TRUE(handler);
  const std::string before = sandbox.Root().string() + "/";
  const int beforeChars = static_cast<int>(before.size());  // ASCII
  const std::pair<int, std::string> cases[] = {
      {1, ""},
      {beforeChars + 1, before},
      {beforeChars + 2, before + "\xC3\xA9"},
      {beforeChars + 3, before + "\xC3\xA9\xE2\x82\xAC"},
      {beforeChars + 4, before + "\xC3\xA9\xE2\x82\xAC/"},
  };
  for (const auto& [room, expected] : cases) {
    std::vector<char> buffer(static_cast<std::size_t>(room) * 4, '#');
    std::uint32_t flags = 0;
    ASSERT_EQ(handler->GetOverlayInfo(buffer.data(), room, nullptr, &flags), S_OK) << room;
    EXPECT_EQ(std::string(buffer.data()), expected) << room;
  }
  char buffer[8];
  std::uint32_t flags = 0;
  EXPECT_EQ(handler->GetOverlayInfo(buffer, 0, nullptr, &flags), E_INVALIDARG);
  EXPECT_EQ(handler->GetOverlayInfo(nullptr, 8, nullptr, &flags), E_POINTER);
  EXPECT_EQ(handler->GetOverlayInfo(buffer, 8, nullptr, nullptr), E_POINTER);
  int* nowhere = nullptr;
  EXPECT_EQ(handler->GetPriority(nowhere), E_POINTER);
}

// Each item's published state picks exactly one handler; without the client
// or outside the sync folders none.
TEST_F(ModuleTest, EachStateHasItsOneHandler) {
  test::SetSyncFolderPath(root, 1);
  const std::string ok = File("ok.txt");
  const std::string busy = File("busy.txt");
  const std::string failed = File("failed.txt");
  const std::string excluded = File("excluded/inner.txt");
  const std::string hidden = File(".hidden");
  const std::string temp = File("~$report.docx");
  const std::string outside = (sandbox.Dir("outside") / "ok.txt").string();
  std::ofstream(outside) << "x";
  const std::string hiddenFolder = root + "/.folder";
  fs::create_directories(hiddenFolder);
  test::TClientOverlay client(dbFile, root);
  client.AddUpdating(busy);
  client.AddError(failed, "hint");
  client.AddError(hidden, "hint");
  client.AddError(temp, "hint");
  client.AddExcluded(root + "/excluded/");

  test::TFakeClient running;
  auto module = Load();
  ASSERT_TRUE(module);
  using V = std::vector<std::string>;
  EXPECT_EQ(Members(*module, ok), V{"Icon/s_ok.ico"});
  EXPECT_EQ(Members(*module, busy), V{"Icon/s_update.ico"});
  EXPECT_EQ(Members(*module, failed), V{"Icon/s_error.ico"});
  EXPECT_EQ(Members(*module, excluded), V{"Icon/s_enable.ico"});
  EXPECT_EQ(Members(*module, root + "/excluded"), V{"Icon/s_enable.ico"});
  // Folders above a transfer are being transferred too; the root is inside.
  EXPECT_EQ(Members(*module, root), V{"Icon/s_update.ico"});
  EXPECT_EQ(Members(*module, hidden), V{});
  EXPECT_EQ(Members(*module, hiddenFolder), V{"Icon/s_ok.ico"});
  EXPECT_EQ(Members(*module, temp), V{});
  EXPECT_EQ(Members(*module, outside), V{});
  // The handlers agree with the client's own reading rule.
  for (const std::string& path : {ok, busy, failed, excluded}) {
    const auto members = Members(*module, path);
    ASSERT_EQ(members.size(), 1u) << path;
    EXPECT_EQ(members[0], IconOfState(client.ReadingRule(path, false))) << path;
  }
}

TEST_F(ModuleTest, WithoutTheClientOrItsFileNothingIsAMember) {
  test::SetSyncFolderPath(root, 1);
  const std::string ok = File("ok.txt");
  auto module = Load();
  ASSERT_TRUE(module);
  {
    test::TFakeClient running;
    EXPECT_TRUE(Members(*module, ok).empty());  // no overlay.db yet
    EXPECT_FALSE(fs::exists(dbFile));
  }
  test::TClientOverlay client(dbFile, root);
  client.Close();
  EXPECT_TRUE(Members(*module, ok).empty());  // no client
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);
  {
    test::TFakeClient running;
    EXPECT_EQ(Members(*module, ok), std::vector<std::string>{"Icon/s_ok.ico"});
    EXPECT_EQ(test::OpenDescriptors(dbFile), 1);
  }
  // The first call that finds the client stopped releases the reader.
  EXPECT_TRUE(Members(*module, ok).empty());
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);
}

// Loading and unloading leaves nothing behind: no mapping, no descriptor,
// no thread (and no memory, which the leak checker sees at the end).
TEST_F(ModuleTest, AHundredLoadsAndUnloadsLeaveNothingBehind) {
  test::SetSyncFolderPath(root, 1);
  const std::string failed = File("failed.txt");
  test::TClientOverlay client(dbFile, root);
  client.AddError(failed, "hint");
  client.Close();
  test::TFakeClient running;
  const int threads = ThreadCount();
  for (int round = 0; round < 100; ++round) {
    {
      auto module = Load();
      ASSERT_TRUE(module);
      EXPECT_EQ(Members(*module, failed), std::vector<std::string>{"Icon/s_error.ico"});
      EXPECT_EQ(test::OpenDescriptors(dbFile), 1);
    }
    ASSERT_EQ(dlopen(VEXIL_OSMIRA, RTLD_LAZY | RTLD_NOLOAD), nullptr) << round;
    ASSERT_EQ(test::OpenDescriptors(dbFile), 0) << round;
    // The stand-in client answers each probe of its window on a short thread
    // of this process; the module has none.
    ASSERT_TRUE(test::Eventually([&] { return ThreadCount() <= threads; }))
        << round << ": " << ThreadNames();
  }
}

// The file manager asks from many threads while the client writes.
TEST_F(ModuleTest, ManyThreadsAskWhileTheClientWrites) {
  test::SetSyncFolderPath(root, 1);
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back(File("f" + std::to_string(i) + ".txt"));
  test::TClientOverlay client(dbFile, root);
  test::TFakeClient running;
  auto module = Load();
  ASSERT_TRUE(module);
  const int threads = ThreadCount();

  std::atomic<bool> stop{false};
  std::atomic<int> answers{0}, overlapping{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 8; ++t) {
    askers.emplace_back([&, t] {
      std::vector<TComPtr<IShellIconOverlayIdentifier>> handlers;
      for (const THandlerClass& info : kClasses) handlers.push_back(Handler(*module, info));
      for (std::size_t i = static_cast<std::size_t>(t); !stop; i = (i + 1) % files.size()) {
        int members = 0;
        for (auto& handler : handlers) members += handler->IsMemberOf(files[i].c_str(), 0) == S_OK;
        // A state may change between two handlers' answers, so at most two.
        if (members > 2) ++overlapping;
        ++answers;
      }
    });
  }
  for (int round = 0; round < 30; ++round) {
    for (std::size_t i = 0; i < files.size(); i += 2) {
      if (round % 2 == 0) {
        client.AddUpdating(files[i]);
      } else {
        client.RemoveUpdating(files[i]);
      }
    }
  }
  stop = true;
  for (auto& asker : askers) asker.join();
  EXPECT_GT(answers.load(), 0);
  EXPECT_EQ(overlapping.load(), 0);
  EXPECT_TRUE(test::Eventually([&] { return ThreadCount() <= threads; })) << ThreadNames();
  // After the last round every file is in sync again.
  for (const std::string& file : files) {
    EXPECT_EQ(Members(*module, file), std::vector<std::string>{"Icon/s_ok.ico"}) << file;
  }
}

}  // namespace
}  // namespace vexil
