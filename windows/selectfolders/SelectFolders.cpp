/*
 * Runs a dialog around a check tree of folders and leaves the decisions to its controller. The
 * constructor builds the controls from one table and passes clicks, ticks and changes of the
 * current folder to the controller, which works the window through the view methods that fill,
 * tick and query the tree. Those methods name a folder by a handle, which is the tree item's
 * address, or by an index, which is its place in a depth-first walk. Handles die with their items,
 * and indices shift when nodes are added or sorted. Much of this work runs inside Guarded, which
 * logs a failure and returns a fallback value.
 */
#include "windows/selectfolders/SelectFolders.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>

#include "app/controller/ControllerSupport.h"
#include "app/controller/GUI.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/CheckTreeView.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/QtPictures.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"

namespace vexil {
namespace {

constexpr int kWidth = 470;
constexpr int kHeight = 430;
constexpr int kTreeLeft = 12;
constexpr int kTreeTop = 76;
constexpr int kTreeWidth = 260;
constexpr int kTreeHeight = 300;
// The panel starts at 12 + 260 + 12 = 284, which leaves 470 - 284 - 12 = 174 for its width.
// FitTexts takes that width as the least the panel may have.
constexpr int kPanelLeft = kTreeLeft + kTreeWidth + 12;
constexpr int kPanelWidth = kWidth - kPanelLeft - 12;
constexpr int kButtonTop = 392;

// A TFolderNode is the tree item itself under an opaque type, so the cast costs nothing and null
// stays null. A handle must go back through here before use, and it is good as long as its item is
// in the tree.
QTreeWidgetItem* ItemOf(TFolderNode* node) {
  return reinterpret_cast<QTreeWidgetItem*>(node);
}
TFolderNode* NodeOf(QTreeWidgetItem* item) {
  return reinterpret_cast<TFolderNode*>(item);
}

// The check boxes of the tree and of the legend: the style's box of 14
// pixels within 16.
constexpr int kBoxSide = 16;
constexpr int kBoxInset = 1;

// Runs a form operation, logging what it raises under its name.
template <class R, class F>
R Guarded(const char* operation, R fallback, F&& work) {
  // The type of the fallback fixes the return type. Operations without a result therefore pass 0
  // and end their lambda with return 0.
  try {
    return work();
  } catch (...) {
    LogAt((std::string("TfSelectFolders.") + operation).c_str());
    return fallback;
  }
}

}  // namespace

// The window's table of controls, in their stacking and focus order; the
// folder tree, a control of its own, comes between the hint and the empty
// tree laid over it. The panel beside the tree, the labels over it and the
// buttons are placed again by the window's fit (FitTexts).
std::span<const TFormRow<TfSelectFolders>> TfSelectFolders::Controls() {
// One field name yields both the member pointer and the control's name: LabelHint gives
// &TfSelectFolders::LabelHint_ and "LabelHint". The name is also how rows refer to a parent, as
// with "pRadio", and how the builder finds a control, so renaming a field means changing those
// strings too.
#define CONTROL(field) &TfSelectFolders::field##_, #field
  using enum TControlClass;
  constexpr const char* kTexts = "SelectFolderForm";
  // Every label wraps its text (and keeps it to its top left).
  constexpr unsigned kLabel = cfNamed | cfWordWrap;
  // The rows are static because the returned span only points at them and is used after this call
  // has ended. A row that names a parent comes after that parent, and its position is relative to
  // it.
  static constexpr TFormRow<TfSelectFolders> kRows[] = {
      {CONTROL(LabelTitle),
       ccLabel,
       nullptr,
       {12, 10, kWidth - 24, 20},
       {kTexts, "LabelTitle"},
       kLabel | cfBold | cfOwnFit},
      {CONTROL(LabelHint),
       ccLabel,
       nullptr,
       {12, 32, kWidth - 24, 40},
       {kTexts, "labelHintSync"},
       kLabel | cfOwnFit},
      {CONTROL(ctEmpty),
       ccTree,
       nullptr,
       {kTreeLeft, kTreeTop, kTreeWidth, kTreeHeight},
       {},
       cfNamed},
      {CONTROL(pRadio), ccPanel, nullptr, {kPanelLeft, kTreeTop, kPanelWidth, 100}, {}, cfNamed},
      {CONTROL(LabelFolder),
       ccLabel,
       "pRadio",
       {0, 0, kPanelWidth, 20},
       {kTexts, "LabelFolder"},
       kLabel | cfBold | cfOwnFit},
      {CONTROL(ImageChecked), ccLabel, "pRadio", {0, 28, 16, 16}, {}, kLabel},
      {CONTROL(RBChecked),
       ccRadioButton,
       "pRadio",
       {22, 26, kPanelWidth - 22, 22},
       {"PopupMenus", "Synchronize"},
       cfNamed | cfOwnFit},
      {CONTROL(ImageUnchecked), ccLabel, "pRadio", {0, 56, 16, 16}, {}, kLabel},
      {CONTROL(RBUnchecked),
       ccRadioButton,
       "pRadio",
       {22, 54, kPanelWidth - 22, 22},
       {kTexts, "rBUncheckedSync"},
       cfNamed | cfOwnFit},
      {CONTROL(LabelNoteTitle),
       ccLabel,
       nullptr,
       {kPanelLeft, kTreeTop + 120, kPanelWidth, 20},
       {kTexts, "LabelNoteTitle"},
       kLabel | cfBold | cfOwnFit},
      {CONTROL(LabelNote),
       ccLabel,
       nullptr,
       {kPanelLeft, kTreeTop + 142, kPanelWidth, 80},
       {kTexts, "labelNoteSync2"},
       kLabel | cfOwnFit},
      {CONTROL(anmLoadImage),
       ccAnimation,
       nullptr,
       {kTreeLeft, kButtonTop + 2, 24, 24},
       {},
       cfNamed},
      {CONTROL(lProcessingStatus),
       ccLabel,
       nullptr,
       {kTreeLeft + 30, kButtonTop + 6, 220, 20},
       {},
       kLabel},
      {CONTROL(PanelProcessing), ccPanel, nullptr, {0, 0, 32, 32}, {}, cfNamed},
      {CONTROL(gaLoad), ccAnimation, "PanelProcessing", {0, 0, 32, 32}, {}, cfNamed},
      {CONTROL(bOk),
       ccButton,
       nullptr,
       {kWidth - 2 * 92 - 12, kButtonTop, 86, 28},
       {"Common", "OK"},
       cfNamed | cfOwnFit},
      {CONTROL(bCancel),
       ccButton,
       nullptr,
       {kWidth - 92 - 6, kButtonTop, 86, 28},
       {"Common", "Cancel"},
       cfNamed | cfOwnFit},
  };
#undef CONTROL
  return kRows;
}

// TOwnedController is the first base, so controller_ is already set when TSyncForm takes the raw
// pointer from it. Moving that base further down would hand over a pointer that is not yet
// initialised.
TfSelectFolders::TfSelectFolders(std::shared_ptr<TSelectFoldersController> AController)
    : TOwnedController(std::move(AController)),
      TSyncForm(controller_.get()),
      builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName("TfSelectFolders");
  SetFormBorder(this, {TFormBorderStyle::bsDialog, biSystemMenu},
                Qt::Dialog | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);
  // Widgets created later lie above their earlier siblings and follow them in the tab order. The
  // build stops after the hint so that the tree can be created at its place, and the remaining
  // rows follow.
  const auto rest = builder_->BuildThrough(*this, Controls(), "LabelHint");
  ctAccount_ = new TsCheckTreeView(this);
  ctAccount_->setObjectName("ctAccount");
  ctAccount_->setGeometry(kTreeLeft, kTreeTop, kTreeWidth, kTreeHeight);
  builder_->Build(*this, rest);
  for (const TFormRow<TfSelectFolders>& row : Controls()) {
    if (auto* label = qobject_cast<QLabel*>(builder_->Find(row.name)))
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  ctAccount_->setHeaderHidden(true);
  ctAccount_->CheckRootNodes = false;
  ctAccount_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ctAccount_->OnCheckNode = [this](TsCheckTreeView*, QTreeWidgetItem* node) {
    controller_->OnNodeClicked(NodeOf(node));
  };
  connect(ctAccount_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            // The root is the sync folder itself: it cannot be chosen.
            if (current != nullptr && current->parent() == nullptr) {
              // Putting the previous item back raises this signal again with that item as current,
              // and the nested call is the one that reaches the controller. With no previous item
              // the nested call passes a null node on.
              ctAccount_->setCurrentItem(previous);
              return;
            }
            controller_->OnNodeCheck(NodeOf(current));
          });
  connect(ctAccount_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // Expanding raises a different signal from collapsing, so this cannot loop.
    if (item->parent() == nullptr) ctAccount_->expandItem(item);
  });
  ctEmpty_->setHeaderHidden(true);
  ctEmpty_->setEnabled(false);

  for (QRadioButton* button : {RBChecked_, RBUnchecked_}) {
    // The clicked signal comes from the user, not from setChecked. SetRadioChecked can therefore
    // set a button for the controller without the change coming back as a choice.
    connect(button, &QRadioButton::clicked, this, [this, button](bool state) {
      controller_->OnRBCheckClick(button == RBChecked_, state);
    });
  }
  for (TsAnimatedImage* animation : {anmLoadImage_, gaLoad_}) {
    animation->SetImages(DataModule().ilLoad);
  }
  bOk_->setDefault(true);
  connect(bOk_, &QPushButton::clicked, this, [this] { controller_->OnbOKClick(); });
  connect(bCancel_, &QPushButton::clicked, this, [this] { controller_->OnbCancelClick(); });

  // A language change while the dialog is open renews the texts, and with them the width that
  // FitTexts works out.
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    return 0;
  });
}

