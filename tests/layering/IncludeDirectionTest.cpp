// Every `#include "folder/..."` of a source outside tests/ points at its own
// folder's group or at a lower layer of VEXIL_LAYERS (cmake/Vexil.cmake).

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryFiles.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Rank 0 is the lowest layer. The group is kept as its whole text, such as "setup+uninstall", so
// folders of one group compare equal.
struct TPlace {
  int rank = 0;
  std::string group;
};

// The layer order as cmake/Vexil.cmake writes it: layers separated by spaces,
// the groups of a layer by "|", the folders of a group by "+".
class TLayerOrder {
 public:
  // With kOrderText, "platform" gets rank 0 and the last layer rank 7: iconext forms a group of
  // its own there, while setup and uninstall share the group "setup+uninstall". A folder written
  // twice keeps its last place.
  explicit TLayerOrder(const std::string& text) {
    std::istringstream layers(text);
    std::string layer;
    for (int rank = 0; layers >> layer; ++rank) {
      for (const std::string& group : Split(layer, '|')) {
        for (const std::string& folder : Split(group, '+')) places_[folder] = {rank, group};
      }
    }
  }

  std::optional<TPlace> PlaceOf(const std::string& folder) const {
    auto it = places_.find(folder);
    if (it == places_.end()) return std::nullopt;
    return it->second;
  }

  // May a source of `from` include a header of `to`?
  bool Allows(const TPlace& from, const TPlace& to) const {
    // The strict comparison keeps sibling groups of one layer apart: setup and iconext both have
    // rank 7, so neither may include the other, while uninstall reaches setup through their equal
    // group.
    return to.group == from.group || to.rank < from.rank;
  }

  std::vector<std::string> Folders() const {
    std::vector<std::string> folders;
    for (const auto& [folder, place] : places_) folders.push_back(folder);
    return folders;
  }

 private:
  // Keeps empty parts between separators, unlike the function of the same name in
  // ArchiveSymbols.h.
  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
  }

  // Sorted by folder name, which makes Folders(), and so the order in which folders are checked,
  // independent of the layer text.
  std::map<std::string, TPlace> places_;
};

// Only the last suffix counts, so "BuildSettings.h.in" qualifies through ".in".
bool IsSource(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".c", ".in"};
  return kExtensions.contains(path.extension().string());
}

// The upward includes of one source, as "file:line includes "header"" texts.
void CheckSource(const TLayerOrder& order, const fs::path& root, const fs::path& file,
                 const std::string& folder, std::vector<std::string>& faults) {
  // The folder must have a place, or this dereferences an empty optional; LayerFaults passes only
  // names that Folders() returned.
  const TPlace place = *order.PlaceOf(folder);
  // Captures the first path segment, "app" from "app/Desktop.h". A quoted header without a slash
  // and an include in angle brackets don't match, so neither is judged.
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")");
  std::ifstream in(file);
  std::string line;
  // The count advances in the loop header, so lines skipped by continue still number the ones
  // after them.
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, kInclude)) continue;
    std::optional<TPlace> target = order.PlaceOf(match[1].str());
    // A first segment that the order doesn't place, such as "unplaced", is passed over.
    if (target && !order.Allows(place, *target)) {
      const std::string header = line.substr(line.find('"'), line.rfind('"') - line.find('"') + 1);
      faults.push_back(fs::relative(file, root).string() + ":" + std::to_string(number) +
                       " includes " + header + ": " + match[1].str() + "/ is not below " +
                       place.group + "/");
    }
  }
}

// Every upward include below `root`, and every top-level folder with a
// CMakeLists.txt that the order does not place. Folders of the order that do
// not exist yet are passed over.
std::vector<std::string> LayerFaults(const TLayerOrder& order, const fs::path& root) {
  std::vector<std::string> faults;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    // Looks at direct children of the root only; a folder without a CMakeLists.txt needs no place.
    if (entry.is_directory() && fs::exists(entry.path() / "CMakeLists.txt") && name != "tests" &&
        !order.PlaceOf(name)) {
      faults.push_back(name + "/ has no place in VEXIL_LAYERS (cmake/Vexil.cmake)");
    }
  }
  for (const std::string& folder : order.Folders()) {
    ForEachLibraryFile(root / folder, [&](const fs::path& file) {
      if (IsSource(file)) CheckSource(order, root, file, folder, faults);
    });
  }
  return faults;
}

