/*
 * Turns rows of a window's control table into live Qt widgets, then writes their texts and fits
 * their widths. Make creates a widget, places it, sets its flags and records it under its row's
 * name; the text and column steps find it again through that same map. A parent therefore has to
 * be recorded before its children are made. Both fits measure the text a control holds at that
 * moment, so texts go in before fitting and a language change calls for both again.
 */
#include "app/forms/FormBuilder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/controls/AnimatedImage.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"

namespace vexil {
namespace {

// Sets the look only: no click handling is attached here, so the window has to supply it. Palette
// and font are copied, changed and set back, because the widget hands out read-only references to
// them.
QLabel* MakeLinkLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setCursor(Qt::PointingHandCursor);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
  label->setPalette(palette);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

// A name other than the three tested gets the information icon, so a misspelled name still shows a
// picture.
QImage StylePictureNamed(const QWidget* on, const std::string& name, int size) {
  QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
  if (name == "warning") which = QStyle::SP_MessageBoxWarning;
  if (name == "error") which = QStyle::SP_MessageBoxCritical;
  if (name == "question") which = QStyle::SP_MessageBoxQuestion;
  return on->style()->standardIcon(which).pixmap(size).toImage();
}

// The switch has no default, so a compiler can warn when a new class is left out; the plain widget
// at the end is reached only by a value outside the enumeration.
QWidget* MakeOfClass(TControlClass cls, QWidget* parent) {
  switch (cls) {
    case TControlClass::ccLabel:
      return new QLabel(parent);
    case TControlClass::ccLinkLabel:
      return MakeLinkLabel(parent);
    case TControlClass::ccImage:
      return new TImage(parent);
    case TControlClass::ccEdit:
      return new QLineEdit(parent);
    case TControlClass::ccButton:
      return new QPushButton(parent);
    case TControlClass::ccToolButton: {
      auto* button = new QToolButton(parent);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      return button;
    }
    case TControlClass::ccCheckBox:
      return new QCheckBox(parent);
    case TControlClass::ccRadioButton:
      return new QRadioButton(parent);
    case TControlClass::ccComboBox:
      return new QComboBox(parent);
    case TControlClass::ccMemo:
      return new QPlainTextEdit(parent);
    case TControlClass::ccPanel:
      return new QWidget(parent);
    case TControlClass::ccGroupBox:
      return new QGroupBox(parent);
    case TControlClass::ccTabs:
      return new QTabWidget(parent);
    case TControlClass::ccStack:
      return new QStackedWidget(parent);
    case TControlClass::ccTabPage: {
      // Made inside a stack, a page shown later keeps a child's first size.
      if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
        auto* page = new QWidget(stack);
        stack->addWidget(page);
        return page;
      }
      // Made without a parent because addTab takes the page over and gives it its place. Under a
      // parent that is no tab control it becomes an ordinary child.
      auto* page = new QWidget();
      if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
        // The title stays empty until ApplyText writes it, since a page's text belongs to the tab
        // and not to the page.
        tabs->addTab(page, QString());
      } else {
        page->setParent(parent);
      }
      return page;
    }
    case TControlClass::ccList:
      return new QListWidget(parent);
    case TControlClass::ccTree:
      return new QTreeWidget(parent);
    case TControlClass::ccBusyBar: {
      auto* bar = new QProgressBar(parent);
      // A range from 0 to 0 is how Qt is told to draw a busy indicator instead of a share of work
      // done.
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      return bar;
    }
    case TControlClass::ccPictureButton:
      return new TsCustomPNGButton(parent);
    case TControlClass::ccAnimation:
      return new TsAnimatedImage(parent);
    case TControlClass::ccBevel: {
      auto* bevel = new QFrame(parent);
      bevel->setFrameShape(QFrame::StyledPanel);
      return bevel;
    }
    case TControlClass::ccPNGButton:
      return new TsPNGButton(parent);
  }
  return new QWidget(parent);
}

