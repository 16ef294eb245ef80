/*
 * Shows the properties of one file and collects the user's edits for the controller. A table
 * describes the controls; BuildSections groups four panels into foldable sections, and AlignPanels
 * stacks them and sets the window's height, so whatever changes a section, a panel's visibility or
 * the Save button ends there. OnFormShow fills in what the item already holds, and
 * OnGetFilePropertiesInfo adds the details later. GetTags, GetDescription and GetPrivate report
 * differences from the controller's first loaded info. Renaming swaps the name label for an edit
 * field, with renaming_ and keyPreview_ deciding who gets Enter and Escape.
 */
#include "windows/fileproperties/FileProperties2.h"
#include "windows/QtFileIcon.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextBlock>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/controller/GUI.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kWidth = 420;
constexpr int kMargin = 12;
constexpr int kHeaderHeight = 24;
// Counted in code points, not in UTF-16 units; see CutToWidth.
constexpr int kMaxNameCharacters = 150;
// Also in code points, as UpdateCharsLeft counts them.
constexpr int kMaxDescription = 255;

// The window's table of controls, in their stacking and focus order. The
// sections are placed by AlignPanels, the name's row by SetFileNameLabel
// and the bottom line by AlignPanels; the values are filled (and cut) by the
// window. Each caption of a column comes right before its value's row.
#define CONTROL(field) &TFilePropertiesForm2::field, #field
using enum TControlClass;
constexpr const char* kTexts = "FilePropertiesForm";
constexpr int kArrow = kWidth - kMargin - 16;
constexpr int kInside = kWidth - 2 * kMargin;
// A section's first row, below its header.
constexpr int kRow = kHeaderHeight + 2;
// The media sections: two columns, each a caption and a value.
constexpr int kHalf = kInside / 2;
constexpr int kCaption = 90;
// With kInside 396 and kHalf 198, the left value runs from 104 for 98 pixels to 202. The right
// column starts at 210, which leaves a gap of 8, and its value runs from 302 for 106 pixels to
// 408, the window's right margin.
constexpr int kLeftValue = kMargin + kCaption + 2;
constexpr int kLeftValueWidth = kHalf - 8 - kCaption - 2;
constexpr int kRight = kMargin + kHalf;
constexpr int kRightValue = kRight + kCaption + 2;
constexpr int kRightValueWidth = kHalf - kCaption - 2;
// The links and facts: a wider caption column.
constexpr int kInfoCaption = 120;
// The value column runs from 134 for 274 pixels and so ends at 408 too, in line with the media
// sections.
constexpr int kInfoValue = kMargin + kInfoCaption + 2;
constexpr int kInfoValueWidth = kInside - kInfoCaption - 2;
// The direct link's row, which only a premium account sees.
constexpr int kInfoRow = 26;
// The last row, the private box, ends at 140 + 22 = 162, which leaves 4 pixels below it.
constexpr int kMainInfoHeight = 166;
// A caption of a column, and a value the window fills.
constexpr TFormRow<TFilePropertiesForm2> Caption(TControlField<TFilePropertiesForm2> field,
                                                 const char* name, const char* parent, TPlace place,
                                                 const char* key) {
  return {field, name, ccLabel, parent, place, {kTexts, key, true}, cfCaption};
}
constexpr TFormRow<TFilePropertiesForm2> Value(TControlField<TFilePropertiesForm2> field,
                                               const char* name, const char* parent, TPlace place) {
  // The window fills these labels, so they carry no text key.
  return {field, name, ccLabel, parent, place, {}, cfOwnFit};
}
// A child names its panel by string, and that panel's row comes before it. The names come from the
// field names through CONTROL, and PlaceMainInfo finds the widgets by them, so renaming a field
// changes both.
constexpr TFormRow<TFilePropertiesForm2> kControls[] = {
    // The head: icon, name, upload time, Update.
    {CONTROL(iPreview), ccLabel, nullptr, {kMargin, kMargin, 64, 64}},
    {CONTROL(lFileName), ccLabel, nullptr, {88, 14, 240, 20}, {}, cfBold | cfOwnFit},
    {CONTROL(bFileName), ccButton, nullptr, {0, 0, 26, 22}, {}, cfFixedSize | cfOwnFit},
    {CONTROL(eFileName), ccEdit, nullptr, {88, 12, 250, 24}, {}, cfHidden | cfOwnFit},
    {CONTROL(lTime), ccLabel, nullptr, {88, 40, 200, 18}, {}, cfOwnFit},
    {CONTROL(bUpdate), ccButton, nullptr, {kWidth - kMargin - 100, 44, 100, 26}},
    // Description.
    {CONTROL(pMain), ccPanel},
    {CONTROL(lDescription),
     ccLabel,
     "pMain",
     {kMargin, 3, 190, 18},
     {kTexts, "description"},
     cfBold},
    {CONTROL(iDescriptionOpenRight), ccLabel, "pMain", {kArrow, 3, 16, 18}},
    // Apart from the caption, left of the arrow.
    {CONTROL(lCharLeft), ccLabel, "pMain", {kWidth - kMargin - 200, 3, 180, 18}},
    {CONTROL(mDescription), ccMemo, "pMain", {kMargin, kRow, kInside, 80}},
    // Tags.
    {CONTROL(pTags), ccPanel},
    {CONTROL(lTags), ccLabel, "pTags", {kMargin, 3, 190, 18}, {kTexts, "tags"}, cfBold},
    {CONTROL(iTagsOpenRight), ccLabel, "pTags", {kArrow, 3, 16, 18}},
    {CONTROL(lSeparateTags), ccLabel, "pTags", {kMargin, kRow, 300, 16}},
    {CONTROL(eTags), ccEdit, "pTags", {kMargin, kRow + 18, kInside, 24}},
    // Audio, row by row: the left column, then the right.
    {CONTROL(pAudio), ccPanel},
    {CONTROL(lAudio), ccLabel, "pAudio", {kMargin, 3, 190, 18}, {kTexts, "audio"}, cfBold},
    {CONTROL(iAudioOpenRight), ccLabel, "pAudio", {kArrow, 3, 16, 18}},
    Caption(CONTROL(lTitle), "pAudio", {kMargin, kRow, kCaption, 18}, "Title"),
    Value(CONTROL(lTitleValue), "pAudio", {kLeftValue, kRow, kLeftValueWidth, 18}),
    Caption(CONTROL(lYear), "pAudio", {kRight, kRow, kCaption, 18}, "year"),
    Value(CONTROL(lYearValue), "pAudio", {kRightValue, kRow, kRightValueWidth, 18}),
    Caption(CONTROL(lArtist), "pAudio", {kMargin, kRow + 20, kCaption, 18}, "artist"),
    Value(CONTROL(lArtistValue), "pAudio", {kLeftValue, kRow + 20, kLeftValueWidth, 18}),
    Caption(CONTROL(lTrackNumber), "pAudio", {kRight, kRow + 20, kCaption, 18}, "trackNumber"),
    Value(CONTROL(lTrackNumberValue), "pAudio", {kRightValue, kRow + 20, kRightValueWidth, 18}),
    Caption(CONTROL(lAlbum), "pAudio", {kMargin, kRow + 40, kCaption, 18}, "album"),
    Value(CONTROL(lAlbumValue), "pAudio", {kLeftValue, kRow + 40, kLeftValueWidth, 18}),
    Caption(CONTROL(lBitRate), "pAudio", {kRight, kRow + 40, kCaption, 18}, "bitRate"),
    Value(CONTROL(lBitRateValue), "pAudio", {kRightValue, kRow + 40, kRightValueWidth, 18}),
    Caption(CONTROL(lGenre), "pAudio", {kMargin, kRow + 60, kCaption, 18}, "genre"),
    Value(CONTROL(lGenreValue), "pAudio", {kLeftValue, kRow + 60, kLeftValueWidth, 18}),
    Caption(CONTROL(lSampleRate), "pAudio", {kRight, kRow + 60, kCaption, 18}, "sampleRate"),
    Value(CONTROL(lSampleRateValue), "pAudio", {kRightValue, kRow + 60, kRightValueWidth, 18}),
    // Image, the same way.
    {CONTROL(pImage), ccPanel},
    {CONTROL(lImage), ccLabel, "pImage", {kMargin, 3, 190, 18}, {kTexts, "image"}, cfBold},
    {CONTROL(iImageOpenRight), ccLabel, "pImage", {kArrow, 3, 16, 18}},
    Caption(CONTROL(lMake), "pImage", {kMargin, kRow, kCaption, 18}, "Make"),
    Value(CONTROL(lMakeValue), "pImage", {kLeftValue, kRow, kLeftValueWidth, 18}),
    Caption(CONTROL(lHeight), "pImage", {kRight, kRow, kCaption, 18}, "exifImageHeight"),
    Value(CONTROL(lHeightValue), "pImage", {kRightValue, kRow, kRightValueWidth, 18}),
    Caption(CONTROL(lModel), "pImage", {kMargin, kRow + 20, kCaption, 18}, "model"),
    Value(CONTROL(lModelValue), "pImage", {kLeftValue, kRow + 20, kLeftValueWidth, 18}),
    Caption(CONTROL(lWidth), "pImage", {kRight, kRow + 20, kCaption, 18}, "exifImageWidth"),
    Value(CONTROL(lWidthValue), "pImage", {kRightValue, kRow + 20, kRightValueWidth, 18}),
    Caption(CONTROL(lDate), "pImage", {kMargin, kRow + 40, kCaption, 18}, "date"),
    Value(CONTROL(lDateValue), "pImage", {kLeftValue, kRow + 40, kLeftValueWidth, 18}),
    // The links and facts, and the private box.
    {CONTROL(pMainInfo), ccPanel, nullptr, {0, 0, kWidth, kMainInfoHeight}},
    Caption(CONTROL(lDirectLink), "pMainInfo", {kMargin, 4, kInfoCaption, 18}, "DirectLink"),
    {CONTROL(eDirectLink),
     ccEdit,
     "pMainInfo",
     {kInfoValue, 2, kInfoValueWidth, 22},
     {},
     cfReadOnly},
    Caption(CONTROL(lDownloadLink), "pMainInfo", {kMargin, 30, kInfoCaption, 18}, "DownloadLink"),
    {CONTROL(eDownload),
     ccEdit,
     "pMainInfo",
     {kInfoValue, 28, kInfoValueWidth, 22},
     {},
     cfReadOnly},
    Caption(CONTROL(lLocation), "pMainInfo", {kMargin, 56, kInfoCaption, 18}, "location"),
    Value(CONTROL(lLocationValue), "pMainInfo", {kInfoValue, 56, kInfoValueWidth, 18}),
    Caption(CONTROL(lSize), "pMainInfo", {kMargin, 76, kInfoCaption, 18}, "Size"),
    Value(CONTROL(lSizeValue), "pMainInfo", {kInfoValue, 76, kInfoValueWidth, 18}),
    Caption(CONTROL(lTimesDownloaded), "pMainInfo", {kMargin, 96, kInfoCaption, 18},
            "timesDownloaded"),
    Value(CONTROL(lTimesDownloadedValue), "pMainInfo", {kInfoValue, 96, kInfoValueWidth, 18}),
    Caption(CONTROL(lLastDownloaded), "pMainInfo", {kMargin, 116, kInfoCaption, 18},
            "lastDownloaded"),
    Value(CONTROL(lLastDownloadedValue), "pMainInfo", {kInfoValue, 116, kInfoValueWidth, 18}),
    {CONTROL(cbMakePrivate),
     ccCheckBox,
     "pMainInfo",
     {kMargin, 140, kInside, 22},
     {kTexts, "makePrivate"}},
    // The bottom line.
    {CONTROL(lError), ccLabel, nullptr, {}, {}, cfHidden | cfOwnFit},
    {CONTROL(bDone), ccButton, nullptr, {}, {"Common", "done"}, cfOwnFit},
    {CONTROL(bSave), ccButton, nullptr, {}, {"Common", "saveAndClose"}, cfHidden | cfOwnFit},
};
#undef CONTROL

