// The wizard's controls, page by page, and where they stand.
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

#include "app/controls/AnimatedImage.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/QtFonts.h"
#include "app/login/LoginController.h"
#include "foundation/InterfaceController.h"
#include "windows/login/Login.h"
#include "windows/login/LoginPictures.h"

namespace vexil {
namespace {

namespace pictures = LoginPictures;
using P = TLoginFormPage;
using enum TControlClass;

constexpr int kLeft = 40;
constexpr int kFieldLeft = 190;
constexpr int kFieldWidth = 300;
constexpr int kFieldHeight = 24;
constexpr int kRowHeight = 34;
constexpr int kTitleLeft = 30;
constexpr int kTitleTop = 22;
constexpr TPlace kTitle = {kTitleLeft, kTitleTop};
// An introduction text, drawn into iText at its place.
constexpr TPlace kIntroductionText = {kLeft, 90, pictures::kWidth - 2 * kLeft, 30};
constexpr int kButtonTop = pictures::kHeight - 45;
constexpr int kChoiceStep = 40;   // from a choice's first label to its second
constexpr int kOptionLeft = 100;  // a choice's or a check option's label
// The rows of the sign-in and sign-up pages: a caption 4 px below its field's top.
constexpr int kLoginTop = 105;
constexpr int kSignUpTop = 90;
constexpr int kCaptionLeft = kLeft + 20;
constexpr unsigned kShown = cfNamed;
constexpr unsigned kAtText = cfNamed | cfSizeToText;  // a label at its place, sized to its text
constexpr unsigned kField = cfNamed | cfFixedSize;

constexpr const char* kTexts = "LoginForm";
constexpr const char* kButton = "button";  // the looks of a picture button by their names
constexpr const char* kRadio = "radio";
constexpr const char* kRadioChecked = "radio-checked";
constexpr const char* kCheck = "check";
constexpr const char* kCheckChecked = "check-checked";
constexpr const char* kClose = "close";

void SetLooks(TsCustomPNGButton* button, const pictures::TLooks& looks) {
  button->SetPngImgUp(looks[0]);
  button->SetPngImgHot(looks[1]);
  button->SetPngImgDown(looks[2]);
  button->SetPngImgDisable(looks[3]);
  button->setFixedSize(looks[0].size());
}

// The looks a picture button's row names.
pictures::TLooks LooksNamed(std::string_view name) {
  if (name == kRadio || name == kRadioChecked) return pictures::RadioLooks(name == kRadioChecked);
  if (name == kCheck || name == kCheckChecked) return pictures::CheckLooks(name == kCheckChecked);
  if (name == kClose) return pictures::CloseButton();
  return pictures::Button();
}

// The wizard's own single pictures by their names.
QImage PictureNamed(std::string_view name) {
  if (name == "background") return pictures::Background();
  for (int page = 1; page <= 4; ++page) {
    if (name == "introduction" + std::to_string(page)) return pictures::IntroductionPicture(page);
    if (name == "header" + std::to_string(page)) return pictures::HeaderPicture(page);
  }
  return QImage();
}

// A caption wider than its button's picture, 4 px kept at either side,
// takes the wide picture; the window places the button by its width.
void FitCaption(TsPNGButton* button) {
  const int needed = QFontMetrics(button->Font()).horizontalAdvance(button->Caption()) + 8;
  SetLooks(button,
           needed > pictures::Button()[0].width() ? pictures::WideButton() : pictures::Button());
}

void Place(QWidget* widget, int left, int top) {
  if (widget != nullptr) widget->move(left, top);
}

// A label as wide as `width`, wrapped, as high as its text.
void Wrap(QLabel* label, int left, int top, int width) {
  label->setWordWrap(true);
  label->setFixedWidth(width);
  label->setFixedHeight(
      std::max(label->heightForWidth(width), QFontMetrics(label->font()).height()));
  label->move(left, top);
}

}  // namespace

#define CONTROL(field) &TfLogin::field, #field

// A choice's two labels, the second a step below the first (where the first
// has its place in the table), and its plain and checked pictures.
constexpr std::array<TFormRow<TfLogin::TChoice>, 4> TfLogin::ChoiceRows(
    const char* page, TPlace first, const char* whenTrue, TTextKey trueText, const char* whenFalse,
    TTextKey falseText, const char* radio, const char* radioChecked) {
  const TPlace second =
      first.top == 0 ? TPlace{} : TPlace{first.left, first.top + kChoiceStep, 0, 0};
  return {{
      {&TChoice::whenTrue, whenTrue, ccLabel, page, first, trueText, kAtText},
      {&TChoice::whenFalse, whenFalse, ccLabel, page, second, falseText, kAtText},
      {&TChoice::plain, radio, ccPNGButton, page, {}, {}, kShown, kRadio},
      {&TChoice::checked, radioChecked, ccPNGButton, page, {}, {}, kShown, kRadioChecked},
  }};
}

// A check option of the last page: its label and its two pictures, which
// stand before it (PlaceControls).
constexpr std::array<TFormRow<TfLogin::TCheckOption>, 3> TfLogin::OptionRows(
    const char* label, TPlace place, TTextKey text, const char* plain, const char* checked) {
  return {{
      {&TCheckOption::label, label, ccLabel, "tsWizardPage4", place, text, kAtText},
      {&TCheckOption::plain, plain, ccPNGButton, "tsWizardPage4", {}, {}, kShown, kCheck},
      {&TCheckOption::checked,
       checked,
       ccPNGButton,
       "tsWizardPage4",
       {},
       {},
       kShown,
       kCheckChecked},
  }};
}

// An introduction page's header, picture and text; the picture is centred
// under the text (PlaceControls).
constexpr std::array<TFormRow<TfLogin::TIntroduction>, 3> TfLogin::IntroductionRows(
    const char* page, const char* header, TTextKey headerText, const char* picture,
    const char* pictureName, const char* text) {
  return {{
      {&TIntroduction::header, header, ccLabel, page, kTitle, headerText, kAtText},
      {&TIntroduction::picture, picture, ccImage, page, {}, {}, kShown, pictureName},
      {&TIntroduction::text, text, ccLabel, page, kIntroductionText, {}, kShown},
  }};
}

void TfLogin::Build(std::span<const TFormRow<TfLogin>> rows) {
  FBuilder->Build(*this, rows);
  for (const TFormRow<TfLogin>& row : rows) Dress(FBuilder->Find(row.name), row.Spec());
}

template <class Group>
void TfLogin::BuildGroup(Group& group, std::span<const TFormRow<Group>> rows,
                         const std::string& suffix) {
  FBuilder->BuildGroup(group, rows, suffix);
  for (const TFormRow<Group>& row : rows) Dress(FBuilder->Find(row.name + suffix), row.Spec());
}

// Labels are plain text drawn on the background, and report their clicks
// and hovers (eventFilter); links are blue and underlined only under the
// mouse; edits report Enter; picture buttons take the looks their row
// names, the plain buttons with their captions.
void TfLogin::Dress(QWidget* control, const TControlSpec& spec) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->installEventFilter(this);
    if (spec.cls == ccLinkLabel) {
      SetTextColour(label, QColor(30, 90, 180));
      QFont font = label->font();
      font.setUnderline(false);
      label->setFont(font);
    }
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->installEventFilter(this);
  } else if (auto* button = dynamic_cast<TsPNGButton*>(control)) {
    const std::string_view looks = spec.picture != nullptr ? spec.picture : kButton;
    SetLooks(button, LooksNamed(looks));
    if (looks == kButton) button->SetShowCaption(true);
  }
}