// Each test is by Qt type, so a flag that means nothing to a control is ignored. Flags only switch
// things on: a missing flag leaves the widget's own default.
void ApplyFlags(QWidget* control, unsigned flags) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    if (flags & cfReadOnly) edit->setReadOnly(true);
    if (flags & cfPassword) edit->setEchoMode(QLineEdit::Password);
  }
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
    if (flags & cfReadOnly) memo->setReadOnly(true);
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (flags & cfWordWrap) label->setWordWrap(true);
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    if (flags & cfChecked) button->setChecked(true);
  }
  if (auto* list = qobject_cast<QListWidget*>(control)) {
    if (flags & cfMultiSelect) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  if (flags & cfBold) {
    QFont bold = control->font();
    bold.setBold(true);
    control->setFont(bold);
  }
  // An explicit hide keeps the control hidden when its parent is shown later; it then needs its
  // own show.
  if (flags & cfHidden) control->hide();
}

// The width of the widest line of a plain text in the control's font.
int TextWidth(const QWidget* control, const QString& text) {
  // Measured line by line, as one call over the whole text would add the lines up. An empty text
  // gives one empty line and so 0.
  const QFontMetrics metrics(control->font());
  int widest = 0;
  for (const QString& line : text.split('\n')) {
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  return widest;
}

// How many pixels the control's text lacks, 0 when it shows whole.
int MissingWidth(const QWidget* control) {
  if (const auto* label = qobject_cast<const QLabel*>(control)) {
    const QString text = label->text();
    // These texts are never grown: a wrapped label uses more lines, a closing ellipsis marks a
    // text cut on purpose, and rich text would be measured with its tags.
    if (text.isEmpty() || label->wordWrap() || text.endsWith(QChar(0x2026)) ||
        label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
      return 0;
    }
    // The label's margin lies inside its contents rectangle on both sides. With 100 px of contents
    // and a margin of 2, 96 px are left, so a text of 110 px lacks 14.
    const int has = label->contentsRect().width() - 2 * label->margin();
    return std::max(0, TextWidth(label, text) - has);
  }
  const auto* button = qobject_cast<const QAbstractButton*>(control);
  if (button == nullptr || button->text().isEmpty()) return 0;
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(button)) {
    element = QStyle::SE_CheckBoxContents;
  } else if (qobject_cast<const QRadioButton*>(button)) {
    element = QStyle::SE_RadioButtonContents;
  } else if (!qobject_cast<const QPushButton*>(button)) {
    return 0;
  }
  // The style works out the contents rectangle from this option, so it must carry the button's
  // text and icon as they are now.
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  const int has = button->style()->subElementRect(element, &option, button).width();
  // A single & marks the shortcut letter and takes no width, while && draws one &. The pair is
  // parked as a control character while the single ones go: "Save && &Close" is measured as "Save
  // & Close".
  QString plain = button->text();
  plain.replace("&&", QString(QChar(0x1)));
  plain.remove('&');
  plain.replace(QChar(0x1), "&");
  int needed = TextWidth(button, plain);
  // The icon stands beside the text, so a 16 px icon adds 20 to the need.
  if (!option.icon.isNull()) needed += option.iconSize.width() + 4;
  return std::max(0, needed - has);
}

// QAbstractScrollArea covers lists, trees and memos in one test. These can be narrowed without
// cutting a caption.
bool IsField(const QWidget* control) {
  return qobject_cast<const QLineEdit*>(control) != nullptr ||
         qobject_cast<const QComboBox*>(control) != nullptr ||
         qobject_cast<const QAbstractScrollArea*>(control) != nullptr;
}

}  // namespace

void Assign(QWidget*& field, QWidget* control) {
  field = control;
}
// The cast needs the complete class, which is why these bodies stand here beside the includes
// while the header only declares them. A control of another class yields nullptr.
#define VEXIL_ASSIGN(T)                      \
  void Assign(T*& field, QWidget* control) { \
    field = dynamic_cast<T*>(control);       \
  }
