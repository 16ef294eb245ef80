// The module's registration as the installer and the uninstaller run it:
// our regsvr32 on the built module, into the sandbox's registry hives.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks registration from outside the process: each test runs the regsvr32 program as a child on
// the built module, then opens the registry hives itself and compares what the run left there. The
// child and the test share the sandbox's hive files, so all results travel through those files,
// the exit code and the two captured output streams. Tests that need a refusal prepare it before
// the run, either with SQL triggers in the machine hive or with an unusable hive folder. The table
// of classes below is the expected result that most checks walk through.
struct THandlerClass {
  const char* classID;
  const char* description;
};

// The order matters: the first test expects the overlay identifiers in exactly the reverse of it.
// Each description serves both as the default value of the class key and as the ending of its
// identifier's name.
constexpr THandlerClass kClasses[] = {
    {"{96E9E464-3105-4721-8ACC-86E38D9B3D8B}", "Ok"},
    {"{8EABB967-D673-46AA-ADF7-93DB0B049CBC}", "Update"},
    {"{223084C9-54D6-4429-A973-1A8AECC76761}", "Error"},
    {"{24B86A4A-2E7F-4DD8-9A05-7E63833B250C}", "Enable"},
};

constexpr const char* kIdentifiers =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
constexpr const char* kApproved =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Every key below `key` with its values, one line each, in the hive's order.
void Dump(Registry& hive, const std::string& key, std::vector<std::string>& lines) {
  // The key gets a line even when it has no values, so an added or lost empty key also changes the
  // dump.
  lines.push_back("[" + key + "]");
  for (const std::string& name : hive.ValueNames(key)) {
    const auto value = hive.ReadValue(key, name);
    // Text and number are both appended whatever the type, so a change in either shows up without
    // a case for each type. The name comes from the same key's own list, which is why the value is
    // dereferenced unchecked.
    lines.push_back(name + "=" + std::to_string(static_cast<int>(value->type)) + ":" +
                    value->bytes + std::to_string(value->number));
  }
  for (const std::string& sub : hive.SubKeyNames(key)) {
    // The root is the empty string; joining it like other keys would give "\Software" instead of
    // "Software".
    Dump(hive, key.empty() ? sub : key + "\\" + sub, lines);
  }
}

class RegistrationTest : public test::SandboxTest {
 protected:
  // regsvr32 with `args`, its output caught; `environment` on top.
  TRun Regsvr32(const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {}) {
    const std::string out = (sandbox.Root() / "regsvr32.out").string();
    const std::string err = (sandbox.Root() / "regsvr32.err").string();
    // The shell takes the first word after the script as $0 and the rest as "$@", so {"/s", "a
    // b.so"} reaches regsvr32 as two intact arguments without quoting. With exec the program
    // replaces the shell, so the exit code and the wait concern regsvr32 itself. Each run
    // truncates both output files, so no text carries over from an earlier run.
    std::vector<std::string> shellArgs = {"-c", "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'",
                                          VEXIL_REGSVR32};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    test::ChildProcess child("/bin/sh", shellArgs, environment);
    TRun run;
    run.exitCode = child.Wait(60s);
    run.out = test::Sandbox::ReadFile(out);
    run.err = test::Sandbox::ReadFile(err);
    return run;
  }

  // Flattens both hives into one list. Comparing two such lists also compares the order of keys
  // and values, not just their content.
  static std::vector<std::string> Machine() {
    Registry hive(RegRoot::LocalMachine);
    std::vector<std::string> lines;
    Dump(hive, "", lines);
    Registry classes(RegRoot::ClassesRoot);
    Dump(classes, "", lines);
    return lines;
  }

