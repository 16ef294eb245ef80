#pragma once

#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace vexil {

class TImage;
class TsAnimatedImage;
class TsCustomPNGButton;
class TsPNGButton;

// A window that is mostly a grid of labels, fields and buttons is described
// by its table of controls: one row per control, giving its class, its
// design name, its parent's design name, its place and size, the key of its
// text and its picture. One builder makes the controls from that table, in
// the table's order (which is their stacking and focus order), applies the
// texts of the table after a language change, and fits them: a text wider
// than its control grows the control and moves what follows it in its row.
// What a window's own rules place (a row fitted by its caption column, a
// label sized to its text) keeps its place and says so in its row. Main
// thread.

enum class TControlClass {
  ccLabel,
  ccLinkLabel,  // an underlined blue label with a hand cursor, clicked as a link
  ccImage,      // a picture (TImage)
  ccEdit,
  ccButton,
  ccToolButton,  // its text beside its icon
  ccCheckBox,
  ccRadioButton,
  ccComboBox,
  ccMemo,
  ccPanel,
  ccGroupBox,
  ccTabs,
  ccStack,    // pages shown one at a time (QStackedWidget)
  ccTabPage,  // a page of the tab control (its text the tab's) or stack that is its parent
  ccList,
  ccTree,
  ccBusyBar,        // a progress bar that runs without an end or a text
  ccPictureButton,  // a button drawn from its pictures (TsCustomPNGButton)
  ccAnimation,      // a picture that runs through a list of frames (TsAnimatedImage)
  ccBevel,          // a framed panel drawn around a group of controls (QFrame)
  ccPNGButton,      // a picture button that gives its window a modal result (TsPNGButton)
};

// What a row asks beyond its place, as a set of these.
enum TControlFlag : unsigned {
  cfHidden = 1u << 0,
  cfReadOnly = 1u << 1,
  cfPassword = 1u << 2,  // an edit that masks its input
  cfWordWrap = 1u << 3,
  cfChecked = 1u << 4,
  cfBold = 1u << 5,
  cfMultiSelect = 1u << 6,
  cfFixedSize = 1u << 7,    // at its place's top left, its size fixed
  cfNamed = 1u << 8,        // its design name is its object name (tests and the program find it)
  cfOwnFit = 1u << 9,       // placed by a rule of its window, never by the general fit
  cfCaption = 1u << 10,     // a caption of a column (see TFormBuilder::FitColumns)
  cfSizeToText = 1u << 11,  // at its place's top left, as large as its text whenever that is set
};

struct TPlace {
  int left = 0, top = 0, width = 0, height = 0;
};

// A text of the text table by its section and key, with or without its colon;
// no section: the control's text is set by its window.
struct TTextKey {
  const char* section = nullptr;
  const char* key = nullptr;
  bool colon = false;
};

// One row of a window's table of controls, without the window's field.
struct TControlSpec {
  const char* name;
  TControlClass cls;
  const char* parent;  // nullptr: the window itself
  TPlace place;
  TTextKey text;
  unsigned flags = 0;
  // A picture by its name: the window's own (TFormBuilder::SetPictures) or
  // one of the desktop's style ("information").
  const char* picture = nullptr;
};

// The field of a window that holds a row's control.
template <class Form>
using TControlField =
    std::variant<QWidget * Form::*, QLabel * Form::*, TImage * Form::*, QLineEdit * Form::*,
                 QPushButton * Form::*, QToolButton * Form::*, QCheckBox * Form::*,
                 QRadioButton * Form::*, QComboBox * Form::*, QPlainTextEdit * Form::*,
                 QGroupBox * Form::*, QTabWidget * Form::*, QListWidget * Form::*,
                 QTreeWidget * Form::*, QStackedWidget * Form::*, QProgressBar * Form::*,
                 TsCustomPNGButton * Form::*, TsAnimatedImage * Form::*, TsPNGButton * Form::*>;

// The one fit of a text and its control: a label, button, check box or radio
// button whose text (in its own font) is wider than the control grows to
// it; the controls that follow it in its row (same parent, a part of its
// height in common, to its right) move right by as much, and when the row
// then reaches past its parent's right edge, the widest field of those that
// follow (an edit, a list, a memo, a drop-down) gives up the excess. A text
// that fits changes nothing; a word-wrapped label keeps its width.
void FitTextControl(QWidget* control);

// Stores a made control in its field; a row whose class is not its field's
// leaves the field empty.
void Assign(QWidget*& field, QWidget* control);
void Assign(QLabel*& field, QWidget* control);
void Assign(TImage*& field, QWidget* control);
void Assign(QLineEdit*& field, QWidget* control);
void Assign(QPushButton*& field, QWidget* control);
void Assign(QToolButton*& field, QWidget* control);
void Assign(QCheckBox*& field, QWidget* control);
void Assign(QRadioButton*& field, QWidget* control);
void Assign(QComboBox*& field, QWidget* control);
void Assign(QPlainTextEdit*& field, QWidget* control);
void Assign(QGroupBox*& field, QWidget* control);
void Assign(QTabWidget*& field, QWidget* control);
void Assign(QListWidget*& field, QWidget* control);
void Assign(QTreeWidget*& field, QWidget* control);
void Assign(QStackedWidget*& field, QWidget* control);
void Assign(QProgressBar*& field, QWidget* control);
void Assign(TsCustomPNGButton*& field, QWidget* control);
void Assign(TsAnimatedImage*& field, QWidget* control);
void Assign(TsPNGButton*& field, QWidget* control);

