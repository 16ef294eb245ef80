/*
 * Reads a local folder and the service's listing of an account into the same path-to-entry map, so
 * that a test can compare the two sides. LocalTree walks the disk through AddLocal; ServiceTree,
 * ServiceItemIds and NoDuplicatesOnService all draw on ServiceLines, which posts one request and
 * parses the reply. SameTrees then walks both maps side by side and collects the differences as
 * text. The remaining helpers write files with predictable content and filter trees. A tree is a
 * snapshot: neither side is locked while it is read.
 */
#include "tests/support/SyncTrees.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <httplib.h>

#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

std::string FileMd5(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read comes up short and fails the stream, yet its bytes still count: a file of
    // 70000 bytes is hashed as 65536 and then 4464. Hence gcount, not the block's size.
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first and always two digits, so a byte of 10 gives "0a".
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 15];
  }
  return hex;
}

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char may hold for bytes above
  // 127; hence the unsigned parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Undoes the service's percent-encoding of a tree line's path.
std::string Unescape(const std::string& field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs two characters after the sign: "a%20b" becomes "a b", while a "%" too near the end is
    // copied as it is. Two characters that are no hex number make std::stoi throw.
    if (field[i] == '%' && i + 2 < field.size()) {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += field[i];
    }
  }
  return text;
}

// An item that goes while the tree is read (the engine is still at work)
// is left out: the caller reads again until the trees agree.
void AddLocal(const fs::path& dir, const std::string& prefix,
              const std::function<bool(const std::string&)>& skip, Hashes hashes, Tree& tree) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string path = prefix + it->path().filename().string();
    // Taken without following links, so a link to a folder is recorded as a link and never
    // entered; a link that points back up can't cause endless recursion.
    const fs::file_status status = it->symlink_status(error);
    if (error || status.type() == fs::file_type::not_found) {
      // The loop stops on a set error, so it must be cleared here or one vanished item would cut
      // off the rest of the folder.
      error.clear();
      continue;
    }
    // Leaving before the recursion is what drops everything below a skipped folder. The client's
    // own names are left out only for regular files; a folder or link of such a name stays in the
    // tree.
    if ((skip && skip(path)) || (fs::is_regular_file(status) && PlacedByClient(path))) continue;
    if (fs::is_symlink(status)) {
      tree[path] = {'l', 0, ""};
    } else if (fs::is_directory(status)) {
      tree[path] = {'d', 0, ""};
      AddLocal(it->path(), path + "/", skip, hashes, tree);
    } else if (const auto size = fs::file_size(it->path(), error); !error) {
      // Without hashing the MD5 stays empty, so compare only trees that were read with the same
      // Hashes value. Size and MD5 are taken one after the other and may disagree while the file
      // is being written.
      tree[path] = {'f', static_cast<std::int64_t>(size),
                    hashes == Hashes::Read ? FileMd5(it->path()) : std::string()};
    } else {
      error.clear();
    }
  }
}

}  // namespace

bool PlacedByClient(const std::string& path) {
  // Only the last part of the path counts, so "Docs/Getting Started with Vexil.lnk" matches as
  // well.
  const std::string name = Lower(fs::path(path).filename().string());
  return name == "100di devavad.desktop" || name == "getting started with vexil.lnk";
}

Tree LocalTree(const fs::path& root, const std::function<bool(const std::string&)>& skip,
               Hashes hashes) {
  Tree tree;
  AddLocal(root, "", skip, hashes, tree);
  return tree;
}

namespace {

// One item of the service's tree listing.
struct ServiceLine {
  std::string path;
  TreeEntry entry;
  std::int64_t id = 0;
};

std::vector<ServiceLine> ServiceLines(LocalServiceLauncher& service, const std::string& login,
                                      std::int64_t folderId, Hashes hashes = Hashes::Read) {
  httplib::Params params{{"login", login}};
  if (folderId != 0) params.emplace("id", std::to_string(folderId));
  if (hashes == Hashes::Skipped) params.emplace("hashes", "0");
  httplib::Client client("127.0.0.1", service.Port());
  // The service hashes every file of the tree; on a loaded machine that
  // takes longer than the library's default of five seconds.
  client.set_read_timeout(std::chrono::seconds(120));
  const auto reply = client.Post("/admin/tree", params);
  std::vector<ServiceLine> items;
  if (!reply || reply->status != 200) {
    // This marks the test as failed but doesn't end it: the caller goes on with an empty list,
    // which therefore doesn't prove an empty account.
    ADD_FAILURE() << "the service's tree of " << login << " could not be read: "
                  << (reply ? reply->body : httplib::to_string(reply.error()));
    return items;
  }
  std::istringstream lines(reply->body);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    // Fields are split at tabs before the path is decoded, so an encoded tab in a name can't shift
    // the columns. A missing kind reads as '?' and a missing id as 0, but the size must be a
    // number, or std::stoll throws.
    std::string path, kind, size, md5, id;
    std::getline(fields, path, '\t');
    std::getline(fields, kind, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, md5, '\t');
    std::getline(fields, id, '\t');
    items.push_back({Unescape(path),
                     {kind.empty() ? '?' : kind[0], std::stoll(size), Lower(md5)},
                     id.empty() ? 0 : std::stoll(id)});
  }
  return items;
}

}  // namespace