// There is one overload for each pointer type in TControlField except QWidget, which has its own
// above. A new field type needs the variant entry, the declaration and a line here, or Store will
// not compile.
VEXIL_ASSIGN(QLabel)
VEXIL_ASSIGN(TImage)
VEXIL_ASSIGN(QLineEdit)
VEXIL_ASSIGN(QPushButton)
VEXIL_ASSIGN(QToolButton)
VEXIL_ASSIGN(QCheckBox)
VEXIL_ASSIGN(QRadioButton)
VEXIL_ASSIGN(QComboBox)
VEXIL_ASSIGN(QPlainTextEdit)
VEXIL_ASSIGN(QGroupBox)
VEXIL_ASSIGN(QTabWidget)
VEXIL_ASSIGN(QListWidget)
VEXIL_ASSIGN(QTreeWidget)
VEXIL_ASSIGN(QStackedWidget)
VEXIL_ASSIGN(QProgressBar)
VEXIL_ASSIGN(TsCustomPNGButton)
VEXIL_ASSIGN(TsAnimatedImage)
VEXIL_ASSIGN(TsPNGButton)
#undef VEXIL_ASSIGN

QWidget* TFormBuilder::Make(const TControlSpec& spec) {
  QWidget* parent = form_;
  // A parent name that was not recorded yet falls back to the window, so row order decides where a
  // control ends up.
  if (spec.parent != nullptr) {
    QWidget* named = Find(spec.parent);
    if (named != nullptr) parent = named;
  }
  QWidget* control = MakeOfClass(spec.cls, parent);
  if (spec.flags & cfNamed) control->setObjectName(spec.name);
  const TPlace& p = spec.place;
  // A fixed size wins over sizing to the text. A tab page is left out of the last case because its
  // container sets its geometry, and a row of 0 by 0 keeps the widget's initial size.
  if (spec.flags & cfFixedSize) {
    control->move(p.left, p.top);
    control->setFixedSize(p.width, p.height);
  } else if (spec.flags & cfSizeToText) {
    control->move(p.left, p.top);
    control->adjustSize();
  } else if (spec.cls != TControlClass::ccTabPage && (p.width > 0 || p.height > 0)) {
    control->setGeometry(p.left, p.top, p.width, p.height);
  }
  if (spec.picture != nullptr) {
    if (auto* image = dynamic_cast<TImage*>(control)) {
      // The window's own picture comes first; only when that is null is the name looked up in the
      // style, at the row's width. Only a TImage takes a picture.
      const QImage own = pictures_ ? pictures_(spec.picture) : QImage();
      image->SetPicture(own.isNull() ? StylePictureNamed(control, spec.picture, p.width) : own);
      if (!own.isNull() && p.width == 0 && p.height == 0) {
        image->setGeometry(p.left, p.top, own.width(), own.height());
      }
    }
  }
  ApplyFlags(control, spec.flags);
  // A second row of the same name replaces the first in the map, and the first can no longer be
  // found by name.
  controls_[spec.name] = control;
  if (spec.text.section != nullptr) {
    // The names are copied because BuildGroup passes pointers into strings that end with each row.
    // The name and parent pointers in the stored spec must not be read later; its section and key
    // pointers are kept as they are and have to outlive the builder.
    texts_.push_back({spec.name, spec.parent != nullptr ? spec.parent : "", spec});
  }
  return control;
}

