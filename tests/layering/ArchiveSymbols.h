#pragma once

#include <string>
#include <vector>

namespace vexil::test {

// One defined symbol of an archive as `nm -A --defined-only` lists it.
struct TDefinedSymbol {
  std::string archive;  // the archive's path
  std::string object;   // the object inside it
  char type = '?';      // nm's letter: T strong text, W weak ...
  std::string name;     // mangled, or demangled (with spaces) when asked
};

// Every defined symbol of the archives, in nm's order; empty when nm cannot
// run. With `demangle` the names are nm -C's.
std::vector<TDefinedSymbol> DefinedSymbols(const std::vector<std::string>& archives, bool demangle);

// The parts of `text` between the separators, empty parts left out.
std::vector<std::string> Split(const std::string& text, char separator);

// The file name of a path.
std::string Base(const std::string& path);

}  // namespace vexil::test