void TfLogin::MakeChoice(TChoice& choice, std::span<const TFormRow<TChoice>> rows,
                         void (TLoginController::*set)(bool)) {
  BuildGroup(choice, rows);
  for (QLabel* label : {choice.whenTrue, choice.whenFalse})
    label->setCursor(Qt::PointingHandCursor);
  choice.set = set;
  // The plain picture switches the choice; the checked one does nothing.
  choice.plain->OnMouseUp = [this, &choice](Qt::MouseButton button, const QPoint&) {
    if (button != Qt::LeftButton) return;
    if (TLoginController* controller = LoginController()) (controller->*choice.set)(!choice.value);
  };
}

void TfLogin::MakeCheckOption(TCheckOption& option, std::span<const TFormRow<TCheckOption>> rows,
                              bool checked) {
  BuildGroup(option, rows);
  option.label->setCursor(Qt::PointingHandCursor);
  option.plain->setVisible(!checked);
  option.checked->setVisible(checked);
  for (TsPNGButton* look : {option.plain, option.checked}) {
    look->OnMouseUp = [this, &option](Qt::MouseButton button, const QPoint&) {
      if (button == Qt::LeftButton) ToggleOption(option);
    };
  }
}

void TfLogin::MakeControls() {
  pcLogin = new TsPageControlEx(this);
  pcLogin->setObjectName("pcLogin");
  pcLogin->setDocumentMode(true);
  pcLogin->setStyleSheet("QTabWidget::pane { border: 0; background: transparent; }");
  FBuilder = std::make_unique<TFormBuilder>(this);
  FBuilder->SetPictures(PictureNamed);
  for (int index = 0; index < kLoginPageCount; ++index) {
    static const char* const kNames[kLoginPageCount] = {
        "tsStart",       "tsLogin",       "tsSignUp",        "tsPreviousInstall", "tsAccountType",
        "tsInstallType", "tsFolder",      "tsSelectFolders", "tsMissing",         "tsWizardPage1",
        "tsWizardPage2", "tsWizardPage3", "tsWizardPage4",   "tsRemindPass"};
    auto* page = new QWidget;
    page->setObjectName(kNames[index]);
    page->setAttribute(Qt::WA_TranslucentBackground);
    page->installEventFilter(this);
    pcLogin->addTab(page, kNames[index]);
    FPages[static_cast<std::size_t>(index)] = page;
    FBuilder->AddPlace(kNames[index], page);
  }
  pcLogin->SetShowTabs(false);
  MakeSharedControls();
  MakeStartPage();
  MakeLoginPage();
  MakeSignUpPage();
  MakeSetUpPages();
  MakeMissingPage();
  MakeIntroductionPages();
  MakeRemindPage();
}

