// The file manager's adapter loaded as Nautilus loads it, in front of the
// registered module Osmira, overlay.db written by the client's writers and a
// stand-in client: the emblems, their refresh and the context menu.
#include <dlfcn.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "iconext/nautilus/tests/NautilusHost.h"
#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/FakeClient.h"
#include "iconext/tests/client/TestFiles.h"
#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Slowdown.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr const char* kIdentifiers =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";

// The adapter's provider type, loaded once per process as Nautilus does.
GType ProviderType() {
  static const GType type = [] {
    int count = 0;
    char* error = nullptr;
    const GType* types = vexil_test_load_extension(VEXIL_NAUTILUS_ADAPTER, &count, &error);
    EXPECT_NE(types, nullptr) << (error ? error : "");
    g_free(error);
    return types && count == 1 ? types[0] : G_TYPE_INVALID;
  }();
  return type;
}

std::string FileUri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// A menu item's text property.
std::string ItemText(NautilusMenuItem* item, const char* property) {
  char* value = nullptr;
  g_object_get(item, property, &value, nullptr);
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

class NautilusTest : public test::SandboxTest {
 protected:
  NautilusTest()
      : root(sandbox.Dir("sync").string()),
        dbFile((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string()) {
    test::ChildProcess regsvr32(VEXIL_REGSVR32, {"/s", VEXIL_OSMIRA});
    EXPECT_EQ(regsvr32.Wait(60s), 0);
    test::SetSyncFolderPath(root, 1);
  }
  ~NautilusTest() override {
    for (GObject* object : objects) g_object_unref(object);
  }

  // The provider as Nautilus makes it at its start.
  GObject* StartProvider() {
    const GType type = ProviderType();
    if (type == G_TYPE_INVALID) return nullptr;
    GObject* provider = static_cast<GObject*>(g_object_new(type, nullptr));
    objects.push_back(provider);
    return provider;
  }
  // One that has shown a file, by when it has read the sync-folder list
  // (which its menu needs).
  GObject* NewProvider() {
    GObject* provider = StartProvider();
    if (provider) {
      EXPECT_EQ(EmblemsOf(provider, (sandbox.Root() / "shown.txt").string()), "");
    }
    return provider;
  }

  VexilTestFileInfo* NewFile(const std::string& uri) {
    VexilTestFileInfo* file = vexil_test_file_info_new(uri.c_str());
    objects.push_back(G_OBJECT(file));
    return file;
  }

  // The emblems the provider gives the file at `uri` on one update, once
  // it completed.
  static std::string Emblems(GObject* provider, VexilTestFileInfo* file) {
    EXPECT_EQ(vexil_test_update_file_info(provider, file, 20000), NAUTILUS_OPERATION_COMPLETE);
    return vexil_test_file_info_emblems(file);
  }
  std::string Emblems(GObject* provider, const std::string& uri) {
    return Emblems(provider, NewFile(uri));
  }
  std::string EmblemsOf(GObject* provider, const std::string& path) {
    return Emblems(provider, FileUri(path));
  }

  // The commands of the context menu for `paths`, as name=text pairs
  // ("Vexil" holds them); the items stay for Activate.
  Strings Commands(GObject* provider, const Strings& paths) {
    GList* files = nullptr;
    for (const std::string& path : paths) {
      files = g_list_append(files, NewFile(FileUri(path)));
    }
    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), files);
    g_list_free(files);
    Strings commands;
    subItems.clear();
    if (!items) return commands;
    EXPECT_EQ(g_list_length(items), 1u);
    NautilusMenuItem* top = NAUTILUS_MENU_ITEM(items->data);
    EXPECT_EQ(ItemText(top, "label"), "Vexil");
    NautilusMenu* submenu = nullptr;
    g_object_get(top, "menu", &submenu, nullptr);
    if (submenu) {
      GList* entries = nautilus_menu_get_items(submenu);
      for (GList* it = entries; it; it = it->next) {
        NautilusMenuItem* item = NAUTILUS_MENU_ITEM(it->data);
        commands.push_back(ItemText(item, "name") + "=" + ItemText(item, "label"));
        objects.push_back(G_OBJECT(g_object_ref(item)));
        subItems.push_back(item);
      }
      nautilus_menu_item_list_free(entries);
      g_object_unref(submenu);
    }
    nautilus_menu_item_list_free(items);
    return commands;
  }

  std::string File(const std::string& name) const { return test::MakeFile(root, name); }

  // Runs the file manager's main loop until `condition` holds.
  static ::testing::AssertionResult MainLoopUntil(const std::function<bool()>& condition) {
    return test::Eventually([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return condition();
    });
  }

  std::string root;
  std::string dbFile;
  std::vector<GObject*> objects;
  std::vector<NautilusMenuItem*> subItems;
};

