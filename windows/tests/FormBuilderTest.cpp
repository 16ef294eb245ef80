// The form builder on real widgets: a table of controls becomes the
// controls in their fields, with their places, flags, names and texts, and
// the one fit grows a control whose text does not fit, moving what follows
// it in its row.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/AnimatedImage.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/QtText.h"
#include "foundation/TextTable.h"
#include "foundation/tests/NamingTextTable.h"
#include "tests/support/WindowFit.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// A small window of the shape the builder serves: a caption, its field and a
// button in one row, a check box, a page control with one page, a picture.
struct TSmallForm {
  QWidget window;
  QWidget* tsOne = nullptr;
  QTabWidget* pcPages = nullptr;
  QLabel* lCaption = nullptr;
  QLineEdit* eValue = nullptr;
  QPushButton* bGo = nullptr;
  QCheckBox* cbOption = nullptr;
  QLabel* lWrapped = nullptr;
  TImage* ImageInfo = nullptr;
};

using enum TControlClass;
constexpr TFormRow<TSmallForm> kRows[] = {
    {&TSmallForm::pcPages, "pcPages", ccTabs, nullptr, {0, 0, 300, 200}},
    {&TSmallForm::tsOne, "tsOne", ccTabPage, "pcPages", {}, {"Common", "Change"}},
    {&TSmallForm::lCaption, "lCaption", ccLabel, "tsOne", {8, 8, 40, 20}, {"Common", "Save", true}},
    {&TSmallForm::eValue, "eValue", ccEdit, "tsOne", {50, 8, 150, 22}, {}, cfReadOnly},
    {&TSmallForm::bGo, "bGo", ccButton, "tsOne", {204, 8, 60, 22}, {"Common", "Close"}, cfNamed},
    {&TSmallForm::cbOption,
     "cbOption",
     ccCheckBox,
     "tsOne",
     {8, 40, 200, 20},
     {},
     cfChecked | cfHidden},
    {&TSmallForm::lWrapped, "lWrapped", ccLabel, "tsOne", {8, 70, 30, 40}, {}, cfWordWrap},
    {&TSmallForm::ImageInfo, "ImageInfo", ccImage, "tsOne", {8, 120, 32, 32}, {}, 0, "information"},
};

class FormBuilderTest : public QtTest {
 protected:
  FormBuilderTest() {
    form.window.resize(300, 200);
    builder.Build<TSmallForm>(form, kRows);
    builder.ApplyTexts<TSmallForm>(kRows);
  }
  TSmallForm form;
  TFormBuilder builder{&form.window};
};

TEST_F(FormBuilderTest, EachRowBecomesItsControlInItsField) {
  ASSERT_NE(form.lCaption, nullptr);
  ASSERT_NE(form.eValue, nullptr);
  ASSERT_NE(form.bGo, nullptr);
  ASSERT_NE(form.cbOption, nullptr);
  ASSERT_NE(form.ImageInfo, nullptr);
  EXPECT_EQ(form.lCaption->parentWidget(), form.tsOne);
  EXPECT_EQ(form.pcPages->widget(0), form.tsOne);
  EXPECT_EQ(form.pcPages->tabText(0), QT("Common", "Change"));
  EXPECT_EQ(form.lCaption->geometry(), QRect(8, 8, 40, 20));
  EXPECT_EQ(form.lCaption->text(), QTWithColon("Common", "Save"));
  EXPECT_EQ(form.bGo->text(), QT("Common", "Close"));
  EXPECT_TRUE(form.eValue->isReadOnly());
  EXPECT_TRUE(form.cbOption->isChecked());
  EXPECT_TRUE(form.cbOption->isHidden());
  EXPECT_TRUE(form.lWrapped->wordWrap());
  EXPECT_FALSE(form.ImageInfo->grab().toImage().isNull());
  // Only a row that asks for it carries its design name as its object name.
  EXPECT_EQ(form.bGo->objectName(), "bGo");
  EXPECT_EQ(form.lCaption->objectName(), "");
  EXPECT_EQ(builder.Find("eValue"), form.eValue);
  EXPECT_EQ(builder.Find("none"), nullptr);
}

