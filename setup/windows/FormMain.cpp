/*
 * Puts a window around TSetupWizard: clicks, close requests and bus messages go to the wizard,
 * which answers through the ISetupWizardForm methods by switching sheets and setting buttons. The
 * window makes no decision about page order itself. It has to be constructed first, then Create
 * asks for the language, and ShowWizard makes the pages and shows the first one.
 */
#include "setup/windows/FormMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "app/forms/FormBorder.h"
#include "setup/InstallThreads.h"
#include "setup/SetupPages.h"
#include "setup/windows/SetupPageForms.h"

namespace vexil::setup {
namespace {

// The least width of a button; SetButtonCaptions may widen all of them.
constexpr int kButtonWidth = 75;

}  // namespace

TFormMain::TFormMain(bool installer,
                     std::function<std::unique_ptr<ISetupCallbacks>(TFormMain&)> makeCallbacks)
    : FInstaller(installer) {
  setObjectName("TFormMain");
  SetFormBorder(this, {TFormBorderStyle::bsSingle, biSystemMenu | biMinimize});
  setFixedSize(497, 360);
  PC_Main = new QStackedWidget(this);
  PC_Main->setGeometry(0, 0, kPageWidth, kPageHeight);
  BevelMain = new QFrame(this);
  BevelMain->setFrameShape(QFrame::HLine);
  BevelMain->setGeometry(0, kPageHeight, 497, 2);
  ButtonPrev = new QPushButton("< Prev", this);
  ButtonNext = new QPushButton("Next >", this);
  // Install and Finish share Next's place.
  ButtonInstall = new QPushButton("Install", this);
  ButtonFinish = new QPushButton("Finish", this);
  for (QPushButton* button : {ButtonInstall, ButtonFinish}) button->hide();
  ButtonCancel = new QPushButton("Cancel", this);
  PlaceButtons(kButtonWidth);
  // Made before the callbacks because makeCallbacks may ask for the handle. FWizard does not exist
  // yet at that point, so a message arriving early is answered with 0.
  FHandle = Bus().CreateWindow(MainLoop(), [this](Message& message) -> LResult {
    if (!FWizard) return 0;
    // Only the page change is put off; a result message goes through at once, so it is already
    // kept when the posted change comes round again.
    if (message.msg == WM_SETUP_CHANGEPAGE && FWizard->InPageChange()) {
      // Again once the page being shown is current.
      Bus().PostMessage(FHandle, message.msg, message.wParam, message.lParam);
      return 0;
    }
    return FWizard->HandleMessage(message.msg, message.wParam, message.lParam) ? 1 : 0;
  });
  // The wizard is given a reference to the callbacks, so they are made first. The member order in
  // the class also destroys them after the wizard.
  FCallbacks = makeCallbacks(*this);
  FWizard = std::make_unique<TSetupWizard>(*this, *FCallbacks, installer);
  // All three do the same; the wizard is not told which was pressed and goes by its own state.
  for (QPushButton* button : {ButtonNext, ButtonInstall, ButtonFinish}) {
    QObject::connect(button, &QPushButton::clicked, [this] { FWizard->NextClick(); });
  }
  QObject::connect(ButtonPrev, &QPushButton::clicked, [this] { FWizard->PrevClick(); });
  // Goes through closeEvent, so Cancel gets the same question as the window's close button.
  QObject::connect(ButtonCancel, &QPushButton::clicked, [this] { close(); });
}

TFormMain::~TFormMain() {
  // The bus handler uses `this` and FWizard, so it is removed while the members still exist.
  Bus().DestroyWindow(FHandle);
}

bool TFormMain::Create(const std::function<bool(TLang&)>& selectLanguage, TLang lang) {
  return FWizard->Create(selectLanguage, lang);
}

void TFormMain::ShowWizard() {
  // The wizard finds its pages through Page(), so they must exist before FWizard->Show().
  PagesCreate();
  // Centred on the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  FWizard->Show();
  raise();
  activateWindow();
}

void TFormMain::PagesCreate() {
  for (TInstallPage type : InstallPages()) {
    // Pages made earlier are kept, so a second ShowWizard does not double them.
    if (FPages.count(type)) continue;
    QWidget* page = nullptr;
    switch (type) {
      case TInstallPage::ipWelcome:
        page = new TFormDefWelcome(PC_Main, !FInstaller);
        break;
      case TInstallPage::ipLocation:
        // The page can block moving on, for whichever of the two buttons is visible. This bypasses
        // FButtons, so Buttons() still reports what SetButtons was last given.
        page = new TFormDefLocation(PC_Main, [this](bool enabled) {
          ButtonNext->setEnabled(enabled);
          ButtonInstall->setEnabled(enabled);
        });
        break;
      case TInstallPage::ipProgress:
        page = new TFormDefProgress(PC_Main, !FInstaller);
        break;
      // A type without a form gets no entry in FPages; Page then gives null and ActivatePage
      // false.
      default:
        break;
    }
    if (page) {
      // The stack owns the page as its parent; FPages only refers to it.
      PC_Main->addWidget(page);
      FPages[type] = page;
    }
  }
}

ISetupPage* TFormMain::Page(TInstallPage type) {
  const auto found = FPages.find(type);
  // The sheets are stored as QWidget, so the page interface is reached by a cast at run time,
  // which gives null for a widget that lacks it.
  return found == FPages.end() ? nullptr : dynamic_cast<ISetupPage*>(found->second);
}

bool TFormMain::ActivatePage(TInstallPage type) {
  const auto found = FPages.find(type);
  if (found == FPages.end()) return false;
  PC_Main->setCurrentWidget(found->second);
  return true;
}

void TFormMain::SetButtons(const TWizardButtons& buttons) {
  FButtons = buttons;
  ButtonPrev->setVisible(buttons.prevVisible);
  ButtonPrev->setEnabled(buttons.prevEnabled);
  ButtonCancel->setEnabled(buttons.cancelEnabled);
  for (QPushButton* button : {ButtonNext, ButtonInstall, ButtonFinish})
    button->setEnabled(buttons.mainEnabled);
  ButtonNext->setVisible(buttons.shown == TWizardMainButton::Next);
  ButtonInstall->setVisible(buttons.shown == TWizardMainButton::Install);
  ButtonFinish->setVisible(buttons.shown == TWizardMainButton::Finish);
  if (buttons.shown == TWizardMainButton::Finish) ButtonFinish->setFocus();
}

void TFormMain::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TFormMain::SetButtonCaptions(const std::string& prev, const std::string& next,
                                  const std::string& install, const std::string& finish,
                                  const std::string& cancel) {
  ButtonPrev->setText(QString::fromStdString(prev));
  ButtonNext->setText(QString::fromStdString(next));
  ButtonInstall->setText(QString::fromStdString(install));
  ButtonFinish->setText(QString::fromStdString(finish));
  ButtonCancel->setText(QString::fromStdString(cancel));
  // One width for all that fits the widest caption.
  int w = kButtonWidth;
  // Measured after the texts are set, since the size hint depends on them. Starting from 75 each
  // time lets the row shrink again for shorter captions.
  for (QPushButton* button : {ButtonPrev, ButtonNext, ButtonInstall, ButtonFinish, ButtonCancel}) {
    w = std::max(w, button->sizeHint().width());
  }
  PlaceButtons(w);
}

void TFormMain::PlaceButtons(int w) {
  // At the designed width: Prev at 238, Next at 318, Cancel at 410.
  constexpr int kTop = 326, kHeight = 25, kRightMargin = 12, kCancelGap = 17, kPrevGap = 5;
  // Needs the window's final width, so the constructor fixes the size first. With w = 90: Cancel
  // at 497 - 12 - 90 = 395, Next at 395 - 17 - 90 = 288, Prev at 288 - 5 - 90 = 193.
  ButtonCancel->setGeometry(width() - kRightMargin - w, kTop, w, kHeight);
  for (QPushButton* button : {ButtonNext, ButtonInstall, ButtonFinish}) {
    button->setGeometry(ButtonCancel->x() - kCancelGap - w, kTop, w, kHeight);
  }
  ButtonPrev->setGeometry(ButtonNext->x() - kPrevGap - w, kTop, w, kHeight);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // CloseForm comes through here as well, so the wizard's own closing succeeds only if CloseQuery
  // already agrees.
  if (FWizard->CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace vexil::setup
