#pragma once

// The fit check of a window as a user sees it, run on every grab: each
// label, button (a picture button's painted caption too), check box, tab,
// column header and list cell (but those of the columns a list may cut, by
// default its first) shows its whole text in its font, a label's or
// button's lines without blanks at their ends; no such control
// reaches outside its window or lies over a sibling control with text; and the
// title bar offers only what the window can do (no maximize button on a
// fixed-size window, no minimize button on a dialog). Main thread; the window is laid out as it is
// shown. A failure names the window, the control and both widths.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/PNGButton.h"
#include "app/controls/PNGCheckbox.h"

namespace vexil::test {

namespace fit_detail {

inline std::string Name(const QWidget* W) {
  const QString name = W->objectName();
  return std::string(W->metaObject()->className()) +
         (name.isEmpty() ? std::string() : " \"" + name.toStdString() + "\"");
}

// The width of the widest line of a plain text, without the mnemonic marks.
inline int PlainWidth(const QFont& Font, QString Text, bool Mnemonic) {
  if (Mnemonic) {
    Text.replace("&&", QString(QChar(0x1)));
    Text.remove('&');
    Text.replace(QChar(0x1), "&");
  }
  const QFontMetrics metrics(Font);
  int widest = 0;
  for (const QString& line : Text.split('\n'))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The font `Points` points larger (a font set in pixels by as many pixels as
// that is on the control's screen): the same window on a desktop whose font
// is larger, or whose fonts render a little wider.
inline QFont Larger(QFont Font, int Points, const QWidget* On) {
  if (Points == 0) return Font;
  if (Font.pointSizeF() > 0) {
    Font.setPointSizeF(Font.pointSizeF() + Points);
  } else {
    const double dpi = On->logicalDpiY() > 0 ? On->logicalDpiY() : 96.0;
    Font.setPixelSize(Font.pixelSize() +
                      std::max(1, static_cast<int>(std::lround(Points * dpi / 72.0))));
  }
  return Font;
}

struct TFitReport {
  const QWidget* window;
  std::vector<std::string> faults;
  int points = 0;  // how much larger than their own the fonts are measured

  void Cut(const QWidget* Control, const std::string& What, const QFont& Font, int Needed,
           int Has) {
    std::ostringstream out;
    out << Name(window) << ": " << Name(Control) << " " << What << " needs " << Needed << " px in "
        << Font.family().toStdString() << " " << Font.pointSizeF() << "pt/" << Font.pixelSize()
        << "px" << (points > 0 ? " (its font " + std::to_string(points) + " pt larger)" : "")
        << ", has " << Has << " px";
    faults.push_back(out.str());
  }
};

// A shown text has no blank at the start or end of a line (a text composed
// of several pieces easily brings one).
inline void CheckBlanks(TFitReport& Report, const QWidget* Control, const QString& Text) {
  for (const QString& line : Text.split('\n')) {
    if (!line.trimmed().isEmpty() && line != line.trimmed()) {
      Report.faults.push_back(Name(Report.window) + ": " + Name(Control) +
                              " shows a blank at an end of \"" + line.toStdString() + "\"");
      return;
    }
  }
}

// An elided text ends with its ellipsis: the control shows it whole.
inline bool Elided(const QString& Text) {
  return Text.endsWith(QChar(0x2026));
}

inline void CheckLabel(TFitReport& Report, const QLabel* Label, const QFont& Font) {
  const QString text = Label->text();
  if (text.isEmpty() || Elided(text)) return;
  const QRect box = Label->contentsRect().adjusted(Label->margin(), Label->margin(),
                                                   -Label->margin(), -Label->margin());
  const bool rich = Label->textFormat() == Qt::RichText ||
                    (Label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(Font);
    document.setHtml(text);
    if (Label->wordWrap()) {
      document.setTextWidth(box.width());
      const int height = static_cast<int>(std::ceil(document.size().height()));
      if (height > box.height()) Report.Cut(Label, "(its height)", Font, height, box.height());
    } else {
      const int width = static_cast<int>(std::ceil(document.idealWidth()));
      if (width > box.width())
        Report.Cut(Label, "\"" + text.toStdString() + "\"", Font, width, box.width());
    }
    return;
  }
  CheckBlanks(Report, Label, text);
  if (Label->wordWrap()) {
    const QRect needed =
        QFontMetrics(Font).boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, text);
    if (needed.height() > box.height()) {
      Report.Cut(Label, "\"" + text.toStdString() + "\" (its height)", Font, needed.height(),
                 box.height());
    }
    return;
  }
  const int width = PlainWidth(Font, text, Label->buddy() != nullptr);
  if (width > box.width())
    Report.Cut(Label, "\"" + text.toStdString() + "\"", Font, width, box.width());
}

inline void CheckButton(TFitReport& Report, const QAbstractButton* Button, const QFont& Font) {
  const QString text = Button->text();
  if (text.isEmpty() || Elided(text)) return;
  QStyleOptionButton option;
  option.initFrom(Button);
  option.text = text;
  option.icon = Button->icon();
  option.iconSize = Button->iconSize();
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(Button)) {
    element = QStyle::SE_CheckBoxContents;
  } else if (qobject_cast<const QRadioButton*>(Button)) {
    element = QStyle::SE_RadioButtonContents;
  } else if (!qobject_cast<const QPushButton*>(Button)) {
    return;
  }
  CheckBlanks(Report, Button, text);
  const int has = Button->style()->subElementRect(element, &option, Button).width();
  int needed = PlainWidth(Font, text, true);
  if (!option.icon.isNull()) needed += option.iconSize.width() + 4;
  if (needed > has) Report.Cut(Button, "\"" + text.toStdString() + "\"", Font, needed, has);
}

// The caption a picture button paints over its picture ("" when it paints
// none: a picture check box beside its label shows the caption there).
inline QString PaintedCaption(const TsCustomPNGButton* Button) {
  if (!Button->ShowCaption() || Button->Caption().isEmpty()) return {};
  const auto* box = dynamic_cast<const TsPNGCheckbox*>(Button);
  if (box != nullptr && box->Alignment() != taCenter) return {};
  return Button->Caption();
}

// A picture button's caption, in the button's own font, against the room
// it is painted in: the button's width less the indent it starts at (and
// the shift while it is held down); a check box's over its whole width.
inline void CheckPictureButton(TFitReport& Report, const TsCustomPNGButton* Button) {
  const QString text = PaintedCaption(Button);
  if (text.isEmpty() || Elided(text)) return;
  CheckBlanks(Report, Button, text);
  int has = Button->width();
  if (dynamic_cast<const TsPNGCheckbox*>(Button) == nullptr) {
    if (Button->IndentsNormInUse()) has -= Button->IndentNormX();
    if (Button->StatBtn() == bsPressed) has -= Button->IndentDownX();
  }
  const int needed = PlainWidth(Button->Font(), text, false);
  if (needed > has)
    Report.Cut(Button, "\"" + text.toStdString() + "\"", Button->Font(), needed, has);
}

inline void CheckTabs(TFitReport& Report, const QTabBar* Tabs, const QFont& Font) {
  if (Tabs->elideMode() != Qt::ElideNone) return;
  for (int i = 0; i < Tabs->count(); ++i) {
    if (!Tabs->isTabVisible(i)) continue;
    const int has = Tabs->tabRect(i).width();
    int needed = PlainWidth(Font, Tabs->tabText(i), true);
    if (!Tabs->tabIcon(i).isNull()) needed += Tabs->iconSize().width();
    if (needed > has)
      Report.Cut(Tabs, "tab \"" + Tabs->tabText(i).toStdString() + "\"", Font, needed, has);
  }
}

// What a column's header text needs in its font `Points` larger.
inline int HeaderNeed(const QHeaderView* Header, int Section, int Points) {
  const int margin = Header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, Header);
  const QString text =
      Header->model()->headerData(Section, Qt::Horizontal, Qt::DisplayRole).toString();
  return PlainWidth(Larger(Header->font(), Points, Header), text, false) + 2 * margin;
}

// What a row's cell needs in its font `Points` larger, with the margins a
// cell keeps.
inline int CellNeed(const QTreeWidget* List, const QTreeWidgetItem* Row, int Column, int Points) {
  const int cellMargin =
      2 * (List->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List) + 1);
  const int icon = List->iconSize().isValid()
                       ? List->iconSize().width()
                       : List->style()->pixelMetric(QStyle::PM_SmallIconSize);
  int needed =
      QFontMetrics(Larger(Row->font(Column), Points, List)).horizontalAdvance(Row->text(Column)) +
      cellMargin;
  if (!Row->icon(Column).isNull()) needed += icon + cellMargin;
  return needed;
}