// The fixture cases use this fixed order, so a change to VEXIL_LAYERS doesn't alter what they
// expect.
const char* const kOrderText =
    "platform foundation model database transfer sync app iconext|setup+uninstall";

// With upward set, the case expects exactly one fault, otherwise none.
struct TIncludeCase {
  const char* file;
  const char* include;
  bool upward;
};

class IncludeDirectionTest : public SandboxTest {
 protected:
  // The faults of a fresh tree that holds one source with one include.
  std::vector<std::string> FaultsOfTree(const std::string& tree, const TIncludeCase& c) {
    sandbox.WriteFile(tree + "/" + c.file, "#pragma once\n\n#include <string>\n#include \"" +
                                               std::string(c.include) + "\"\n");
    return LayerFaults(TLayerOrder(kOrderText), sandbox.Dir(tree));
  }
};

TEST_F(IncludeDirectionTest, AnIncludeOfAHigherOrSiblingLayerIsNamedWithItsFileAndLine) {
  const TIncludeCase cases[] = {
      {"foundation/Globals.cpp", "app/Desktop.h", true},
      {"foundation/Globals.cpp", "database/DB.h", true},
      {"database/DB.cpp", "foundation/Desktop.h", false},
      {"database/sub/Deep.h", "transfer/DownloadTaskState.h", true},
      {"database/STaskRows.cpp", "model/SyncedItemRow.h", false},
      {"model/SyncedItemRow.cpp", "database/DB.h", true},
      {"transfer/DownloadTaskCompletion.cpp", "sync/SyncTaskStatus.h", true},
      {"sync/SyncTaskRelations.cpp", "transfer/DownloadTaskState.h", false},
      {"sync/SyncTaskRelations.cpp", "app/Controller.h", true},
      {"app/Controller.cpp", "sync/SyncTaskStatus.h", false},
      {"setup/Main.cpp", "iconext/Overlay.h", true},
      {"uninstall/Main.cpp", "setup/Actions.h", false},
      {"iconext/Overlay.cpp", "foundation/Desktop.h", false},
      {"foundation/Globals.h", "Local.h", false},
      {"foundation/Globals.h", "unplaced/Generated.h", false},
      {"foundation/tests/GlobalsTest.cpp", "app/Desktop.h", false},
      {"foundation/BuildSettings.h.in", "app/Desktop.h", true},
  };
  int index = 0;
  for (const TIncludeCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
    // Each case gets a tree of its own, since files left by earlier cases would add their faults
    // to the count.
    const std::vector<std::string> faults = FaultsOfTree("tree" + std::to_string(index++), c);
    if (c.upward) {
      ASSERT_EQ(faults.size(), 1u);
      // rfind with position 0 matches only at the start, so this compares the prefix and leaves
      // the explanation after it free.
      EXPECT_EQ(faults[0].rfind(std::string(c.file) + ":4 includes \"" + c.include + "\"", 0), 0u)
          << faults[0];
    } else {
      // The streamed faults[0] is evaluated only when the expectation fails, which is when there
      // is an element to read.
      EXPECT_TRUE(faults.empty()) << faults[0];
    }
  }
}

// Only extras/ is named: tests/ is exempt by name even with build files below it, and notes/ has
// no CMakeLists.txt.
TEST_F(IncludeDirectionTest, ABuildFolderWithoutAPlaceInTheOrderIsNamed) {
  sandbox.WriteFile("tree/extras/CMakeLists.txt", "\n");
  sandbox.WriteFile("tree/tests/support/CMakeLists.txt", "\n");
  sandbox.WriteFile("tree/notes/readme.txt", "\n");
  const std::vector<std::string> faults = LayerFaults(TLayerOrder(kOrderText), sandbox.Dir("tree"));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "extras/ has no place in VEXIL_LAYERS (cmake/Vexil.cmake)");
}

// Checks the real source tree against the real order. Adding one failure per fault shows every
// wrong include in a single run.
TEST(IncludeDirection, NoSourceOfTheProgramIncludesAHigherLayer) {
  const std::vector<std::string> faults = LayerFaults(TLayerOrder(VEXIL_LAYERS), VEXIL_SOURCE_DIR);
  for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
}  // namespace vexil::test
