// The main window's layout rules: the layout at creation and after a
// translation, the page switch, the space gauge and the About and Mobile
// apps pages.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/controller/MainController.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/GaugeEx.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/controls/UpDown.h"
#include "app/controls/WebLabel.h"
#include "app/controls/WinSevenConnect.h"
#include "app/forms/QtFonts.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainDesign.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "app/mainwindow/TrayMenu.h"
#include "foundation/AppRegistry.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

using namespace main_form;

// The gauge's colours by the used share (blue-green-red).
constexpr int kGaugeLow = 0xFFD3A3;
// The highest byte is blue and the lowest red, so 0x7BE3FF is red FF, green E3, blue 7B, a warm
// yellow. Written as ordinary RGB it would come out light blue.
constexpr int kGaugeMiddle = 0x7BE3FF;
constexpr int kGaugeHigh = 0x9898FF;
constexpr int kGaugeText = 0x191919;
constexpr int kGreyText = 0x808080;
constexpr int kAboutText = 0x7F7F7F;
// The quota of the free account that is offered 5 GB more.
constexpr std::int64_t kTenGiB = 10'737'418'240;
// The share from which the run warns once.
constexpr double kWarnShare = 80;

TDesktop* DesktopOrNull() {
  return gDesktop.Get();
}

// With no desktop object the answer is false, so callers need no null test of their own.
bool IsLinked() {
  const TDesktop* desktop = DesktopOrNull();
  return desktop && desktop->Linked();
}

}  // namespace

// Runs at creation and again after a translation. Captions change width with the language, so the
// steps that measure text run both times, while those that would reset the user's page, history
// link or button states run only when `firstTime` is set. The steps build on each other, so keep
// their order. An exception ends the run at the step that threw.
void TfMain::SetControlsEx(bool OnTranslation) {
  const bool firstTime = !OnTranslation;
  try {
    // 1. The frame and the bottom buttons.
    if (winSevenConnect_) winSevenConnect_->SetHint(kProductName);
    setFixedSize(kWidth, kHeight);
    PlaceBottomPanel();
    // 2, 3. The page buttons.
    if (firstTime) {
      for (TsPNGButton* button : pageButtons) button->SetDown(false);
      pageButtons[0]->SetDown(true);
      pcMain->setCurrentIndex(0);
    }
    // The x values set here last: PlacePageButtons, reached in step 13 through FillSpaceBar, keeps
    // each button's x and stacks the y positions anew.
    pageButtons[1]->move(3, pageButtons[1]->y());
    pageButtons[5]->move(pageButtons[1]->x(), Bottom(pageButtons[4]) + 1);
    if (firstTime) gbSync.frame->resize(gbSync.frame->width(), kMainDesign.groupMinHeight);
    // 4, 5. The groups' pictures and the General check boxes.
    PlaceGroupPictures();
    PlaceGeneralBoxes(firstTime);
    // 6, 7. The Account page.
    if (firstTime) {
      gbAdvanced.frame->hide();
      gbAdvanced.button->setEnabled(false);
    }
    gbAdvanced.frame->resize(gbAdvanced.frame->width(), kMainDesign.groupMinHeight);
    for (QWidget* control :
         {static_cast<QWidget*>(bSelectFolders), static_cast<QWidget*>(lSelectFolders),
          static_cast<QWidget*>(lSelectFoldersCaption)}) {
      control->show();
    }
    if (firstTime) {
      gaUnlinkLoad->hide();
      lMoveProgress->hide();
      SetTextColor(lMoveProgress, BgrColor(kGreyText));
    }
    // This row is chained from left to right: the folder status starts after lState, and
    // PlaceAnalyzeProgress then measures the folder status. Swapping the two lines would place the
    // progress text from an outdated edge.
    lSFolderStatus->move(Right(lState) + 5, lState->y());
    PlaceAnalyzeProgress();
    SetTextColor(lAnalyzeProgress, BgrColor(kGreyText));
    lAnalyzeProgress->hide();
    // 8. The top line, the gauge and the busy line.
    lMainAccount->move(11, lMainAccount->y());
    gSpace->move(9, 18);
    SetTextColor(gSpace, BgrColor(kGaugeText));
    if (firstTime) gSpace->hide();
    lProcessingStatus->setFont(ToQFont(WindowFonts()->processFont()));
    SetTextColor(lProcessingStatus, ToQColor(WindowFonts()->processFont().Color));
    // The old text is cleared because it may be in the previous language. If the line is on view,
    // Processing is called with the desktop's current values so that the busy state is not lost.
    SetCaption(lProcessingStatus, "");
    if (OnTranslation && Shown(lProcessingStatus) && MainControllerExists()) {
      if (const TDesktop* desktop = DesktopOrNull()) {
        MainController().Processing(desktop->InProcess.load(),
                                    desktop->ProcessingFormStatus.load());
      }
    }
    // 9. The history link keeps its state after a translation.
    if (firstTime) {
      lHistory->hide();
      bSelectFolders->show();
    }
    // 10, 11. The About and Mobile apps pages; the proxy edits beside
    // their captions.
    PlaceAboutPage();
    PlaceMobilePage();
    PlaceProxyEdits();
    // 12. The start state.
    if (firstTime) {
      bApply->setEnabled(false);
      for (const char* item : {"miTFreeSpace", "miN2", "miTUploadStatus", "miTDownloadStatus"}) {
        SetTrayItemVisible(item, false);
      }
      lProcessingStatus->hide();
      SetCurrLangInCB();
      pcMain->SetShowTabs(false);
      pcMain->setCurrentIndex(0);
    }
    // 13. The account, the folder status and the gauge.
    if (const TDesktop* desktop = DesktopOrNull()) ShowAccountStatus(desktop->loggedIn());
    if (MainControllerExists() && gSync.Get()) MainController().UpdateSFolderStatus();
    // The gauge's own visibility is passed back in: a visible gauge gets its text rebuilt in the
    // new language and a hidden one stays hidden. The call also restacks the page buttons.
    FillSpaceBar(Shown(gSpace));
    // 14. The collapse managers.
    AttachGroups(firstTime);
    // 15. The language group and the delete choice.
    const TDesktop* desktop = DesktopOrNull();
    // The group shows only when a desktop exists, it has a registry and that registry allows
    // several languages; a null at either step hides it.
    gbLanguage.frame->setVisible(desktop && desktop->Registry &&
                                 desktop->Registry->GetMultiLanguage());
    if (MainControllerExists() && gUserOptions.Get()) MainController().SetActionForDeleteOnServer();
  } catch (...) {
  }
}

