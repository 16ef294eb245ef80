/*
 * Turns a plain menu into a two-column one for as long as it is attached. AttachItems gathers the
 * menu's items, installs a style and an event filter, takes over the button, then splits the texts
 * and measures the row height. From then on the style reads widths, height and texts from the
 * TsHintMenu while Qt lays out and paints, and the filter turns a pick into OnTriggered, which
 * updates the button. ReleaseItems undoes this; it must run before the object goes, because style
 * and filter refer back to it.
 */
#include "app/controls/HintMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <exception>

#include "app/forms/QtFonts.h"

namespace vexil {

// The menu's style while a hint menu is attached: the attached items are
// measured and painted in two columns, everything else as the menu's own
// style does it.
class THintMenuStyle final : public QProxyStyle {
 public:
  // The base style is a fresh instance made from its key, because QProxyStyle takes ownership of
  // the style it is given and would otherwise delete one that belongs to someone else.
  THintMenuStyle(TsHintMenu& Owner, const QString& BaseKey)
      : QProxyStyle(QStyleFactory::create(BaseKey)), Owner(Owner) {}

  QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                         const QWidget* Widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    // Separators and items that open a submenu fail this test and keep the size the base style
    // gives them.
    if (Type == CT_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Normal &&
        Widget == Owner.Menu) {
      // The size passed in is ignored, as the item's text is empty by now. Widths of 200 and 300
      // give a row 500 wide; a negative width counts as 0.
      return QSize(std::max(Owner.FItemHintWidth, 0) + std::max(Owner.FItemCaptionWidth, 0),
                   2 * Owner.FItemIndent + Owner.FItemHeight);
    }
    return QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
  }

  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    // The style option does not say which action it stands for, so the entry is found by the
    // rectangle being painted.
    const int entry =
        Element == CE_MenuItem && item && Widget == Owner.Menu ? Owner.EntryAt(Option->rect) : -1;
    if (entry < 0) {
      QProxyStyle::drawControl(Element, Option, Painter, Widget);
      return;
    }
    TsHintMenu::TMenuDatum& datum = Owner.FMenuData[entry];
    // Painting may come back to the same item while it is still being drawn; the flag cuts that
    // short. It is cleared after the catch, so an exception there does not leave the item blocked
    // for later paints.
    if (datum.IsDrawing) return;
    datum.IsDrawing = true;
    try {
      QProxyStyle::drawControl(Element, Option, Painter, Widget);  // the caption is empty
      DrawColumns(*item, datum, *Painter);
    } catch (const std::exception&) {
      // A failed item keeps what was drawn of it.
    }
    datum.IsDrawing = false;
  }

 private:
  void DrawColumns(const QStyleOptionMenuItem& Item, const TsHintMenu::TMenuDatum& Datum,
                   QPainter& Painter) const {
    const int s = Owner.Spacing();
    const int iconWidth = Item.maxIconWidth > 0 ? Item.maxIconWidth : 16;
    // Room for the picture, its margin on both sides and the style's spacing: a 16 pixel icon with
    // spacing 4 gives 16 + 16 + 4 = 36.
    const int shift = iconWidth + 2 * kMenuMargin + s;
    QRect t = Item.rect;
    if (Item.direction == Qt::RightToLeft) {
      t.setRight(t.right() - shift);
    } else {
      t.setLeft(t.left() + shift);
    }
    t.setTop(t.top() + 1);
    // The right edge counts from the menu's left, not from the shifted start. With caption width
    // 200 and spacing 4 the column ends at pixel 197, so the picture's room comes out of the
    // caption's width.
    const QRect caption(QPoint(t.left(), t.top()),
                        QPoint(Owner.FItemCaptionWidth - s / 2 - 1, t.bottom()));
    const QRect hint(QPoint(t.right() - Owner.FItemHintWidth - s / 2, t.top()),
                     QPoint(t.right() - Owner.FItemIndent, t.bottom()));
    WriteColumn(Painter, caption, Owner.FontCaption, Owner.ColorCaption, Datum.Caption);
    WriteColumn(Painter, hint, Owner.FontHint, Owner.ColorHint, Datum.Hint);
  }

  // The wrapped text centred vertically in its column; nothing in a column
  // without width.
  static void WriteColumn(QPainter& Painter, const QRect& Column, const QFont& Font,
                          const QColor& Colour, const QString& Text) {
    if (Column.width() <= 0 || Text.isEmpty()) return;
    const int height = TsHintMenu::WrappedHeight(Font, Column.width(), Text);
    Painter.save();
    Painter.setFont(Font);
    Painter.setPen(Colour);
    // A text 30 high in a column 50 high starts 10 below the top. For a text taller than the
    // column the offset turns negative, and with TextDontClip it runs over at top and bottom
    // alike.
    const QRect place(Column.left(), Column.top() + (Column.height() - height) / 2, Column.width(),
                      height);
    Painter.drawText(place, Qt::TextWordWrap | Qt::TextDontClip | Qt::AlignLeft | Qt::AlignTop,
                     Text);
    Painter.restore();
  }

  // The margin on either side of an item's picture.
  static constexpr int kMenuMargin = 8;

  TsHintMenu& Owner;
};

