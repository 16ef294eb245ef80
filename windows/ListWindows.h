#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/QtText.h"
#include "app/forms/SyncForm.h"
#include "platform/MessageBus.h"

class QLabel;
class QAction;
class QToolBar;

namespace vexil {

class TImageList;
class TsAnimatedImage;

// Parts shared by the list windows (recycle bin, sync history, log viewer,
// task lists, file versions, password change). Main thread.

// A name or text from outside on one line: line breaks become blanks.
QString OneLine(const std::string& text);

// The busy overlay of a window: a panel over the window's client area with
// the window's look at the moment it went on (except the first time, when
// nothing has been drawn yet) and the program's busy frames playing in its
// middle. It follows the window's size while it is on.
class TBusyOverlay : public QWidget {
 public:
  explicit TBusyOverlay(QWidget* form);
  void Switch(bool AOn);
  bool On() const { return isVisible(); }
  TsAnimatedImage* Animation() const { return animation_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fit();

  QWidget* form_;
  QLabel* background_;
  TImageList* frames_;
  TsAnimatedImage* animation_;
  bool firstStart_ = true;
};

// A window's own window on the program's message bus (the language change
// and the other messages a window receives), handled on the main thread.
class TFormMessages {
 public:
  explicit TFormMessages(std::function<LResult(Message&)> handler);
  ~TFormMessages();
  TFormMessages(const TFormMessages&) = delete;
  TFormMessages& operator=(const TFormMessages&) = delete;
  WindowHandle Handle() const { return handle_; }

 private:
  WindowHandle handle_ = 0;
};

// A report-style list: whole rows selected, no tree decoration, headers
// that sort nothing by themselves. Mouse moves and presses are handed on
// after the list has handled them (a press has selected its row by then),
// with the point in the list's viewport.
class TListView : public QTreeWidget {
 public:
  explicit TListView(QWidget* parent);
  std::function<void(QPoint)> OnMouseMove;
  std::function<void(QPoint, Qt::MouseButton)> OnMouseDown;
  // The left edge of a column in the viewport.
  int ColumnLeft(int AColumn) const;
  // The index of the row at a viewport point, -1 for none.
  int RowAt(QPoint APoint) const;
  // The least width of the first column when the window is made narrower.
  int FirstColumnMinimum = 0;
  // FitListColumns of this list, down to FirstColumnMinimum.
  void FitColumns();
  // ListColumnNeed of this list's column.
  int ColumnNeed(int AColumn) const;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// The columns of a list whose texts may be cut with the list's ellipsis: by
// default only the first (the names, which give up width when the window
// narrows); a window that sizes another column to its own width (the log's
// messages) names it instead. Kept as the list's property "cutColumns",
// which the fit check of the window grabs reads.
void SetCutColumns(QTreeWidget* AList, const QList<int>& AColumns);

// The one fit of a list's columns: every column but those it may cut (see
// SetCutColumns; by default the first) widens to what its header and its
// rows' texts need in their fonts one point larger (a list draws them in the
// desktop's font, which differs from desktop to desktop; the widths of the
// window's table stay where they suffice); the first column it may cut gives
// up what the others took, down to its header's need and
// AFirstColumnMinimum, so the list keeps its width. Called after the texts
// change.
void FitListColumns(QTreeWidget* AList, int AFirstColumnMinimum);
// The width a column's header and its rows' non-blank texts need, in their
// fonts one point larger (of a column the list may cut, its header's).
int ListColumnNeed(const QTreeWidget* AList, int AColumn);

// Keeps a window from becoming smaller than its list's columns need plus
// APlusHeight (the program's rule for windows holding a list), and hands
// every accepted change of width to the list's first column.
class TListWindowSizer : public QObject {
 public:
  TListWindowSizer(QWidget* form, TListView* list, int APlusHeight);
  // Sets the window's least size from the columns as they are now (the
  // window grows to it); nothing while frozen.
  void Apply();
  // Fits the list's columns to their texts, then applies their least size.
  void Fit();
  // While frozen (the busy overlay is on) the size stays as it is and the
  // title bar offers no maximize.
  void Freeze(bool AFrozen);
  // Another list whose first column takes the changes of width too.
  void AlsoWiden(QTreeWidget* AList) { others_.push_back(AList); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* form_;
  TListView* list_;
  QSize Least() const;

  int plusHeight_;
  int lastWidth_ = -1;
  bool frozen_ = false;
  std::vector<QTreeWidget*> others_;
};

// The pictures of the list windows, by what they show.
enum class TPicture {
  Delete,
  Restore,
  Folder,
  File,
  SortUp,
  SortDown,
  Working,
  Waiting,
  Error,
  Upload,
  Download,
  Added,
  Deleted,
  Renamed,
  Moved,
  Transferred,
};
QIcon Picture(TPicture APicture);

// A tool button's highlight follows its enabled state.
void SetHighlighted(QToolBar* ABar, QAction* AAction, bool AValue);

}  // namespace vexil