inline void CheckHeader(TFitReport& Report, const QHeaderView* Header) {
  if (Header->orientation() != Qt::Horizontal || Header->model() == nullptr) return;
  for (int i = 0; i < Header->count(); ++i) {
    if (Header->isSectionHidden(i) || Header->sectionSize(i) == 0) continue;
    const QString text = Header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    const int has = Header->sectionSize(i);
    const int needed = HeaderNeed(Header, i, Report.points);
    if (needed > has) {
      Report.Cut(Header, "column \"" + text.toStdString() + "\"",
                 Larger(Header->font(), Report.points, Header), needed, has);
    }
  }
}

// Whether the list may cut the texts of the column with its ellipsis: the
// columns its window names in the list's property "cutColumns", else only
// the first (the names).
inline bool CutColumn(const QTreeWidget* List, int Column) {
  const QVariant named = List->property("cutColumns");
  if (!named.isValid()) return Column == 0;
  for (const QVariant& cut : named.toList()) {
    if (cut.toInt() == Column) return true;
  }
  return false;
}

// The rows' texts of a list's columns but those it may cut.
inline void CheckRows(TFitReport& Report, const QTreeWidget* List) {
  for (int column = 0; column < List->columnCount(); ++column) {
    if (List->isColumnHidden(column) || CutColumn(List, column)) continue;
    for (int i = 0; i < std::min(List->topLevelItemCount(), 500); ++i) {
      const QTreeWidgetItem* row = List->topLevelItem(i);
      const QString text = row->text(column).trimmed();
      if (text.isEmpty() || Elided(text)) continue;
      const int needed = CellNeed(List, row, column, Report.points);
      if (needed > List->columnWidth(column)) {
        Report.Cut(List, "cell \"" + text.toStdString() + "\"",
                   Larger(row->font(column), Report.points, List), needed,
                   List->columnWidth(column));
        break;
      }
    }
  }
}

