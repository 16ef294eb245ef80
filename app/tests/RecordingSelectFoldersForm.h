/*
 * Stands in for the folder choice window in tests of TSelectFoldersController, with a working tree
 * in place of a real control. The controller builds and ticks the tree through opaque node handles
 * or through indexes, which are positions in a depth-first walk of the current tree. Select,
 * ClickBox, ClickRadio and ClickOk play the user: they apply the window's own rules first and then
 * notify the controller. Dump prints the outcome for comparison. Adding or sorting nodes can shift
 * indexes, while handles stay valid until the tree is cleared.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/selectfolders/SelectFoldersController.h"

namespace vexil::test {

// The folder choice window for its controller's tests: a real node list
// with the check tree's rules (a node's state goes to its subtree; a node
// that becomes ticked ticks its unticked parent; the root cannot be
// selected), the busy state, the buttons, and the user's clicks, which reach
// the controller as the window passes them on. Main thread.
class TRecordingSelectFoldersForm : public ISelectFoldersView {
 public:
  // The links are plain pointers between nodes that the form's nodes list owns; data belongs to
  // the controller and is never freed here.
  struct Node {
    std::string text;
    Node* parent = nullptr;
    std::vector<Node*> children;
    bool checked = false;
    bool root = false;
    bool expanded = false;
    void* data = nullptr;
  };

  explicit TRecordingSelectFoldersForm(TSelectFoldersController& AController)
      : controller(AController) {}

  // ISyncForm.
  void InitForm() override {}
  void SetControls() override {
    okEnabled = false;
    Clear();
  }
  void SetTranslation() override { ++translations; }
  void Close() override {
    // A refused close leaves the form open and is just counted; OnFormClose runs only after the
    // controller agreed.
    if (!controller.OnFormCloseQuery()) {
      ++refusedCloses;
      return;
    }
    controller.OnFormClose();
    closed = true;
  }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override {}
  void Processing(bool) override {}
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return !closed; }
  WindowHandle GetHandle() override { return 0; }

  // ISelectFoldersView.
  void SetImages() override { ++images; }
  void Processing(bool AValue, TProcessingFormStatus AStatus, TProcessingControl AControl,
                  bool AOkEnabled) override {
    busy = AValue;
    status = AStatus;
    busyControl = AControl;
    // Going busy disables both OK and the radio buttons. Ending it sets OK from the argument but
    // leaves the radio buttons disabled until SetRadioEnabled is called.
    if (AValue) {
      okEnabled = false;
      radioEnabled = false;
    } else {
      okEnabled = AOkEnabled;
    }
    statuses.push_back(AStatus);
  }
  void ClearTree() override { Clear(); }
  TFolderNode* AddNode(TFolderNode* AParent, const std::string& AText) override {
    auto node = std::make_unique<Node>();
    node->text = AText;
    // A null parent puts the node at the top level, in roots. Each node has its own allocation, so
    // its address, which serves as the handle, stays the same when the list grows.
    node->parent = Of(AParent);
    (node->parent ? node->parent->children : roots).push_back(node.get());
    nodes.push_back(std::move(node));
    return As(nodes.back().get());
  }
  void SortNodes() override {
    // Plain byte order, so "Zoo" comes before "apple". Each level is sorted by itself, and indexes
    // taken before the sort may then mean other nodes.
    const auto byText = [](const Node* a, const Node* b) { return a->text < b->text; };
    std::sort(roots.begin(), roots.end(), byText);
    for (auto& node : nodes) std::sort(node->children.begin(), node->children.end(), byText);
  }
  void SetNodeExpandedByIndex(int AIndex, bool AExpanded) override {
    if (Node* node = At(AIndex)) node->expanded = AExpanded;
  }
  void SetNodeImage(TFolderNode* ANode, bool AIsRoot) override {
    // This flag is what makes ClickBox refuse the node and Dump print "(root)".
    if (Node* node = Of(ANode)) node->root = AIsRoot;
  }
  // Ticking from code goes down the subtree only: the parent stays as it was and the controller is
  // not notified, unlike in ClickBox.
  void SetNodeChecked(TFolderNode* ANode, bool AChecked) override { SetTree(Of(ANode), AChecked); }
  void SetNodeCheckedByIndex(int AIndex, bool AChecked) override { SetTree(At(AIndex), AChecked); }
  bool GetNodeChecked(TFolderNode* ANode) override { return Of(ANode) && Of(ANode)->checked; }
  bool GetNodeCheckedByIndex(int AIndex) override { return At(AIndex) && At(AIndex)->checked; }
  bool GetNodePartiallyCheckedByIndex(int AIndex) override { return Partial(At(AIndex)); }
  void SetNodeData(TFolderNode* ANode, void* AData) override {
    if (Node* node = Of(ANode)) node->data = AData;
  }
  void* GetNodeData(TFolderNode* ANode) override { return Of(ANode) ? Of(ANode)->data : nullptr; }
  void* GetNodeDataByIndex(int AIndex) override { return At(AIndex) ? At(AIndex)->data : nullptr; }
  int GetNodeCount() override { return static_cast<int>(nodes.size()); }
  TFolderNode* GetNodeByIndex(int AIndex) override { return As(At(AIndex)); }
  // Searches the depth-first order and returns -1 for a null handle or a node that is not in the
  // tree.
  int GetNodeIndex(TFolderNode* ANode) override {
    const auto order = Order();
    const auto it = std::find(order.begin(), order.end(), Of(ANode));
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
  }
  // Counts the ancestors: 0 for a top-level node, 1 for its child. An index out of range also
  // gives 0.
  int GetNodeLevelByIndex(int AIndex) override {
    int level = 0;
    for (Node* node = At(AIndex); node && node->parent; node = node->parent) ++level;
    return level;
  }
  int GetFirstChildByIndex(int AIndex) override {
    Node* node = At(AIndex);
    // In a depth-first walk the first child comes directly after its parent, so the next index is
    // the right one.
    return node && !node->children.empty() ? AIndex + 1 : -1;
  }
  int GetNextSiblingByIndex(int AIndex) override {
    Node* node = At(AIndex);
    if (!node) return -1;
    // The sibling's index has to be looked up, since the node's whole subtree lies in between: if
    // node 0 has two leaf children, its next sibling is 3. The last node of a level gives -1.
    auto& level = node->parent ? node->parent->children : roots;
    const auto it = std::find(level.begin(), level.end(), node);
    return it + 1 == level.end() ? -1 : GetNodeIndex(As(*(it + 1)));
  }
  TFolderNode* GetSelectedNode() override { return As(selected); }
  void SetRadioEnabled(bool AEnabled) override { radioEnabled = AEnabled; }
  void SetRadioChecked(bool ASynchronize) override { radioSynchronize = ASynchronize; }
  void SetOkEnabled(bool AEnabled) override { okEnabled = AEnabled; }

  // The user's actions, as the window passes them on; a disabled control
  // takes none.
  void Select(int AIndex) {
    // An index out of range is not refused: it clears the selection and passes a null handle to
    // the controller.
    if (busy || AIndex == 0) return;  // the root cannot be selected
    selected = At(AIndex);
    controller.OnNodeCheck(As(selected));
  }
  void ClickBox(int AIndex) {
    Node* node = At(AIndex);
    if (busy || !node || node->root) return;
    const bool ticked = !node->checked;
    SetTree(node, ticked);
    // Only the direct parent is ticked, and by its own flag, because SetTree would tick the
    // siblings too. Unticking leaves the parent alone. The controller is notified last, so it
    // reads the finished state.
    if (ticked && node->parent && !node->parent->checked) node->parent->checked = true;
    controller.OnNodeClicked(As(node));
  }
  void ClickRadio(bool ASynchronize) {
    if (busy || !radioEnabled) return;
    radioSynchronize = ASynchronize;
    controller.OnRBCheckClick(ASynchronize, true);
  }
  void ClickOk() {
    if (okEnabled && !busy) controller.OnbOKClick();
  }

  // The tree in order, one node a line: indent, "[x]", "[ ]" or "[-]"
  // (partially), the text; "(root)" for the root.
  std::string Dump() {
    std::string out;
    for (Node* node : Order()) {
      int level = 0;
      for (Node* up = node->parent; up; up = up->parent) ++level;
      // The root's mark wins over the tick state, and partial wins over ticked. A ticked leaf
      // "Music" two levels down prints as four spaces, then "[x] Music".
      const char* box = node->root      ? "(root)"
                        : Partial(node) ? "[-]"
                        : node->checked ? "[x]"
                                        : "[ ]";
      out += std::string(level * 2, ' ') + box + " " + node->text + "\n";
    }
    return out;
  }
  // The index of the node with that text (the first in order); -1.
  int IndexOf(const std::string& AText) {
    const auto order = Order();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i]->text == AText) return static_cast<int>(i);
    }
    return -1;
  }
  Node* At(int AIndex) {
    // The order is rebuilt on each call, as the tree may have changed; a negative or too large
    // index gives null.
    const auto order = Order();
    return AIndex >= 0 && AIndex < static_cast<int>(order.size()) ? order[AIndex] : nullptr;
  }

  TSelectFoldersController& controller;
  // Owns the nodes in the order they were added, which need not be the order of the indexes.
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<Node*> roots;
  Node* selected = nullptr;
  bool okEnabled = false;
  bool radioEnabled = false;
  bool radioSynchronize = false;
  bool busy = false;
  bool closed = false;
  int refusedCloses = 0;
  int translations = 0;
  int images = 0;
  TProcessingFormStatus status = TProcessingFormStatus::pfsNone;
  TProcessingControl busyControl = TProcessingControl::pcNone;
  std::vector<TProcessingFormStatus> statuses;

 private:
  // A handle is a Node pointer under another type, so only handles this form gave out may come
  // back in. Null stays null both ways.
  static Node* Of(TFolderNode* node) { return reinterpret_cast<Node*>(node); }
  static TFolderNode* As(Node* node) { return reinterpret_cast<TFolderNode*>(node); }
  void Clear() {
    // This frees the nodes, so the raw pointers in roots and selected must go with them, and
    // handles the controller still holds become invalid.
    nodes.clear();
    roots.clear();
    selected = nullptr;
  }
  std::vector<Node*> Order() {
    std::vector<Node*> order;
    // A std::function because the lambda calls itself by name for the children.
    const std::function<void(Node*)> walk = [&](Node* node) {
      order.push_back(node);
      for (Node* child : node->children) walk(child);
    };
    for (Node* root : roots) walk(root);
    return order;
  }
  static void SetTree(Node* node, bool checked) {
    if (!node) return;
    node->checked = checked;
    for (Node* child : node->children) SetTree(child, checked);
  }
  static bool Partial(const Node* node) {
    // A node is partial when its children's ticks differ or a child is itself partial; its own
    // tick does not count. Children "[x]" and "[ ]" make it partial, while two ticked leaves under
    // an unticked parent do not. A leaf never is.
    if (!node || node->children.empty()) return false;
    for (const Node* child : node->children) {
      if (child->checked != node->children.front()->checked || Partial(child)) return true;
    }
    return false;
  }
};

}  // namespace vexil::test
