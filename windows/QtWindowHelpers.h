#pragma once

#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/QtFonts.h"
#include "app/forms/ScreenForms.h"
#include "foundation/AccountTree.h"
#include "foundation/LocalProcPlacement.h"
#include "foundation/MyProcWindows.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTreeWidget;
class QToolButton;
class QTreeWidgetItem;
class QWidget;

namespace vexil {

// The toolkit-free window rules of the program applied to Qt widgets.

class TQtSlideForm : public ISlideForm {
 public:
  explicit TQtSlideForm(QWidget* form) : form_(form) {}
  bool Visible() const override;
  void Show() override;
  void BringToFront(bool ASetFocus) override;
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetLeft(int left) override;
  void SetTop(int top) override;
  void SetHeight(int height) override;
  void Repaint() override;
  void Release() override;

 private:
  QWidget* form_;
};

class TQtSlideControl : public ISlideControl {
 public:
  explicit TQtSlideControl(QWidget* control) : control_(control) {}
  int Left() const override;
  int Width() const override;
  void SetLeft(int left) override;
  void Repaint() override;

 private:
  QWidget* control_;
};

class TQtPlacedForm : public IPlacedForm {
 public:
  explicit TQtPlacedForm(QWidget* form) : form_(form) {}
  int Width() const override;
  int Height() const override;
  void MoveTo(int left, int top) override;

 private:
  QWidget* form_;
};

// A tree of account folders; each node keeps its picture indexes (roles
// kImageRole and kSelectedImageRole) and shows the picture of `images` when given.
class TQtAccountTree : public IAccountTreeView {
 public:
  static constexpr int kImageRole = 0x0101;          // Qt::UserRole + 1
  static constexpr int kSelectedImageRole = 0x0102;  // Qt::UserRole + 2
  explicit TQtAccountTree(QTreeWidget* tree, std::vector<QIcon> images = {});
  int Count() const override;
  const TAccountFolder& Data(int index) const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void Clear() override;
  int AddNode(int parent, const std::string& text, int image, int selectedImage,
              const TAccountFolder& data) override;
  void SortAndExpandFirst() override;
  QTreeWidgetItem* Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }

 private:
  QTreeWidget* tree_;
  std::vector<QIcon> images_;
  std::vector<QTreeWidgetItem*> items_;
  std::deque<TAccountFolder> folders_;
};

// The width of texts in the font.
TTextMeasure QtTextMeasure(const QFont& font);
// The primary screen (and the tray icon, when given and shown) as the
// placement rules see them; installed as their geometry source.
void InstallQtScreenGeometry(const QSystemTrayIcon* trayIcon = nullptr);
// The primary screen's work area, as the placement rules see it (the
// installed geometry source, else the screen's available geometry).
TRect PrimaryWorkArea();
// Moves the window to the middle of the primary screen's available area (of
// 1024 x 768 without a screen), at its present size.
void CentreOnPrimaryScreen(QWidget* form);

// Holds a window at its present size (the window manager is told so, and the
// title bar offers no maximize button while held) or lets it go again with
// `least` as its least size, its maximize button back only if the hold took
// one away. A shown window keeps its place on screen: its
// flags reach the window manager without the window being made anew.
void HoldWindowSize(QWidget* form, bool AHold, QSize least = QSize(0, 0));

// Fits the label's caption into maxRight; the full text becomes its tool tip
// when it had to be cut.
void SetLongCaption(const std::string& Caption, QLabel* myLabel, int maxRight);
// The button shows the caption cut to maxRight (150 characters at most); the
// full text is its tool tip when it was cut.
void SetLongCaption(const std::string& Caption, QPushButton* myButton, int maxRight);
// A picture button: a caption wider than the room beside its pictures
// (ImgRight on each side) is left-aligned with an indent of ImgRight, any
// other centred without indent. The indent is kept in the property
// "captionIndent".
void SetLongCaption(const std::string& Caption, QToolButton* myButton, int ImgRight);
// The resize guard of a window holding a tree or table with a header: the
// first column counts with its minimum width.
bool CanResizeFormByListView(const QTreeWidget* ListView, int NewWidth, int NewHeight,
                             int PlusHeight);
// Placeholders of edit fields: entering a field that shows ACompareText
// empties it; leaving an empty one shows ADefaultText in grey italics.
void TextFieldEnter(QLineEdit* AEdit, const std::string& ACompareText);
void TextFieldLeave(QLineEdit* AEdit, const std::string& ADefaultText);
void TextFieldEnter(QPlainTextEdit* AEdit, const std::string& ACompareText);
void TextFieldLeave(QPlainTextEdit* AEdit, const std::string& ADefaultText);
// The texts of all (or the selected) items on the clipboard, each ended by CR LF.
void CopyListItems(QListWidget* ListView, bool CopyAll);

}  // namespace vexil
