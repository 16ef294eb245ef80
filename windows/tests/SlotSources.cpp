#include "windows/tests/SlotSources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The program's layers that can reach the census; platform/ lies below it.
constexpr const char* kLayers[] = {"foundation", "model", "localization", "database", "serverapi",
                                   "transfer",   "sync",  "explorer",     "app",      "windows"};
constexpr const char* kSlotKinds[] = {"Seam", "TServiceSlot", "TInterfaceFactory"};

// One source file, read whole, with where each of its lines starts. Plain
// searches over the text: the sources are read in every run of the test,
// and a regular expression per line costs many seconds under the
// sanitizers.
struct TSource {
  std::string path;  // relative to the root
  std::string text;
  std::vector<std::size_t> starts;  // the offset of each line

  std::size_t LineAt(std::size_t offset) const {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                                    starts.begin()) -
           1;
  }
  std::string_view Line(std::size_t index) const {
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size();
    return std::string_view(text).substr(starts[index], end - starts[index]);
  }
};

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::vector<TSource> ProductionSources(const fs::path& root) {
  std::vector<TSource> sources;
  for (const char* layer : kLayers) {
    if (!fs::is_directory(root / layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
      const fs::path& path = entry.path();
      const std::string relative = fs::relative(path, root).generic_string();
      if (!entry.is_regular_file() || relative.find("/tests/") != std::string::npos) continue;
      if (path.extension() != ".h" && path.extension() != ".cpp") continue;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      TSource source{relative, text.str(), {0}};
      for (std::size_t at = source.text.find('\n'); at != std::string::npos;
           at = source.text.find('\n', at + 1)) {
        source.starts.push_back(at + 1);
      }
      sources.push_back(std::move(source));
    }
  }
  std::sort(sources.begin(), sources.end(),
            [](const TSource& a, const TSource& b) { return a.path < b.path; });
  return sources;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The reason in the comment just above line `index` (0-based), if it gives one.
std::string ReasonAbove(const TSource& source, std::size_t index) {
  std::string text;
  for (std::size_t i = index; i > 0; --i) {
    const std::string_view line = Trimmed(source.Line(i - 1));
    if (!line.starts_with("//")) break;
    const std::string part(Trimmed(line.substr(2)));
    text = text.empty() ? part : part + " " + text;
  }
  const std::size_t at = text.find(kEmptyOnPurpose);
  return at == std::string::npos
             ? ""
             : std::string(
                   Trimmed(std::string_view(text).substr(at + std::strlen(kEmptyOnPurpose))));
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

std::size_t SkipWord(std::string_view text, std::size_t at) {
  while (at < text.size() && IsWordChar(text[at])) ++at;
  return at;
}

// The end of the braces that open at `open` ('{'); npos when they do not close.
std::size_t ClosingBrace(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The names that stand for functions: the aliases "using X = std::function<"
// and the structs and classes that hold a std::function.
std::set<std::string> FunctionTypes(const std::vector<TSource>& sources) {
  std::set<std::string> names;
  for (const TSource& source : sources) {
    const std::string_view text = source.text;
    for (std::size_t at = text.find("using "); at != std::string_view::npos;
         at = text.find("using ", at + 1)) {
      if (at > 0 && IsWordChar(text[at - 1])) continue;
      const std::size_t name = SkipBlanks(text, at + 6), end = SkipWord(text, name);
      const std::size_t equals = SkipBlanks(text, end);
      if (end == name || equals >= text.size() || text[equals] != '=') continue;
      if (text.substr(SkipBlanks(text, equals + 1)).starts_with("std::function<")) {
        names.emplace(text.substr(name, end - name));
      }
    }
    for (const std::string_view key : {"struct ", "class "}) {
      for (std::size_t at = text.find(key); at != std::string_view::npos;
           at = text.find(key, at + 1)) {
        if (at > 0 && IsWordChar(text[at - 1])) continue;
        const std::size_t name = SkipBlanks(text, at + key.size()), end = SkipWord(text, name);
        const std::size_t open = text.find_first_of("{;()", end);
        if (end == name || open == std::string_view::npos || text[open] != '{') continue;
        const std::size_t close = ClosingBrace(text, open);
        if (close == std::string_view::npos) continue;
        if (text.substr(open, close - open).find("std::function<") != std::string_view::npos) {
          names.emplace(text.substr(name, end - name));
        }
      }
    }
  }
  return names;
}

// Whether the parameters take a function or an interface: a std::function,
// a type that stands for functions, or a std::shared_ptr of an I<Name> class.
bool StoresForLaterCalls(std::string_view parameters, const std::set<std::string>& aliases) {
  if (parameters.find("std::function<") != std::string_view::npos) return true;
  constexpr std::string_view kShared = "std::shared_ptr<I";
  for (std::size_t at = parameters.find(kShared); at != std::string_view::npos;
       at = parameters.find(kShared, at + 1)) {
    const std::size_t next = at + kShared.size();
    if (next < parameters.size() && std::isupper(static_cast<unsigned char>(parameters[next]))) {
      return true;
    }
  }
  // A type that stands for functions, taken by value or by const reference:
  // an object taken by reference or by pointer is one the setter acts on.
  std::string_view type = Trimmed(parameters);
  const bool constant = type.starts_with("const ");
  if (constant) type = Trimmed(type.substr(6));
  const std::size_t end = std::min(type.find_first_of(" &*,"), type.size());
  const std::string_view after = Trimmed(type.substr(end));
  if (after.starts_with('*') || (after.starts_with('&') && !constant)) return false;
  return aliases.contains(std::string(type.substr(0, end)));
}

// "void Set<X>(...);" at namespace scope: a line starts with it; the
// parameters may run over several lines.
void AddSetters(const TSource& source, const std::set<std::string>& aliases,
                std::vector<TSlotDeclaration>& declared) {
  constexpr std::string_view kStart = "void Set";
  const std::string_view text = source.text;
  for (std::size_t i = 0; i < source.starts.size(); ++i) {
    const std::size_t at = source.starts[i];
    if (!text.substr(at).starts_with(kStart)) continue;
    const std::size_t nameEnd = SkipWord(text, at + 5);
    if (nameEnd == at + kStart.size() || nameEnd >= text.size() || text[nameEnd] != '(') {
      continue;
    }
    const std::size_t end = text.find(';', nameEnd);
    if (end == std::string_view::npos || text[end - 1] != ')') continue;  // a definition
    const std::string_view parameters = text.substr(nameEnd + 1, end - 1 - (nameEnd + 1));
    if (!StoresForLaterCalls(parameters, aliases)) continue;
    declared.push_back({source.path + ":" + std::to_string(i + 1), "setter",
                        std::string(text.substr(at + 8, nameEnd - at - 8)),
                        ReasonAbove(source, i)});
  }
}

// The end of the template arguments that start at `open` ('<').
std::size_t ClosingBracket(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    if (text[i] == '>' && text[i - 1] != '-' && --depth == 0) return i;
    if (text[i] == ';') break;
  }
  return std::string_view::npos;
}

// Objects of the slot templates: "<Kind><...> name;" and
// "<Kind><...> name("census name")" (or with braces).
void AddSlotObjects(const TSource& source, std::vector<TSlotDeclaration>& declared) {
  const std::string_view text = source.text;
  for (const char* kind : kSlotKinds) {
    const std::string use = std::string(kind) + "<";
    for (std::size_t found = text.find(use); found != std::string_view::npos;
         found = text.find(use, found + 1)) {
      if (found > 0 && IsWordChar(text[found - 1])) continue;
      const std::size_t close = ClosingBracket(text, found + use.size() - 1);
      if (close == std::string_view::npos) continue;
      const std::size_t nameStart = SkipBlanks(text, close + 1);
      const std::size_t nameEnd = SkipWord(text, nameStart);
      if (nameEnd == nameStart || std::isdigit(static_cast<unsigned char>(text[nameStart]))) {
        continue;  // a reference, a pointer or a template argument: no object
      }
      const std::size_t at = SkipBlanks(text, nameEnd);
      if (at >= text.size()) continue;
      std::string census;
      if (text[at] == '(' || text[at] == '{') {
        const std::size_t quote = SkipBlanks(text, at + 1);
        if (quote >= text.size() || text[quote] != '"') continue;  // a function
        census = std::string(text.substr(quote + 1, text.find('"', quote + 1) - quote - 1));
      } else if (text[at] != ';') {
        continue;
      }
      const std::size_t line = source.LineAt(nameStart);
      declared.push_back(
          {source.path + ":" + std::to_string(line + 1), kind, census, ReasonAbove(source, line)});
    }
  }
}

}  // namespace

std::vector<TSlotDeclaration> SlotDeclarations(const fs::path& root) {
  const std::vector<TSource> sources = ProductionSources(root);
  const std::set<std::string> aliases = FunctionTypes(sources);
  std::vector<TSlotDeclaration> declared;
  for (const TSource& source : sources) {
    if (source.path.ends_with(".h")) AddSetters(source, aliases, declared);
    AddSlotObjects(source, declared);
  }
  return declared;
}

std::map<std::string, std::string> EmptyOnPurpose(const std::vector<TSlotDeclaration>& declared) {
  std::map<std::string, std::string> reasons;
  for (const TSlotDeclaration& slot : declared) {
    if (!slot.name.empty() && !slot.reason.empty()) reasons.emplace(slot.name, slot.reason);
  }
  return reasons;
}

std::vector<std::string> SlotFaults(const std::vector<TSlotDeclaration>& declared,
                                    const std::map<std::string, bool>& census) {
  const std::map<std::string, std::string> reasons = EmptyOnPurpose(declared);
  std::vector<std::string> faults;
  for (const TSlotDeclaration& slot : declared) {
    const std::string what = slot.where + " " + slot.kind + " " + slot.name;
    if (slot.name.empty()) {
      if (slot.reason.empty()) faults.push_back(what + ": no census name and no reason");
    } else if (slot.kind == "setter" && !census.contains(slot.name) &&
               !reasons.contains(slot.name)) {
      faults.push_back(what + ": its slot is not in the census under that name");
    }
  }
  for (const auto& [name, filled] : census) {
    if (!filled && !reasons.contains(name)) faults.push_back(name + ": left empty");
  }
  for (const auto& [name, reason] : reasons) {
    const auto state = census.find(name);
    if (state != census.end() && state->second) {
      faults.push_back(name + ": filled now, its reason goes (" + reason + ")");
    }
  }
  return faults;
}

}  // namespace vexil::test