// The one fit, case by case: the text set, and where the row's controls end.
TEST_F(FormBuilderTest, TheFitGrowsATextThatDoesNotFitAndMovesItsRow) {
  struct TCase {
    const char* what;
    QString caption;
    bool fits;
  };
  const QString wide = "A wider caption:";
  for (const TCase& c : std::vector<TCase>{{"a text that fits", "Ab", true},
                                           {"a text wider than its label", wide, false}}) {
    SCOPED_TRACE(c.what);
    TSmallForm local;
    local.window.resize(300, 200);
    TFormBuilder b(&local.window);
    b.Build<TSmallForm>(local, kRows);
    local.window.show();
    local.lCaption->setText(c.caption);
    const QRect caption = local.lCaption->geometry(), value = local.eValue->geometry(),
                go = local.bGo->geometry();
    b.FitTexts<TSmallForm>(kRows);
    if (c.fits) {
      EXPECT_EQ(local.lCaption->geometry(), caption);
      EXPECT_EQ(local.eValue->geometry(), value);
      EXPECT_EQ(local.bGo->geometry(), go);
      continue;
    }
    const int needed = QFontMetrics(local.lCaption->font()).horizontalAdvance(wide);
    EXPECT_GE(local.lCaption->width(), needed);
    // What follows moves right by the growth; the row stays inside its page,
    // the field giving up what it would reach past the page's edge.
    const int growth = local.lCaption->width() - caption.width();
    EXPECT_GT(local.eValue->x(), caption.right() + growth - 1);
    EXPECT_LE(local.bGo->geometry().right(), local.tsOne->width() - 1);
    EXPECT_LT(local.lCaption->geometry().right(), local.eValue->x());
    EXPECT_LT(local.eValue->geometry().right(), local.bGo->x());
    EXPECT_EQ(local.bGo->width(), go.width());
    EXPECT_TRUE(WindowFitFaults(local.window).empty());
    // A word-wrapped label keeps its width.
    EXPECT_EQ(local.lWrapped->width(), 30);
  }
}

// One row of a list of alike rows: its panel in a place of the window, its
// title and button inside the panel, a picture beside them.
struct TListRow {
  QWidget* pRow = nullptr;
  QLabel* lTitle = nullptr;
  TsCustomPNGButton* bShare = nullptr;
  TsAnimatedImage* anmBusy = nullptr;
};
constexpr TFormRow<TListRow> kListRow[] = {
    {&TListRow::pRow, "pRow", ccPanel, "pList", {0, 0, 200, 40}, {}, cfNamed},
    {&TListRow::lTitle, "lTitle", ccLabel, "pRow", {40, 4, 100, 16}, {}, cfNamed},
    {&TListRow::bShare, "bShare", ccPictureButton, "pRow", {140, 8, 56, 24}, {}, cfNamed},
    {&TListRow::anmBusy, "anmBusy", ccAnimation, "pRow", {4, 4, 32, 32}, {}, cfNamed},
};

// Each group of alike rows carries its number in every name and in every
// parent of the group, and lies in the window's place given as it stands.
TEST(FormBuilderGroupTest, EachGroupOfAlikeRowsTakesItsNumberInItsNamesAndParents) {
  EnsureQtApplication();
  QWidget window;
  auto* list = new QWidget(&window);
  TFormBuilder builder(&window);
  builder.AddPlace("pList", list);
  TListRow rows[2];
  for (int k = 0; k < 2; ++k) {
    builder.BuildGroup<TListRow>(rows[k], kListRow, std::to_string(k + 1));
  }
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k + 1);
    const QString n = QString::number(k + 1);
    const TListRow& row = rows[k];
    ASSERT_NE(row.pRow, nullptr);
    ASSERT_NE(row.lTitle, nullptr);
    ASSERT_NE(row.bShare, nullptr);
    ASSERT_NE(row.anmBusy, nullptr);
    EXPECT_EQ(row.pRow->objectName(), "pRow" + n);
    EXPECT_EQ(row.lTitle->objectName(), "lTitle" + n);
    EXPECT_EQ(row.bShare->objectName(), "bShare" + n);
    EXPECT_EQ(row.pRow->parentWidget(), list);
    EXPECT_EQ(row.lTitle->parentWidget(), row.pRow);
    EXPECT_EQ(row.bShare->parentWidget(), row.pRow);
    EXPECT_EQ(row.anmBusy->parentWidget(), row.pRow);
    EXPECT_EQ(row.bShare->geometry(), QRect(140, 8, 56, 24));
    EXPECT_EQ(builder.Find(("lTitle" + n).toStdString()), row.lTitle);
  }
  EXPECT_EQ(builder.Find("lTitle"), nullptr);
  EXPECT_NE(rows[0].lTitle, rows[1].lTitle);
}

