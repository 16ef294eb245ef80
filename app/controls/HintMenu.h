#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/Font.h"

class QAction;
class QMenu;
class QStyle;

namespace vexil {

class THintMenuStyle;
class THintMenuPicker;

// An add-on for a menu that drops down from a button (the folder
// properties' sharing choice): each top-level item's text "caption|hint" is
// split into a caption column and a hint column, which the menu's own style
// code paints in two columns while attached; picking an item keeps it as
// ItemIndex, puts its caption and icon on the button and fires OnChange
// (a pick in the menu does not trigger the item while attached); a
// press anywhere on the button opens the menu. ReleaseItems (also on
// destruction) gives back the joined texts, the items' signals, the menu's
// style and the button's caption, font, icon and drop-down mode. A missing
// menu or button, a column width of 0 or less, or an item without an icon
// draws and measures nothing of it without failing. Neither the menu nor
// the button is owned. Main thread.
class TsHintMenu {
 public:
  TsHintMenu(QMenu* AMenu, int ACaptionWidth, int AHintWidth, const TFont* AFontCaption,
             const TFont* AFontHint, QToolButton* AButton, int AItemIndex);
  ~TsHintMenu();
  TsHintMenu(const TsHintMenu&) = delete;
  TsHintMenu& operator=(const TsHintMenu&) = delete;

  void AttachItems(bool AReleasePrev);
  void ReleaseItems();
  // Splits every item's text at the first "|" and clears the item's own
  // text: a second run without new texts leaves both parts empty.
  void ProcCaptions();
  void UpdateButton();

  bool MenuAssigned() const;
  int ItemIndex() const { return MenuItemIndex; }
  void SetItemIndex(int Value);
  std::function<void()> OnChange;

  struct TMenuDatum {
    QPointer<QAction> Item;
    QString Caption, Hint;
    bool IsDrawing = false;
  };
  const std::vector<TMenuDatum>& MenuData() const { return FMenuData; }
  int ItemCaptionWidth() const { return FItemCaptionWidth; }
  int ItemHintWidth() const { return FItemHintWidth; }
  int ItemHeight() const { return FItemHeight; }
  int ItemIndent() const { return FItemIndent; }

 private:
  friend class THintMenuStyle;
  friend class THintMenuPicker;
  struct TButtonData {
    QString Caption;
    QFont Font;
    QIcon Icon;
    QToolButton::ToolButtonPopupMode PopupMode = QToolButton::DelayedPopup;
    QMenu* Menu = nullptr;
    bool Saved = false;
  };

  int MeasureHeight();
  int Spacing() const;
  // The entry of the item drawn at Rect in the menu; -1 when none.
  int EntryAt(const QRect& Rect) const;
  int EntryOf(const QAction* Action) const;
  void OnTriggered(QAction* Action);
  static int WrappedHeight(const QFont& Font, int Width, const QString& Text);

  int MenuItemIndex;
  QPointer<QMenu> Menu;
  QPointer<QToolButton> Button;
  QFont FontCaption, FontHint;
  QColor ColorCaption, ColorHint;
  int FItemHintWidth, FItemCaptionWidth;
  int FItemHeight = 35;
  int FItemIndent = 12;
  std::vector<TMenuDatum> FMenuData;
  TButtonData ButtonData;
  QPointer<QStyle> MenuStyle;  // the menu's style before attaching
  std::unique_ptr<THintMenuStyle> Style;
  std::unique_ptr<THintMenuPicker> Picker;
};

// Makes a hint menu with a caption font and a hint font; each font's size,
// style and colour are applied only for a size above 0 (else the default
// font). Nothing after a failure.
std::unique_ptr<TsHintMenu> CreateHintMenu(QMenu* AMenu, int ACaptionWidth, int AHintWidth,
                                           int ACaptionSize, TFontStyles ACaptionStyle,
                                           TFontColor ACaptionColor, int AHintSize,
                                           TFontStyles AHintStyle, TFontColor AHintColor,
                                           QToolButton* AButton, int AItemIndex);

}  // namespace vexil
