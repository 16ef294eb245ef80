/*
 * Reads and changes the setup's registry values, keeps registry locations as single lines of text,
 * and detects installed .NET versions. The Reg functions each open a TSetupHive for the one call,
 * clean the key with KeyPath and turn exceptions into a plain result, so callers need no handling
 * of their own. EncodeRegEntry and DecodeRegEntry are a pair and must change together. The .NET
 * checks sit on top of the read functions and therefore treat an unreadable key like a missing
 * one.
 */
#include "setup/SetupRegistry.h"

#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/Registry.h"

namespace vexil::setup {
namespace {

// A root outside these three gives no hive, which later shows up as a TSetupHive that tests false.
std::optional<RegRoot> HiveOf(std::uint32_t root) {
  switch (root) {
    case kHkeyCurrentUser:
      return RegRoot::CurrentUser;
    case kHkeyLocalMachine:
      return RegRoot::LocalMachine;
    case kHkeyClassesRoot:
      return RegRoot::ClassesRoot;
    default:
      return std::nullopt;
  }
}

// The hive's key path: names joined by "\", with no empty segment.
std::string KeyPath(const std::string& key) {
  std::string path;
  std::size_t from = 0;
  while (from <= key.size()) {
    std::size_t end = key.find('\\', from);
    if (end == std::string::npos) {
      end = key.size();
    }
    if (end > from) {
      path += (path.empty() ? "" : "\\") + key.substr(from, end - from);
    }
    from = end + 1;
  }
  return path;
}

TSetupHive Open(std::uint32_t root, RegAccess access) {
  return TSetupHive(root, access);
}

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx; the functions below
// use this to count characters rather than bytes.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    count += IsContinuation(c) ? 0 : 1;
  }
  return count;
}

// The byte offset where the last `chars` characters of `text` begin.
std::size_t LastCharsStart(std::string_view text, std::size_t chars) {
  // Steps back byte by byte and counts a character only at its first byte. In "a*é", 4 bytes long,
  // one character from the end begins at offset 2. Asking for more characters than there are gives
  // 0.
  std::size_t pos = text.size();
  while (chars > 0 && pos > 0) {
    --pos;
    if (!IsContinuation(text[pos])) {
      --chars;
    }
  }
  return pos;
}

// The whole text must be a number that fits T: "12" passes, while "", "12a" and an overflowing
// value fail.
template <typename T>
bool ParseNumber(std::string_view text, T& number) {
  if (text.empty()) {
    return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size();
}

// Changes ASCII letters only and ignores the locale; bytes of other UTF-8 characters pass through
// untouched.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

}  // namespace

TSetupHive::TSetupHive(std::uint32_t root, RegAccess access) {
  const auto hive = HiveOf(root);
  if (!hive) return;
  // For the current user's hive this object is made before the registry is opened and is kept as a
  // member, so that the opening takes place while it exists.
  if (*hive == RegRoot::CurrentUser) asUser_ = std::make_unique<TSetupUserFiles>();
  hive_ = std::make_unique<Registry>(*hive, access);
}

TSetupHive OpenSetupHive(std::uint32_t root, RegAccess access) {
  return TSetupHive(root, access);
}

std::string SetupKeyPath(const std::string& key) {
  return KeyPath(key);
}

std::string FlagForUnregister(const std::string& path, bool flag) {
  return flag ? "*" + path : path;
}

// `path` is set only when the mark is found; otherwise the caller's value stays as it was.
bool IsFlaggedForUnregister(const std::string& entry, std::string& path) {
  if (entry.empty() || entry.front() != '*') {
    return false;
  }
  path = entry.substr(1);
  return true;
}

// The form is length*root*key*name, with the length in characters, not bytes. The name's length
// comes first because key and name may hold '*' themselves: with root R, key K and name a*b the
// entry is 3*R*K*a*b.
std::string EncodeRegEntry(std::uint32_t root, const std::string& key, const std::string& name) {
  return std::to_string(CharCount(name)) + "*" + std::to_string(root) + "*" + key + "*" + name;
}

