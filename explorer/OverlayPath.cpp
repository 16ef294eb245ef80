/*
 * Turns paths into the forms the overlay tables store, into the folder keys above a path, and into
 * text ranges for prefix searches. NormalForm asks the disk whether a path is a folder; the other
 * functions work on the text alone. PrefixEnd supplies the upper bound that RangeCondition puts
 * into SQL.
 */
#include "explorer/OverlayPath.h"

#include <filesystem>
#include <system_error>

namespace vexil::OverlayPath {

bool Ignored(std::string_view path) {
  return path.empty() || path.front() != '/';
}

std::string WithSlash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '/') out.push_back('/');
  return out;
}

std::string WithoutSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string NormalForm(std::string_view path) {
  std::error_code failed;
  const bool folder = std::filesystem::is_directory(std::filesystem::path(path), failed);
  return folder ? WithSlash(path) : std::string(path);
}

std::vector<std::string> ExclusionKeys(std::string_view path) {
  std::vector<std::string> keys{std::string(path)};
  size_t end = path.size();
  // Drops the final slash so a folder does not list itself twice: "/a/b/" gives "/a/b/", "/a/",
  // "/".
  if (end > 0 && path[end - 1] == '/') --end;
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string_view::npos) break;
    keys.emplace_back(path.substr(0, slash + 1));
    end = slash;
  }
  return keys;
}

std::string PrefixEnd(std::string_view prefix) {
  std::string end(prefix);
  // Trailing bytes 0xFF have no successor; the text without them does.
  while (!end.empty() && static_cast<unsigned char>(end.back()) == 0xFF) end.pop_back();
  // "/a/" becomes "/a0", which lies above "/a/z" but not above "/ab".
  if (!end.empty()) end.back() = static_cast<char>(static_cast<unsigned char>(end.back()) + 1);
  return end;
}

std::string RangeCondition(const std::string& column, const std::string& low,
                           const std::string& high, bool strictlyBelow) {
  return column + (strictlyBelow ? " > " : " >= ") + low + " AND " + column + " < " + high;
}

}  // namespace vexil::OverlayPath