// Whether the control sits in a scrolled area, where it may reach past the
// visible part.
inline bool Scrolled(const QWidget* W, const QWidget* Window) {
  for (const QWidget* p = W->parentWidget(); p != nullptr && p != Window; p = p->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(p)) return true;
  }
  return false;
}

inline bool HasText(const QWidget* W) {
  if (const auto* label = qobject_cast<const QLabel*>(W)) return !label->text().isEmpty();
  if (const auto* button = qobject_cast<const QAbstractButton*>(W))
    return !button->text().isEmpty();
  if (const auto* picture = dynamic_cast<const TsCustomPNGButton*>(W))
    return !PaintedCaption(picture).isEmpty();
  return false;
}

inline std::string Shown(const QWidget* W) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(W)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(W)) text = button->text();
  if (const auto* picture = dynamic_cast<const TsCustomPNGButton*>(W))
    text = PaintedCaption(picture);
  return Name(W) + (text.isEmpty() ? std::string() : " \"" + text.toStdString() + "\"");
}

// A control with text, a tab bar or a header lies inside the window (a
// control in a scrolled area may reach past the part shown; a picture may
// reach over the edge where its form puts it), and a control with text
// lies apart from its siblings with text.
inline void CheckPlace(TFitReport& Report, const QWidget* W, const QWidget* Window) {
  if (Scrolled(W, Window) || (qobject_cast<const QTabBar*>(W) == nullptr &&
                              qobject_cast<const QHeaderView*>(W) == nullptr && !HasText(W))) {
    return;
  }
  const QRect place(W->mapTo(Window, QPoint(0, 0)), W->size());
  if (!Window->rect().contains(place)) {
    std::ostringstream out;
    out << Name(Report.window) << ": " << Shown(W) << " at " << place.x() << "," << place.y() << " "
        << place.width() << "x" << place.height() << " reaches outside the window ("
        << Window->width() << "x" << Window->height() << ")";
    Report.faults.push_back(out.str());
  }
  const QWidget* parent = W->parentWidget();
  if (parent == nullptr || !HasText(W)) return;
  for (const QObject* object : parent->children()) {
    const auto* sibling = qobject_cast<const QWidget*>(object);
    if (sibling == nullptr || sibling == W || sibling->isWindow() ||
        !sibling->isVisibleTo(Window) || !HasText(sibling) || sibling > W) {
      continue;
    }
    if (sibling->geometry().intersects(W->geometry())) {
      Report.faults.push_back(Name(Report.window) + ": " + Shown(W) + " lies over " +
                              Shown(sibling));
    }
  }
}