TfSelectFolders::~TfSelectFolders() = default;

void TfSelectFolders::OnCreate() {
  controller_->OnFormCreate(this);
}

void TfSelectFolders::OnShow() {
  // The window is centred in the part of the screen that task bars leave free. With an area of
  // 1920 by 1040 at the origin and a window of 470 by 430 it goes to 725, 305. Without a primary
  // screen it stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
  controller_->OnFormShow();
}

void TfSelectFolders::OnDestroy() {
  controller_->OnFormDestroy();
}

TCloseAction TfSelectFolders::OnClose() {
  // A refusal returns before OnFormClose, so the controller is not told of a close that does not
  // happen.
  if (!controller_->OnFormCloseQuery()) return caNone;
  controller_->OnFormClose();
  return caHide;
}

// Asks and tells the controller in the same order as OnClose before the base closes the window. A
// refusal leaves both the window and the controller as they were.
void TfSelectFolders::Close() {
  if (!controller_->OnFormCloseQuery()) return;
  controller_->OnFormClose();
  TSyncForm::Close();
}

void TfSelectFolders::SetSFolder(TSyncFolderRef ASFolder) {
  controller_->SetSFolder(std::move(ASFolder));
}

void TfSelectFolders::SetFromLogin(bool AFromLogin) {
  controller_->SetFromLogin(AFromLogin);
}