// Takes a pick in the menu (a click or Return on an attached item) before
// the menu triggers the item, so that the item's own handlers do not run.
class THintMenuPicker final : public QObject {
 public:
  explicit THintMenuPicker(TsHintMenu& Owner) : Owner(Owner) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    auto* menu = qobject_cast<QMenu*>(Watched);
    if (!menu) return false;
    QAction* picked = nullptr;
    if (Event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      if (mouse->button() == Qt::LeftButton) picked = menu->actionAt(mouse->position().toPoint());
    } else if (Event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(Event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) picked = menu->activeAction();
    }
    // A release beside the items, on a separator or on a disabled item goes on to the menu's own
    // handling.
    if (!picked || !picked->isEnabled() || Owner.EntryOf(picked) < 0) return false;
    // The menu closes first, so OnChange runs with it already hidden. Returning true afterwards
    // keeps the event from QMenu, which would trigger the action.
    menu->hide();
    Owner.OnTriggered(picked);
    return true;
  }

 private:
  TsHintMenu& Owner;
};

TsHintMenu::TsHintMenu(QMenu* AMenu, int ACaptionWidth, int AHintWidth, const TFont* AFontCaption,
                       const TFont* AFontHint, QToolButton* AButton, int AItemIndex)
    : MenuItemIndex(AItemIndex),
      Menu(AMenu),
      Button(AButton),
      FItemHintWidth(AHintWidth),
      FItemCaptionWidth(ACaptionWidth) {
  // The menu's font and text colour serve both columns unless a font is passed; each passed font
  // replaces font and colour of its own column only.
  const QFont base = AMenu ? AMenu->font() : QApplication::font();
  FontCaption = FontHint = base;
  const QColor text = AMenu ? AMenu->palette().color(QPalette::Text) : QColor(Qt::black);
  ColorCaption = ColorHint = text;
  if (AFontCaption) {
    FontCaption = ToQFont(*AFontCaption);
    ColorCaption = ToQColor(AFontCaption->Color);
  }
  if (AFontHint) {
    FontHint = ToQFont(*AFontHint);
    ColorHint = ToQColor(AFontHint->Color);
  }
  if (MenuAssigned()) AttachItems(false);
}

TsHintMenu::~TsHintMenu() {
  // Menu and button may outlive this object, so they must not keep a style, filter or texts that
  // depend on it.
  ReleaseItems();
}

bool TsHintMenu::MenuAssigned() const {
  return !Menu.isNull();
}