TEST_F(NautilusTest, TheAdapterLoadsAsTheFileManagerLoadsIt) {
  const GType type = ProviderType();
  ASSERT_NE(type, G_TYPE_INVALID);
  EXPECT_TRUE(g_type_is_a(type, G_TYPE_OBJECT));
  EXPECT_TRUE(g_type_is_a(type, NAUTILUS_TYPE_INFO_PROVIDER));
  EXPECT_TRUE(g_type_is_a(type, NAUTILUS_TYPE_MENU_PROVIDER));
  EXPECT_EQ(test::DynamicSymbols(VEXIL_NAUTILUS_ADAPTER),
            (std::set<std::string>{"nautilus_module_initialize", "nautilus_module_list_types",
                                   "nautilus_module_shutdown"}));
  EXPECT_NE(NewProvider(), nullptr);
}

// One emblem per item: the handler of the state the client's reading rule
// gives it.
TEST_F(NautilusTest, EachItemShowsTheEmblemOfItsState) {
  const std::string ok = File("ok.txt");
  const std::string busy = File("busy/inner.txt");
  const std::string failed = File("failed.txt");
  const std::string both = File("both.txt");
  const std::string excluded = File("excluded/inner.txt");
  const std::string hidden = File(".hidden.txt");
  const std::string temp = File("~$report.docx");
  fs::create_directories(root + "/.config");
  test::TClientOverlay client(dbFile, root);
  client.AddUpdating(busy);
  client.AddError(failed, "hint");
  client.AddError(both, "hint");
  client.AddUpdating(both);
  client.AddError(hidden, "hint");
  client.AddError(temp, "hint");
  client.AddExcluded(root + "/excluded/");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);

  const std::pair<std::string, std::string> cases[] = {
      {ok, "vexil-ok"},
      {busy, "vexil-update"},
      {root + "/busy", "vexil-update"},
      {failed, "vexil-error"},
      {excluded, "vexil-enable"},
      {root + "/excluded", "vexil-enable"},
      {root, "vexil-update"},  // the root is inside its sync folder
      {hidden, ""},
      {root + "/.config", "vexil-ok"},  // a hidden folder is no hidden file
      {temp, ""},
  };
  for (const auto& [path, emblem] : cases) EXPECT_EQ(EmblemsOf(provider, path), emblem) << path;
  const char* kEmblemOf[] = {"", "vexil-enable", "vexil-ok", "vexil-update", "vexil-error"};
  EXPECT_EQ(EmblemsOf(provider, both), kEmblemOf[client.ReadingRule(both, false)]);
}

// Outside the sync folders the database is not even opened; a stopped
// client shows nothing and lets the file go.
TEST_F(NautilusTest, OutsideOrWithoutTheClientThereIsNoEmblem) {
  const std::string ok = File("ok.txt");
  const std::string outside = (sandbox.Dir("elsewhere") / "ok.txt").string();
  std::ofstream(outside) << "x";
  test::TClientOverlay client(dbFile, root);
  client.Close();
  auto running = std::make_unique<test::TFakeClient>();
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(EmblemsOf(provider, outside), "");
  EXPECT_EQ(EmblemsOf(provider, "/"), "");
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);
  EXPECT_EQ(EmblemsOf(provider, ok), "vexil-ok");
  EXPECT_EQ(test::OpenDescriptors(dbFile), 1);
  running.reset();
  EXPECT_EQ(EmblemsOf(provider, ok), "");
  EXPECT_EQ(test::OpenDescriptors(dbFile), 0);
  // Starting up: the mutex without the window is no running client.
  auto starting = std::make_unique<test::TFakeClient>(test::TFakeClient::TParts::cpMutexOnly);
  EXPECT_EQ(EmblemsOf(provider, ok), "");
  // Once it runs, its item shows its state though overlay.db is unchanged:
  // what was answered while it was away is not kept.
  starting.reset();
  running = std::make_unique<test::TFakeClient>();
  EXPECT_EQ(EmblemsOf(provider, ok), "vexil-ok");
}