int TfSelectFolders::ShowModal() {
  // The qualified name reaches the base's modal loop; without it the method would call itself.
  return TSyncForm::ShowModal();
}

// Sets the state the dialog starts from: no nodes, no busy signs, and OK and the radio buttons
// disabled. They stay disabled until the controller enables them through SetOkEnabled,
// SetRadioEnabled or the end of Processing.
void TfSelectFolders::SetControls() {
  Guarded("SetControls", 0, [&] {
    bOk_->setEnabled(false);
    ctAccount_->clear();
    ctEmpty_->clear();
    ctEmpty_->hide();
    ctAccount_->show();
    PanelProcessing_->hide();
    lProcessingStatus_->hide();
    anmLoadImage_->hide();
    RBChecked_->setEnabled(false);
    RBUnchecked_->setEnabled(false);
    return 0;
  });
}

void TfSelectFolders::SetTranslation() {
  Guarded("SetTranslation", 0, [&] {
    setWindowTitle(QT("SelectFolderForm", "Caption"));
    builder_->ApplyTexts(Controls());
    // The fit measures the radio buttons, so it has to come after the new texts are in place.
    FitTexts();
    return 0;
  });
}

// The panel beside the tree grows with its radio buttons' texts, and the
// window with it.
void TfSelectFolders::FitTexts() {
  // With the wider button at 190, the panel becomes max(174, 22 + 190) = 212 and the window 284 +
  // 212 + 12 = 508. OK then moves to 312 and Cancel to 410, which keeps a margin of 12 at the
  // right. With a button of 140 the sum is 162, so the panel keeps 174 and the window 470.
  const int radios = std::max(RBChecked_->sizeHint().width(), RBUnchecked_->sizeHint().width());
  const int panel = std::max(kPanelWidth, 22 + radios);
  const int width = kPanelLeft + panel + 12;
  // The size is fixed, so the limits have to move together with the width; a plain resize would be
  // held to the old ones.
  setFixedSize(width, kHeight);
  pRadio_->resize(panel, pRadio_->height());
  for (QRadioButton* button : {RBChecked_, RBUnchecked_}) button->resize(panel - 22, 22);
  for (QLabel* label : {LabelFolder_, LabelNoteTitle_, LabelNote_}) {
    label->resize(panel, label->height());
  }
  LabelTitle_->resize(width - 24, LabelTitle_->height());
  LabelHint_->resize(width - 24, LabelHint_->height());
  bOk_->move(width - 2 * 92 - 12, kButtonTop);
  bCancel_->move(width - 92 - 6, kButtonTop);
}

