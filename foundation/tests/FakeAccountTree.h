/*
 * Keeps an account tree in memory so that a test can inspect what was added to it. A node's index
 * in the vector is its handle: AddNode returns it, and later calls pass it back as the parent,
 * with a negative parent meaning a root.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/AccountTree.h"

namespace vexil::test {

// A tree that keeps its nodes as "parent/text image selected" lines.
class FakeTree : public IAccountTreeView {
 public:
  struct Node {
    int parent;
    std::string text;
    int image, selected;
    TAccountFolder data;
  };
  int Count() const override { return static_cast<int>(nodes.size()); }
  const TAccountFolder& Data(int i) const override { return nodes.at(i).data; }
  void BeginUpdate() override { ++updates; }
  void EndUpdate() override { --updates; }
  void Clear() override { nodes.clear(); }
  int AddNode(int parent, const std::string& text, int image, int selected,
              const TAccountFolder& data) override {
    // Exactly one BeginUpdate must be open while nodes are added; a missing or nested one fails
    // the test.
    EXPECT_EQ(updates, 1);
    nodes.push_back({parent, text, image, selected, data});
    return Count() - 1;
  }
  void SortAndExpandFirst() override { sorted = true; }
  // "text under parent-text, image/selected", in the order added.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& n : nodes) {
      // The parent must be an index already in use, as this lookup is unchecked. A root "A" with
      // images 2 and 3 gives "A <  2/3", and its child "B" with 4 and 5 gives "B < A 4/5".
      lines.push_back(n.text + " < " + (n.parent < 0 ? "" : nodes[n.parent].text) + " " +
                      std::to_string(n.image) + "/" + std::to_string(n.selected));
    }
    return lines;
  }
  std::vector<Node> nodes;
  int updates = 0;
  bool sorted = false;
};

}  // namespace vexil::test
