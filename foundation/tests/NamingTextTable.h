#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/TextTable.h"

namespace vexil::test {

// Answers "group.key" for every text, so a result shows which field it took;
// single texts can be given.
class NamingTextTable : public ITextTable {
 public:
  NamingTextTable() { SetTextTable(this); }
  ~NamingTextTable() override { SetTextTable(nullptr); }
  std::string Text(std::string_view group, std::string_view key) const override {
    const std::string name = std::string(group) + "." + std::string(key);
    const auto it = given.find(name);
    return it == given.end() ? name : it->second;
  }
  std::map<std::string, std::string> given;
};

}  // namespace vexil::test