// The name cut to 150 characters, then by three characters and "..." until
// it fits the width; the answer tells whether it was cut.
QString CutToWidth(const QString& name, const QFontMetrics& metrics, int width, bool& cut) {
  // Works on code points so that a cut cannot split a surrogate pair. A name of 160 characters
  // becomes its first 150 and "..."; if that is too wide, 147 and "...", then 144, and so on.
  QList<uint> points = name.toUcs4();
  cut = points.size() > kMaxNameCharacters;
  if (cut) points = points.mid(0, kMaxNameCharacters);
  QString text =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
  if (cut) text += "...";
  // Stops once three or fewer characters are left, so in a very narrow room the answer can still
  // be wider than asked, but a name is not cut down to nothing.
  while (metrics.horizontalAdvance(text) > width && points.size() > 3) {
    points = points.mid(0, points.size() - 3);
    text = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size()) +
           "...";
    cut = true;
  }
  return text;
}

// A date in the short date format of the application's format settings.
std::string ShortDate(TDateTime value) {
  // Without a desktop object the default-built format settings serve.
  const TDesktop* desktop = gDesktop.Get();
  const TFormatSettings settings = desktop ? desktop->FormatSettings : TFormatSettings{};
  return FormatDateTime(settings.ShortDateFormat, value, settings.DateSeparator,
                        settings.TimeSeparator);
}

}  // namespace