// A window with pictures of its own, a picture button, a field of a fixed
// size and a group of alike rows.
struct TPictureForm {
  TImage* iOwn = nullptr;
  TImage* iStyle = nullptr;
  TsPNGButton* bNext = nullptr;
  QLineEdit* eFixed = nullptr;
};
struct TItemRow {
  QLabel* lItem = nullptr;
};
constexpr TFormRow<TPictureForm> kPictureRows[] = {
    {&TPictureForm::iOwn, "iOwn", ccImage, nullptr, {12, 16}, {}, 0, "own"},
    {&TPictureForm::iStyle, "iStyle", ccImage, nullptr, {8, 60, 32, 32}, {}, 0, "information"},
    {&TPictureForm::bNext, "bNext", ccPNGButton, nullptr, {}, {"Common", "Next"}},
    {&TPictureForm::eFixed, "eFixed", ccEdit, nullptr, {40, 100, 120, 22}, {}, cfFixedSize},
};
constexpr TFormRow<TItemRow> kItemRow[] = {
    {&TItemRow::lItem, "lItem", ccLabel, nullptr, {}, {"Common", "Close"}},
};

// A picture the window names is its own, at its place in its own size, and
// a name it does not know is the style's; a fixed field stands at its place;
// the texts of every row made, in a table or a group, come at once.
TEST(FormBuilderPictureTest, AWindowsOwnPicturesFixedFieldsAndTheTextsOfEveryMadeRow) {
  EnsureQtApplication();
  NamingTextTable texts;
  QWidget window;
  window.resize(300, 200);
  TFormBuilder builder(&window);
  QImage own(20, 10, QImage::Format_ARGB32);
  own.fill(Qt::red);
  builder.SetPictures([&own](std::string_view name) { return name == "own" ? own : QImage(); });
  TPictureForm form;
  builder.Build<TPictureForm>(form, kPictureRows);
  TItemRow items[2];
  for (int k = 0; k < 2; ++k) {
    builder.BuildGroup<TItemRow>(items[k], kItemRow, std::to_string(k + 1));
  }
  ASSERT_NE(form.iOwn, nullptr);
  ASSERT_NE(form.iStyle, nullptr);
  ASSERT_NE(form.bNext, nullptr);
  ASSERT_NE(form.eFixed, nullptr);
  EXPECT_EQ(form.iOwn->Picture(), own);
  EXPECT_EQ(form.iOwn->geometry(), QRect(12, 16, 20, 10));
  EXPECT_FALSE(form.iStyle->Picture().isNull());
  EXPECT_NE(form.iStyle->Picture(), own);
  EXPECT_EQ(form.iStyle->geometry(), QRect(8, 60, 32, 32));
  EXPECT_EQ(form.eFixed->geometry(), QRect(40, 100, 120, 22));
  EXPECT_EQ(form.eFixed->minimumSize(), QSize(120, 22));
  EXPECT_EQ(form.eFixed->maximumSize(), QSize(120, 22));
  EXPECT_TRUE(form.bNext->Caption().isEmpty());
  builder.ApplyMadeTexts();
  EXPECT_EQ(form.bNext->Caption(), "Common.Next");
  for (const TItemRow& item : items) {
    ASSERT_NE(item.lItem, nullptr);
    EXPECT_EQ(item.lItem->text(), "Common.Close");
  }
}

