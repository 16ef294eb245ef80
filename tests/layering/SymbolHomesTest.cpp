// Every strong symbol of a program is defined by one object only: a second
// definition links today only through the order in which the linker meets
// the archives, and tomorrow's order may pick the other one.

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ArchiveSymbols.h"

namespace vexil::test {
namespace {

// What `nm` lists of the archives' defined symbols: for each strong one
// (text, data, read-only data, bss), the objects that define it, as
// "archive(object)".
std::map<std::string, std::set<std::string>> StrongSymbols(
    const std::vector<std::string>& archives) {
  std::map<std::string, std::set<std::string>> homes;
  for (const TDefinedSymbol& symbol : DefinedSymbols(archives, false)) {
    if (std::string("TDBRGS").find(symbol.type) == std::string::npos) continue;
    homes[symbol.name].insert(symbol.archive + "(" + symbol.object + ")");
  }
  return homes;
}

// One text per symbol defined by more than one object, naming every one.
std::vector<std::string> SecondHomes(const std::vector<std::string>& archives) {
  std::vector<std::string> faults;
  for (const auto& [name, places] : StrongSymbols(archives)) {
    if (places.size() < 2) continue;
    std::string fault = name + " is defined in";
    for (const std::string& place : places) fault += " " + place;
    faults.push_back(fault);
  }
  return faults;
}

TEST(SymbolHomes, AFunctionDefinedInTwoObjectsIsNamedWithBothAndWeakOnesAreNot) {
  const std::vector<std::string> archives = Split(VEXIL_FIXTURE_ARCHIVES, ',');
  ASSERT_EQ(archives.size(), 2u);
  const std::vector<std::string> faults = SecondHomes(archives);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].rfind("_ZN5vexil7fixture5TwiceEv is defined in ", 0), 0u) << faults[0];
  EXPECT_NE(faults[0].find(Base(archives[0]) + "(OneHome.cpp.o)"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find(Base(archives[1]) + "(OtherHome.cpp.o)"), std::string::npos)
      << faults[0];
}

// The libraries of each program as CMake lists them: "name=a,b,...|name=...".
TEST(SymbolHomes, NoProgramLinksTwoDefinitionsOfOneStrongSymbol) {
  std::istringstream programs(VEXIL_PROGRAM_ARCHIVES);
  int checked = 0;
  for (std::string program; std::getline(programs, program, '|');) {
    const std::string name = program.substr(0, program.find('='));
    const std::vector<std::string> archives = Split(program.substr(program.find('=') + 1), ',');
    SCOPED_TRACE(name);
    ASSERT_FALSE(StrongSymbols(archives).empty()) << "nm listed nothing";
    for (const std::string& fault : SecondHomes(archives)) ADD_FAILURE() << fault;
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

}  // namespace
}  // namespace vexil::test