// The background, the status line, the busy picture and the buttons that
// every page shows: made on the first page, moved to the active one
// (MoveSharedControls).
void TfLogin::MakeSharedControls() {
  static constexpr TFormRow<TfLogin> kRows[] = {
      {CONTROL(iLogin), ccImage, "tsStart", {}, {}, kShown, "background"},
      {CONTROL(iText), ccImage, "tsStart", {}, {}, kShown | cfHidden},
      {CONTROL(lPage), ccLabel, "tsStart", {}, {}, kShown},
      {CONTROL(lProcessingStatus), ccLabel, "tsStart", {}, {}, kShown | cfHidden},
      // Shown while it plays.
      {CONTROL(gaLoad), ccAnimation, "tsStart", {0, 0, 36, 36}, {}, kShown | cfHidden},
      {CONTROL(pngbBack), ccPNGButton, "tsStart", {}, {"Common", "Back"}, kShown, kButton},
      {CONTROL(pngbNext), ccPNGButton, "tsStart", {}, {"Common", "Next"}, kShown, kButton},
      {CONTROL(pngbExit), ccPNGButton, "tsStart", {}, {}, kShown, kClose},
  };
  Build(kRows);
  FQuoteLeft = pictures::QuoteLeft();
  FQuoteRight = pictures::QuoteRight();
  lPage->setAlignment(Qt::AlignCenter);
  FLoadFrames = DataModule().ilLoad;
  gaLoad->SetImages(FLoadFrames);
  // Dragging the background drags the window, and so do the pictures over it.
  for (QWidget* surface : std::initializer_list<QWidget*>{iLogin, iText, gaLoad}) {
    surface->installEventFilter(this);
  }
}

void TfLogin::MakeStartPage() {
  static constexpr TFormRow<TfLogin> kHeader[] = {
      {CONTROL(lStartHeader), ccLabel, "tsStart", kTitle, {}, kAtText},
  };
  static constexpr auto kChoice =
      ChoiceRows("tsStart", {kOptionLeft, 150}, "lLoginAccount", {kTexts, "loginExistingAccount"},
                 "lSignUp", {}, "pngbRadio", "pngbRadioChecked");
  static constexpr TFormRow<TfLogin> kHidden[] = {
      {CONTROL(lSYouCanLogin), ccLabel, "tsStart", {}, {}, kShown},
      {CONTROL(iSStar), ccImage, "tsStart", {}, {}, kShown},
  };
  Build(kHeader);
  MakeChoice(FLoginChoice, kChoice, &TLoginController::SetToLogin);
  Build(kHidden);
}