// TSyncForm is handed controller_.get(), so controller_ has to be set before that base is built.
// In the body the order matters as well: BuildSections reads the geometry that Build gave the
// controls, and the event filter goes on last, when the children exist. A child added later would
// have to get the filter by itself.
TFilePropertiesForm2::TFilePropertiesForm2(std::shared_ptr<TFilePropertiesController> AController)
    : TOwnedController(std::move(AController)),
      TSyncForm(controller_.get()),
      builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName("FilePropertiesForm2");
  SetFormBorder(this, {TFormBorderStyle::bsSingle});
  builder_->Build(*this, Controls());
  BuildSections();
  QPalette red = lError->palette();
  red.setColor(QPalette::WindowText, QColor(0xCC, 0x00, 0x00));
  lError->setPalette(red);
  Connect();
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  resize(kWidth, 400);
  CentreOnPrimaryScreen(this);
}

TFilePropertiesForm2::~TFilePropertiesForm2() = default;

std::span<const TFormRow<TFilePropertiesForm2>> TFilePropertiesForm2::Controls() {
  return kControls;
}

// Has to run before the first call of Section, which relies on sections_ not being empty.
void TFilePropertiesForm2::BuildSections() {
  iPreview->setAlignment(Qt::AlignCenter);
  bFileName->setText("...");
  lCharLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Not a text of the text table.
  lSeparateTags->setText("separate tags with coma");
  // Each section folds to its header when its caption or arrow (and, for
  // the description, the characters-left count) is clicked; open, it
  // reaches down to its last control and a margin.
  const struct {
    QWidget* panel;
    QLabel *caption, *arrow;
    // At the table's places the memo spans 26 to 105, as QRect::bottom is top + height - 1, so the
    // open description is 113 high. The tags come to 67 + 8 = 75, audio to 86 + 26 = 112 and the
    // image to 66 + 26 = 92.
    int fullHeight;
  } sections[] = {
      {pMain, lDescription, iDescriptionOpenRight, mDescription->geometry().bottom() + 8},
      {pTags, lTags, iTagsOpenRight, eTags->geometry().bottom() + 8},
      {pAudio, lAudio, iAudioOpenRight, lGenre->y() + 26},
      {pImage, lImage, iImageOpenRight, lDate->y() + 26},
  };
  for (const auto& section : sections) {
    section.panel->setAutoFillBackground(true);
    section.caption->setCursor(Qt::PointingHandCursor);
    section.arrow->setCursor(Qt::PointingHandCursor);
    section.arrow->setText(QStringLiteral("\u25BE"));
    // Each section starts open; SetControls folds the tags and the media sections afterwards.
    sections_.push_back(
        {section.panel, {section.caption, section.arrow}, section.fullHeight, true});
  }
  // The count of characters left is part of the header too, so a click on it folds the
  // description.
  Section(pMain).header.push_back(lCharLeft);
}