// Entries are appended, so pass true when items are already attached: releasing first puts the
// joined texts back for ProcCaptions to split. With false, items split earlier would be listed
// twice and their texts found empty.
void TsHintMenu::AttachItems(bool AReleasePrev) {
  if (AReleasePrev) ReleaseItems();
  if (!MenuAssigned()) return;
  for (QAction* action : Menu->actions()) {
    // Separators get no entry, so ItemIndex does not count them: in "Open, separator, Close" the
    // item Close has index 1.
    if (action->isSeparator()) continue;
    TMenuDatum datum;
    datum.Item = action;
    FMenuData.push_back(datum);
  }
  if (!MenuStyle && !Style) {
    // Only a style set on the menu itself is remembered. Otherwise MenuStyle stays null, and
    // setStyle(nullptr) on release returns the menu to the style it inherits.
    if (Menu->testAttribute(Qt::WA_SetStyle)) MenuStyle = Menu->style();
    Style = std::make_unique<THintMenuStyle>(*this, Menu->style()->name());
    Menu->setStyle(Style.get());
  }
  Picker = std::make_unique<THintMenuPicker>(*this);
  Menu->installEventFilter(Picker.get());
  // The button's own state is kept before the captions change it.
  if (Button && !ButtonData.Saved) {
    ButtonData = {Button->text(),      Button->font(), Button->icon(),
                  Button->popupMode(), Button->menu(), true};
    Button->setFont(FontCaption);
    Button->setMenu(Menu);
    Button->setPopupMode(QToolButton::InstantPopup);  // a press anywhere opens the menu
  }
  // The order matters: UpdateButton, called from here, touches only a button whose state was saved
  // above, and MeasureHeight needs the split captions and hints.
  ProcCaptions();
  FItemHeight = MeasureHeight();
}

// Works on whatever is still there: destroyed items, a missing menu and a missing button are
// passed over, and a second call finds nothing to undo.
void TsHintMenu::ReleaseItems() {
  for (const TMenuDatum& datum : FMenuData) {
    if (!datum.Item) continue;
    // An empty hint adds no bar, so a text that came in as "Read|" goes back as "Read".
    datum.Item->setText(datum.Hint.isEmpty() ? datum.Caption : datum.Caption + "|" + datum.Hint);
  }
  FMenuData.clear();
  if (Menu && Picker) Menu->removeEventFilter(Picker.get());
  Picker.reset();
  // The menu must let go of the style before the next line deletes it, since setStyle does not
  // take ownership.
  if (Menu && Style) Menu->setStyle(MenuStyle);
  Style.reset();
  MenuStyle = nullptr;
  if (Button && ButtonData.Saved) {
    Button->setText(ButtonData.Caption);
    Button->setFont(ButtonData.Font);
    Button->setIcon(ButtonData.Icon);
    Button->setMenu(ButtonData.Menu);
    Button->setPopupMode(ButtonData.PopupMode);
  }
  ButtonData = {};
}

void TsHintMenu::ProcCaptions() {
  for (TMenuDatum& datum : FMenuData) {
    if (!datum.Item) continue;
    const QString text = datum.Item->text();
    const qsizetype bar = text.indexOf('|');
    // "Full|read|write" becomes caption "Full" and hint "read|write". A text without a bar is a
    // caption with an empty hint.
    datum.Caption = bar < 0 ? text : text.left(bar);
    datum.Hint = bar < 0 ? QString() : text.mid(bar + 1);
    datum.Item->setText(QString());
  }
  UpdateButton();
}

void TsHintMenu::UpdateButton() {
  if (!Button || !ButtonData.Saved) return;
  bool changed = false;
  // An index outside the entries means no choice and empties the button: with 2 entries, -1 and 2
  // both do so.
  if (MenuItemIndex < 0 || MenuItemIndex >= static_cast<int>(FMenuData.size())) {
    if (!Button->text().isEmpty() || !Button->icon().isNull()) {
      Button->setText(QString());
      Button->setIcon(QIcon());
      changed = true;
    }
  } else {
    const TMenuDatum& datum = FMenuData[MenuItemIndex];
    const QIcon icon = datum.Item ? datum.Item->icon() : QIcon();
    // QIcon has no equality operator, so the cache keys are compared. The result decides only
    // about the extra repaint; text and icon are set in either case.
    changed = Button->text() != datum.Caption || Button->icon().cacheKey() != icon.cacheKey();
    Button->setText(datum.Caption);
    Button->setIcon(icon);
  }
  if (changed) Button->update();
}