void TfLogin::MakeLoginPage() {
  static constexpr TFormRow<TfLogin> kRows[] = {
      {CONTROL(lLogInToCorvane), ccLabel, "tsLogin", kTitle, {}, kAtText},
      {CONTROL(lLogin), ccLabel, "tsLogin", {kCaptionLeft, kLoginTop + 4}, {}, kAtText},
      {CONTROL(eLogin),
       ccEdit,
       "tsLogin",
       {kFieldLeft, kLoginTop, kFieldWidth, kFieldHeight},
       {},
       kField},
      {CONTROL(lPassword),
       ccLabel,
       "tsLogin",
       {kCaptionLeft, kLoginTop + kRowHeight + 4},
       {},
       kAtText},
      {CONTROL(ePassword),
       ccEdit,
       "tsLogin",
       {kFieldLeft, kLoginTop + kRowHeight, kFieldWidth, kFieldHeight},
       {},
       kField | cfPassword},
      {CONTROL(lForgotPassword),
       ccLinkLabel,
       "tsLogin",
       {kFieldLeft, kLoginTop + 2 * kRowHeight},
       {kTexts, "forgotPassword"},
       kAtText},
      {CONTROL(wlResendConfirmation),
       ccLinkLabel,
       "tsLogin",
       {kFieldLeft + 160, kLoginTop + 2 * kRowHeight},
       {kTexts, "resendConfirmation"},
       kAtText},
      {CONTROL(lLYouCanLogin), ccLabel, "tsLogin", {kCaptionLeft, 80}, {}, kAtText},
      // The line for a user without an account, placed under the computer's
      // name (ArrangeComputerNameRow).
      {CONTROL(lNoAcc1), ccLabel, "tsLogin", {}, {}, kShown},
      {CONTROL(wlNoAccLink), ccLinkLabel, "tsLogin", {}, {kTexts, "NoAccLink"}, kAtText},
      {CONTROL(lNoAcc2), ccLabel, "tsLogin", {}, {kTexts, "NoAcc2"}, kAtText},
      {CONTROL(pSplit),
       ccPanel,
       "tsLogin",
       {kLeft, 280, pictures::kWidth - 2 * kLeft, 40},
       {},
       kShown | cfHidden},
      {CONTROL(iSplit), ccImage, "pSplit", {}, {}, kShown},
      {CONTROL(lSplit), ccLabel, "pSplit", {}, {}, kShown},
      {CONTROL(lLearnMore), ccLinkLabel, "pSplit", {}, {}, kShown},
      // The computer's name, moved to the sign-in or sign-up page when shown
      // (ArrangeComputerNameRow).
      {CONTROL(lComputerName), ccLabel, "tsLogin", {}, {}, kShown | cfHidden},
      {CONTROL(lComputerNameValue), ccLabel, "tsLogin", {}, {}, kShown | cfHidden},
      {CONTROL(lChange), ccLinkLabel, "tsLogin", {}, {}, kShown | cfHidden},
      {CONTROL(eComputerName),
       ccEdit,
       "tsLogin",
       {0, 0, kFieldWidth, kFieldHeight},
       {},
       kField | cfHidden},
  };
  Build(kRows);
}

void TfLogin::MakeSignUpPage() {
  constexpr auto caption = [](int row) {
    return TPlace{kCaptionLeft, kSignUpTop + row * kRowHeight + 4};
  };
  constexpr auto field = [](int row) {
    return TPlace{kFieldLeft, kSignUpTop + row * kRowHeight, kFieldWidth, kFieldHeight};
  };
  static constexpr TFormRow<TfLogin> kRows[] = {
      {CONTROL(lSignUpToCorvane), ccLabel, "tsSignUp", kTitle, {}, kAtText},
      {CONTROL(lFirstName), ccLabel, "tsSignUp", caption(0), {kTexts, "FirstName"}, kAtText},
      {CONTROL(eFirstName), ccEdit, "tsSignUp", field(0), {}, kField},
      {CONTROL(lLastName), ccLabel, "tsSignUp", caption(1), {kTexts, "LastName"}, kAtText},
      {CONTROL(eLastName), ccEdit, "tsSignUp", field(1), {}, kField},
      {CONTROL(lSignUpEmail), ccLabel, "tsSignUp", caption(2), {}, kAtText},
      {CONTROL(eSignUpEmail), ccEdit, "tsSignUp", field(2), {}, kField},
      {CONTROL(lSignUpPassword), ccLabel, "tsSignUp", caption(3), {}, kAtText},
      {CONTROL(eSignUpPassword), ccEdit, "tsSignUp", field(3), {}, kField | cfPassword},
      {CONTROL(lBySigningUp),
       ccLabel,
       "tsSignUp",
       {kFieldLeft, kSignUpTop + 4 * kRowHeight},
       {kTexts, "bySigningUp"},
       kAtText},
      // Right after the text before it (PlaceControls).
      {CONTROL(lTermsOfUse), ccLinkLabel, "tsSignUp", {}, {kTexts, "termsOfUse"}, kAtText},
  };
  Build(kRows);
}