void TFilePropertiesForm2::Connect() {
  connect(bDone, &QPushButton::clicked, this, [this] { close(); });
  connect(bSave, &QPushButton::clicked, this, [this] { controller_->OnButtonSaveClick(); });
  connect(bUpdate, &QPushButton::clicked, this, [this] { controller_->OnUpdateSaveClick(); });
  connect(bFileName, &QPushButton::clicked, this, [this] { bFileNameClick(); });
  // textEdited and clicked report the user's actions but not setText or setChecked, so filling in
  // loaded values does not bring up the Save button. textChanged of the memo does fire for changes
  // made by code, which is why those places block its signals.
  connect(eTags, &QLineEdit::textEdited, this, [this] { ShowChanged(); });
  connect(cbMakePrivate, &QCheckBox::clicked, this, [this] { ShowChanged(); });
  // A paste (or any change) is held to the limit as a key press is.
  connect(mDescription, &QPlainTextEdit::textChanged, this,
          [this] { controller_->DoDescKeyPress(); });
}

// ---- Creation, showing, closing ----

void TFilePropertiesForm2::OnCreate() {
  errorFlag_ = false;
  controller_->OnFormCreate(this);
}

void TFilePropertiesForm2::OnDestroy() {
  controller_->OnFormDestroy();
}

void TFilePropertiesForm2::OnShow() {
  // Raising the window shows it again: it opens once.
  if (opened_) return;
  opened_ = true;
  controller_->DoFormShow();
}

TCloseAction TFilePropertiesForm2::OnClose() {
  TCloseAction action = caHide;
  // The action goes to the controller as caHide, and what it holds afterwards is the answer.
  controller_->OnFormClose(action);
  return action;
}

void TFilePropertiesForm2::SetMyItem(TOwnedRef<TSyncTask> FileItem, const std::string& ADirectory) {
  controller_->SetMyItem(std::move(FileItem), ADirectory);
}

void TFilePropertiesForm2::Show() {
  TSyncForm::Show();
}

void TFilePropertiesForm2::BringToFront(bool ASetFocus) {
  // The qualified name is needed, as the method's own name hides the free function here.
  vexil::BringToFront(this, ASetFocus);
}

// ---- Set-up ----

void TFilePropertiesForm2::SetControls() {
  // Puts the window into its state before any details have arrived. A failure closes the window
  // rather than leave it half set up.
  try {
    // gAccount is tested first so that Account() is not called without an account.
    const bool premium = gAccount.Get() != nullptr && Account().premium.load();
    lDirectLink->setVisible(premium);
    eDirectLink->setVisible(premium);
    if (premium) {
      // Italic and grey mark the text as a placeholder until SetEditDirectLink puts in the real
      // link.
      QFont italic = eDirectLink->font();
      italic.setItalic(true);
      eDirectLink->setFont(italic);
      QPalette grey = eDirectLink->palette();
      grey.setColor(QPalette::Text, grey.color(QPalette::Disabled, QPalette::Text));
      eDirectLink->setPalette(grey);
    }
    PlaceMainInfo(premium);
    // The description is left out, so it keeps the state it has.
    for (QWidget* panel : {pTags, pAudio, pImage}) Section(panel).open = false;
    for (QLabel* value :
         {lTitleValue, lArtistValue, lAlbumValue, lGenreValue, lYearValue, lTrackNumberValue,
          lBitRateValue, lSampleRateValue, lMakeValue, lModelValue, lDateValue, lHeightValue,
          lWidthValue, lLastDownloadedValue}) {
      value->clear();
    }
    // The media panels come back in OnGetFilePropertiesInfo when the file has such details.
    pAudio->hide();
    pImage->hide();
    bSave->hide();
    lError->hide();
    lError->setFont(ToQFont(WindowFonts()->errorFont()));
    QPalette red = lError->palette();
    red.setColor(QPalette::WindowText, QColor(0xCC, 0x00, 0x00));
    lError->setPalette(red);
    UpdateCharsLeft();
    AlignPanels();
  } catch (...) {
    LogCaught("TFilePropertiesForm2.SetControls");
    close();
  }
}