TEST_F(NautilusTest, AMissingStateFileShowsNothingUntilTheClientMakesIt) {
  const std::string failed = File("failed.txt");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  VexilTestFileInfo* file = NewFile(FileUri(failed));
  EXPECT_EQ(Emblems(provider, file), "");
  EXPECT_FALSE(fs::exists(dbFile));
  test::TClientOverlay client(dbFile, root);
  client.AddError(failed, "hint");
  // The file's making is a change: the file manager is asked to ask again.
  EXPECT_TRUE(MainLoopUntil([&] { return vexil_test_file_info_invalidations(file) > 0; }));
  EXPECT_EQ(Emblems(provider, file), "vexil-error");
}

// Only local files of this computer whose URI names a file name the client
// can keep.
TEST_F(NautilusTest, OnlyLocalFileUrisAreAsked) {
  const std::string spaced = File("a b%.txt");
  const std::string raw = File("caf\xE9.txt");  // not UTF-8
  const std::string utf8 = File("caf\xC3\xA9.txt");
  File("x/y.txt");
  test::TClientOverlay client(dbFile, root);
  client.AddError(spaced, "hint");
  client.AddError(utf8, "hint");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(FileUri(spaced), "file://" + root + "/a%20b%25.txt");
  const std::pair<std::string, std::string> cases[] = {
      {FileUri(spaced), "vexil-error"},
      {FileUri(raw), ""},  // a name the client cannot keep
      {FileUri(utf8), "vexil-error"},
      {"file://localhost" + root + "/a%20b%25.txt", "vexil-error"},
      {"file://otherhost" + root + "/a%20b%25.txt", ""},
      {"file://" + root + "/x%2Fy.txt", ""},
      {"sftp://localhost" + root + "/failed.txt", ""},
      {"trash:///a%20b%25.txt", ""},
      {"file://" + root + "/a b%.txt", ""},  // not a URI: a bare "%"
      {"", ""},
  };
  for (const auto& [uri, emblem] : cases) EXPECT_EQ(Emblems(provider, uri), emblem) << uri;
  EXPECT_TRUE(Commands(provider, {raw}).empty());
  EXPECT_FALSE(Commands(provider, {utf8}).empty());
}

// A registered class whose module is missing or no module: that handler is
// left out, the others work.
TEST_F(NautilusTest, AnUnloadableServerIsLeftOut) {
  const std::string failed = File("failed.txt");
  const std::string ok = File("ok.txt");
  {
    Registry classes(RegRoot::ClassesRoot);
    ASSERT_TRUE(classes.WriteString("CLSID\\{223084C9-54D6-4429-A973-1A8AECC76761}\\InprocServer32",
                                    "", (sandbox.Root() / "missing.so").string()));
    ASSERT_TRUE(classes.WriteString("CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}\\InprocServer32",
                                    "", sandbox.WriteFile("text.so", "no module").string()));
    Registry machine(RegRoot::LocalMachine);
    ASSERT_TRUE(machine.WriteString(std::string(kIdentifiers) + "\\VexilIconOverlayUpdate", "",
                                    "not a class id"));
  }
  test::TClientOverlay client(dbFile, root);
  client.AddError(failed, "hint");
  client.AddExcluded(root + "/excluded/");
  File("excluded/a.txt");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(EmblemsOf(provider, failed), "");
  EXPECT_EQ(EmblemsOf(provider, ok), "");
  EXPECT_EQ(EmblemsOf(provider, root + "/excluded/a.txt"), "vexil-enable");
}