void TfSelectFolders::SetImages() {
  Guarded("SetImages", 0, [&] {
    ctAccount_->SetStateImages(
        {QImage(), BoxPicture(false, kBoxSide, kBoxInset), BoxPicture(true, kBoxSide, kBoxInset)});
    const QImage folder = StylePicture(QStyle::SP_DirIcon);
    // The order of these pictures matters, since SetNodeImage stores positions in it: 0 for an
    // ordinary folder and 1, the program's icon, for the root.
    ctAccount_->SetImages(
        {folder, ProgramIcon().pixmap(16, 16).toImage(), StylePicture(QStyle::SP_DirOpenIcon)});
    ImageChecked_->setPixmap(QPixmap::fromImage(BoxPicture(true, kBoxSide, kBoxInset)));
    ImageUnchecked_->setPixmap(QPixmap::fromImage(BoxPicture(false, kBoxSide, kBoxInset)));
    return 0;
  });
}

QWidget* TfSelectFolders::ControlOf(TProcessingControl AControl) const {
  switch (AControl) {
    case TProcessingControl::pcTree:
      return ctAccount_;
    case TProcessingControl::pcOk:
      return bOk_;
    case TProcessingControl::pcNone:
      break;
  }
  return nullptr;
}

// Switches the whole dialog between busy and ready. AControl names the control that gives way to
// the large animation meanwhile. The call that ends the work must name the same control as the one
// that began it, because only the named control is shown again here.
void TfSelectFolders::Processing(bool AValue, TProcessingFormStatus AStatus,
                                 TProcessingControl AControl, bool AOkEnabled) {
  Guarded("Processing", 0, [&] {
    QWidget* control = ControlOf(AControl);
    ctAccount_->setEnabled(!AValue);
    pRadio_->setEnabled(!AValue);
    lProcessingStatus_->setText(AValue ? Q(TMyProc::GetStatusText(AStatus)) : QString());
    lProcessingStatus_->setVisible(AValue);
    anmLoadImage_->setVisible(AValue);
    if (AValue) {
      anmLoadImage_->Animate();
      bOk_->setEnabled(false);
      // The end of the work does not enable these two again, only the panel around them. The
      // controller does that with SetRadioEnabled once it knows whether the current folder allows
      // a choice.
      RBChecked_->setEnabled(false);
      RBUnchecked_->setEnabled(false);
    } else {
      anmLoadImage_->Stop(false);
      bOk_->setEnabled(AOkEnabled);
      PanelProcessing_->hide();
      gaLoad_->Stop(false);
    }
    // With pcNone the small animation and the status text are the only signs of work, and the
    // controls keep their places.
    if (control == nullptr) return 0;
    control->setVisible(!AValue);
    // The disabled empty tree has the same rectangle as the real one, so a blank list stays in
    // view instead of a hole in the window.
    if (control == ctAccount_) ctEmpty_->setVisible(AValue);
    if (AValue) {
      // The control's geometry is in its parent's coordinates, so the panel takes that parent
      // before it moves. For the tree at 12, 76 with 260 by 300 and a panel of 32, the corner is
      // 12 + 229 / 2 = 126 and 76 + 269 / 2 = 210.
      const QRect area = control->geometry();
      PanelProcessing_->setParent(control->parentWidget());
      PanelProcessing_->move(area.left() + (area.width() - PanelProcessing_->width() + 1) / 2,
                             area.top() + (area.height() - PanelProcessing_->height() + 1) / 2);
      // A change of parent hides a widget in Qt, so the panel is shown after it, and raised so
      // that the empty tree does not cover it.
      PanelProcessing_->show();
      PanelProcessing_->raise();
      gaLoad_->Animate();
    }
    return 0;
  });
}

// ---- The tree ----