void TFilePropertiesForm2::PlaceMainInfo(bool ADirectLink) {
  // Without the direct link the rows below it move up into its place. The
  // rows are placed from the table each time, as set-up runs more than once.
  const int shift = ADirectLink ? 0 : kInfoRow;
  // Without the direct link the shift is 26: the download field goes from 28 to 2, just where the
  // direct link was, the private box from 140 to 114, and the panel shrinks from 166 to 140.
  for (const TFormRow<TFilePropertiesForm2>& row : Controls()) {
    QWidget* part = builder_->Find(row.name);
    // The parent is compared as text, since two equal literals need not share one address.
    if (row.parent == nullptr || std::string_view(row.parent) != "pMainInfo" ||
        part == lDirectLink || part == eDirectLink) {
      continue;
    }
    // The top comes from the table and not from the widget's present place; otherwise a second run
    // would shift the rows again.
    part->move(part->x(), row.place.top - shift);
  }
  pMainInfo->resize(pMainInfo->width(), kMainInfoHeight - shift);
}

void TFilePropertiesForm2::SetTranslation() {
  setWindowTitle(QT("FilePropertiesForm", "Caption"));
  builder_->ApplyTexts(Controls());
  // The texts composed of several pieces, and the placeholder of the link.
  bUpdate->setText(QT("FilePropertiesForm", "UpdateFile") + "...");
  eDirectLink->setText(QT("FilePropertiesForm", "DirectLinkUpdate"));
  // Fitting comes after the composed text of bUpdate, which ApplyTexts does not know from the
  // table.
  builder_->FitTexts(Controls());
}

// ---- Sections ----

TFilePropertiesForm2::TSection& TFilePropertiesForm2::Section(QWidget* APanel) {
  for (TSection& section : sections_) {
    if (section.panel == APanel) return section;
  }
  // An unknown panel gets the first section, the description, so callers should pass one of the
  // four section panels.
  return sections_.front();
}

void TFilePropertiesForm2::ToggleSection(QWidget* APanel) {
  TSection& section = Section(APanel);
  section.open = !section.open;
  AlignPanels();
}

void TFilePropertiesForm2::AlignPanels() {
  // A section's controls fit their texts once it is shown.
  builder_->FitTexts(Controls());
  // The icon ends at 12 + 64 = 76, and a margin of 12 follows. With the description open (113),
  // the tags folded (24), no media and no direct link (140), y runs 88, 201, 225, 365, then 369
  // for the buttons, and the window becomes 369 + 28 + 12 = 409 high.
  int y = 88;
  const auto place = [&](QWidget* panel) {
    const TSection& section = Section(panel);
    panel->setGeometry(0, y, kWidth, section.open ? section.fullHeight : kHeaderHeight);
    return panel->height();
  };
  y += place(pMain);
  y += place(pTags);
  // Image and audio are placed at the same y, not one below the other, so the stack grows by the
  // taller of the two that are shown.
  int media = 0;
  for (QWidget* panel : {pImage, pAudio}) {
    // isVisibleTo also answers true before the window itself is on screen, when isVisible would
    // still be false and the panel would get no room.
    if (panel->isVisibleTo(this)) media = std::max(media, place(panel));
  }
  y += media;
  pMainInfo->move(0, y);
  y += pMainInfo->height() + 4;
  bSave->setGeometry(kWidth - kMargin - 110, y, 110, 28);
  // With Save at 298, Done goes to 202 and ends 6 pixels before it. Alone, Done sits at 318, up to
  // the right margin. The error takes what is left of Done, 178 or 294 pixels.
  bDone->setGeometry(bSave->isVisibleTo(this) ? bSave->x() - 96 : kWidth - kMargin - 90, y, 90, 28);
  lError->setGeometry(kMargin, y, bDone->x() - 2 * kMargin, 28);
  // The size is fixed, so folding or unfolding a section resizes the window itself.
  setFixedSize(kWidth, y + 28 + kMargin);
}

// ---- What the controller shows ----

void TFilePropertiesForm2::OnFormShow(const TMyItem& AMyItem) {
  try {
    lLocationValue->setText(Q(TMyProc::GetCorvanePath(AMyItem.parentId)));
    lSizeValue->setText(Q(TMyProc::BytesToText(AMyItem.size)));
    lTimesDownloadedValue->setText(QString::number(AMyItem.downloadCount));
    SetFileNameLabel(AMyItem.name);
    eFileName->setText(Q(AMyItem.name));
    lTime->setText(Q(TMyProc::DateTimeToStr(AMyItem.date)));
    eDownload->setText(Q(AMyItem.downloadLink));
    // Until a preview arrives the picture is the icon for the file's name and type;
    // OnGetMyItemPreview may replace it.
    const TFileType* type = controller_->FileType;
    iPreview->setPixmap(QPixmap::fromImage(FileIconPicture(AMyItem.name, type, kFileIconSize)));
    iPreview->setScaledContents(false);
    showsPreview_ = false;
    AlignPanels();
  } catch (...) {
    LogCaught("TFilePropertiesForm2.OnFormShow");
  }
}