Tree ServiceTree(LocalServiceLauncher& service, const std::string& login, std::int64_t folderId,
                 Hashes hashes) {
  Tree tree;
  for (const ServiceLine& item : ServiceLines(service, login, folderId, hashes)) {
    // Of two items with one path the later replaces the earlier, so a Tree can't show duplicates;
    // NoDuplicatesOnService counts the raw lines for that reason.
    tree[item.path] = item.entry;
  }
  return tree;
}

std::vector<std::pair<std::string, std::int64_t>> ServiceItemIds(LocalServiceLauncher& service,
                                                                 const std::string& login) {
  std::vector<std::pair<std::string, std::int64_t>> ids;
  for (const ServiceLine& item : ServiceLines(service, login, 0))
    ids.emplace_back(item.path, item.id);
  return ids;
}

::testing::AssertionResult NoDuplicatesOnService(LocalServiceLauncher& service,
                                                 const std::string& login) {
  std::map<std::string, int> seen;
  for (const ServiceLine& item : ServiceLines(service, login, 0)) ++seen[item.path];
  std::vector<std::string> twice;
  for (const auto& [path, count] : seen) {
    if (count > 1) twice.push_back(path);
  }
  // A listing that couldn't be read also ends here as a success, but ServiceLines has already
  // failed the test by then.
  if (twice.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure()
                 << twice.size() << " paths held more than once on the service:";
  for (std::size_t i = 0; i < twice.size() && i < 20; ++i) failure << "\n  " << twice[i];
  return failure;
}

std::int64_t ServiceItemId(LocalServiceLauncher& service, const std::string& login,
                           const std::string& path) {
  // With several items at one path, the first in the service's order wins.
  for (const auto& [itemPath, id] : ServiceItemIds(service, login)) {
    if (itemPath == path) return id;
  }
  ADD_FAILURE() << "the service holds no " << path << " for " << login;
  return 0;
}

::testing::AssertionResult SameTrees(const Tree& local, const Tree& service) {
  std::ostringstream differences;
  auto l = local.begin();
  auto s = service.begin();
  while (l != local.end() || s != service.end()) {
    // Both maps are sorted by path, so the smaller key is missing on the other side. With a, b
    // local and b, c on the service: a is only local, b is compared, c is only on the service. The
    // end checks come first because an end iterator must not be read.
    if (s == service.end() || (l != local.end() && l->first < s->first)) {
      differences << "\n  only local:   " << l->first << " " << l->second;
      ++l;
    } else if (l == local.end() || s->first < l->first) {
      differences << "\n  only service: " << s->first << " " << s->second;
      ++s;
    } else {
      TreeEntry a = l->second, b = s->second;
      a.md5 = Lower(a.md5);
      b.md5 = Lower(b.md5);
      if (!(a == b)) {
        differences << "\n  differs:      " << l->first << " local " << a << ", service " << b;
      }
      ++l;
      ++s;
    }
  }
  const std::string text = differences.str();
  if (text.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the trees differ:" << text;
}

void ExpectSameTrees(const Tree& local, const Tree& service) {
  EXPECT_TRUE(SameTrees(local, service));
}

std::ostream& operator<<(std::ostream& out, const TreeEntry& entry) {
  out << "(" << entry.kind;
  // A folder prints as "(d)"; size and MD5 mean something only for files.
  if (entry.kind == 'f') out << " " << entry.size << " " << entry.md5;
  return out << ")";
}

void WriteFile(const fs::path& root, const std::string& relative, const std::string& content) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void WriteLargeFile(const fs::path& root, const std::string& relative, int mebibytes) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string chunk(std::size_t{1} << 20, '\0');
  for (int i = 0; i < mebibytes; ++i) {
    // Neighbouring MiBs differ, and the letters repeat after 26: the 26th MiB is all 'z', the 27th
    // all 'a' again.
    std::fill(chunk.begin(), chunk.end(), static_cast<char>('a' + i % 26));
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.flush();
  }
}

std::string ContentOf(const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  // Seeding from the name alone makes the bytes repeatable within a run; for one name, a shorter
  // content is the beginning of a longer one. The unsigned arithmetic below wraps by definition.
  unsigned x = static_cast<unsigned>(std::hash<std::string>{}(name));
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of such a generator repeat after short periods. A top
    // byte of 255 gives 255 % 26 = 21, the letter 'v'.
    c = static_cast<char>('a' + (x >> 24) % 26);
  }
  return bytes;
}

Tree WithoutLinks(Tree tree) {
  std::erase_if(tree, [](const auto& entry) { return entry.second.kind == 'l'; });
  return tree;
}

std::vector<std::string> PathsWithMd5(const Tree& tree, const std::string& md5) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : tree) {
    // Compared exactly, so pass the MD5 in lower case and a tree that was read with hashes.
    if (entry.kind == 'f' && entry.md5 == md5) paths.push_back(path);
  }
  return paths;
}

}  // namespace vexil::test
