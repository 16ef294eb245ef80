/*
 * Draws a tree with check boxes and handles clicks on them. Whether a node is checked lives in a
 * TNodeData record in its item data, while the box drawn comes from a separate state index that
 * SetNodeChecked brings in line with the record. A mouse release goes to CheckClickNode, which
 * hit-tests the box, changes the node with its subtree, then the ancestors, and calls OnCheckNode.
 * The delegate paints with the same picture lists, TextShift and state index that TextRect and
 * CheckBoxRect measure with, so drawing and hit-testing must change together.
 */
#include "app/controls/CheckTreeView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

// QVariant needs this at global scope, ahead of the fromValue and value calls below.
Q_DECLARE_METATYPE(std::shared_ptr<vexil::TNodeData>)

namespace vexil {
namespace {

// The record travels with its node and goes with it.
constexpr int kRecordRole = Qt::UserRole + 42;

// The pictures of a list share one size; a list may leave index 0 empty.
QSize PictureSize(const std::vector<QImage>& images) {
  for (const QImage& image : images) {
    if (!image.isNull()) return image.size();
  }
  // A list that is empty or holds only null images takes no room in a row.
  return {0, 0};
}

int Width(const std::vector<QImage>& images) {
  return PictureSize(images).width();
}

}  // namespace

// Draws a row as the tree lays it out: box, gap and node picture, text.
class TsCheckTreeView::Delegate : public QStyledItemDelegate {
 public:
  // The tree is also the QObject parent and so frees the delegate; setItemDelegate takes no
  // ownership.
  explicit Delegate(TsCheckTreeView& Tree) : QStyledItemDelegate(&Tree), FTree(Tree) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // The style draws only the row's background and selection; text and icon are taken out because
    // they are placed by hand below, past the pictures.
    const QString text = plain.text;
    plain.text.clear();
    plain.icon = QIcon();
    plain.features &= ~QStyleOptionViewItem::HasDecoration;
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
    const QTreeWidgetItem* node = FTree.itemFromIndex(index);
    int x = option.rect.left();
    const int state = StateIndex(node);
    // Index -1 or 0 draws nothing and leaves x where it is, so such a row starts further left than
    // one with a box.
    if (state > 0 && state < static_cast<int>(FTree.FStateImages.size())) {
      const QImage& box = FTree.FStateImages[static_cast<std::size_t>(state)];
      painter->drawImage(x, option.rect.center().y() - box.height() / 2, box);
      x += box.width();
    }
    if (!FTree.FImages.empty()) {
      x += FTree.TextShift;
      // A node never given this role reads as 0 and gets picture 0; it takes -1 to leave the place
      // blank.
      const int image = node ? node->data(0, kImageIndexRole).toInt() : -1;
      if (image >= 0 && image < static_cast<int>(FTree.FImages.size())) {
        const QImage& picture = FTree.FImages[static_cast<std::size_t>(image)];
        painter->drawImage(x, option.rect.center().y() - picture.height() / 2, picture);
      }
      // Added even when no picture was drawn, so that texts line up between nodes with and without
      // one.
      x += Width(FTree.FImages);
    }
    const QRect textRect(x + 2, option.rect.top(), option.rect.right() - x - 2,
                         option.rect.height());
    painter->setPen(option.palette.color(
        (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    // The state picture's width counts for rows without a box too. With 13 pixel boxes, 16 pixel
    // node pictures and TextShift 3, a row is 13 + 3 + 16 + 4 = 36 pixels wider than its text.
    const int pictures = Width(FTree.FStateImages) + (FTree.FImages.empty() ? 0 : FTree.TextShift) +
                         Width(FTree.FImages);
    int height = text.height();
    for (const auto* list : {&FTree.FStateImages, &FTree.FImages}) {
      height = std::max(height, PictureSize(*list).height());
    }
    return {text.width() + pictures + 4, height};
  }

 private:
  TsCheckTreeView& FTree;
};

TsCheckTreeView::TsCheckTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new Delegate(*this));
  // The base class emits clicked from inside its mouseReleaseEvent, while FSwallowClick still
  // tells whether that release hit a box.
  connect(this, &QAbstractItemView::clicked, this, [this] {
    if (!FSwallowClick && OnClick) OnClick();
  });
}

TsCheckTreeView::~TsCheckTreeView() = default;

void TsCheckTreeView::SetStateImages(std::vector<QImage> Images) {
  FStateImages = std::move(Images);
  // Row sizes depend on the pictures, so a new list needs a new layout and not just a repaint.
  doItemsLayout();
}

void TsCheckTreeView::SetImages(std::vector<QImage> Images) {
  FImages = std::move(Images);
  doItemsLayout();
}

int TsCheckTreeView::StateIndex(const QTreeWidgetItem* Node) {
  if (!Node) return -1;
  const QVariant index = Node->data(0, kStateIndexRole);
  // An unset role would convert to 0, which is a real index; the validity test keeps it apart as
  // -1.
  return index.isValid() ? index.toInt() : -1;
}

void TsCheckTreeView::SetStateIndex(QTreeWidgetItem* Node, int Index) {
  if (Node) Node->setData(0, kStateIndexRole, Index);
}

TNodeData* TsCheckTreeView::NodeData(const QTreeWidgetItem* Node) {
  if (!Node) return nullptr;
  const QVariant record = Node->data(0, kRecordRole);
  // The item keeps its own shared_ptr to the same record, so writes through this pointer reach the
  // node, and the pointer dies with the node.
  return record.isValid() ? record.value<std::shared_ptr<TNodeData>>().get() : nullptr;
}

// Node must not be null: the callers test it first. The reference stays good after the local
// shared_ptr goes, because the item holds a copy.
TNodeData& TsCheckTreeView::EnsureData(QTreeWidgetItem* Node) {
  if (TNodeData* data = NodeData(Node)) return *data;
  auto record = std::make_shared<TNodeData>();
  Node->setData(0, kRecordRole, QVariant::fromValue(record));
  return *record;
}

bool TsCheckTreeView::AddNodeChecked(QTreeWidgetItem* Node, bool AChecked) {
  if (!Node) return false;
  // An existing record keeps its state, and the call still returns true. The state picture is not
  // touched here.
  if (!NodeData(Node)) EnsureData(Node).Checked = AChecked;
  return true;
}

bool TsCheckTreeView::IsNodeChecked(const QTreeWidgetItem* Node) const {
  const TNodeData* data = NodeData(Node);
  return data && data->Checked;
}

bool TsCheckTreeView::IsNodePartiallyChecked(const QTreeWidgetItem* Node) const {
  if (!NodeData(Node)) return false;
  // A child without a record counts as unchecked. The scan stops once both kinds were seen:
  // checked, checked, unchecked gives true at the third child. A leaf gives false.
  bool anyChecked = false, anyUnchecked = false;
  for (int i = 0; i < Node->childCount(); ++i) {
    const QTreeWidgetItem* child = Node->child(i);
    if (IsNodePartiallyChecked(child)) return true;
    (IsNodeChecked(child) ? anyChecked : anyUnchecked) = true;
    if (anyChecked && anyUnchecked) return true;
  }
  return false;
}

int TsCheckTreeView::StateToIndex(const QTreeWidgetItem* Node) const {
  if (!Node || FStateImages.empty()) return -1;
  if (!Node->parent() && !CheckRootNodes) return 0;
  return IsNodeChecked(Node) ? 2 : 1;
}

bool TsCheckTreeView::SetNodeChecked(QTreeWidgetItem* Node, bool AChecked, bool AWithChildren) {
  if (!Node) return false;
  EnsureData(Node).Checked = AChecked;
  if (AWithChildren) {
    for (int i = 0; i < Node->childCount(); ++i) {
      QTreeWidgetItem* child = Node->child(i);
      if (IsNodeChecked(child) != AChecked) SetNodeChecked(child, AChecked, true);
    }
  }
  // The record must be written before this, since StateToIndex reads it. Any other index set
  // through SetStateIndex is overwritten, and without state pictures -1 is stored, so load the
  // pictures before setting states.
  SetStateIndex(Node, StateToIndex(Node));
  return true;
}

void TsCheckTreeView::TestNodeParentsPartiallyChecked(QTreeWidgetItem* ANode) {
  // Goes upwards because each level is judged by children that the round before may have changed.
  for (QTreeWidgetItem* node = ANode; node; node = node->parent()) {
    if (IsNodePartiallyChecked(node)) {
      SetNodeChecked(node, false, false);
    } else if (node->childCount() > 0) {
      // The children are not mixed here, so the first one speaks for all of them. A leaf keeps its
      // state.
      SetNodeChecked(node, IsNodeChecked(node->child(0)), false);
    }
  }
}

QRect TsCheckTreeView::TextRect(const QTreeWidgetItem* Node) const {
  if (!Node) return {};
  QRect rect = visualItemRect(Node);
  const int state = StateIndex(Node);
  // Must follow the delegate's painting: a row starting at x = 20 with a 13 pixel box, TextShift 3
  // and a 16 pixel node picture has its text rectangle start at 20 + 13 + 3 + 16 = 52.
  int shift = state > 0 && state < static_cast<int>(FStateImages.size()) ? Width(FStateImages) : 0;
  if (!FImages.empty()) shift += TextShift + Width(FImages);
  rect.setLeft(rect.left() + shift);
  return rect;
}

QRect TsCheckTreeView::CheckBoxRect(const QTreeWidgetItem* Node) const {
  if (!Node || FStateImages.empty() || StateIndex(Node) < 0) return {};
  const QRect text = TextRect(Node);
  const int iw = FImages.empty() ? 0 : Width(FImages);
  const int ts = FImages.empty() ? 0 : TextShift;
  const int right = text.left() - iw - ts;  // the first pixel past the box
  // Works back from the text: a text at 52 with a 16 pixel picture and TextShift 3 gives right =
  // 33, so a 13 pixel box spans 20 to 32.
  const QRect box(QPoint(right - Width(FStateImages), text.top()),
                  QPoint(right - 1, text.bottom()));
  // A positive CheckBoxShift shrinks the clickable area on all four sides, a negative one widens
  // it.
  return box.adjusted(CheckBoxShift, CheckBoxShift, -CheckBoxShift, -CheckBoxShift);
}

bool TsCheckTreeView::CheckClickNode(int X, int Y) {
  QTreeWidgetItem* node = itemAt(X, Y);
  if (!node || FStateImages.empty() || StateIndex(node) < 0) return false;
  if (!node->parent() && !CheckRootNodes) return false;
  if (!CheckBoxRect(node).contains(X, Y)) return false;
  // A disabled box still counts as hit, so the click changes nothing and raises no OnClick either.
  if (!EnabledCheckBoxes) return true;
  // The subtree changes first, because the step for the ancestors reads the children's states.
  SetNodeChecked(node, !IsNodeChecked(node), true);
  if (CheckedWhenAllChildren) {
    TestNodeParentsPartiallyChecked(node);
  } else if (IsNodeChecked(node) && node->parent() && !IsNodeChecked(node->parent())) {
    // Only the direct parent is checked, without its other children; unchecking a node leaves its
    // parent as it was.
    SetNodeChecked(node->parent(), true, false);
  }
  viewport()->update();
  // Called last, when the records and state indexes of the subtree and the ancestors are settled.
  if (OnCheckNode) OnCheckNode(this, node);
  return true;
}

void TsCheckTreeView::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
  QTreeWidget::mousePressEvent(event);
}