  // Runs SQL on the machine hive, as an administrator's policy would.
  static void OnMachineHive(const std::string& sql) {
    { Registry make(RegRoot::LocalMachine); }
    // The hive was opened and closed through Registry just before, so that its tables exist. On a
    // missing file sqlite3_open would give an empty database, and a trigger on "keys" could not be
    // created.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Registry::HivePath(RegRoot::LocalMachine).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }

  // Follows the chain a shell would follow for each handler: identifier to class id, class id to
  // server path. `module` must be the exact path text expected in the registry.
  static void ExpectRegistered(const std::string& module) {
    Registry classes(RegRoot::ClassesRoot);
    Registry machine(RegRoot::LocalMachine);
    for (const THandlerClass& info : kClasses) {
      const std::string key = std::string("CLSID\\") + info.classID;
      EXPECT_EQ(classes.ReadString(key, ""), info.description);
      EXPECT_EQ(classes.ReadString(key + "\\InprocServer32", ""), module);
      EXPECT_EQ(classes.ReadString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
      // Comparing the whole list also rules out extra subkeys beside InprocServer32.
      EXPECT_EQ(classes.SubKeyNames(key), std::vector<std::string>{"InprocServer32"});
      const std::string identifier =
          std::string(kIdentifiers) + "\\VexilIconOverlay" + info.description;
      EXPECT_EQ(machine.ReadString(identifier, ""), info.classID);
      // Here the class id is the name of the value, not its content.
      EXPECT_EQ(machine.ReadString(kApproved, info.classID), "Vexil Icon Overlay Shell Extension");
    }
    // No ProgID: nothing but the class ids below the classes' root.
    EXPECT_EQ(classes.SubKeyNames(""), std::vector<std::string>{"CLSID"});
  }
};

TEST_F(RegistrationTest, RegisteringWritesTheClassesAndTheOverlayIdentifiers) {
  const TRun run = Regsvr32({"/s", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectRegistered(VEXIL_OSMIRA);
  // The handlers were registered the one made last first.
  Registry machine(RegRoot::LocalMachine);
  EXPECT_EQ(machine.SubKeyNames(kIdentifiers),
            (std::vector<std::string>{"VexilIconOverlayEnable", "VexilIconOverlayError",
                                      "VexilIconOverlayUpdate", "VexilIconOverlayOk"}));
}

TEST_F(RegistrationTest, RegisteringTwiceLeavesTheSameKeysAndValues) {
  ASSERT_EQ(Regsvr32({"/s", VEXIL_OSMIRA}).exitCode, 0);
  // The full dump catches duplicates and reordering that ExpectRegistered would not notice.
  const auto once = Machine();
  ASSERT_EQ(Regsvr32({"/s", VEXIL_OSMIRA}).exitCode, 0);
  EXPECT_EQ(Machine(), once);
}

TEST_F(RegistrationTest, UnregisteringRemovesAllButTheApprovedValues) {
  ASSERT_EQ(Regsvr32({"/s", VEXIL_OSMIRA}).exitCode, 0);
  EXPECT_EQ(Regsvr32({"/s", "/u", VEXIL_OSMIRA}).exitCode, 0);
  Registry classes(RegRoot::ClassesRoot);
  Registry machine(RegRoot::LocalMachine);
  EXPECT_TRUE(classes.SubKeyNames("CLSID").empty());
  EXPECT_TRUE(machine.SubKeyNames(kIdentifiers).empty());
  // The approvals outlive the unregistration, unlike the class keys and the identifiers.
  for (const THandlerClass& info : kClasses) {
    EXPECT_EQ(machine.ReadString(kApproved, info.classID), "Vexil Icon Overlay Shell Extension");
  }
  // Unregistering what is not registered succeeds too.
  EXPECT_EQ(Regsvr32({"/u", "/s", VEXIL_OSMIRA}).exitCode, 0);
}

// The path is the module's own full path, spaces and all.
TEST_F(RegistrationTest, TheServersPathIsTheModulesFullPath) {
  const fs::path copy = sandbox.Dir("Program Files/Vexil \xC3\xA9") / "Osmira.so";
  // The module must be loaded from the copy: the registered path then differs from the build's own
  // path, so a fixed path could not pass.
  fs::copy_file(VEXIL_OSMIRA, copy);
  const TRun run = Regsvr32({copy.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectRegistered(copy.string());
  EXPECT_NE(run.out.find("succeeded"), std::string::npos) << run.out;
}

// Without the right to write the classes there is no registration.
TEST_F(RegistrationTest, AnUnwritableMachineHiveFailsTheRegistration) {
  // No folder can be created beneath a regular file, whatever rights the user running the test
  // has, so the hive's folder cannot come into being.
  const fs::path blocker = sandbox.WriteFile("blocker", "a file, not a folder");
  const TRun run =
      Regsvr32({VEXIL_OSMIRA}, {"VEXIL_MACHINE_DIR=" + (blocker / "machine").string()});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(run.err.find("DllRegisterServer"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("0x80004005"), std::string::npos) << run.err;
  // With /s the same failure keeps its exit code but loses its messages.
  const TRun silent =
      Regsvr32({"/s", VEXIL_OSMIRA}, {"VEXIL_MACHINE_DIR=" + (blocker / "machine").string()});
  EXPECT_EQ(silent.exitCode, 5);
  EXPECT_EQ(silent.out + silent.err, "");
}

// The overlay identifiers are the file manager's list: refused, the
// registration still succeeds, and without its identifier a handler gets no
// approval either.
TEST_F(RegistrationTest, ARefusedIdentifierKeyIsNoFailure) {
  // The trigger matches the key's own name without its parent path. RAISE(ABORT) makes just that
  // insert fail, so the other three identifiers can still be written.
  OnMachineHive(
      "CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.name = 'VexilIconOverlayError'"
      " BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const TRun run = Regsvr32({"/s", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0);
  Registry classes(RegRoot::ClassesRoot);
  Registry machine(RegRoot::LocalMachine);
  for (const THandlerClass& info : kClasses) {
    const bool refused = std::string(info.description) == "Error";
    EXPECT_EQ(classes.ReadString(std::string("CLSID\\") + info.classID, ""), info.description);
    // For "Error" the approval must be absent, for the other three present, while the class itself
    // is registered in all four cases.
    EXPECT_EQ(machine.ValueExists(kApproved, info.classID), !refused) << info.description;
  }
}

// Every load deletes the identifiers of the earlier release where it may,
// and leaves them quietly where it may not.
TEST_F(RegistrationTest, LoadingRemovesTheEarlierIdentifiersWhereAllowed) {
  const std::vector<std::string> earlier = {"Osmira1", "Osmira2", "Osmira3", "Osmira4"};
  {
    // The block closes this hive before the trigger is added over a separate connection.
    Registry machine(RegRoot::LocalMachine);
    for (const std::string& name : earlier) {
      ASSERT_TRUE(machine.WriteString(std::string(kIdentifiers) + "\\" + name, "", "{x}"));
    }
    ASSERT_TRUE(machine.WriteString(std::string(kIdentifiers) + "\\Other", "", "{y}"));
  }
  // In LIKE the underscore stands for exactly one character: "Osmira1" to "Osmira4" are protected,
  // "Other" is not.
  OnMachineHive(
      "CREATE TRIGGER keep BEFORE DELETE ON keys WHEN OLD.name LIKE 'Osmira_'"
      " BEGIN SELECT RAISE(ABORT, 'not allowed'); END;");
  TRun run = Regsvr32({"/s", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0);
  {
    Registry machine(RegRoot::LocalMachine);
    for (const std::string& name : earlier) {
      EXPECT_EQ(machine.ReadString(std::string(kIdentifiers) + "\\" + name, ""), "{x}");
    }
  }
  OnMachineHive("DROP TRIGGER keep");
  // An unregistering run loads the module too, so with the trigger gone it removes the earlier
  // identifiers along with the module's own. Only the unrelated "Other" may remain.
  run = Regsvr32({"/s", "/u", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0);
  Registry machine(RegRoot::LocalMachine);
  EXPECT_EQ(machine.SubKeyNames(kIdentifiers), std::vector<std::string>{"Other"});
}

TEST_F(RegistrationTest, SilentRunsWriteNothing) {
  TRun run = Regsvr32({"/s", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out + run.err, "");
  // A module that cannot be found has its own exit code, 3, apart from the 5 of a failed
  // registration, and /s hides its message as well.
  run = Regsvr32({"/s", (sandbox.Root() / "missing.so").string()});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out + run.err, "");
  // The run without /s shows that the capture does receive text, so the empty results above are
  // due to the switch.
  run = Regsvr32({"/u", VEXIL_OSMIRA});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("DllUnregisterServer"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace vexil