// Sets the panel's width first, because the buttons are placed from its right edge: Apply, then
// Cancel, then OK, with gaps of 6. In a panel 400 wide with buttons 75 wide they start at 319, 238
// and 157.
void TfMain::PlaceBottomPanel() {
  PanelBottom->setGeometry(6, kMainDesign.bottomTop, width() - 12, PanelBottom->height());
  const int top = (PanelBottom->height() - bApply->height()) / 2;
  bApply->move(PanelBottom->width() - 6 - bApply->width(), top);
  bCancel->move(bApply->x() - 6 - bCancel->width(), top);
  bOk->move(bCancel->x() - 6 - bOk->width(), top);
  anmMainLoadImage->move(4, (PanelBottom->height() - anmMainLoadImage->height()) / 2);
  lProcessingStatus->move(Right(anmMainLoadImage) + 6,
                          (PanelBottom->height() - lProcessingStatus->height()) / 2);
}

// Both pictures of a group go to the same point, so swapping one for the other does not make the
// title row jump. The point follows the title's right edge and so has to be worked out again when
// a translation changes the title.
void TfMain::PlaceGroupPictures() {
  for (TGroup* group : {&gbGeneral, &gbSync, &gbLanguage, &gbAdvanced, &gbAccount}) {
    const QPoint at(Right(group->title) + 7, group->title->y() + 2);
    group->shown->move(at);
    group->hidden->move(at);
  }
}

void TfMain::PlaceGeneralBoxes(bool FirstTime) {
  cbUseSSL->show();
  cbHandleScreenshots->show();
  QWidget* previous = nullptr;
  for (QCheckBox* box : {cbShowBalloonHint, cbRunOnWinStartup, cbOpenFolderOnStartup, cbUseSSL,
                         cbHandleScreenshots}) {
    // The first box has no predecessor and starts at 40; each later one starts 9 below the box
    // before it, so adding or removing a box in the list moves the rest along.
    box->move(16, previous ? Bottom(previous) + 9 : 40);
    previous = box;
  }
  // After a translation the frame keeps the height it has; only the boxes inside it are placed
  // again.
  if (!FirstTime) return;
  // The height is counted from the top of the lowest box shown: a last box at y 144 gives a frame
  // 169 high.
  const int last = Shown(cbHandleScreenshots) ? cbHandleScreenshots->y() : cbUseSSL->y();
  gbGeneral.frame->resize(gbGeneral.frame->width(), last + 25);
}