// A change of overlay.db has the file manager ask again about every file
// answered in a sync folder that still lives, once per burst.
TEST_F(NautilusTest, AChangedStateFileRefreshesTheAnsweredFiles) {
  const std::string first = File("first.txt");
  const std::string second = File("second.txt");
  const std::string outside = (sandbox.Dir("elsewhere") / "a.txt").string();
  std::ofstream(outside) << "x";
  test::TClientOverlay client(dbFile, root);
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  VexilTestFileInfo* kept = NewFile(FileUri(first));
  VexilTestFileInfo* other = NewFile(FileUri(outside));
  EXPECT_EQ(Emblems(provider, kept), "vexil-ok");
  EXPECT_EQ(Emblems(provider, other), "");
  {
    // A file the file manager dropped again.
    VexilTestFileInfo* gone = vexil_test_file_info_new(FileUri(second).c_str());
    EXPECT_EQ(Emblems(provider, gone), "vexil-ok");
    g_object_unref(gone);
  }
  for (int i = 0; i < 5; ++i) client.AddError(first, "hint " + std::to_string(i));
  EXPECT_TRUE(MainLoopUntil([&] { return vexil_test_file_info_invalidations(kept) > 0; }));
  // The burst made one refresh; the asked-again file shows its new state.
  EXPECT_EQ(vexil_test_file_info_invalidations(kept), 1u);
  EXPECT_EQ(vexil_test_file_info_invalidations(other), 0u);
  EXPECT_EQ(Emblems(provider, kept), "vexil-error");
  // Answered again, it is refreshed again on the next change.
  client.RemoveUpdating(first);
  client.AddUpdating(second);
  EXPECT_TRUE(MainLoopUntil([&] { return vexil_test_file_info_invalidations(kept) > 1; }));
}

// overlay.db replaced by a damaged file, removed, made anew by the client
// and replaced by another database while the file manager and the client
// run: after each step every item's emblem follows the file as it is now,
// within a bounded wait, and the module keeps no deleted file open. A
// replacement takes the old file's log and its index away with it, as the
// client's own does: a log left beside a new file would be read as part of
// it.
TEST_F(NautilusTest, EachItemFollowsTheStateFileThroughRemovalAndReplacement) {
  const std::string ok = File("ok.txt");
  const std::string failed = File("failed.txt");
  const std::string busy = File("busy.txt");
  const std::string other = (sandbox.Dir("other") / "overlay.db").string();
  {
    test::TClientOverlay writer(other, root);
    writer.AddUpdating(ok);
    writer.AddExcluded(busy);
  }
  const std::string junk = sandbox.WriteFile("junk.db", std::string(8192, 'x')).string();
  test::TFakeClient running;
  auto client = std::make_unique<test::TClientOverlay>(dbFile, root);
  client->AddError(failed, "hint");
  client->AddUpdating(busy);
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  const std::vector<VexilTestFileInfo*> files = {NewFile(FileUri(ok)), NewFile(FileUri(failed)),
                                                 NewFile(FileUri(busy))};
  const auto remove = [&] {
    client->Close();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dbFile + suffix);
  };
  const auto replaceBy = [&](const std::string& file) {
    return [&, file] {
      remove();
      fs::copy_file(file, dbFile + ".new");
      fs::rename(dbFile + ".new", dbFile);
    };
  };
  const auto makeAnew = [&] {
    client = std::make_unique<test::TClientOverlay>(dbFile, root);
    client->AddError(ok, "hint");
  };
  struct TStep {
    const char* what;
    std::function<void()> change;
    Strings emblems;  // of ok, failed, busy
  };
  const TStep steps[] = {
      {"as the client wrote it", [] {}, {"vexil-ok", "vexil-error", "vexil-update"}},
      {"replaced by a damaged file", replaceBy(junk), {"", "", ""}},
      {"removed", remove, {"", "", ""}},
      {"made anew", makeAnew, {"vexil-error", "vexil-ok", "vexil-ok"}},
      {"replaced by another database",
       replaceBy(other),
       {"vexil-update", "vexil-ok", "vexil-enable"}},
      {"removed again", remove, {"", "", ""}},
  };
  for (const TStep& step : steps) {
    step.change();
    Strings shown;
    EXPECT_TRUE(MainLoopUntil([&] {
      shown.clear();
      for (VexilTestFileInfo* file : files) shown.push_back(Emblems(provider, file));
      return shown == step.emblems;
    })) << step.what
        << ": " << ::testing::PrintToString(shown);
    EXPECT_EQ(test::OpenDescriptors(dbFile + " (deleted)"), 0) << step.what;
  }
}

// A call into the module that read a locked file on the file manager's main
// loop would wait there as long as the reader's own wait for a busy file:
// 2 s for overlay.db, 5 s for the registry. Half the shorter tells such a
// call from the loop's own scheduling on any machine, however loaded.
constexpr std::chrono::milliseconds kNeverWaited{1000};