// A choice made by code updates the button but does not fire OnChange; OnTriggered does, even when
// the same item is picked again.
void TsHintMenu::SetItemIndex(int Value) {
  if (Value == MenuItemIndex) return;
  MenuItemIndex = Value;
  UpdateButton();
}

// Action must not be null: an entry whose item was destroyed holds null and would match it.
int TsHintMenu::EntryOf(const QAction* Action) const {
  for (size_t i = 0; i < FMenuData.size(); ++i) {
    if (FMenuData[i].Item == Action) return static_cast<int>(i);
  }
  return -1;
}

void TsHintMenu::OnTriggered(QAction* Action) {
  MenuItemIndex = EntryOf(Action);
  UpdateButton();
  if (OnChange) OnChange();
}

int TsHintMenu::Spacing() const {
  return Menu ? Menu->style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, Menu) : 0;
}

int TsHintMenu::EntryAt(const QRect& Rect) const {
  for (size_t i = 0; i < FMenuData.size(); ++i) {
    if (FMenuData[i].Item && Menu->actionGeometry(FMenuData[i].Item) == Rect) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int TsHintMenu::WrappedHeight(const QFont& Font, int Width, const QString& Text) {
  if (Width <= 0 || Text.isEmpty()) return 0;
  // The height of 1 << 20 pixels leaves the text free to grow downwards, so only Width makes it
  // wrap.
  return QFontMetrics(Font)
      .boundingRect(QRect(0, 0, Width, 1 << 20), Qt::TextWordWrap, Text)
      .height();
}

// Takes the tallest wrapped caption or hint and adds the style's padding. As a side effect it sets
// FItemIndent, which an empty list or a missing style leaves as it was.
int TsHintMenu::MeasureHeight() {
  const int s = Spacing();
  int m = 0;
  for (const TMenuDatum& datum : FMenuData) {
    m = std::max(m, WrappedHeight(FontCaption, FItemCaptionWidth - s / 2, datum.Caption));
    m = std::max(m, WrappedHeight(FontHint, FItemHintWidth - s / 2, datum.Hint));
  }
  if (FMenuData.empty() || !Style) return m;
  // The padding the menu's own style gives an item around a line of text.
  QStyleOptionMenuItem option;
  option.initFrom(Menu);
  option.menuItemType = QStyleOptionMenuItem::Normal;
  option.maxIconWidth = 16;
  const int t = QFontMetrics(Menu->font()).height();
  // The base style is asked directly, because Style would answer with the column size that is
  // being worked out here.
  const int h = Style->baseStyle()
                    ->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(0, t), Menu)
                    .height();
  // If the style makes an item 26 high for a 16 high line, the padding is 10 and the indent 5; a
  // tallest text of 32 then returns 42.
  FItemIndent = std::max(h - t, 0) / 2;
  return m + std::max(h - t, 0);
}

std::unique_ptr<TsHintMenu> CreateHintMenu(QMenu* AMenu, int ACaptionWidth, int AHintWidth,
                                           int ACaptionSize, TFontStyles ACaptionStyle,
                                           TFontColor ACaptionColor, int AHintSize,
                                           TFontStyles AHintStyle, TFontColor AHintColor,
                                           QToolButton* AButton, int AItemIndex) {
  try {
    const auto make = [](int size, TFontStyles style, TFontColor colour) {
      TFont font;
      if (size > 0) {
        font.SetSize(size);
        font.Style = style;
        font.Color = colour;
      }
      return font;
    };
    const TFont caption = make(ACaptionSize, ACaptionStyle, ACaptionColor);
    const TFont hint = make(AHintSize, AHintStyle, AHintColor);
    // Both fonts are passed even when their size is 0, so such a column gets the default TFont and
    // not the menu's own font.
    return std::make_unique<TsHintMenu>(AMenu, ACaptionWidth, AHintWidth, &caption, &hint, AButton,
                                        AItemIndex);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace vexil