void TfLogin::MakeSetUpPages() {
  static constexpr TFormRow<TfLogin> kPrevious[] = {
      {CONTROL(lPreviousInstall),
       ccLabel,
       "tsPreviousInstall",
       kTitle,
       {kTexts, "previousInstall"},
       kAtText},
      // Wrapped over the page; the choice follows it (PlaceControls).
      {CONTROL(lPIText1), ccLabel, "tsPreviousInstall", {}, {}, kShown},
  };
  static constexpr auto kRestore =
      ChoiceRows("tsPreviousInstall", {}, "lRestoreSync", {kTexts, "restoreSync"}, "lSetUpNewSync",
                 {kTexts, "setUpNewSync"}, "pngbPIRadio", "pngbPIRadioChecked");
  static constexpr TFormRow<TfLogin> kType[] = {
      {CONTROL(lInstallType), ccLabel, "tsInstallType", kTitle, {kTexts, "installType"}, kAtText},
  };
  static constexpr auto kStandard =
      ChoiceRows("tsInstallType", {kOptionLeft, 130}, "lStandard", {kTexts, "standard"}, "lCustom",
                 {kTexts, "custom"}, "pngbITRadio", "pngbITRadioChecked");
  static constexpr TFormRow<TfLogin> kFolderHeader[] = {
      {CONTROL(lFolderHeader), ccLabel, "tsFolder", kTitle, {}, kAtText},
  };
  static constexpr auto kFolder =
      ChoiceRows("tsFolder", {kOptionLeft, 100}, "lInstallFolderIn", {}, "lChooseWhereToPut", {},
                 "pngbFRadio", "pngbFRadioChecked");
  // Under the second choice (PlaceFolderLocation).
  static constexpr TFormRow<TfLogin> kFolderLocation[] = {
      {CONTROL(eFolderLocation), ccEdit, "tsFolder", {0, 0, 330, kFieldHeight}, {}, kField},
      {CONTROL(pngbChange), ccPNGButton, "tsFolder", {}, {}, kShown, kButton},
  };
  static constexpr TFormRow<TfLogin> kSelectHeader[] = {
      {CONTROL(lSelectFoldersHeader),
       ccLabel,
       "tsSelectFolders",
       kTitle,
       {"AccountForm", "selectFoldersCaption"},
       kAtText},
  };
  // The second choice wraps before its button (ArrangeRadioPair).
  static constexpr auto kAllFolders =
      ChoiceRows("tsSelectFolders", {kOptionLeft, 130}, "lAllFolders", {kTexts, "allFolders"},
                 "lSelectFolders", {}, "pngbSFRadio", "pngbSFRadioChecked");
  static constexpr TFormRow<TfLogin> kSelect[] = {
      {CONTROL(pngbSelect), ccPNGButton, "tsSelectFolders", {}, {}, kShown, kButton},
  };
  Build(kPrevious);
  MakeChoice(FRestoreChoice, kRestore, &TLoginController::SetToRestore);
  Build(kType);
  MakeChoice(FStandardChoice, kStandard, &TLoginController::SetToStandard);
  Build(kFolderHeader);
  MakeChoice(FFolderChoice, kFolder, &TLoginController::SetToDefaultFolder);
  // The default folder's path may wrap over several lines.
  FFolderChoice.whenTrue->setWordWrap(true);
  Build(kFolderLocation);
  Build(kSelectHeader);
  MakeChoice(FAllFoldersChoice, kAllFolders, &TLoginController::SetToAllFolders);
  Build(kSelect);
}

