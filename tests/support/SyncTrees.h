#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vexil::test {

class LocalServiceLauncher;

// What a user checks of one item after a sync: its kind ('d' folder, 'f'
// file, 'l' symbolic link, which is never followed), size and MD5 (files
// only, lower-case hex).
struct TreeEntry {
  char kind = 'f';
  std::int64_t size = 0;
  std::string md5;
  bool operator==(const TreeEntry&) const = default;
};

// Items by path relative to the tree's top, names joined by "/".
using Tree = std::map<std::string, TreeEntry>;

// The files the client places in a sync root for the user and never
// synchronizes, as it names them: the premium link entry and the
// shortcut to the guide (compared without case, in any folder).
bool PlacedByClient(const std::string& path);

// Whether a tree's files carry their MD5s. Reading them hashes every
// file; a wait for two trees to agree compares them without first (names,
// kinds, sizes) and hashes only once those agree.
enum class Hashes { Read, Skipped };

// The tree below a local folder (the folder itself not listed); an item
// whose relative path `skip` answers true for is left out with what lies
// below it, and so is every file PlacedByClient names.
Tree LocalTree(const std::filesystem::path& root,
               const std::function<bool(const std::string&)>& skip = {},
               Hashes hashes = Hashes::Read);

// The tree the service holds for `login` below folder `folderId` (0: the
// account's root), without the recycle bin; sizes and MD5s of the content
// the service keeps.
Tree ServiceTree(LocalServiceLauncher& service, const std::string& login, std::int64_t folderId = 0,
                 Hashes hashes = Hashes::Read);

// Every item of the account's root as the service lists it: path (as
// ServiceTree names it) and id, two items of one name both listed.
std::vector<std::pair<std::string, std::int64_t>> ServiceItemIds(LocalServiceLauncher& service,
                                                                 const std::string& login);

// Success unless the service holds a path of the account's root more than
// once (it keeps two files of one name side by side; a client that uploads
// a file twice leaves such a pair); the failure names those paths.
::testing::AssertionResult NoDuplicatesOnService(LocalServiceLauncher& service,
                                                 const std::string& login);

// The service's id of the item at `path` (as ServiceTree names it) of the
// account's root; 0, failing the test, when there is none.
std::int64_t ServiceItemId(LocalServiceLauncher& service, const std::string& login,
                           const std::string& path);

// Success when both trees hold the same paths with equal kinds, sizes and
// MD5s (MD5s compared without case); else a message listing every path
// that is missing on one side or differs. Usable as a condition of
// Eventually() when waiting for two sides to converge.
::testing::AssertionResult SameTrees(const Tree& local, const Tree& service);

// EXPECT_TRUE(SameTrees(local, service)).
void ExpectSameTrees(const Tree& local, const Tree& service);

std::ostream& operator<<(std::ostream& out, const TreeEntry& entry);

// Writes `content` to root/relative, parents made.
void WriteFile(const std::filesystem::path& root, const std::string& relative,
               const std::string& content);
// Writes a file of `mebibytes` MiB to root/relative as a program writes a
// large file: one flushed MiB after the other, each of one letter.
void WriteLargeFile(const std::filesystem::path& root, const std::string& relative, int mebibytes);
// Bytes of their own for each (name, size): letters only, so that they also
// travel as a form field of the admin path.
std::string ContentOf(const std::string& name, std::size_t size);
// The tree without its symbolic links (which stay local).
Tree WithoutLinks(Tree tree);
// The paths of `tree` whose file content has the MD5 `md5`.
std::vector<std::string> PathsWithMd5(const Tree& tree, const std::string& md5);

}  // namespace vexil::test