// Relies on lSFolderStatus having its final position and width, so call it after that label has
// been changed or moved.
void TfMain::PlaceAnalyzeProgress() {
  lAnalyzeProgress->move(Right(lSFolderStatus) + 5, lSFolderStatus->y());
}

// Gives the links one common width, that of the widest text, and sets the column so that its right
// edge ends `aboutBevel` inside pAbout. With pAbout at x 10 and 400 wide, a bevel of 8 and a
// widest link of 120, the column starts at 282.
void TfMain::PlaceAboutPage() {
  SetTextColor(lAboutVersion, BgrColor(kGreyText));
  for (QWidget* text : {static_cast<QWidget*>(lCopyright), static_cast<QWidget*>(lOstrelan),
                        static_cast<QWidget*>(lHttp)}) {
    SetTextColor(text, BgrColor(kAboutText));
  }
  // The upgrade link counts while hidden too: it shows when a free account
  // signs in, long after the column was placed.
  const std::vector<QLabel*> column = {lViewLog, lBlog, lFeatures, lCheckForUpdates,
                                       lUpgradeToGet100};
  int width = 0;
  for (QLabel* link : column) width = std::max(width, link->sizeHint().width());
  for (QLabel* link : {static_cast<QLabel*>(lBlog), static_cast<QLabel*>(lFeatures),
                       static_cast<QLabel*>(lCheckForUpdates),
                       static_cast<QLabel*>(lUpgradeToGet100), static_cast<QLabel*>(lViewLog)}) {
    link->resize(width, link->sizeHint().height());
  }
  const int left = pAbout->x() + pAbout->width() - kMainDesign.aboutBevel - width;
  // lCheckForUpdates is the anchor of the column. It keeps its present y, including a shift made
  // by OnAboutShow, and the features and blog links stack below it, so a translation does not undo
  // that shift.
  lCheckForUpdates->move(left, lCheckForUpdates->y());
  lUpgradeToGet100->move(left, pAbout->y() + Bottom(iAbout) + 10);
  lFeatures->move(left, Bottom(lCheckForUpdates) + 3);
  lBlog->move(left, Bottom(lFeatures) + 3);
  // The log link shares the column's width but sits at the bottom left of the page, in line with
  // the General group. It is hidden again on each run.
  lViewLog->move(gbGeneral.frame->x(), tsGeneral->height() - 3 - lViewLog->height());
  lViewLog->hide();
}

void TfMain::PlaceMobilePage() {
  for (std::size_t tag = 0; tag < mobileButtons.size(); ++tag) {
    TsWebLabel* label = mobileLabels[tag];
    const TsPNGButton* button = mobileButtons[tag];
    // The label must take the size of its new text before it is centred under the button. For a
    // button at x 20 and 150 wide, a label 90 wide goes to x 50.
    label->adjustSize();
    label->move(button->x() + (button->width() - label->width()) / 2, label->y());
  }
  // The buttons with tags 2 and 3 stay hidden together with their labels, after a translation too;
  // both arrays therefore need at least four entries.
  for (std::size_t tag : {2u, 3u}) {
    mobileButtons[tag]->hide();
    mobileLabels[tag]->hide();
  }
}

// The edits start after the widest caption of their column, so a longer
// caption of another language does not run into them.
void TfMain::PlaceProxyEdits() {
  // The left edge has a floor, so short captions leave the design unchanged: captions ending at
  // 118 give 128, which is raised to 140, while captions ending at 150 give 160. The second column
  // works the same way with a floor of 160.
  const int serverLeft = std::max(Right(lProxyServer), Right(lProxyPort)) + 10;
  for (QLineEdit* edit : {eProxyServer, eProxyPort})
    edit->move(std::max(serverLeft, 140), edit->y());
  const int userLeft = std::max(Right(lProxyUser), Right(lProxyPassword)) + 10;
  for (QLineEdit* edit : {eProxyUser, eProxyPassword})
    edit->move(std::max(userLeft, 160), edit->y());
  const struct {
    QCheckBox* check;
    QLineEdit* edit;
    TUpDown* upDown;
    QLabel* unit;
  } limits[] = {{cbUToLimitSpeed, eUMaxSpeed, udUMaxSpeed, lUMaxSpeed},
                {cbDToLimitSpeed, eDMaxSpeed, udDMaxSpeed, lDMaxSpeed}};
  for (const auto& limit : limits) {
    // Each speed row is measured by its own check box, so the two rows may start at different x
    // positions. The arrows and the unit are placed from the control to their left, which has to
    // be moved first.
    limit.edit->move(std::max(kMainDesign.speedLeft, Right(limit.check) + 10), limit.edit->y());
    limit.upDown->move(Right(limit.edit), limit.edit->y());
    limit.unit->move(Right(limit.upDown) + 6, limit.unit->y());
  }
}

