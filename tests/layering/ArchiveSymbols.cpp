/*
 * Runs nm once over a list of archives and parses what it prints into records, beside two small
 * string helpers. A line without the expected fields is dropped.
 */
#include "ArchiveSymbols.h"

#include <cstdio>
#include <sstream>

namespace vexil::test {

std::vector<TDefinedSymbol> DefinedSymbols(const std::vector<std::string>& archives,
                                           bool demangle) {
  std::vector<TDefinedSymbol> symbols;
  std::string command = demangle ? "nm -A -C --defined-only" : "nm -A --defined-only";
  for (const std::string& archive : archives) command += " '" + archive + "'";
  command += " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char buffer[8192];
  std::string line;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    // fgets hands over at most 8191 characters, so a longer line arrives in pieces that gather
    // here until its newline comes.
    if (line.empty() || line.back() != '\n') continue;
    line.pop_back();
    // "archive:object:address type name", the name possibly with spaces.
    std::istringstream fields(line);
    std::string where, type, name;
    fields >> where >> type;
    std::getline(fields >> std::ws, name);
    line.clear();
    if (type.size() != 1 || name.empty()) continue;
    const std::size_t address = where.rfind(':');
    // Searched from the right: "out/liba.a:One.o:0010" parts at its last two colons into
    // "out/liba.a" and "One.o".
    const std::size_t object =
        address == std::string::npos ? address : where.rfind(':', address - 1);
    if (object == std::string::npos) continue;
    symbols.push_back(
        {where.substr(0, object), where.substr(object + 1, address - object - 1), type[0], name});
  }
  pclose(pipe);
  return symbols;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::string Base(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole text is returned.
  return path.substr(path.rfind('/') + 1);
}

}  // namespace vexil::test