void TFilePropertiesForm2::OnGetFilePropertiesInfo(const RFilePropertiesInfo& AInfo) {
  try {
    // An id of zero or less means nothing was loaded, by the same rule as Loaded(), so the fields
    // keep what they show.
    if (AInfo.fileID <= 0) return;
    {
      // Without the blockers, setting the description would run DoDescKeyPress as if the user had
      // typed. The count of characters left is therefore refreshed by hand further down.
      const QSignalBlocker quietTags(eTags);
      const QSignalBlocker quietDescription(mDescription);
      eTags->setText(Q(AInfo.Description.tags));
      mDescription->setPlainText(Q(AInfo.Description.description));
    }
    cbMakePrivate->setChecked(AInfo.forPublisherOnly);
    // A time of zero stands for a file that was not downloaded yet.
    lLastDownloadedValue->setText(AInfo.lastDownloadTime == 0
                                      ? QT("FilePropertiesForm", "Never")
                                      : Q(ShortDate(AInfo.lastDownloadTime)));
    lTimesDownloadedValue->setText(QString::number(AInfo.timesDownload));
    if (!AInfo.exifInfo.empty) {
      lMakeValue->setText(Q(AInfo.exifInfo.make));
      lModelValue->setText(Q(AInfo.exifInfo.model));
      lDateValue->setText(Q(AInfo.exifInfo.dateTime));
      lHeightValue->setText(Q(AInfo.exifInfo.heigth));
      lWidthValue->setText(Q(AInfo.exifInfo.width));
      pImage->show();
    }
    if (!AInfo.mp3Info.empty) {
      const TMp3Info& mp3 = AInfo.mp3Info;
      // The left values must end before the right column: with lYear at 210 the limit is 194 in
      // the panel's coordinates. Longer texts are cut there, with the full text as their tool tip.
      const int right = lYear->parentWidget()->mapTo(pAudio, lYear->pos()).x() - 16;
      for (auto [label, text] : {std::pair{lTitleValue, mp3.title},
                                 {lArtistValue, mp3.artist},
                                 {lAlbumValue, mp3.album},
                                 {lGenreValue, mp3.genre}}) {
        SetLongCaption(text, label, right);
      }
      lYearValue->setText(QString::number(mp3.year));
      lTrackNumberValue->setText(QString::number(mp3.track));
      lSampleRateValue->setText(QString::number(mp3.sampleRate));
      lBitRateValue->setText(QString::number(mp3.bitrate) + " kbps");
      pAudio->show();
    }
    UpdateCharsLeft();
    AlignPanels();
  } catch (...) {
    LogCaught("TFilePropertiesForm2.OnGetFilePropertiesInfo");
  }
}