// Stacks the page buttons from the top of tbExpandFreeSpace, or from 13 below it when it is shown:
// at y 50 and 28 high, the first page button lands at 91. Call it after showing or hiding that
// button, or the column overlaps it or leaves a hole. Painting is off meanwhile so that half-moved
// buttons are not drawn.
void TfMain::PlacePageButtons() {
  tbrMain->setUpdatesEnabled(false);
  int top = tbExpandFreeSpace->y();
  if (Shown(tbExpandFreeSpace)) top += tbExpandFreeSpace->height() + 13;
  for (TsPNGButton* button : pageButtons) {
    button->move(button->x(), top);
    top += button->height();
  }
  tbrMain->setUpdatesEnabled(true);
}

// `Tag` is the index of both the page and its button, so the two orders must match. Values out of
// range are ignored before the arrays are touched.
void TfMain::OnPageButtonClick(int Tag) {
  if (Tag < 0 || Tag >= kPageCount) return;
  // A refused value's balloon points at a control of the page it was on.
  HideErrorHint();
  pcMain->setCurrentIndex(Tag);
  // The history link is offered on each page but the last, and only while the desktop is linked.
  lHistory->setVisible(Tag < kPageCount - 1 && IsLinked());
  // All buttons are released before one is pressed, so exactly one stays down whichever page was
  // open before.
  for (TsPNGButton* button : pageButtons) button->SetDown(false);
  pageButtons[Tag]->SetDown(true);
  // Entering the Account page sets the Advanced group's arrow to its folded picture.
  if (pcMain->currentWidget() == tsAccount) {
    gbAdvanced.hidden->show();
    gbAdvanced.shown->hide();
  }
}

// Goes through the button's click instead of setting pcMain directly, so that a page change from
// code takes the same path as one by the user. A page out of range does nothing.
void TfMain::SetActivePage(int Page) {
  if (Page >= 0 && Page < kPageCount) pageButtons[Page]->Click();
}

// Closes or reopens the gap that the upgrade link takes up when the account's premium state has
// changed. The link's hidden flag records which layout is in force.
void TfMain::OnAboutShow() {
  const TAccount* account = gAccount.Get();
  if (!account) return;
  const int shift = kMainDesign.aboutLinkShift;
  const bool premium = account->premium.load();
  // Stops when the layout already fits the account. Without this test the three links would move
  // by another `shift` each time the page is shown. isHidden is used because it does not depend on
  // whether the page itself is on view.
  if (premium == lUpgradeToGet100->isHidden()) return;
  for (QLabel* link : {static_cast<QLabel*>(lBlog), static_cast<QLabel*>(lFeatures),
                       static_cast<QLabel*>(lCheckForUpdates)}) {
    link->move(link->x(), link->y() + (premium ? -shift : shift));
  }
  lUpgradeToGet100->setVisible(!premium);
}