// A whole key is stored under the name "*", giving 1*R*K**, and DecodeRegEntry hands it back with
// an empty name.
std::string EncodeRegKeyEntry(std::uint32_t root, const std::string& key) {
  return EncodeRegEntry(root, key, "*");
}

// Works from both ends: the name is cut off the end by its length, then the root is read up to the
// first '*', and what lies between is the key. `root` and `key` are set only on success, but
// `name` may already be changed when false is returned.
bool DecodeRegEntry(const std::string& entry, std::uint32_t& root, std::string& key,
                    std::string& name) {
  const std::size_t star = entry.find('*');
  std::size_t length = 0;
  if (star == std::string::npos || !ParseNumber(std::string_view(entry).substr(0, star), length)) {
    return false;
  }
  std::string_view rest = std::string_view(entry).substr(star + 1);
  // Besides the name and the '*' before it there must be at least one more character. For
  // 3*R*K*Run the rest R*K*Run has 7 characters, and 4 is less than 7, so it goes on.
  if (length + 1 >= CharCount(rest)) {
    return false;
  }
  const std::size_t nameStart = LastCharsStart(rest, length);
  name = std::string(rest.substr(nameStart));
  rest = rest.substr(0, nameStart);
  // The character before the name must be the separator; if it is not, the stored length does not
  // fit the text.
  if (rest.empty() || rest.back() != '*') {
    return false;
  }
  rest.remove_suffix(1);
  const std::size_t rootEnd = rest.find('*');
  std::uint64_t number = 0;
  if (rootEnd == std::string::npos || !ParseNumber(rest.substr(0, rootEnd), number)) {
    return false;
  }
  root = static_cast<std::uint32_t>(number);
  key = std::string(rest.substr(rootEnd + 1));
  if (name == "*") {
    name.clear();
  }
  return true;
}

// Two names are special: "*" asks for the first value of the key, and "123" for the first value
// whose own name is a number and that reads as a string. With values "a" and "7", "123" skips "a"
// and returns the text of "7". A missing key, a missing value and an error all give an empty
// string.
std::string RegReadString(std::uint32_t root, const std::string& key, const std::string& name) {
  try {
    const auto hive = Open(root, RegAccess::ReadOnly);
    const std::string path = KeyPath(key);
    if (!hive || !hive->KeyExists(path)) {
      return {};
    }
    if (name != "*" && name != "123") {
      return hive->ReadString(path, name).value_or(std::string());
    }
    for (const std::string& valueName : hive->ValueNames(path)) {
      unsigned long long number = 0;
      if (name == "123" && !ParseNumber(std::string_view(valueName), number)) {
        continue;
      }
      // "*" takes the first value only, whatever its type.
      const auto text = hive->ReadString(path, valueName);
      if (text || name == "*") {
        return text.value_or(std::string());
      }
    }
    return {};
  } catch (...) {
    return {};
  }
}

std::int64_t RegReadInteger(std::uint32_t root, const std::string& key, const std::string& name,
                            std::int64_t fallback) {
  try {
    const auto hive = Open(root, RegAccess::ReadOnly);
    // A root without a hive and a value that yields no number both end in `fallback`.
    const auto number = hive ? hive->ReadDword(KeyPath(key), name) : std::nullopt;
    return number ? static_cast<std::int64_t>(*number) : fallback;
  } catch (...) {
    return fallback;
  }
}