QWidget* TFormBuilder::Find(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

void TFormBuilder::ApplyText(const TControlSpec& spec) const {
  if (spec.text.section == nullptr) return;
  QWidget* control = Find(spec.name);
  if (control == nullptr) return;
  const QString text = spec.text.colon ? QTWithColon(spec.text.section, spec.text.key)
                                       : QT(spec.text.section, spec.text.key);
  // A page's text goes to its tab in the parent, so the parent is looked up as well. A page in a
  // stack has no tab and its text is dropped.
  if (spec.cls == TControlClass::ccTabPage) {
    if (auto* tabs = qobject_cast<QTabWidget*>(Find(spec.parent ? spec.parent : ""))) {
      tabs->setTabText(tabs->indexOf(control), text);
    }
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* picture = dynamic_cast<TsCustomPNGButton*>(control)) {
    picture->SetCaption(text);
  }
  // The width of a text changes with the language, so the size is taken anew each time.
  if (spec.flags & cfSizeToText) control->adjustSize();
}

void TFormBuilder::ApplyMadeTexts() const {
  for (const TMadeText& made : texts_) {
    // The stored spec is copied and pointed at the strings kept beside it. Its old parent pointer
    // is only compared with nullptr, to tell a row without a parent from one with a name.
    TControlSpec spec = made.spec;
    spec.name = made.name.c_str();
    spec.parent = made.spec.parent != nullptr ? made.parent.c_str() : nullptr;
    ApplyText(spec);
  }
}

void TFormBuilder::FitColumns(const std::vector<TControlSpec>& rows) const {
  constexpr int kGap = 2;
  // The key is the parent's name with the left edge in the table, not the live position, so a
  // column stays together after earlier fits. The members are row indices, as the value is found
  // at index + 1.
  std::map<std::pair<std::string, int>, std::vector<std::size_t>> columns;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if ((rows[i].flags & cfCaption) == 0) continue;
    columns[{rows[i].parent != nullptr ? rows[i].parent : "", rows[i].place.left}].push_back(i);
  }
  for (const auto& [column, members] : columns) {
    bool shown = false;
    int width = 0;
    for (const std::size_t i : members) {
      const auto* caption = qobject_cast<const QLabel*>(Find(rows[i].name));
      if (caption == nullptr) continue;
      // isHidden tells whether the caption itself was hidden, so a caption on a panel not yet
      // shown still counts as shown.
      shown = shown || !caption->isHidden();
      // The table's width is the floor: at 80 in the table, a caption needing 90 sets the column
      // to 90, and one needing 60 leaves it at 80.
      width = std::max({width, rows[i].place.width,
                        RoomyTextWidth(caption, caption->text()) + 2 * caption->margin() +
                            2 * caption->frameWidth()});
    }
    if (!shown) continue;
    for (const std::size_t i : members) {
      QWidget* caption = Find(rows[i].name);
      if (caption == nullptr) continue;
      caption->resize(width, caption->height());
      // The last row has no successor, and a successor under another parent is not this caption's
      // value; in both cases only the caption is resized.
      QWidget* value = i + 1 < rows.size() ? Find(rows[i + 1].name) : nullptr;
      if (value == nullptr || value->parentWidget() != caption->parentWidget()) continue;
      // QRect::right is the last pixel inside, hence the + 1 below. A caption at 10 of width 90
      // puts the value at 102; with its right at 299 it becomes 198 wide.
      const int right = value->geometry().right();
      const int left = caption->x() + width + kGap;
      value->setGeometry(left, value->y(), std::max(0, right - left + 1), value->height());
    }
  }
}

void FitTextControl(QWidget* control) {
  if (control == nullptr) return;
  const int growth = MissingWidth(control);
  if (growth == 0) return;
  QWidget* parent = control->parentWidget();
  // The row is judged by the rectangle before growth, since the grown control may already overlap
  // the neighbours that have to move.
  const QRect before = control->geometry();
  control->resize(before.width() + growth, before.height());
  if (parent == nullptr) return;
  // What follows the control in its row moves right by as much.
  std::vector<QWidget*> following;
  for (QObject* object : parent->children()) {
    auto* sibling = qobject_cast<QWidget*>(object);
    // Children also include objects that are no widgets, and windows, whose geometry is in screen
    // coordinates. Hidden siblings do move, so they stand right when shown.
    if (sibling == nullptr || sibling == control || sibling->isWindow()) continue;
    const QRect place = sibling->geometry();
    if (place.left() > before.right() && place.top() <= before.bottom() &&
        place.bottom() >= before.top()) {
      following.push_back(sibling);
    }
  }
  int right = control->geometry().right();
  for (QWidget* sibling : following) {
    sibling->move(sibling->x() + growth, sibling->y());
    right = std::max(right, sibling->geometry().right());
  }
  // The last pixel inside a parent 400 wide is 399, so a row that ends at 411 has 12 to give back.
  const int excess = right - (parent->width() - 1);
  if (excess <= 0) return;
  // The widest field of the row gives up what the row reaches past its parent.
  QWidget* field = nullptr;
  for (QWidget* sibling : following) {
    if (IsField(sibling) && (field == nullptr || sibling->width() > field->width())) {
      field = sibling;
    }
  }
  if (field == nullptr) return;
  // The field keeps its left edge and loses width, so only the siblings to its right move back.
  // Without a field the row keeps its full reach.
  const int fieldLeft = field->x();
  field->resize(std::max(0, field->width() - excess), field->height());
  for (QWidget* sibling : following) {
    if (sibling->x() > fieldLeft) sibling->move(sibling->x() - excess, sibling->y());
  }
}

}  // namespace vexil