// A row with the field of the window that holds its control.
template <class Form>
struct TFormRow {
  TControlField<Form> field;
  const char* name;
  TControlClass cls;
  const char* parent = nullptr;
  TPlace place = {};
  TTextKey text = {};
  unsigned flags = 0;
  const char* picture = nullptr;

  constexpr TControlSpec Spec() const { return {name, cls, parent, place, text, flags, picture}; }
};

// Makes, texts and fits the controls of one window. The window owns the
// controls (through their parents); the builder only remembers them by name.
class TFormBuilder {
 public:
  explicit TFormBuilder(QWidget* form) : form_(form) {}

  // A parent the window built itself (a page control of its own class).
  void AddPlace(const char* name, QWidget* place) { controls_[name] = place; }
  // The window's own pictures by their names; a name it answers with no
  // picture is one of the desktop's style. A picture row of the window's
  // own that gives no size stands at its place's top left in its picture's.
  using TPictureSource = std::function<QImage(std::string_view name)>;
  void SetPictures(TPictureSource source) { pictures_ = std::move(source); }
  // Makes the control of a row inside its parent, which an earlier row or
  // AddPlace named (a parent not made before it: the window).
  QWidget* Make(const TControlSpec& spec);
  // The control of a design name, nullptr when none was made.
  QWidget* Find(const std::string& name) const;

  // Builds every row and stores each control in its field of the window.
  template <class Form>
  void Build(Form& form, std::span<const TFormRow<Form>> rows) {
    for (const TFormRow<Form>& row : rows) {
      QWidget* control = Make(row.Spec());
      std::visit([&](auto field) { Store(form, field, control); }, row.field);
    }
  }
  // Builds one of several alike groups of controls (a list's row k of a
  // window): every design name of the rows, and every parent that names a
  // row of the group, ends with `suffix` ("pTask" becomes "pTask1"); a
  // parent outside the group is taken as it is. The controls go to the
  // fields of `group`.
  template <class Group>
  void BuildGroup(Group& group, std::span<const TFormRow<Group>> rows, const std::string& suffix) {
    for (const TFormRow<Group>& row : rows) {
      bool inGroup = false;
      for (const TFormRow<Group>& other : rows) {
        inGroup = inGroup || (row.parent != nullptr && std::string_view(other.name) == row.parent);
      }
      const std::string name = row.name + suffix;
      const std::string parent = row.parent == nullptr ? std::string()
                                 : inGroup             ? row.parent + suffix
                                                       : std::string(row.parent);
      TControlSpec spec = row.Spec();
      spec.name = name.c_str();
      spec.parent = row.parent == nullptr ? nullptr : parent.c_str();
      QWidget* control = Make(spec);
      std::visit([&](auto field) { Store(group, field, control); }, row.field);
    }
  }
  // Builds the rows up to the one named `last` and that one, and answers the
  // rest: a control the window makes itself comes between the two.
  template <class Form>
  std::span<const TFormRow<Form>> BuildThrough(Form& form, std::span<const TFormRow<Form>> rows,
                                               std::string_view last) {
    std::size_t count = 0;
    while (count < rows.size() && last != rows[count].name) ++count;
    count = std::min(count + 1, rows.size());
    Build(form, rows.first(count));
    return rows.subspan(count);
  }
  // The texts of the rows that name one, in the current language.
  template <class Form>
  void ApplyTexts(std::span<const TFormRow<Form>> rows) const {
    for (const TFormRow<Form>& row : rows) ApplyText(row.Spec());
  }
  // The texts of every row made so far that names one, in the current
  // language: a window whose rows are built in several tables and groups
  // texts them all at once.
  void ApplyMadeTexts() const;
  // The general fit (see FitTextControl) of the rows' controls that the
  // window shows now; a window fits again whenever it lays out, so a control
  // is fitted once it is shown.
  template <class Form>
  void FitTexts(std::span<const TFormRow<Form>> rows) const {
    std::vector<TControlSpec> specs;
    specs.reserve(rows.size());
    for (const TFormRow<Form>& row : rows) specs.push_back(row.Spec());
    FitColumns(specs);
    for (const TFormRow<Form>& row : rows) {
      QWidget* control = Find(row.name);
      if ((row.flags & (cfOwnFit | cfCaption)) == 0 && control != nullptr &&
          control->isVisibleTo(form_)) {
        FitTextControl(control);
      }
    }
  }
  // The fit of the columns of captions: the rows flagged cfCaption of one
  // parent that share their left edge in the table are a column, and the
  // row after each is its value. The captions take the width the widest of
  // them needs with room for a font one point larger (at least their
  // table's width), and each value starts 2 px after its caption, its right
  // edge kept. Hidden captions (a panel not shown yet, a row the window
  // hides) count too, but a column whose every caption the window hid is
  // left as it is: the window then uses that room itself.
  void FitColumns(const std::vector<TControlSpec>& rows) const;

  void ApplyText(const TControlSpec& spec) const;

 private:
  template <class Form, class T>
  static void Store(Form& form, T* Form::*field, QWidget* control) {
    Assign(form.*field, control);
  }

  // A made row that names a text, with the names its spec points to.
  struct TMadeText {
    std::string name;
    std::string parent;
    TControlSpec spec;
  };

  QWidget* form_;
  std::map<std::string, QWidget*> controls_;
  TPictureSource pictures_;
  std::vector<TMadeText> texts_;
};

}  // namespace vexil