bool RegKeyExists(std::uint32_t root, const std::string& key, bool prefixMode) {
  try {
    const auto hive = Open(root, RegAccess::ReadOnly);
    if (!hive) {
      return false;
    }
    const std::string path = KeyPath(key);
    if (!prefixMode) {
      return hive->KeyExists(path);
    }
    // In prefix mode the last segment is only the beginning of a name: ...\policy\v4. is split
    // into the parent ...\policy and the prefix V4., which a subkey v4.0 matches.
    const std::size_t slash = path.rfind('\\');
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string prefix = Upper(path.substr(slash == std::string::npos ? 0 : slash + 1));
    for (const std::string& sub : hive->SubKeyNames(parent)) {
      const std::string upper = Upper(sub);
      // Besides the prefix, the subkey must begin with V in either case, so even an empty prefix
      // matches only such names.
      if (!upper.empty() && upper.front() == 'V' && upper.starts_with(prefix)) {
        return true;
      }
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool RegWriteString(std::uint32_t root, const std::string& key, const std::string& name,
                    const std::string& value) {
  try {
    const auto hive = Open(root, RegAccess::ReadWrite);
    // Writable is asked before the write, so a hive that opened without write access gives false.
    return hive && hive->Writable() && hive->WriteString(KeyPath(key), name, value);
  } catch (...) {
    return false;
  }
}

// The result is true in every case, also when the value was absent or an exception was caught, so
// it tells nothing about the deletion.
bool RegDeleteValue(std::uint32_t root, const std::string& key, const std::string& name) {
  try {
    const auto hive = Open(root, RegAccess::ReadWrite);
    if (hive && hive->ValueExists(KeyPath(key), name)) {
      hive->DeleteValue(KeyPath(key), name);
    }
  } catch (...) {
  }
  return true;
}

namespace {

constexpr const char* kPolicy = "SOFTWARE\\Microsoft\\.NETFramework\\policy\\";
constexpr const char* kNdp = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr const char* kActiveSetup = "Software\\Microsoft\\Active Setup\\Installed Components\\";

// A missing value reads as 0 and so counts as not installed.
bool InstallIsOne(const std::string& key) {
  return RegReadInteger(kHkeyLocalMachine, key, "Install", 0) == 1;
}

// The version must equal one of the listed texts exactly; a missing component reads as an empty
// string and matches none of them.
bool ComponentVersionIn(const char* component, std::initializer_list<const char*> versions) {
  const std::string version =
      RegReadString(kHkeyLocalMachine, std::string(kActiveSetup) + component, "Version");
  for (const char* v : versions) {
    if (version == v) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsDotNetInstalled(TDotNetVersion version) {
  const auto policy = [](const char* prefix) {
    return RegKeyExists(kHkeyLocalMachine, std::string(kPolicy) + prefix, true);
  };
  const std::string ndp = kNdp;
  switch (version) {
    case TDotNetVersion::dNAll:
      return true;
    case TDotNetVersion::dNv1:
      return policy("v1.") ||
             ComponentVersionIn("{FDC11A6F-17D1-48f9-9EA3-9051954BAA24}",
                                {"1.0.3705.3", "1.0.3705.2"}) ||
             ComponentVersionIn("{78705f0d-e8db-4b2d-8193-982bdda15ecd}",
                                {"1.0.3705.3", "1.0.3705.2", "1.0.3705.1", "1.0.3705.0"}) ||
             InstallIsOne(
                 "SOFTWARE\\Wow6432Node\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322") ||
             InstallIsOne(ndp + "v1.1.4322");
    case TDotNetVersion::dNv2:
      return policy("v2.") || InstallIsOne(ndp + "v2.0.50727");
    case TDotNetVersion::dNv3:
      return policy("v3.") || InstallIsOne(ndp + "v3.0") || InstallIsOne(ndp + "v3.5");
    case TDotNetVersion::dNv4:
      return policy("v4.") || InstallIsOne(ndp + "v4\\Client") || InstallIsOne(ndp + "v4\\Full");
  }
  return false;
}

// With no bit set, `requireAll` gives true and the other mode false. If dNv2 is missing and dNv4
// present, asking for both gives false with `requireAll` and true without it.
bool DotNetVersionsPresent(unsigned versions, bool requireAll) {
  bool any = false;
  // Walks the enumerators by value from 0 up to dNv4, so a version added after dNv4 is not looked
  // at until this bound is moved.
  for (int v = 0; v <= static_cast<int>(TDotNetVersion::dNv4); ++v) {
    const auto version = static_cast<TDotNetVersion>(v);
    if ((versions & DotNetBit(version)) == 0) {
      continue;
    }
    const bool installed = IsDotNetInstalled(version);
    if (requireAll && !installed) {
      return false;
    }
    any = any || installed;
  }
  return requireAll || any;
}

}  // namespace vexil::setup