void TfLogin::MakeMissingPage() {
  static constexpr TFormRow<TfLogin> kHeader[] = {
      {CONTROL(lFolderMissing), ccLabel, "tsMissing", kTitle, {}, kAtText},
  };
  // Seven paragraphs, lMText1 to lMText7, stacked over the page (PlaceControls).
  static constexpr TFormRow<TParagraph> kParagraph[] = {
      {&TParagraph::text, "lMText", ccLabel, "tsMissing", {}, {}, kShown},
  };
  // After the third paragraph.
  static constexpr TFormRow<TfLogin> kLocation[] = {
      {CONTROL(eMissingFolderLocation), ccEdit, "tsMissing", {0, 0, 380, kFieldHeight}, {}, kField},
      {CONTROL(pngbMissingChange), ccPNGButton, "tsMissing", {}, {}, kShown, kButton},
  };
  Build(kHeader);
  for (std::size_t i = 0; i < lMText.size(); ++i) {
    TParagraph paragraph;
    BuildGroup(paragraph, std::span<const TFormRow<TParagraph>>(kParagraph), std::to_string(i + 1));
    lMText[i] = paragraph.text;
  }
  Build(kLocation);
}

void TfLogin::MakeIntroductionPages() {
  static constexpr std::array<std::array<TFormRow<TIntroduction>, 3>, 4> kPages = {
      IntroductionRows("tsWizardPage1", "liWPage1HeaderText", {}, "iWPage1", "introduction1",
                       "lWPage1Text1"),
      IntroductionRows("tsWizardPage2", "liWPage2HeaderText", {kTexts, "liWPage2HeaderText"},
                       "iWPage2", "introduction2", "lWPage2Text1"),
      IntroductionRows("tsWizardPage3", "liWPage3HeaderText", {kTexts, "liWPage3HeaderText"},
                       "iWPage3", "introduction3", "lWPage3Text1"),
      IntroductionRows("tsWizardPage4", "liWPage4HeaderText", {kTexts, "liWPage4HeaderText"},
                       "iWPage4", "introduction4", "lWPage4Text1"),
  };
  static constexpr TFormRow<TfLogin> kFirst[] = {
      {CONTROL(iWPage1Header), ccImage, "tsWizardPage1", {kTitleLeft, 16}, {}, kShown, "header1"},
      {CONTROL(iStar), ccImage, "tsWizardPage1", {}, {}, kShown},
      {CONTROL(lWPage1Text2), ccLabel, "tsWizardPage1", {}, {}, kShown},
  };
  static constexpr TFormRow<TfLogin> kLastHeader[] = {
      {CONTROL(iWPage4Header), ccImage, "tsWizardPage4", {kTitleLeft, 16}, {}, kShown, "header4"},
  };
  static constexpr auto kOpenFolder =
      OptionRows("lOpenFolder", {kOptionLeft, 305}, {}, "pngbOpenFolder", "pngbOpenFolderChecked");
  static constexpr auto kSearchMedia =
      OptionRows("lSearchMedia", {kOptionLeft, 335}, {kTexts, "SearchMedia"}, "pngbSearchMedia",
                 "pngbSearchMediaChecked");
  static constexpr TFormRow<TfLogin> kFinish[] = {
      {CONTROL(pngbFinish),
       ccPNGButton,
       "tsWizardPage4",
       {},
       {"WelcomeForm", "Finish"},
       kShown,
       kButton},
  };
  for (std::size_t i = 0; i < FIntroductions.size(); ++i) {
    BuildGroup(FIntroductions[i], std::span<const TFormRow<TIntroduction>>(kPages[i]));
  }
  Build(kFirst);
  Build(kLastHeader);
  MakeCheckOption(FOpenFolder, kOpenFolder, true);
  MakeCheckOption(FSearchMedia, kSearchMedia, false);
  Build(kFinish);
}

void TfLogin::MakeRemindPage() {
  static constexpr TFormRow<TfLogin> kRows[] = {
      {CONTROL(lForgotPassHeader),
       ccLabel,
       "tsRemindPass",
       kTitle,
       {kTexts, "ForgotPass"},
       kAtText},
      {CONTROL(lEMailPass), ccLabel, "tsRemindPass", {}, {}, kShown},
      {CONTROL(eEMailPass),
       ccEdit,
       "tsRemindPass",
       {kLeft, 140, kFieldWidth, kFieldHeight},
       {},
       kField},
      // Right after its field (PlaceControls).
      {CONTROL(bEMailPass), ccPNGButton, "tsRemindPass", {}, {"Common", "OK"}, kShown, kButton},
      {CONTROL(lFollowInstruction),
       ccLabel,
       "tsRemindPass",
       {},
       {kTexts, "FollowInstruction"},
       kShown},
      {CONTROL(lReturnToLogin),
       ccLinkLabel,
       "tsRemindPass",
       {kLeft, 180},
       {kTexts, "ReturnToLogin"},
       kAtText},
  };
  Build(kRows);
}