// The file manager at work on a GLib main loop while another program holds
// overlay.db locked: every 50 ms it asks about each of its files that is
// new or that it was asked to ask about again (one update of a file at a
// time, as Nautilus keeps), and opens the menu of one; each call into the
// module is timed.
class FileManagerAtWork {
 public:
  FileManagerAtWork(GObject* provider, std::vector<VexilTestFileInfo*> files)
      : provider_(provider), files_(std::move(files)) {}
  ~FileManagerAtWork() {
    for (auto& [file, asked] : asked_) vexil_test_update_free(asked.update);
  }

  // Runs the loop until `done` holds at a tick, or `bound` has passed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    done_ = done;
    end_ = std::chrono::steady_clock::now() + bound;
    met_ = false;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loop_ = loop;
    const guint tick = g_timeout_add(50, &FileManagerAtWork::Tick, this);
    g_main_loop_run(loop);
    g_source_remove(tick);
    g_main_loop_unref(loop);
    return met_;
  }

  const VexilTestUpdate* Update(VexilTestFileInfo* file) { return asked_[file].update; }
  std::string Emblems(VexilTestFileInfo* file) {
    const VexilTestUpdate* update = Update(file);
    return update && vexil_test_update_done(update) ? vexil_test_file_info_emblems(file) : "?";
  }
  std::chrono::steady_clock::duration Slowest() const { return slowest_; }
  int Calls() const { return calls_; }

 private:
  struct TAsked {
    VexilTestUpdate* update = nullptr;
    guint invalidations = 0;
  };

  template <class F>
  void Timed(F&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    slowest_ = std::max(slowest_, std::chrono::steady_clock::now() - start);
    ++calls_;
  }

  static gboolean Tick(gpointer data) {
    auto* self = static_cast<FileManagerAtWork*>(data);
    for (VexilTestFileInfo* file : self->files_) {
      TAsked& asked = self->asked_[file];
      const guint invalidations = vexil_test_file_info_invalidations(file);
      if (asked.update &&
          (!vexil_test_update_done(asked.update) || invalidations == asked.invalidations)) {
        continue;
      }
      vexil_test_update_free(asked.update);
      asked.invalidations = invalidations;
      self->Timed([&] { asked.update = vexil_test_update_start(self->provider_, file); });
    }
    GList* selection = g_list_append(nullptr, self->files_.front());
    self->Timed([&] {
      GList* items =
          nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(self->provider_), selection);
      if (items) nautilus_menu_item_list_free(items);
    });
    g_list_free(selection);
    if (self->done_()) self->met_ = true;
    if (self->met_ || std::chrono::steady_clock::now() >= self->end_) g_main_loop_quit(self->loop_);
    return G_SOURCE_CONTINUE;
  }

  GObject* provider_;
  std::vector<VexilTestFileInfo*> files_;
  std::map<VexilTestFileInfo*, TAsked> asked_;
  std::function<bool()> done_;
  std::chrono::steady_clock::time_point end_;
  bool met_ = false;
  GMainLoop* loop_ = nullptr;
  std::chrono::steady_clock::duration slowest_{};
  int calls_ = 0;
};