// The buttons of the title bar as the X window manager is asked for them:
// a window that names none of minimize, maximize and close gets them all.
inline void CheckTitleBar(TFitReport& Report, const QWidget* Window) {
  const Qt::WindowFlags flags = Window->windowFlags();
  if (flags & Qt::FramelessWindowHint) return;
  const Qt::WindowType type = Window->windowType();
  if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) return;
  const Qt::WindowFlags buttons =
      Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  const bool all = !(flags & buttons);
  const bool fixed = Window->minimumSize() == Window->maximumSize();
  if (fixed && (all || (flags & Qt::WindowMaximizeButtonHint))) {
    Report.faults.push_back(Name(Window) + ": a fixed-size window offers a maximize button" +
                            (all ? " (it names no title bar button, so it gets them all)" : ""));
  }
  // A dialog is closed, never put away: its caller waits for its answer.
  if (type == Qt::Dialog && (flags & Qt::WindowMinimizeButtonHint))
    Report.faults.push_back(Name(Window) + ": a dialog offers a minimize button");
}

}  // namespace fit_detail

// The faults of the window's fit, empty when it fits; `Window` is the grabbed
// widget (its top-level window's title bar is read when it is one).
inline std::vector<std::string> WindowFitFaults(const QWidget& Window) {
  using namespace fit_detail;
  TFitReport report{&Window, {}};
  if (Window.isWindow()) CheckTitleBar(report, &Window);
  std::vector<const QWidget*> controls;
  for (const QWidget* w : Window.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(&Window)) continue;
    controls.push_back(w);
  }
  for (const QWidget* w : controls) {
    const auto* picture = dynamic_cast<const TsCustomPNGButton*>(w);
    if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
        qobject_cast<const QTabBar*>(w) || qobject_cast<const QHeaderView*>(w) ||
        picture != nullptr) {
      // A control of a pop-up the window owns (a balloon, a menu) lies in
      // that pop-up, placed on the screen, not in the window.
      const QWidget* frame = w->window() != Window.window() ? w->window() : &Window;
      CheckPlace(report, w, frame);
    }
    const QFont font = w->font();
    if (const auto* label = qobject_cast<const QLabel*>(w)) CheckLabel(report, label, font);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      CheckButton(report, button, font);
    if (picture != nullptr) CheckPictureButton(report, picture);
    if (const auto* tabs = qobject_cast<const QTabBar*>(w)) CheckTabs(report, tabs, font);
    if (const auto* header = qobject_cast<const QHeaderView*>(w)) CheckHeader(report, header);
    if (const auto* list = qobject_cast<const QTreeWidget*>(w)) CheckRows(report, list);
  }
  return report.faults;
}

// The faults of the window's lists in fonts `Points` points larger than
// their own: the headers and rows of a list are drawn in the desktop's font,
// which differs from desktop to desktop (the program's own font set, in
// every other control, does not), so a column keeps room for a font one
// point larger than the one it was fitted in. Empty when the lists fit.
inline std::vector<std::string> ListFitFaults(const QWidget& Window, int Points) {
  using namespace fit_detail;
  TFitReport report{&Window, {}, Points};
  for (const QTreeWidget* list : Window.findChildren<QTreeWidget*>()) {
    if (list->isWindow() || !list->isVisibleTo(&Window)) continue;
    if (list->header()->isVisibleTo(&Window)) CheckHeader(report, list->header());
    CheckRows(report, list);
  }
  return report.faults;
}

// The faults of the labels' texts in their fonts `Points` points larger:
// labels whose window keeps room for a larger desktop font. Empty when they
// fit.
inline std::vector<std::string> LabelFitFaults(const QWidget& Window,
                                               const std::vector<const QLabel*>& Labels,
                                               int Points) {
  using namespace fit_detail;
  TFitReport report{&Window, {}, Points};
  for (const QLabel* label : Labels) {
    CheckLabel(report, label, Larger(label->font(), Points, label));
  }
  return report.faults;
}

}  // namespace vexil::test