#undef CONTROL

// ---- Layout ----

void TfLogin::ApplyFonts() {
  const auto fonts = WindowFonts();
  if (!fonts) return;
  const QFont control = ToQFont(fonts->controlFont());
  const QFont header = ToQFont(fonts->headerFont());
  const QFont text = ToQFont(fonts->textFont());
  for (QLabel* label : findChildren<QLabel*>()) label->setFont(control);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setFont(control);
  for (QLabel* title : {lStartHeader, lFolderHeader, lLogInToCorvane, lSignUpToCorvane,
                        lPreviousInstall, lInstallType, lSelectFoldersHeader, lFolderMissing,
                        lForgotPassHeader, FIntroductions[0].header, FIntroductions[1].header,
                        FIntroductions[2].header, FIntroductions[3].header}) {
    title->setFont(header);
    SetTextColour(title, Qt::white);
  }
  for (QLabel* paragraph : lMText) paragraph->setFont(text);
  lPIText1->setFont(text);
  const QFont process = ToQFont(fonts->processFont());
  lProcessingStatus->setFont(process);
  lPage->setFont(process);
  // The picture buttons are no Qt meta-object class of their own.
  for (QWidget* widget : findChildren<QWidget*>()) {
    auto* button = dynamic_cast<TsPNGButton*>(widget);
    if (button != nullptr && button->ShowCaption()) button->SetProgramFont(fonts->loginButton());
  }
}

// The first choice's place and the second's a step below it.
void TfLogin::PlaceChoice(const TChoice& choice, int left, int top) {
  choice.whenTrue->move(left, top);
  choice.whenFalse->move(left, top + kChoiceStep);
}

// The second choice stands a step below the first, or below its last line
// when a long text (the default folder's path) wraps over more.
void TfLogin::PlaceSecondChoice(const TChoice& choice) {
  const int step = std::max(kChoiceStep, choice.whenTrue->height() + 6);
  choice.whenFalse->move(choice.whenFalse->x(), choice.whenTrue->y() + step);
}

// The folder's own location and its button under the second choice.
void TfLogin::PlaceFolderLocation() {
  Place(eFolderLocation, kOptionLeft, FFolderChoice.whenFalse->y() + 32);
  Place(pngbChange, eFolderLocation->x() + eFolderLocation->width() + 10, eFolderLocation->y());
}