// Another program holds overlay.db exclusively (a file in the rollback
// journal's mode, as clients before the write-ahead log left it) for 15 s,
// longer than the handlers' own waits for a lock (2 s, then 10 s of
// retries). The file manager never waits: no call waits for the lock;
// a file it knew keeps its emblem, the others, more than the module's
// queue holds, complete or are answered at once; within 2 s of the lock's
// end every emblem is right again, the change made under the lock included.
TEST_F(NautilusTest, ALockedStateFileNeverHoldsUpTheFileManager) {
  const std::string known = File("known.txt");
  const std::string failing = File("failing.txt");
  Strings many;
  for (int i = 0; i < 40; ++i) many.push_back(File("many/" + std::to_string(i) + ".txt"));
  {
    test::TClientOverlay client(dbFile, root);
    client.AddError(failing, "hint");
    client.Close();
  }
  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbFile.c_str(), &locker, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto run = [&](const std::string& sql) {
    return sqlite3_exec(locker, sql.c_str(), nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(run("PRAGMA journal_mode = DELETE"), SQLITE_OK);
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  VexilTestFileInfo* knownFile = NewFile(FileUri(known));
  EXPECT_EQ(Emblems(provider, knownFile), "vexil-ok");
  VexilTestFileInfo* failingFile = NewFile(FileUri(failing));
  std::vector<VexilTestFileInfo*> files = {knownFile, failingFile};
  for (const std::string& path : many) files.push_back(NewFile(FileUri(path)));

  ASSERT_EQ(run("BEGIN EXCLUSIVE"), SQLITE_OK);
  ASSERT_EQ(run("INSERT INTO Error VALUES ('" + known + "', 'hint')"), SQLITE_OK);
  FileManagerAtWork manager(provider, files);
  manager.RunUntil([] { return false; }, 15s);
  EXPECT_EQ(manager.Emblems(knownFile), "vexil-ok");
  EXPECT_FALSE(vexil_test_update_done(manager.Update(failingFile)));
  int waiting = 0, atOnce = 0;
  for (size_t i = 2; i < files.size(); ++i) {
    const VexilTestUpdate* update = manager.Update(files[i]);
    (vexil_test_update_done(update) ? atOnce : waiting)++;
    if (vexil_test_update_done(update)) {
      EXPECT_EQ(vexil_test_update_answer(update), NAUTILUS_OPERATION_COMPLETE);
    }
  }
  EXPECT_GT(waiting, 0);
  EXPECT_GT(atOnce, 0) << "more files than the queue holds";

  ASSERT_EQ(run("COMMIT"), SQLITE_OK);
  const bool right = manager.RunUntil(
      [&] {
        if (manager.Emblems(knownFile) != "vexil-error") return false;
        if (manager.Emblems(failingFile) != "vexil-error") return false;
        for (size_t i = 2; i < files.size(); ++i) {
          if (manager.Emblems(files[i]) != "vexil-ok") return false;
        }
        return true;
      },
      test::Stretched(2000ms));
  EXPECT_TRUE(right);
  EXPECT_GT(manager.Calls(), 300);
  EXPECT_LT(manager.Slowest(), kNeverWaited);
  sqlite3_close(locker);
}

// Another program holds the registry file exclusively (a writer's
// transaction) while the file manager works and while it starts anew: the
// sync-folder list is read off the main thread, so no call waits for the
// lock. A provider that read the list before keeps answering from
// it, menu included; one made under the lock shows its emblems once the lock
// ends. The lock is shorter than the registry's own wait for a busy file, so
// the readings it holds up succeed at its end.
TEST_F(NautilusTest, ALockedRegistryNeverHoldsUpTheFileManager) {
  const std::string failing = File("failing.txt");
  const std::string ok = File("ok.txt");
  test::TClientOverlay client(dbFile, root);
  client.AddError(failing, "hint");
  test::TFakeClient running;
  GObject* before = NewProvider();
  ASSERT_NE(before, nullptr);
  std::vector<VexilTestFileInfo*> known = {NewFile(FileUri(failing)), NewFile(FileUri(ok))};
  EXPECT_EQ(Emblems(before, known[0]), "vexil-error");
  EXPECT_EQ(Emblems(before, known[1]), "vexil-ok");

  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Registry::HivePath(RegRoot::CurrentUser).c_str(), &locker,
                            SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto locked = std::chrono::steady_clock::now();
  GObject* after = StartProvider();
  ASSERT_NE(after, nullptr);
  const auto started = std::chrono::steady_clock::now() - locked;
  std::vector<VexilTestFileInfo*> fresh = {NewFile(FileUri(failing)), NewFile(FileUri(ok))};

  FileManagerAtWork working(before, known);
  working.RunUntil([] { return false; }, 1000ms);
  EXPECT_EQ(working.Emblems(known[0]), "vexil-error");
  EXPECT_EQ(working.Emblems(known[1]), "vexil-ok");
  EXPECT_FALSE(Commands(before, {ok}).empty());
  FileManagerAtWork starting(after, fresh);
  starting.RunUntil([] { return false; }, 1500ms);
  for (VexilTestFileInfo* file : fresh) EXPECT_FALSE(vexil_test_update_done(starting.Update(file)));

  ASSERT_EQ(sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(locker);
  EXPECT_TRUE(starting.RunUntil(
      [&] {
        return starting.Emblems(fresh[0]) == "vexil-error" &&
               starting.Emblems(fresh[1]) == "vexil-ok";
      },
      test::Stretched(2000ms)));
  EXPECT_LT(started, kNeverWaited);
  EXPECT_GT(working.Calls() + starting.Calls(), 40);
  EXPECT_LT(working.Slowest(), kNeverWaited);
  EXPECT_LT(starting.Slowest(), kNeverWaited);
}

// The registry file held locked longer than the registry's own wait for a
// busy file (5 s), as a reading of the sync-folder list falls due (5 s after
// the last): the reading it refuses lists no folders, and the folders are
// not gone for that. Every item keeps its emblem and its menu through the
// lock; once it ends, the list is read again, with the change made under
// the lock (the sync folder moved).
TEST_F(NautilusTest, ARegistryLockedBeyondItsWaitKeepsTheFoldersReadBefore) {
  const std::string ok = File("ok.txt");
  const std::string movedRoot = sandbox.Dir("moved").string();
  const std::string moved = test::MakeFile(movedRoot, "a.txt");
  test::TClientOverlay client(dbFile, root);
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  VexilTestFileInfo* file = NewFile(FileUri(ok));
  EXPECT_EQ(Emblems(provider, file), "vexil-ok");
  // As the file manager asks while it shows the folder: a file it shows
  // anew is answered at once from what the provider knows, and its menu.
  const auto answeredAtOnce = [&] {
    VexilTestFileInfo* shown = vexil_test_file_info_new(FileUri(ok).c_str());
    VexilTestUpdate* update = vexil_test_update_start(provider, shown);
    const bool kept = vexil_test_update_answer(update) == NAUTILUS_OPERATION_COMPLETE &&
                      std::string(vexil_test_file_info_emblems(shown)) == "vexil-ok" &&
                      !Commands(provider, {ok}).empty();
    vexil_test_update_free(update);
    g_object_unref(shown);
    return kept;
  };
  // The client's writes of overlay.db before have reached the provider.
  ASSERT_TRUE(MainLoopUntil(answeredAtOnce));

  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Registry::HivePath(RegRoot::CurrentUser).c_str(), &locker,
                            SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  const auto run = [&](const std::string& sql) {
    return sqlite3_exec(locker, sql.c_str(), nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(run("BEGIN EXCLUSIVE"), SQLITE_OK);
  char* move =
      sqlite3_mprintf("UPDATE vals SET data = %Q WHERE data = %Q", movedRoot.c_str(), root.c_str());
  ASSERT_EQ(run(move), SQLITE_OK);
  sqlite3_free(move);
  ASSERT_EQ(sqlite3_changes(locker), 1);
  int asked = 0, lost = 0;
  FileManagerAtWork working(provider, {file});
  working.RunUntil(
      [&] {
        ++asked;
        if (!answeredAtOnce()) ++lost;
        return false;
      },
      14s);
  EXPECT_EQ(lost, 0) << "of " << asked;
  EXPECT_GT(asked, 20);
  EXPECT_LT(working.Slowest(), kNeverWaited);

  ASSERT_EQ(run("COMMIT"), SQLITE_OK);
  sqlite3_close(locker);
  EXPECT_TRUE(test::Eventually(
      [&] { return !Commands(provider, {moved}).empty() && Commands(provider, {ok}).empty(); }));
  EXPECT_EQ(EmblemsOf(provider, ok), "");
}

TEST_F(NautilusTest, TheMenuOffersTheClientsCommandsAndSendsThem) {
  const std::string a = File("a.txt");
  const std::string b = File("b.txt");
  const std::string folder = root + "/docs";
  fs::create_directories(folder);
  test::TClientOverlay client(dbFile, root);
  client.AddError(b, "hint");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  // The file manager shows the items, with their emblems, before their menu.
  EXPECT_EQ(EmblemsOf(provider, b), "vexil-error");

  EXPECT_EQ(Commands(provider, {a}),
            (Strings{"VexilNautilus::GetLink=Get links",
                     "VexilNautilus::CopyUrlToClip=Copy URL to clipboard",
                     "VexilNautilus::Share=Share", "VexilNautilus::Properties=Properties",
                     "VexilNautilus::FileVersions=File versions", "VexilNautilus::Help=Help"}));
  ASSERT_EQ(subItems.size(), 6u);
  nautilus_menu_item_activate(subItems[0]);
  EXPECT_TRUE(test::Eventually([&] { return running.Commands() == Strings{a + "|1"}; }));

  // A file in error can be retried; several items get no single-item command.
  EXPECT_EQ(Commands(provider, {a, b}),
            (Strings{"VexilNautilus::GetLink=Get links",
                     "VexilNautilus::CopyUrlToClip=Copy URL to clipboard",
                     "VexilNautilus::Retry=Retry", "VexilNautilus::Help=Help"}));
  nautilus_menu_item_activate(subItems[2]);
  EXPECT_TRUE(test::Eventually([&] {
    return running.Commands() == Strings{a + "|1", a + "|" + b + "|h"};
  }));

  // A folder and a mixed selection have their own keys.
  Commands(provider, {folder});
  ASSERT_EQ(subItems.size(), 5u);
  nautilus_menu_item_activate(subItems[1]);
  Commands(provider, {folder, a});
  ASSERT_EQ(subItems.size(), 3u);
  nautilus_menu_item_activate(subItems[0]);
  EXPECT_TRUE(test::Eventually([&] {
    return running.Commands() ==
           Strings{a + "|1", a + "|" + b + "|h", folder + "|9", folder + "|" + a + "|4"};
  }));
}

TEST_F(NautilusTest, TheMenuSpeaksTheClientsLanguage) {
  const std::string a = File("a.txt");
  sandbox.WriteFile("home/.local/share/Vexil/MenuLang.xlng",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MenuLang>\n"
                    "    <GetLink>Links holen</GetLink>\n    <Help>Hilfe</Help>\n</MenuLang>\n");
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  const Strings commands = Commands(provider, {a});
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands.front(), "VexilNautilus::GetLink=Links holen");
  EXPECT_EQ(commands[1], "VexilNautilus::CopyUrlToClip=Copy URL to clipboard");
  EXPECT_EQ(commands.back(), "VexilNautilus::Help=Hilfe");
}

TEST_F(NautilusTest, OutsideTheSyncFoldersOrWithoutTheClientThereIsNoMenu) {
  const std::string a = File("a.txt");
  const std::string outside = (sandbox.Dir("elsewhere") / "a.txt").string();
  std::ofstream(outside) << "x";
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  EXPECT_TRUE(Commands(provider, {a}).empty());  // no client
  test::TFakeClient running;
  EXPECT_TRUE(Commands(provider, {outside}).empty());
  EXPECT_TRUE(Commands(provider, {a, outside}).empty());
  EXPECT_TRUE(Commands(provider, {}).empty());
  GList* remote = g_list_append(nullptr, NewFile("sftp://host/a.txt"));
  EXPECT_EQ(nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(provider), remote),
            nullptr);
  g_list_free(remote);
}

// The window takes texts up to its size limit; a longer command is not sent.
TEST_F(NautilusTest, ACommandOverTheWindowsLimitIsNotSent) {
  std::string deep = root;
  for (int level = 0; level < 15; ++level) deep += "/" + std::string(250, 'a' + level);
  Strings many;
  for (int i = 0; i < 20; ++i) {
    many.push_back(deep + "/" + std::to_string(i) + ".txt");
    fs::create_directories(deep);
    std::ofstream(many.back()) << "x";
  }
  test::TFakeClient running;
  GObject* provider = NewProvider();
  ASSERT_NE(provider, nullptr);
  ASSERT_FALSE(Commands(provider, many).empty());
  nautilus_menu_item_activate(subItems[0]);
  // One that fits, sent after it, is the first the window sees.
  Commands(provider, {many[0]});
  nautilus_menu_item_activate(subItems.back());
  EXPECT_TRUE(test::Eventually([&] { return running.Commands() == Strings{many[0] + "|f"}; }));
}

// Nautilus looks an emblem up as the theme's icon "emblem-" + its name: each
// name the adapter gives has its scalable icon of that name.
TEST_F(NautilusTest, TheEmblemsAreScalableIconsOfTheirNames) {
  for (const char* name : {"vexil-ok", "vexil-update", "vexil-error", "vexil-enable"}) {
    const fs::path icon = fs::path(VEXIL_EMBLEMS_DIR) / ("emblem-" + std::string(name) + ".svg");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(icon.c_str())) << icon;
    EXPECT_STREQ(doc.document_element().name(), "svg") << icon;
    EXPECT_TRUE(doc.document_element().attribute("viewBox")) << icon;
  }
}

}  // namespace
}  // namespace vexil
