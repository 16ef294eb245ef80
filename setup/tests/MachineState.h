#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/Registry.h"
#include "tests/support/SyncTrees.h"

// What a run of the setup programs can change on a sandboxed machine, in a
// form two states compare by: every file, folder and link below the
// sandbox (kinds, sizes, MD5s, and the mode of each file) and every key and
// value of the three hives. The hives' own database files are compared by
// their contents, not their bytes.
namespace vexil::setup::test {

struct TMachineState {
  vexil::test::Tree files;
  std::map<std::string, int> modes;             // permission bits of files and folders
  std::map<std::string, std::string> registry;  // "root\key" or "root\key\name" -> value
  bool operator==(const TMachineState&) const = default;
};

inline void DumpKey(vexil::Registry& hive, const std::string& label, const std::string& key,
                    std::map<std::string, std::string>& out) {
  for (const std::string& name : hive.ValueNames(key)) {
    const auto value = hive.ReadValue(key, name);
    out[label + "\\" + key + "\\" + name + "="] =
        value ? std::to_string(static_cast<int>(value->type)) + ":" + value->bytes + ":" +
                    std::to_string(value->number)
              : "?";
  }
  for (const std::string& sub : hive.SubKeyNames(key)) {
    const std::string path = key.empty() ? sub : key + "\\" + sub;
    out[label + "\\" + path] = "";
    DumpKey(hive, label, path, out);
  }
}

// The state below `top`; `skip` leaves out paths relative to it (and what
// lies below them), as vexil::test::LocalTree does.
inline TMachineState MachineState(const std::filesystem::path& top,
                                  const std::function<bool(const std::string&)>& skip = {}) {
  TMachineState state;
  state.files = vexil::test::LocalTree(top, [&](const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.starts_with("registry.db") || (skip && skip(path));
  });
  for (const auto& [path, entry] : state.files) {
    struct stat info {};
    if (entry.kind != 'l' && lstat((top / path).c_str(), &info) == 0)
      state.modes[path] = static_cast<int>(info.st_mode & 07777);
  }
  const std::pair<vexil::RegRoot, const char*> hives[] = {{vexil::RegRoot::LocalMachine, "HKLM"},
                                                          {vexil::RegRoot::ClassesRoot, "HKCR"},
                                                          {vexil::RegRoot::CurrentUser, "HKCU"}};
  for (const auto& [root, label] : hives) {
    vexil::Registry hive(root, vexil::RegAccess::ReadOnly);
    DumpKey(hive, label, "", state.registry);
  }
  return state;
}

// The differences as lines "+ path" (only in `after`), "- path" (only in
// `before`) and "~ path" (changed), for a readable failure.
inline std::string StateDifference(const TMachineState& before, const TMachineState& after) {
  std::string out;
  auto compare = [&out](const auto& a, const auto& b) {
    for (const auto& [key, value] : a) {
      const auto other = b.find(key);
      if (other == b.end())
        out += "- " + key + "\n";
      else if (!(other->second == value))
        out += "~ " + key + "\n";
    }
    for (const auto& [key, value] : b) {
      if (!a.count(key)) out += "+ " + key + "\n";
    }
  };
  compare(before.files, after.files);
  compare(before.modes, after.modes);
  compare(before.registry, after.registry);
  return out;
}

}  // namespace vexil::setup::test