void TfLogin::ArrangeRadioPair(TChoice& choice, bool value) {
  choice.value = value;
  const auto fonts = WindowFonts();
  if (fonts) {
    choice.whenTrue->setFont(ToQFont(value ? fonts->boldControlFont() : fonts->controlFont()));
    choice.whenFalse->setFont(ToQFont(value ? fonts->controlFont() : fonts->boldControlFont()));
  }
  for (QLabel* label : {choice.whenTrue, choice.whenFalse}) {
    if (label == FAllFoldersChoice.whenFalse) continue;
    if (label->wordWrap()) {
      label->setMinimumSize(0, 0);
      label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    label->adjustSize();
    // A wrapped text (the default folder's path) ends at the wrap width.
    if (label->wordWrap() && label->x() + label->width() > FWrapWidth) {
      Wrap(label, label->x(), label->y(), FWrapWidth - label->x());
    }
  }
  PlaceSecondChoice(choice);
  if (choice.whenFalse == FAllFoldersChoice.whenFalse) {
    // The choice of selected folders wraps before its button.
    QLabel* label = choice.whenFalse;
    const int width = FWrapWidth - pngbSelect->width() - label->x();
    Wrap(label, label->x(), label->y(), std::max(width, 40));
    pngbSelect->move(label->x() + label->width() + 5,
                     label->y() + (label->height() - pngbSelect->height()) / 2);
  }
  QLabel* chosen = value ? choice.whenTrue : choice.whenFalse;
  QLabel* other = value ? choice.whenFalse : choice.whenTrue;
  const auto centre = [](TsPNGButton* picture, QLabel* label) {
    picture->move(label->x() - picture->width() - 8,
                  label->y() + (label->height() - picture->height()) / 2);
    picture->show();
  };
  centre(choice.checked, chosen);
  centre(choice.plain, other);
}

void TfLogin::PlaceControls() {
  const int width = pictures::kWidth;
  for (TsPNGButton* button :
       {pngbBack, pngbNext, pngbFinish, pngbChange, pngbMissingChange, pngbSelect, bEMailPass}) {
    FitCaption(button);
  }
  // The titles in the program's fonts.
  for (QLabel* title :
       {lStartHeader, lFolderHeader, lLogInToCorvane, lSignUpToCorvane, lPreviousInstall,
        lInstallType, lSelectFoldersHeader, lFolderMissing, lForgotPassHeader}) {
    title->adjustSize();
  }
  // Start.
  ArrangeRadioPair(FLoginChoice, FLoginChoice.value);
  // Sign-up.
  Place(lTermsOfUse, lBySigningUp->x() + lBySigningUp->width() + 4, lBySigningUp->y());
  // Previous installation.
  Wrap(lPIText1, kLeft, 90, FWrapWidth - kLeft);
  PlaceChoice(FRestoreChoice, kOptionLeft, lPIText1->y() + lPIText1->height() + 30);
  ArrangeRadioPair(FRestoreChoice, FRestoreChoice.value);
  // Install type.
  ArrangeRadioPair(FStandardChoice, FStandardChoice.value);
  // Folder.
  ArrangeRadioPair(FFolderChoice, FFolderChoice.value);
  PlaceFolderLocation();
  // Select folders.
  ArrangeRadioPair(FAllFoldersChoice, FAllFoldersChoice.value);
  // Missing folder: the paragraphs, the location after the third.
  int top = 82;
  for (std::size_t i = 0; i < lMText.size(); ++i) {
    Wrap(lMText[i], kLeft, top, width - 2 * kLeft);
    top += lMText[i]->height() + 4;
    if (i == 2) {
      Place(eMissingFolderLocation, kLeft, top);
      Place(pngbMissingChange, kLeft + eMissingFolderLocation->width() + 10, top);
      top += 30;
    }
  }
  // Introduction pages: each picture centred.
  for (std::size_t i = 0; i < FIntroductions.size(); ++i) {
    const TIntroduction& page = FIntroductions[i];
    page.header->adjustSize();
    page.picture->move((width - page.picture->width()) / 2, i == 3 ? 150 : 200);
  }
  // The check options' pictures before their labels.
  for (TCheckOption* option : {&FOpenFolder, &FSearchMedia}) {
    option->label->adjustSize();
    for (TsPNGButton* look : {option->plain, option->checked}) {
      look->move(option->label->x() - look->width() - 8,
                 option->label->y() + (option->label->height() - look->height()) / 2);
    }
  }
  // Password reminder.
  Wrap(lEMailPass, kLeft, 90, width - 2 * kLeft);
  Place(bEMailPass, eEMailPass->x() + eEMailPass->width() + 10, eEMailPass->y());
  Wrap(lFollowInstruction, kLeft, 90, width - 2 * kLeft);
  PlaceSharedControls();
}

void TfLogin::PlaceSharedControls() {
  const int width = pictures::kWidth;
  pngbExit->move(width - pngbExit->width() - 10, 10);
  const int centre = width / 2;
  gaLoad->move(centre - gaLoad->width() / 2, kButtonTop - 6);
  lPage->adjustSize();
  lPage->move(centre - lPage->width() / 2, kButtonTop + (pngbNext->height() - lPage->height()) / 2);
  const QWidget* middle = lPage->text().isEmpty() ? static_cast<QWidget*>(gaLoad) : lPage;
  pngbBack->move(middle->x() - 20 - pngbBack->width(), kButtonTop);
  pngbNext->move(middle->x() + middle->width() + 20, kButtonTop);
  if (pngbFinish != nullptr) pngbFinish->move(pngbNext->pos());
}

// The shared controls belong to the active page.
void TfLogin::MoveSharedControls() {
  QWidget* page = pcLogin->currentWidget();
  if (page == nullptr) return;
  for (QWidget* shared : std::initializer_list<QWidget*>{
           iLogin, iText, pngbBack, pngbNext, pngbExit, lPage, gaLoad, lProcessingStatus}) {
    const bool visible = shared->isVisibleTo(shared->parentWidget());
    shared->setParent(page);
    shared->setVisible(visible);
  }
  iLogin->lower();
  for (QWidget* front : std::initializer_list<QWidget*>{pngbBack, pngbNext, pngbExit, lPage, gaLoad,
                                                        lProcessingStatus}) {
    front->raise();
  }
}

}  // namespace vexil