void TsCheckTreeView::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = FPressed && event->button() == Qt::LeftButton;
  FPressed = false;
  const QPoint at = event->position().toPoint();
  // Must come before the base call, which emits clicked; the flag is cleared after it so that
  // later clicks get through.
  FSwallowClick = click && CheckClickNode(at.x(), at.y());
  QTreeWidget::mouseReleaseEvent(event);
  FSwallowClick = false;
}

QTreeWidgetItem* TsCheckTreeView::AddNode2(QTreeWidgetItem* Parent, const std::string& S,
                                           bool AChecked) {
  auto* node = new QTreeWidgetItem(QStringList(QString::fromStdString(S)));
  if (Parent) {
    Parent->addChild(node);
  } else {
    addTopLevelItem(node);
  }
  // Only the record is made. The node shows no box until SetNodeChecked or SetStateIndex gives it
  // a state index.
  EnsureData(node).Checked = AChecked;
  return node;
}

bool TsCheckTreeView::DeleteNode2(QTreeWidgetItem* Node) {
  if (!Node) return false;
  // The item's destructor also takes it out of its parent or tree, so no removal comes first.
  delete Node;  // its subtree and every record in it go too
  return true;
}

std::string TsCheckTreeView::GetNodeDataStr(const QTreeWidgetItem* Node) const {
  const TNodeData* data = NodeData(Node);
  return data ? data->DataStr : std::string();
}

void* TsCheckTreeView::GetNodeData(const QTreeWidgetItem* Node) const {
  const TNodeData* data = NodeData(Node);
  return data ? data->Data : nullptr;
}

bool TsCheckTreeView::SetNodeDataStr(QTreeWidgetItem* Node, const std::string& ADataStr) {
  if (!Node) return false;
  EnsureData(Node).DataStr = ADataStr;
  return true;
}

bool TsCheckTreeView::SetNodeData(QTreeWidgetItem* Node, void* AData) {
  if (!Node) return false;
  // Only the pointer is kept: deleting the node frees the record but not what Data points to.
  EnsureData(Node).Data = AData;
  return true;
}

}  // namespace vexil