// Works out the used share, gives the one-time warning, draws or hides the gauge and then restacks
// the page buttons. `AToShow` decides between drawing and hiding; the value and the warning are
// handled in both cases.
void TfMain::FillSpaceBar(bool AToShow) {
  try {
    TAccount& account = Account();
    const std::int64_t quota = account.Space.load();
    const std::int64_t free = account.FreeSpace.load();
    // Stays 0 when the quota is unknown or zero, which avoids a division by zero and keeps the
    // warning from firing.
    double used = 0;
    if (quota > 0) {
      // With 2.5 GiB free of 10 GiB the share is 75. More free space than quota counts as 0 and
      // not as a negative share.
      used = free > quota ? 0 : (1 - static_cast<double>(free) / static_cast<double>(quota)) * 100;
      // A negative free space is an account over its quota: full.
      used = std::min(used, 100.0);
      gSpace->setValue(static_cast<int>(std::lround(used)));
    }
    bool gaugeUpdate = true;
    TMainController* controller = MainControllerExists() ? &MainController() : nullptr;
    // `_fmpercentused` is the permission to warn. A free account with no space left matches
    // neither branch below, so its flag stays set and the warning can still come later.
    if (controller && controller->_fmpercentused && used >= kWarnShare) {
      const std::string share = "80%";
      if (!account.premium && free > 0) {
        // Cleared before the dialog opens: a modal dialog goes on handling messages, and one of
        // them may call FillSpaceBar again, which would otherwise ask a second time.
        controller->_fmpercentused = false;
        // The call that warns leaves the gauge's colour, text and visibility as they were; a later
        // call draws them. The value itself was already set above.
        gaugeUpdate = false;
        if (const auto box = InterfaceController()->CreatePNGMessageFormInstance()) {
          box->SetMessage(
              TMyProc::Format2(TranslatedText("Common", "freespaceUsed"), {share}),
              TMyProc::Format2(TranslatedText("Common", "freespaceUsedDesc"), {share}),
              {mbYes, mbNo},
              [controller](IPNGMessageForm* Sender, TMsgDlgBtn Button) {
                // The lambda holds a bare pointer, so it checks that the controller still exists
                // when the answer arrives and otherwise returns caFree without touching it.
                return MainControllerExists() ? controller->OnFreeSpaceUsed(Sender, Button)
                                              : caFree;
              },
              true, "");
          box->ShowModal();
        }
        // A button already on view keeps its caption, such as the 5 GB offer. The controller's
        // flag records which of the two captions is in use.
        if (tbExpandFreeSpace->isHidden()) {
          controller->showGetMoreSpaceCaption = true;
          tbExpandFreeSpace->SetCaption(Q(TranslatedText("Common", "getMoreSpace")));
          tbExpandFreeSpace->show();
        }
      } else if (account.premium) {
        controller->_fmpercentused = false;
        const int answer = TMyProc::MessageBox(
            TMyProc::Format2(TranslatedText("Common", "openRecycle"), {share}),
            TMyProc::Format2(TranslatedText("Common", "openRecycleDesc"), {share}), mtConfirmation,
            {mbYes, mbNo});
        if (answer == mrYes) controller->OnOpenRecycleClick();
      }
    }
    if (gaugeUpdate) {
      if (AToShow) {
        if (quota > 0) {
          const int value = gSpace->value();
          // The colour follows the rounded value: under 60 low, 60 to 89 middle, from 90 high. A
          // share of 89.6 rounds to 90 and gets the high colour, while the text still reads 89.6%.
          const int colour = value < 60 ? kGaugeLow : value < 90 ? kGaugeMiddle : kGaugeHigh;
          QPalette palette = gSpace->palette();
          palette.setColor(QPalette::Highlight, BgrColor(colour));
          gSpace->setPalette(palette);
          const std::string text = Format("%.1f", {used}) + "% " +
                                   TMyProc::Format2(TranslatedText("SyncTranslation", "mes5_"),
                                                    {TMyProc::BytesToText(quota)});
          gSpace->SetTextAdvLeft(Q(text));
          gSpace->SetShowTextAdv(true);
        } else {
          gSpace->setValue(0);
          gSpace->SetShowTextAdv(false);
        }
        // The 5 GB offer is made only as the gauge goes from hidden to shown, so ordinary
        // refreshes do not bring it up again.
        if (gSpace->isHidden()) {
          gSpace->show();
          if (!account.premium && quota == kTenGiB) {
            tbExpandFreeSpace->SetCaption(
                Q(TMyProc::Format2(TranslatedText("SyncTranslation", "get5GbFree"), {5})));
            tbExpandFreeSpace->show();
            if (controller) controller->showGetMoreSpaceCaption = false;
          }
        }
      } else {
        gSpace->hide();
        gSpace->SetShowTextAdv(false);
      }
    }
    // Runs even when the gauge was left alone, because the warning may have just shown the button
    // above the column.
    PlacePageButtons();
  } catch (...) {
    LogCaught("TfMain.FillSpaceBar");
  }
}

}  // namespace vexil