bool TFilePropertiesForm2::OnGetMyItemPreview(const std::string& APicture, TImgType AType) {
  // Indexed by the value of AType, so the order must match TImgType and a new type needs an entry
  // here.
  static const char* const kFormats[] = {"JPEG", "BMP", "GIF", "PNG"};
  QByteArray bytes(APicture.data(), static_cast<qsizetype>(APicture.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, kFormats[static_cast<int>(AType)]);
  // The content decides the format and AType does not, so a PNG announced as JPEG is still read.
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  // On unreadable data the picture shown so far stays, and the caller learns of it by false.
  if (picture.isNull()) return false;
  // The picture keeps its proportions inside the label: in 64 x 64, one of 200 x 100 becomes 64 x
  // 32.
  iPreview->setPixmap(QPixmap::fromImage(
      picture.scaled(iPreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  showsPreview_ = true;
  return true;
}

void TFilePropertiesForm2::SetEditDirectLink(const std::string& AText) {
  // Borrows the look of the download field to take off the italic and grey that SetControls gave
  // the placeholder.
  eDirectLink->setFont(eDownload->font());
  eDirectLink->setPalette(eDownload->palette());
  eDirectLink->setText(Q(AText));
}

// Takes the text over: once shown it is emptied in the caller's variable, so the same error is not
// passed on twice. An empty text hides the label.
void TFilePropertiesForm2::SetError(std::string& AText) {
  if (AText.empty()) {
    lError->hide();
    return;
  }
  SetLongCaption(AText, lError, bDone->x() - 8);
  lError->show();
  AText.clear();
}

void TFilePropertiesForm2::OnProcessing(int ACount) {
  // While work is under way the panels and the buttons are disabled; a count of zero or less
  // enables them again. The name's label and edit field are not touched.
  const bool idle = ACount <= 0;
  for (QWidget* part : {pMain, pTags, pAudio, pImage, pMainInfo}) part->setEnabled(idle);
  for (QPushButton* button : {bDone, bSave, bUpdate}) button->setEnabled(idle);
}

void TFilePropertiesForm2::UpdateCharsLeft() {
  // Counts code points, so an emoji outside the basic plane takes one character and not two. A
  // text of 5 letters leaves 250.
  const int left = kMaxDescription - static_cast<int>(mDescription->toPlainText().toUcs4().size());
  lCharLeft->setText(Q(Format(TranslatedText("FilePropertiesForm", "charactersLeft"), {left})));
}

void TFilePropertiesForm2::SetButtonSaveVisible() {
  // As soon as there is something to save, Done turns into Cancel and Save appears beside it;
  // AlignPanels then makes room for both.
  bDone->setText(QT("Common", "Cancel"));
  bSave->show();
  AlignPanels();
}

void TFilePropertiesForm2::ShowChanged() {
  SetButtonSaveVisible();
}

// ---- Change detection ----

bool TFilePropertiesForm2::Loaded() const {
  // An info with a valid id has arrived, so the fields can be compared with it.
  return controller_->FirstFilePropInfo.fileID > 0;
}

// Writes ATags just when the tags were changed, and otherwise leaves it as the caller set it. The
// field is compared untrimmed but handed out trimmed: with "a" loaded, "a " counts as a change and
// gives "a". Before the info has loaded, any text that is not blank counts as one.
void TFilePropertiesForm2::GetTags(std::string& ATags) {
  const std::string text = S(eTags->text());
  if (Loaded() ? text != controller_->FirstFilePropInfo.Description.tags
               : !TMyProc::Trim(text).empty()) {
    ATags = TMyProc::Trim(text);
  }
}

// Follows the same rule as GetTags. A description that was emptied after loading counts as a
// change and gives an empty text, so the caller cannot tell it from "unchanged" if it passed in an
// empty string.
void TFilePropertiesForm2::GetDescription(std::string& ADescription) {
  const std::string text = S(mDescription->toPlainText());
  if (Loaded() ? text != controller_->FirstFilePropInfo.Description.description
               : !TMyProc::Trim(text).empty()) {
    ADescription = TMyProc::Trim(text);
  }
}

void TFilePropertiesForm2::GetPrivate(std::string& AMakePrivate) {
  // Without loaded info the starting state counts as not private, so a ticked box is a change and
  // an empty one is not.
  const bool loaded = Loaded() && controller_->FirstFilePropInfo.forPublisherOnly;
  if (cbMakePrivate->isChecked() != loaded) AMakePrivate = cbMakePrivate->isChecked() ? "-1" : "0";
}

std::string TFilePropertiesForm2::GetDescriptionText() {
  return S(mDescription->toPlainText());
}

void TFilePropertiesForm2::SetDescriptionText(const std::string& AText) {
  // Blocking the signal keeps a controller that corrects the text from being called again through
  // textChanged.
  const QSignalBlocker quiet(mDescription);
  mDescription->setPlainText(Q(AText));
}

int TFilePropertiesForm2::GetDescriptionCaretPos() {
  return mDescription->textCursor().position();
}

void TFilePropertiesForm2::SetDescriptionCaretPos(int ACaretPos) {
  QTextCursor cursor = mDescription->textCursor();
  // Clamped because the text may have become shorter than the remembered caret position. Positions
  // are in UTF-16 units, unlike the character limit.
  cursor.setPosition(
      std::clamp(ACaretPos, 0, static_cast<int>(mDescription->toPlainText().size())));
  mDescription->setTextCursor(cursor);
}

// ---- The name ----

void TFilePropertiesForm2::SetFileNameLabel(const std::string& AName) {
  lFileName->setToolTip(Q(AName));
  bool cut = false;
  // At the table's places this is 308 - 88 - 40 = 180 pixels. The 40 hold the gap of 6 and the 26
  // of bFileName, with 8 to spare before bUpdate.
  const int room = bUpdate->x() - lFileName->x() - 40;
  lFileName->setText(CutToWidth(Q(AName), QFontMetrics(lFileName->font()), room, cut));
  lFileName->setToolTip(cut ? Q(AName) : QString());
  // The label may show a cut name, so the whole one is kept beside it for GetFullFileName, which
  // restores the edit field after a cancelled or failed rename.
  lFileName->setProperty("fullName", Q(AName));
  // The label has to have its new size first, as the button is placed by its right edge.
  lFileName->adjustSize();
  PlaceNameButton();
}

std::string TFilePropertiesForm2::GetFullFileName() const {
  return S(lFileName->property("fullName").toString());
}

void TFilePropertiesForm2::PlaceNameButton() {
  bFileName->move(lFileName->geometry().right() + 6,
                  lFileName->geometry().center().y() - bFileName->height() / 2);
}

void TFilePropertiesForm2::bFileNameClick() {
  // While the name is edited, Enter and Escape belong to the edit field and must not save or close
  // the window.
  keyPreview_ = false;
  renaming_ = true;
  lFileName->hide();
  bFileName->hide();
  eFileName->show();
  eFileName->setFocus();
  const QString name = eFileName->text();
  const int dot = name.lastIndexOf('.');
  // Selects the name without its extension: "photo.jpg" gives "photo" and "archive.tar.gz" gives
  // "archive.tar". A name such as ".profile", with its dot in front, or one without a dot is
  // selected whole.
  if (dot > 0) {
    eFileName->setSelection(0, dot);
  } else {
    eFileName->selectAll();
  }
}

void TFilePropertiesForm2::OnBeforeRenameFile(std::string& ANewFileName) {
  // Has to be cleared before the field is hidden: hiding a focused field takes its focus away, and
  // eventFilter would then end the edit a second time.
  renaming_ = false;
  eFileName->hide();
  ANewFileName = S(eFileName->text());
}

void TFilePropertiesForm2::OnAfterRenameFile(const std::string& ANewFileName, bool ASuccess) {
  if (ASuccess) {
    eFileName->setText(Q(ANewFileName));
    SetFileNameLabel(ANewFileName);
  } else {
    // After a failure the field goes back to the last good name, so the next edit starts from it.
    eFileName->setText(Q(GetFullFileName()));
  }
  lFileName->show();
  bFileName->show();
  keyPreview_ = true;
}

void TFilePropertiesForm2::OnCancelRenameFile() {
  // Cleared before hiding, for the same reason as in OnBeforeRenameFile.
  renaming_ = false;
  eFileName->hide();
  eFileName->setText(Q(GetFullFileName()));
  lFileName->show();
  bFileName->show();
  keyPreview_ = true;
}

void TFilePropertiesForm2::EndNameEditByFocus() {
  // By the time FocusOut arrives, Qt already names the widget that gets the focus. Going to Save
  // or Done keeps the new name; going anywhere else, or out of the application, where there is no
  // such widget, drops it.
  const QWidget* next = QApplication::focusWidget();
  const bool toButton =
      (next == bSave && bSave->isVisible()) || (next == bDone && bDone->isVisible());
  if (toButton) {
    controller_->DoRenameFile();
  } else {
    controller_->DoCancelRename();
  }
}

// ---- Update ----

bool TFilePropertiesForm2::OpenDialogExecute(const std::string& AOldName, std::string& ANewName) {
  QFileDialog dialog(this, bUpdate->text());
  dialog.setObjectName("OpenDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(Q(TMyProc::MyExtractFileDir(AOldName)));
  dialog.selectFile(Q(AOldName));
  // ANewName is left alone when the dialog is cancelled. It is set when a file was chosen, even
  // the old one, in which case the answer is still false.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  ANewName = S(dialog.selectedFiles().front());
  // Local paths compare exactly.
  return ANewName != AOldName;
}

// ---- Keys and clicks ----

bool TFilePropertiesForm2::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain =
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
        Qt::NoModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The rename keys come first and are swallowed. Ending the edit can turn keyPreview_ on again,
    // so without the return the same Escape would go on to close the window.
    if (watched == eFileName && renaming_ && plain) {
      if (enter) {
        controller_->DoRenameFile();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        controller_->DoCancelRename();
        return true;
      }
    }
    // The filter runs before the memo handles the key, so the controller sees the text as it was
    // before the press; the textChanged connection covers the state after it.
    if (watched == mDescription && !enter && key->key() != Qt::Key_Escape) {
      controller_->DoDescKeyPress();
    }
    // A press of Space brings up Save at once, while the box's own clicked signal follows when the
    // key is released.
    if (watched == cbMakePrivate && key->key() == Qt::Key_Space) ShowChanged();
    if (keyPreview_ && key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    if (keyPreview_ && enter) {
      // Enter in the description is a line break and goes on to the memo.
      if (watched == mDescription) return TSyncForm::eventFilter(watched, event);
      if (bSave->isVisible()) {
        // While processing has Save disabled, Enter does nothing but is still swallowed.
        if (bSave->isEnabled()) controller_->OnButtonSaveClick();
      } else {
        close();
      }
      return true;
    }
  } else if (type == QEvent::FocusOut) {
    // renaming_ is already false when the edit ends through Enter, Escape or the controller, so
    // just a real loss of focus gets here.
    if (watched == eFileName && renaming_ && eFileName->isVisible()) EndNameEditByFocus();
  } else if (type == QEvent::MouseButtonRelease) {
    // A release on any header widget of a section folds or unfolds it.
    for (const TSection& section : sections_) {
      if (std::find(section.header.begin(), section.header.end(), watched) !=
          section.header.end()) {
        ToggleSection(section.panel);
        break;
      }
    }
    // One click selects the whole link, ready to be copied.
    if (watched == eDownload) eDownload->selectAll();
    if (watched == eDirectLink) eDirectLink->selectAll();
  }
  return TSyncForm::eventFilter(watched, event);
}

void RegisterFilePropertiesForm2() {
  BindWindow<IFilePropertiesForm2, TFilePropertiesController>(
      kFilePropertiesWindow2, [](std::shared_ptr<TFilePropertiesController> controller) {
        // Each window takes over the controller it is made with.
        auto* window = TSyncForm::Make<TFilePropertiesForm2>(std::move(controller));
        // The opener holds the window through this reference while it sets it
        // up; the window itself lives on until it closes.
        return std::shared_ptr<IFilePropertiesForm2>(window, [](IFilePropertiesForm2*) {});
      });
}

}  // namespace vexil
