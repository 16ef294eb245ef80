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
#include "app/forms/QtFonts.h"
#include "app/login/LoginController.h"
#include "foundation/InterfaceController.h"
#include "windows/login/Login.h"
#include "windows/login/LoginPictures.h"

namespace vexil {
namespace {

namespace pictures = LoginPictures;
using P = TLoginFormPage;

constexpr int kLeft = 40;
constexpr int kFieldLeft = 190;
constexpr int kFieldWidth = 300;
constexpr int kRowHeight = 34;
constexpr int kTitleTop = 22;
constexpr int kButtonTop = pictures::kHeight - 45;
constexpr int kChoiceLeft = 80;
constexpr int kChoiceStep = 40;  // from a choice's first label to its second

void SetLooks(TsCustomPNGButton* button, const pictures::TLooks& looks) {
  button->SetPngImgUp(looks[0]);
  button->SetPngImgHot(looks[1]);
  button->SetPngImgDown(looks[2]);
  button->SetPngImgDisable(looks[3]);
  button->setFixedSize(looks[0].size());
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

QLabel* TfLogin::MakeLabel(QWidget* page, const char* name) {
  auto* label = new QLabel(page);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->installEventFilter(this);
  return label;
}

QLabel* TfLogin::MakeLink(QWidget* page, const char* name) {
  QLabel* link = MakeLabel(page, name);
  link->setCursor(Qt::PointingHandCursor);
  SetTextColour(link, QColor(30, 90, 180));
  return link;
}

QLineEdit* TfLogin::MakeEdit(QWidget* page, const char* name, bool secret) {
  auto* edit = new QLineEdit(page);
  edit->setObjectName(name);
  edit->setFixedSize(kFieldWidth, 24);
  if (secret) edit->setEchoMode(QLineEdit::Password);
  edit->installEventFilter(this);
  return edit;
}

TsPNGButton* TfLogin::MakeButton(QWidget* page, const char* name) {
  auto* button = new TsPNGButton(page);
  button->setObjectName(name);
  SetLooks(button, pictures::Button());
  button->SetShowCaption(true);
  return button;
}

TsPNGButton* TfLogin::MakeRadio(QWidget* page, const char* name, bool checked) {
  auto* radio = new TsPNGButton(page);
  radio->setObjectName(name);
  SetLooks(radio, pictures::RadioLooks(checked));
  return radio;
}

void TfLogin::MakeChoice(TChoice& choice, QWidget* page, const char* whenTrue,
                         const char* whenFalse, const char* radio,
                         void (TLoginController::*set)(bool)) {
  choice.whenTrue = MakeLabel(page, whenTrue);
  choice.whenFalse = MakeLabel(page, whenFalse);
  for (QLabel* label : {choice.whenTrue, choice.whenFalse})
    label->setCursor(Qt::PointingHandCursor);
  choice.plain = MakeRadio(page, radio, false);
  choice.checked = MakeRadio(page, (std::string(radio) + "Checked").c_str(), true);
  choice.set = set;
  // The plain picture switches the choice; the checked one does nothing.
  choice.plain->OnMouseUp = [this, &choice](Qt::MouseButton button, const QPoint&) {
    if (button != Qt::LeftButton) return;
    if (TLoginController* controller = LoginController()) (controller->*choice.set)(!choice.value);
  };
}

void TfLogin::MakeCheckOption(TCheckOption& option, QWidget* page, const char* label,
                              const char* picture, bool checked) {
  option.label = MakeLabel(page, label);
  option.label->setCursor(Qt::PointingHandCursor);
  option.plain = new TsPNGButton(page);
  option.plain->setObjectName(picture);
  SetLooks(option.plain, pictures::CheckLooks(false));
  option.checked = new TsPNGButton(page);
  option.checked->setObjectName((std::string(picture) + "Checked").c_str());
  SetLooks(option.checked, pictures::CheckLooks(true));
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

void TfLogin::MakeSharedControls() {
  QWidget* first = FPages[0];
  iLogin = new TImage(first);
  iLogin->setObjectName("iLogin");
  iLogin->SetPicture(pictures::Background());
  iLogin->resize(iLogin->Picture().size());
  iLogin->installEventFilter(this);
  iText = new TImage(first);
  iText->setObjectName("iText");
  iText->installEventFilter(this);
  iText->hide();
  FQuoteLeft = pictures::QuoteLeft();
  FQuoteRight = pictures::QuoteRight();
  lPage = MakeLabel(first, "lPage");
  lPage->setAlignment(Qt::AlignCenter);
  lProcessingStatus = MakeLabel(first, "lProcessingStatus");
  lProcessingStatus->hide();
  FLoadFrames = DataModule().ilLoad;
  gaLoad = new TsAnimatedImage(first);
  gaLoad->setObjectName("gaLoad");
  gaLoad->SetImages(FLoadFrames);
  gaLoad->resize(36, 36);
  gaLoad->installEventFilter(this);
  gaLoad->hide();  // shown while it plays
  pngbBack = MakeButton(first, "pngbBack");
  pngbNext = MakeButton(first, "pngbNext");
  pngbExit = new TsPNGButton(first);
  pngbExit->setObjectName("pngbExit");
  SetLooks(pngbExit, pictures::CloseButton());
}

void TfLogin::MakeStartPage() {
  QWidget* page = FPages[static_cast<int>(P::lfpStart)];
  lStartHeader = MakeLabel(page, "lStartHeader");
  MakeChoice(FLoginChoice, page, "lLoginAccount", "lSignUp", "pngbRadio",
             &TLoginController::SetToLogin);
  lSYouCanLogin = MakeLabel(page, "lSYouCanLogin");
  iSStar = new TImage(page);
  iSStar->setObjectName("iSStar");
}

void TfLogin::MakeLoginPage() {
  QWidget* page = FPages[static_cast<int>(P::lfpLogin)];
  lLogInToCorvane = MakeLabel(page, "lLogInToCorvane");
  lLogin = MakeLabel(page, "lLogin");
  eLogin = MakeEdit(page, "eLogin");
  lPassword = MakeLabel(page, "lPassword");
  ePassword = MakeEdit(page, "ePassword", true);
  lForgotPassword = MakeLink(page, "lForgotPassword");
  wlResendConfirmation = MakeLink(page, "wlResendConfirmation");
  lLYouCanLogin = MakeLabel(page, "lLYouCanLogin");
  lNoAcc1 = MakeLabel(page, "lNoAcc1");
  wlNoAccLink = MakeLink(page, "wlNoAccLink");
  lNoAcc2 = MakeLabel(page, "lNoAcc2");
  pSplit = new QWidget(page);
  pSplit->setObjectName("pSplit");
  iSplit = new TImage(pSplit);
  iSplit->setObjectName("iSplit");
  lSplit = MakeLabel(pSplit, "lSplit");
  lLearnMore = MakeLink(pSplit, "lLearnMore");
  pSplit->hide();
  lComputerName = MakeLabel(page, "lComputerName");
  lComputerNameValue = MakeLabel(page, "lComputerNameValue");
  lChange = MakeLink(page, "lChange");
  eComputerName = MakeEdit(page, "eComputerName");
  for (QWidget* row :
       std::initializer_list<QWidget*>{lComputerName, lComputerNameValue, lChange, eComputerName}) {
    row->hide();
  }
}

void TfLogin::MakeSignUpPage() {
  QWidget* page = FPages[static_cast<int>(P::lfpSignUp)];
  lSignUpToCorvane = MakeLabel(page, "lSignUpToCorvane");
  lFirstName = MakeLabel(page, "lFirstName");
  eFirstName = MakeEdit(page, "eFirstName");
  lLastName = MakeLabel(page, "lLastName");
  eLastName = MakeEdit(page, "eLastName");
  lSignUpEmail = MakeLabel(page, "lSignUpEmail");
  eSignUpEmail = MakeEdit(page, "eSignUpEmail");
  lSignUpPassword = MakeLabel(page, "lSignUpPassword");
  eSignUpPassword = MakeEdit(page, "eSignUpPassword", true);
  lBySigningUp = MakeLabel(page, "lBySigningUp");
  lTermsOfUse = MakeLink(page, "lTermsOfUse");
}

void TfLogin::MakeSetUpPages() {
  QWidget* previous = FPages[static_cast<int>(P::lfpPreviousInstall)];
  lPreviousInstall = MakeLabel(previous, "lPreviousInstall");
  lPIText1 = MakeLabel(previous, "lPIText1");
  MakeChoice(FRestoreChoice, previous, "lRestoreSync", "lSetUpNewSync", "pngbPIRadio",
             &TLoginController::SetToRestore);
  QWidget* type = FPages[static_cast<int>(P::lfpInstallType)];
  lInstallType = MakeLabel(type, "lInstallType");
  MakeChoice(FStandardChoice, type, "lStandard", "lCustom", "pngbITRadio",
             &TLoginController::SetToStandard);
  QWidget* folder = FPages[static_cast<int>(P::lfpFolder)];
  lFolderHeader = MakeLabel(folder, "lFolderHeader");
  MakeChoice(FFolderChoice, folder, "lInstallFolderIn", "lChooseWhereToPut", "pngbFRadio",
             &TLoginController::SetToDefaultFolder);
  eFolderLocation = MakeEdit(folder, "eFolderLocation");
  eFolderLocation->setFixedWidth(330);
  pngbChange = MakeButton(folder, "pngbChange");
  QWidget* select = FPages[static_cast<int>(P::lfpSelectFolders)];
  lSelectFoldersHeader = MakeLabel(select, "lSelectFoldersHeader");
  MakeChoice(FAllFoldersChoice, select, "lAllFolders", "lSelectFolders", "pngbSFRadio",
             &TLoginController::SetToAllFolders);
  pngbSelect = MakeButton(select, "pngbSelect");
}

void TfLogin::MakeMissingPage() {
  QWidget* page = FPages[static_cast<int>(P::lfpMissing)];
  lFolderMissing = MakeLabel(page, "lFolderMissing");
  for (std::size_t i = 0; i < lMText.size(); ++i) {
    lMText[i] = MakeLabel(page, ("lMText" + std::to_string(i + 1)).c_str());
  }
  eMissingFolderLocation = MakeEdit(page, "eMissingFolderLocation");
  eMissingFolderLocation->setFixedWidth(380);
  pngbMissingChange = MakeButton(page, "pngbMissingChange");
}

void TfLogin::MakeIntroductionPages() {
  for (int n = 1; n <= 4; ++n) {
    QWidget* page = FPages[static_cast<int>(P::lfpWizardPage1) + n - 1];
    const std::string number = std::to_string(n);
    const auto i = static_cast<std::size_t>(n - 1);
    liHeaderText[i] = MakeLabel(page, ("liWPage" + number + "HeaderText").c_str());
    iPicture[i] = new TImage(page);
    iPicture[i]->setObjectName(("iWPage" + number).c_str());
    iPicture[i]->SetPicture(pictures::IntroductionPicture(n));
    iPicture[i]->resize(iPicture[i]->Picture().size());
    lWText[i] = MakeLabel(page, ("lWPage" + number + "Text1").c_str());
  }
  QWidget* first = FPages[static_cast<int>(P::lfpWizardPage1)];
  QWidget* last = FPages[static_cast<int>(P::lfpWizardPage4)];
  iWPage1Header = new TImage(first);
  iWPage1Header->setObjectName("iWPage1Header");
  iWPage1Header->SetPicture(pictures::HeaderPicture(1));
  iWPage1Header->resize(iWPage1Header->Picture().size());
  iStar = new TImage(first);
  iStar->setObjectName("iStar");
  lWPage1Text2 = MakeLabel(first, "lWPage1Text2");
  iWPage4Header = new TImage(last);
  iWPage4Header->setObjectName("iWPage4Header");
  iWPage4Header->SetPicture(pictures::HeaderPicture(4));
  iWPage4Header->resize(iWPage4Header->Picture().size());
  MakeCheckOption(FOpenFolder, last, "lOpenFolder", "pngbOpenFolder", true);
  MakeCheckOption(FSearchMedia, last, "lSearchMedia", "pngbSearchMedia", false);
  pngbFinish = MakeButton(last, "pngbFinish");
}

void TfLogin::MakeRemindPage() {
  QWidget* page = FPages[kRemindPasswordPage];
  lForgotPassHeader = MakeLabel(page, "lForgotPassHeader");
  lEMailPass = MakeLabel(page, "lEMailPass");
  eEMailPass = MakeEdit(page, "eEMailPass");
  bEMailPass = MakeButton(page, "bEMailPass");
  lFollowInstruction = MakeLabel(page, "lFollowInstruction");
  lReturnToLogin = MakeLink(page, "lReturnToLogin");
}

// ---- Layout ----

void TfLogin::ApplyFonts() {
  const auto fonts = WindowFonts();
  if (!fonts) return;
  const QFont control = ToQFont(fonts->controlFont());
  const QFont header = ToQFont(fonts->headerFont());
  const QFont text = ToQFont(fonts->textFont());
  for (QLabel* label : findChildren<QLabel*>()) label->setFont(control);
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setFont(control);
  for (QLabel* title :
       {lStartHeader, lFolderHeader, lLogInToCorvane, lSignUpToCorvane, lPreviousInstall,
        lInstallType, lSelectFoldersHeader, lFolderMissing, lForgotPassHeader, liHeaderText[0],
        liHeaderText[1], liHeaderText[2], liHeaderText[3]}) {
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
  Place(eFolderLocation, kChoiceLeft + 20, FFolderChoice.whenFalse->y() + 32);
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
  for (QLabel* title :
       {lStartHeader, lFolderHeader, lLogInToCorvane, lSignUpToCorvane, lPreviousInstall,
        lInstallType, lSelectFoldersHeader, lFolderMissing, lForgotPassHeader}) {
    title->adjustSize();
    title->move(30, kTitleTop);
  }
  // Start.
  PlaceChoice(FLoginChoice, kChoiceLeft + 20, 150);
  ArrangeRadioPair(FLoginChoice, FLoginChoice.value);
  // Sign-in.
  const int loginTop = 105;
  Place(lLogin, kLeft + 20, loginTop + 4);
  Place(eLogin, kFieldLeft, loginTop);
  Place(lPassword, kLeft + 20, loginTop + kRowHeight + 4);
  Place(ePassword, kFieldLeft, loginTop + kRowHeight);
  Place(lForgotPassword, kFieldLeft, loginTop + 2 * kRowHeight);
  Place(wlResendConfirmation, kFieldLeft + 160, loginTop + 2 * kRowHeight);
  Place(lLYouCanLogin, kLeft + 20, 80);
  pSplit->setGeometry(kLeft, 280, width - 2 * kLeft, 40);
  // Sign-up.
  const int signUpTop = 90;
  const std::array<std::pair<QLabel*, QLineEdit*>, 4> rows = {std::pair{lFirstName, eFirstName},
                                                              {lLastName, eLastName},
                                                              {lSignUpEmail, eSignUpEmail},
                                                              {lSignUpPassword, eSignUpPassword}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int top = signUpTop + static_cast<int>(i) * kRowHeight;
    Place(rows[i].first, kLeft + 20, top + 4);
    Place(rows[i].second, kFieldLeft, top);
  }
  Place(lBySigningUp, kFieldLeft, signUpTop + 4 * kRowHeight);
  Place(lTermsOfUse, kFieldLeft + lBySigningUp->width() + 4, signUpTop + 4 * kRowHeight);
  // Previous installation.
  Wrap(lPIText1, kLeft, 90, FWrapWidth - kLeft);
  PlaceChoice(FRestoreChoice, kChoiceLeft + 20, lPIText1->y() + lPIText1->height() + 30);
  ArrangeRadioPair(FRestoreChoice, FRestoreChoice.value);
  // Install type.
  PlaceChoice(FStandardChoice, kChoiceLeft + 20, 130);
  ArrangeRadioPair(FStandardChoice, FStandardChoice.value);
  // Folder.
  PlaceChoice(FFolderChoice, kChoiceLeft + 20, 100);
  FFolderChoice.whenTrue->setWordWrap(true);
  ArrangeRadioPair(FFolderChoice, FFolderChoice.value);
  PlaceFolderLocation();
  // Select folders.
  PlaceChoice(FAllFoldersChoice, kChoiceLeft + 20, 130);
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
  // Introduction pages.
  for (std::size_t i = 0; i < 4; ++i) {
    liHeaderText[i]->adjustSize();
    liHeaderText[i]->move(30, kTitleTop);
    lWText[i]->move(kLeft, 90);
    lWText[i]->setFixedWidth(width - 2 * kLeft);
    iPicture[i]->move((width - iPicture[i]->width()) / 2, i == 3 ? 150 : 200);
  }
  iWPage1Header->move(30, 16);
  iWPage4Header->move(30, 16);
  Place(FOpenFolder.label, kChoiceLeft + 20, 305);
  Place(FSearchMedia.label, kChoiceLeft + 20, 335);
  for (TCheckOption* option : {&FOpenFolder, &FSearchMedia}) {
    option->label->adjustSize();
    for (TsPNGButton* look : {option->plain, option->checked}) {
      look->move(option->label->x() - look->width() - 8,
                 option->label->y() + (option->label->height() - look->height()) / 2);
    }
  }
  // Password reminder.
  Wrap(lEMailPass, kLeft, 90, width - 2 * kLeft);
  Place(eEMailPass, kLeft, 140);
  Place(bEMailPass, kLeft + eEMailPass->width() + 10, 140);
  Wrap(lFollowInstruction, kLeft, 90, width - 2 * kLeft);
  Place(lReturnToLogin, kLeft, 180);
  PlaceSharedControls();
}

void TfLogin::PlaceSharedControls() {
  const int width = pictures::kWidth;
  iLogin->move(0, 0);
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