QTreeWidgetItem* TfSelectFolders::ItemAt(int AIndex) const {
  if (AIndex < 0) return nullptr;
  // The walk goes depth first and counts collapsed branches too. A root with children A and B,
  // where A holds A1, gives root 0, A 1, A1 2 and B 3. An index past the end gives null. Each
  // lookup walks from the start, so a loop over the indices costs quadratic time.
  int index = 0;
  for (QTreeWidgetItemIterator it(ctAccount_); *it; ++it, ++index) {
    if (index == AIndex) return *it;
  }
  return nullptr;
}

void TfSelectFolders::ClearTree() {
  Guarded("ClearTree", 0, [&] {
    // The items are deleted here, so handles given out by AddNode must not be used afterwards.
    ctAccount_->clear();
    return 0;
  });
}

TFolderNode* TfSelectFolders::AddNode(TFolderNode* AParent, const std::string& AText) {
  // The tree owns the new item and the caller gets its address as a handle. Null means that the
  // node could not be added.
  return Guarded("AddNode", static_cast<TFolderNode*>(nullptr),
                 [&] { return NodeOf(ctAccount_->AddNode2(ItemOf(AParent), AText, false)); });
}

void TfSelectFolders::SortNodes() {
  Guarded("SortNodes", 0, [&] {
    // The sort reaches the children at every level. Handles stay good because items are moved, not
    // replaced, but an index taken before the sort may name another folder after it.
    ctAccount_->sortItems(0, Qt::AscendingOrder);
    return 0;
  });
}

void TfSelectFolders::SetNodeExpandedByIndex(int AIndex, bool AExpanded) {
  Guarded("SetNodeExpandedByIndex", 0, [&] {
    if (QTreeWidgetItem* item = ItemAt(AIndex)) item->setExpanded(AExpanded);
    return 0;
  });
}

void TfSelectFolders::SetNodeImage(TFolderNode* ANode, bool AIsRoot) {
  Guarded("SetNodeImage", 0, [&] {
    QTreeWidgetItem* item = ItemOf(ANode);
    if (item == nullptr) return 0;
    item->setData(0, TsCheckTreeView::kImageIndexRole, AIsRoot ? 1 : 0);
    // A root that cannot be selected can still become the current item, for instance by keyboard,
    // which is why the handler of currentItemChanged turns it away as well.
    if (AIsRoot) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return 0;
  });
}

void TfSelectFolders::SetNodeChecked(TFolderNode* ANode, bool AChecked) {
  Guarded("SetNodeChecked", 0, [&] {
    // The box of a folder carries its whole subtree with it. The lambda is a std::function so that
    // it can call itself for the children; parents of the node are not visited by it.
    const std::function<void(QTreeWidgetItem*)> set = [&](QTreeWidgetItem* item) {
      ctAccount_->SetNodeChecked(item, AChecked, false);
      for (int i = 0; i < item->childCount(); ++i) set(item->child(i));
    };
    if (QTreeWidgetItem* item = ItemOf(ANode)) set(item);
    // One repaint at the end covers the whole subtree.
    ctAccount_->viewport()->update();
    return 0;
  });
}

void TfSelectFolders::SetNodeCheckedByIndex(int AIndex, bool AChecked) {
  // An index out of range becomes a null node, which SetNodeChecked passes over.
  SetNodeChecked(NodeOf(ItemAt(AIndex)), AChecked);
}

bool TfSelectFolders::GetNodeChecked(TFolderNode* ANode) {
  return Guarded("GetNodeChecked", false, [&] { return ctAccount_->IsNodeChecked(ItemOf(ANode)); });
}

bool TfSelectFolders::GetNodeCheckedByIndex(int AIndex) {
  return GetNodeChecked(NodeOf(ItemAt(AIndex)));
}

bool TfSelectFolders::GetNodePartiallyCheckedByIndex(int AIndex) {
  return Guarded("GetNodePartiallyChecked", false,
                 [&] { return ctAccount_->IsNodePartiallyChecked(ItemAt(AIndex)); });
}

void TfSelectFolders::SetNodeData(TFolderNode* ANode, void* AData) {
  Guarded("SetNodeData", false, [&] { return ctAccount_->SetNodeData(ItemOf(ANode), AData); });
}

void* TfSelectFolders::GetNodeData(TFolderNode* ANode) {
  return Guarded("GetNodeData", static_cast<void*>(nullptr),
                 [&] { return ctAccount_->GetNodeData(ItemOf(ANode)); });
}