// Two columns of captions, each caption followed by its value, and a
// caption alone in a column of its own.
struct TColumnsForm {
  QWidget window;
  QLabel *lName = nullptr, *lNameValue = nullptr, *lLongerName = nullptr,
         *lLongerNameValue = nullptr, *lSize = nullptr, *lSizeValue = nullptr;
  QLabel* lAlone = nullptr;
  QLineEdit* eAlone = nullptr;
};
constexpr TFormRow<TColumnsForm> kColumns[] = {
    {&TColumnsForm::lName, "lName", ccLabel, nullptr, {8, 8, 40, 18}, {}, cfCaption},
    {&TColumnsForm::lNameValue, "lNameValue", ccLabel, nullptr, {50, 8, 90, 18}, {}, cfOwnFit},
    {&TColumnsForm::lLongerName, "lLongerName", ccLabel, nullptr, {8, 28, 40, 18}, {}, cfCaption},
    {&TColumnsForm::lLongerNameValue, "lLongerNameValue", ccLabel, nullptr, {50, 28, 90, 18}},
    {&TColumnsForm::lSize, "lSize", ccLabel, nullptr, {150, 8, 40, 18}, {}, cfCaption},
    {&TColumnsForm::lSizeValue, "lSizeValue", ccLabel, nullptr, {192, 8, 100, 18}},
    {&TColumnsForm::lAlone, "lAlone", ccLabel, nullptr, {4, 60, 40, 18}, {}, cfCaption},
    {&TColumnsForm::eAlone, "eAlone", ccEdit, nullptr, {46, 58, 240, 22}},
};

// The captions of a column take the width the widest needs with its font
// one point larger, at least the table's; each value starts 2 px after its
// caption and keeps its right edge; a column whose every caption the window
// hid keeps its places, hidden or not its panel.
TEST(FormBuilderColumnTest, TheCaptionsOfAColumnShareTheWidthTheWidestNeedsOnePointLarger) {
  EnsureQtApplication();
  for (const bool panelShown : {false, true}) {
    SCOPED_TRACE(panelShown);
    TColumnsForm form;
    form.window.resize(300, 100);
    TFormBuilder builder(&form.window);
    builder.Build<TColumnsForm>(form, kColumns);
    if (panelShown) form.window.show();
    form.lName->setText("Ab:");
    form.lLongerName->setText("A longer one:");
    form.lSize->setText("S:");
    form.lAlone->setText("A caption the window hides:");
    form.lAlone->hide();
    builder.FitTexts<TColumnsForm>(kColumns);
    const int roomy =
        QFontMetrics(fit_detail::Larger(form.lLongerName->font(), 1, form.lLongerName))
            .horizontalAdvance("A longer one:");
    EXPECT_GE(form.lLongerName->width(), roomy);
    EXPECT_EQ(form.lName->width(), form.lLongerName->width());
    for (const auto& [caption, value] :
         {std::pair{form.lName, form.lNameValue}, {form.lLongerName, form.lLongerNameValue}}) {
      EXPECT_EQ(value->x(), caption->geometry().right() + 3);
      EXPECT_EQ(value->geometry().right(), 139);
    }
    // A short column keeps its table's width; the lone hidden caption its room.
    EXPECT_EQ(form.lSize->width(), 40);
    EXPECT_EQ(form.lSizeValue->geometry(), QRect(192, 8, 100, 18));
    EXPECT_EQ(form.lAlone->width(), 40);
    EXPECT_EQ(form.eAlone->geometry(), QRect(46, 58, 240, 22));
    // Fitted again, nothing moves.
    const QRect value = form.lLongerNameValue->geometry();
    builder.FitTexts<TColumnsForm>(kColumns);
    EXPECT_EQ(form.lLongerNameValue->geometry(), value);
  }
}

}  // namespace
}  // namespace vexil::test
