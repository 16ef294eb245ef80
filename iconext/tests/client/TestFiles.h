#pragma once

#include <set>
#include <string>

// Small looks at files and this process for the extension's tests.
namespace vexil::test {

// Makes the file `name` (folders included) below `root` with one byte in it
// and returns its path.
std::string MakeFile(const std::string& root, const std::string& name);

// The descriptors of this process open on `file`.
int OpenDescriptors(const std::string& file);

// The dynamic symbols a module file defines (or, with `defined` false,
// needs), as nm lists them.
std::set<std::string> DynamicSymbols(const std::string& module, bool defined = true);

}  // namespace vexil::test