void* TfSelectFolders::GetNodeDataByIndex(int AIndex) {
  return GetNodeData(NodeOf(ItemAt(AIndex)));
}

int TfSelectFolders::GetNodeCount() {
  return Guarded("GetNodeCount", 0, [&] {
    int count = 0;
    // This is the same walk as in ItemAt, so the valid indices run from 0 to this count less one.
    for (QTreeWidgetItemIterator it(ctAccount_); *it; ++it) ++count;
    return count;
  });
}

TFolderNode* TfSelectFolders::GetNodeByIndex(int AIndex) {
  return NodeOf(ItemAt(AIndex));
}

int TfSelectFolders::GetNodeIndex(TFolderNode* ANode) {
  // The reverse of ItemAt. Addresses are compared and the handle is not followed, so a null node,
  // or one not in the tree, simply gives -1.
  return Guarded("GetNodeIndex", -1, [&] {
    int index = 0;
    for (QTreeWidgetItemIterator it(ctAccount_); *it; ++it, ++index) {
      if (*it == ItemOf(ANode)) return index;
    }
    return -1;
  });
}

int TfSelectFolders::GetNodeLevelByIndex(int AIndex) {
  // The root has level 0, and so has an index out of range, so 0 does not prove that the node
  // exists.
  int level = 0;
  for (QTreeWidgetItem* item = ItemAt(AIndex); item && item->parent(); item = item->parent()) {
    ++level;
  }
  return level;
}

int TfSelectFolders::GetFirstChildByIndex(int AIndex) {
  const QTreeWidgetItem* item = ItemAt(AIndex);
  // In a depth-first walk the first child comes right after its parent, so no search is needed.
  return item && item->childCount() > 0 ? AIndex + 1 : -1;
}

int TfSelectFolders::GetNextSiblingByIndex(int AIndex) {
  return Guarded("GetNextSiblingByIndex", -1, [&] {
    QTreeWidgetItem* item = ItemAt(AIndex);
    if (item == nullptr) return -1;
    QTreeWidgetItem* parent = item->parent();
    // A top-level item has no parent to ask, so the tree itself gives its position and the number
    // of its siblings.
    const int at = parent ? parent->indexOfChild(item) : ctAccount_->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : ctAccount_->topLevelItemCount();
    if (at + 1 >= count) return -1;
    // The position among siblings has to be turned back into a walk index, since the subtree
    // between them counts. With A at 1, its child at 2 and B at 3, the next sibling of 1 is 3.
    return GetNodeIndex(NodeOf(parent ? parent->child(at + 1) : ctAccount_->topLevelItem(at + 1)));
  });
}

TFolderNode* TfSelectFolders::GetSelectedNode() {
  // This is the current item, the same one that currentItemChanged reports, and null when there is
  // none.
  return NodeOf(ctAccount_->currentItem());
}

void TfSelectFolders::SetRadioEnabled(bool AEnabled) {
  RBChecked_->setEnabled(AEnabled);
  RBUnchecked_->setEnabled(AEnabled);
}

// The two buttons share a parent and exclude each other, so checking one clears the other.
void TfSelectFolders::SetRadioChecked(bool ASynchronize) {
  (ASynchronize ? RBChecked_ : RBUnchecked_)->setChecked(true);
}

void TfSelectFolders::SetOkEnabled(bool AEnabled) {
  bOk_->setEnabled(AEnabled);
}

// ---- Binding ----

void RegisterSelectFoldersForm() {
  const auto factory = gInterfaceController.Get();
  if (!factory) return;
  BindWindow<ISelectFoldersForm, TSelectFoldersController>(
      kSelectFoldersWindow, [](std::shared_ptr<TSelectFoldersController> controller) {
        TfSelectFolders* window = TSyncForm::Make<TfSelectFolders>(std::move(controller));
        // The deleter frees the window through the pointer it captured, as the window has to go by
        // its own Free and not by delete on the interface.
        return std::shared_ptr<ISelectFoldersForm>(
            window, [window](ISelectFoldersForm*) { window->Free(); });
      });
  BindCreatedWindow(kSelectFoldersWindow, [](TSelectFoldersController* creator) -> ISyncForm* {
    if (creator == nullptr) return nullptr;
    // The window becomes a co-owner of the controller that creates it. shared_from_this needs the
    // creator to be held by a shared_ptr already, and throws otherwise.
    return new TfSelectFolders(creator->shared_from_this());
  });
}

}  // namespace vexil
