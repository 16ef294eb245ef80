#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vexil::test {

// The declared of the program's start-up as its production sources declare
// them, found by reading the sources rather than from a list kept by hand:
//   - every process-wide setter "void Set<X>(...)" at namespace scope of a
//     header whose argument is a function (std::function or an alias of
//     one) or an interface (std::shared_ptr<I...>); its slot is the census
//     entry "<X>";
//   - every Seam, TServiceSlot or TInterfaceFactory an object is declared
//     of; its slot is the census entry its declaration names, if any.
// A slot empty on purpose says why in the comment just above its
// declaration, in a sentence that starts with kEmptyOnPurpose.
inline constexpr const char* kEmptyOnPurpose = "Empty at start-up:";

struct TSlotDeclaration {
  std::string where;   // "<file>:<line>", the file relative to the sources
  std::string kind;    // "setter", "Seam", "TServiceSlot", "TInterfaceFactory"
  std::string name;    // its census name; empty for an object declared without one
  std::string reason;  // why it is empty on purpose; empty when it is not
};

// The declarations of the production sources below `root` (the program's
// layers; tests, tools and the other deliverables left out), in file order.
std::vector<TSlotDeclaration> SlotDeclarations(const std::filesystem::path& root);

// The reasons given at the declarations, by census name.
std::map<std::string, std::string> EmptyOnPurpose(const std::vector<TSlotDeclaration>& declared);

// What is wrong with the composed program's slots, one line each (none when
// all is well), given the declarations and the census's states (each living
// slot's name and whether it is filled): a slot left empty without a
// reason; a setter whose slot is not in the census under its name and has
// no reason; a slot object with neither a census name nor a reason; a slot
// filled although its declaration says it is empty on purpose.
std::vector<std::string> SlotFaults(const std::vector<TSlotDeclaration>& declared,
                                    const std::map<std::string, bool>& census);

}  // namespace vexil::test
