// The Account page: the account and folder status, the activity lines, the
// account values and the small busy animations.
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/GaugeEx.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/controls/WebLabel.h"
#include "app/controls/WinSevenConnect.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "serverapi/Account.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

using namespace main_form;

// The system's colours of a hot-tracked link and of an active caption.
const QColor kHotLight(0x00, 0x66, 0xCC);
const QColor kActiveCaption(0x99, 0xB4, 0xD1);
// The three bytes are equal, so this is the same grey whichever byte order BgrColor reads.
constexpr int kNotSetGrey = 0x808080;
constexpr std::uint8_t kTrayIconNotLinked = 101;
// The full text of a line whose caption was shortened.
constexpr const char* kFullText = "fullText";

// Rounds a half up for the positive sizes used here: 16 gives 8, but 17 gives 9 where an integer
// division would give 8.
int RoundedHalf(int size) {
  return static_cast<int>(std::lround(size / 2.0));
}

// Centres the animation over the control, in the control's parent.
void CentreOver(TsAnimatedImage* animation, QWidget* control) {
  animation->hide();
  // The parent comes before the move, because the place is counted in the parent's coordinates. A
  // control at x 100 that is 81 wide puts a 16 wide animation at 100 + 41 - 8 = 133.
  animation->setParent(control->parentWidget());
  animation->move(control->x() + RoundedHalf(control->width()) - RoundedHalf(animation->width()),
                  control->y() + RoundedHalf(control->height()) - RoundedHalf(animation->height()));
  // Qt hides a widget when it gets a new parent, so it has to be shown again here; raising it then
  // puts it above the control it covers.
  animation->show();
  animation->raise();
  animation->Animate();
}

// Prefers the text that SetStatusCaption or SetProcessingStatusCaption stored with the label; a
// label that never got one answers with its visible caption.
std::string FullText(const QLabel* label) {
  const QVariant full = label->property(kFullText);
  return full.isValid() ? full.toString().toStdString() : S(label->text());
}

}  // namespace

// The About page wins over the caller: even with Value true the link stays hidden while that page
// is open.
void TfMain::ShowHistoryLink(bool Value) {
  lHistory->setVisible(Value && pcMain->currentWidget() != tsAbout);
}

// Switches the two group headers and the two folder buttons, the same six controls that
// ShowSFolderStatus disables when there is no active folder. Whichever of the two runs last
// decides their state.
void TfMain::EnableAccountPage(bool Value) {
  for (QWidget* control :
       {static_cast<QWidget*>(gbAdvanced.button), static_cast<QWidget*>(gbAdvanced.title),
        static_cast<QWidget*>(gbAccount.button), static_cast<QWidget*>(gbAccount.title),
        static_cast<QWidget*>(bChange), static_cast<QWidget*>(bSelectFolders)}) {
    control->setEnabled(Value);
  }
}

void TfMain::SetFolderPathText(const std::string& Text) {
  // The path may run up to 5 pixels before the Change button. Both are children of the same frame,
  // so the button's x can serve directly as the right limit.
  SetLongCaption(lFolderLocation, Text, bChange->x() - 5);
}

void TfMain::SetExpandFreeSpaceVisible(bool Value) {
  tbExpandFreeSpace->setVisible(Value);
  // The button shares its column with the page buttons, so they are placed anew whenever it
  // appears or goes.
  PlacePageButtons();
}

void TfMain::SetApplyEnabled(bool Value) {
  bApply->setEnabled(Value);
}

void TfMain::SetChangeButtonVisible(bool Value) {
  bChange->setVisible(Value);
}

void TfMain::SetAccountNameText(const std::string& Text) {
  // The value labels are children of this frame, so the limit is counted from the frame's left
  // edge and leaves 5 pixels free at its right.
  SetLongCaption(lNameValue, Text, gbAccount.frame->width() - 5);
}

void TfMain::SetLastLoginText(const std::string& Text) {
  SetLongCaption(lLastLoginValue, Text, gbAccount.frame->width() - 5);
}

void TfMain::SetExpirationDateCaption(const std::string& Text) {
  SetLongCaption(lExpirationDateValue, Text, gbAccount.frame->width() - 5);
}

void TfMain::SetAccountTypeText(const std::string& Text) {
  SetLongCaption(lAccountTypeValue, Text, gbAccount.frame->width() - 5);
}

void TfMain::SetUnlinkVisible(bool Value) {
  lUnlink->setVisible(Value);
}

void TfMain::EnableUnlink(bool Value) {
  lUnlink->setEnabled(Value);
}

void TfMain::SetComputerNameCaption(const std::string& Text) {
  SetLongCaption(lComputerName, Text, gbAccount.frame->width() - 5);
}

// Fills the texts for the joined or the not joined state first and sets the visibility of the
// account's controls after that. An exception on the way skips the remaining steps and goes to
// LogCaught, so the page can be left partly updated.
void TfMain::ShowAccountStatus(bool AJoined) {
  try {
    // The limit for the labels that lie directly on the page; lMainAccount lies in PanelTop and is
    // measured against that panel instead.
    const int maxRight = tsAccount->width() - 5;
    if (AJoined) {
      const std::string login = Account().Login();
      // A long login would run out of the column and the page: it is cut
      // with "..." there and shown whole in the tooltip.
      SetLongCaption(lMainAccount, login, PanelTop->width() - 5);
      SetTextColor(lMainAccount, kHotLight);
      // The not joined state leaves this label wrapped and possibly several lines high. Emptying
      // it and taking off the wrap lets adjustSize bring it back to one line before the new
      // caption is fitted.
      lLinked->setText(QString());
      lLinked->setWordWrap(false);
      lLinked->adjustSize();
      SetLongCaption(lLinked, WithProduct("SyncTranslation", "mes1_"), maxRight);
      SetLongCaption(lAccount, login, maxRight);
      // The width of the caption in front depends on its text, so the name is moved to 4 pixels
      // after it. This precedes the fitting, since the room up to maxRight depends on where the
      // label starts.
      lComputerName->move(Right(lFromComputer) + 4, lFromComputer->y());
      SetLongCaption(lComputerName, UserOptions().ComputerName(), maxRight);
    } else {
      SetCaption(lMainAccount, TranslatedText("SyncTranslation", "statusNotYet"));
      SetTextColor(lMainAccount, kActiveCaption);
      gSpace->SetShowTextAdv(false);
      // Removes the tooltip that a shortened caption of the joined state may have left.
      lLinked->setToolTip(QString());
      lLinked->setWordWrap(true);
      lLinked->setText(Q(WithProduct("SyncTranslation", "mes2_")));
      // The wrapped text takes the width up to 5 pixels before the page's edge and the height it
      // needs there, but no more than leaves the same margin below as above. At its design place
      // of 5, 4 on a page of 400 by 300 it gets 390 by at most 292.
      const int width = tsAccount->width() - lLinked->x() - 5;
      lLinked->resize(
          width, std::min(lLinked->heightForWidth(width), tsAccount->height() - 2 * lLinked->y()));
      FillSpaceBar(false);
    }
    for (QWidget* control :
         {static_cast<QWidget*>(lAccount), static_cast<QWidget*>(lUnlink),
          static_cast<QWidget*>(lComputerName), static_cast<QWidget*>(lFromComputer),
          static_cast<QWidget*>(gbAdvanced.frame), static_cast<QWidget*>(lState),
          static_cast<QWidget*>(lSFolderStatus)}) {
      control->setVisible(AJoined);
    }
    // General and Sync are shown in both states, unlike the Advanced frame above.
    gbGeneral.frame->show();
    gbSync.frame->show();
  } catch (...) {
    LogCaught("TfMain.ShowAccountStatus");
  }
}

void TfMain::ShowSFolderStatus(bool ALinked) {
  try {
    TDesktop& desktop = Desktop();
    // Null stands for both cases, not linked and linked without an active folder; both take the
    // second branch.
    TSyncFolder* folder = ALinked ? Sync().GetActiveSFolder() : nullptr;
    // There may be no tray icon, so the pointer is tested before each use.
    const std::shared_ptr<ICorvaneTrayIcon> tray = TGUI::GetTrayIcon();
    if (folder != nullptr) {
      desktop.SetLinked(true);
      for (QWidget* control :
           {static_cast<QWidget*>(gbAdvanced.button), static_cast<QWidget*>(gbAdvanced.title),
            static_cast<QWidget*>(gbGeneral.title), static_cast<QWidget*>(gbGeneral.button),
            static_cast<QWidget*>(gbSync.title), static_cast<QWidget*>(gbSync.button),
            static_cast<QWidget*>(bChange), static_cast<QWidget*>(bSelectFolders),
            static_cast<QWidget*>(gbAccount.button), static_cast<QWidget*>(gbAccount.title)}) {
        control->setEnabled(true);
      }
      if (pcMain->currentWidget() != tsAbout) lHistory->show();
      SetLongCaption(lFolderLocation, folder->PCFolder, bChange->x() - 5);
      TLabelData line;
      // The current caption goes in with the call, so it stands if GetSFolderStatus leaves the
      // text as it is.
      line.text = S(lSFolderStatus->text());
      MainController().GetSFolderStatus(folder, line.color, line.text, line.hint);
      SetFolderStatusRecord(line);
      // The progress text stays only while an analysis is running and not paused. Nothing here
      // shows it; that is left to SetAnalyzeProgressVisible.
      if (folder->Status() != TSyncFolderStatus::sfsAnalyzing || desktop.GetPaused()) {
        lAnalyzeProgress->hide();
      }
    } else {
      desktop.SetLinked(false);
      // The General and Sync headers are not in this list, so a missing folder does not lock those
      // groups.
      for (QWidget* control :
           {static_cast<QWidget*>(gbAdvanced.button), static_cast<QWidget*>(gbAdvanced.title),
            static_cast<QWidget*>(bChange), static_cast<QWidget*>(bSelectFolders),
            static_cast<QWidget*>(gbAccount.button), static_cast<QWidget*>(gbAccount.title)}) {
        control->setEnabled(false);
      }
      SetTextColor(lSFolderStatus, BgrColor(kNotSetGrey));
      SetCaption(lSFolderStatus, TranslatedText("SyncTranslation", "statusNotSet"));
      lSFolderStatus->setToolTip(QString());
      if (tray) tray->ChangeTrayIcon(kTrayIconNotLinked);
      for (const TStatusLine& line : statusLines) line.label->hide();
      lHistory->hide();
      PlaceAnalyzeProgress();
    }
    // Read back from the label after both branches, so the tray's hint repeats the status just
    // set.
    if (tray) tray->SetHint(S(lSFolderStatus->text()));
  } catch (...) {
    LogCaught("TfMain.ShowSFolderStatus");
  }
}

// There is one animation for this and for AnimateMoveSFolder: starting either takes the picture
// away from the other's control. AnimateForm(false) stops it.
void TfMain::AnimateUnlink() {
  CentreOver(gaUnlinkLoad, lUnlink);
}

void TfMain::AnimateMoveSFolder() {
  CentreOver(gaUnlinkLoad, bChange);
  lMoveProgress->move(Right(lFolderLocationCaption) + 5, lFolderLocationCaption->y());
}

// Switching on starts the sign in the bottom panel and the taskbar's progress; switching off also
// ends the animation over lUnlink or bChange, which is started elsewhere.
void TfMain::AnimateForm(bool Animate) {
  if (Animate) {
    if (winSevenConnect_) winSevenConnect_->SetProgressState(TTaskState::Identerminate);
    anmMainLoadImage->show();
    // A repeated call leaves a running animation alone instead of starting it again.
    if (!anmMainLoadImage->Animated()) anmMainLoadImage->Animate();
    return;
  }
  anmMainLoadImage->Stop(false);
  // Goes back to the first frame, so the next start does not begin in the middle.
  anmMainLoadImage->SetCurrFrame(0);
  // A still busy sign would tell of work that is not there.
  anmMainLoadImage->hide();
  if (winSevenConnect_) winSevenConnect_->SetProgressState(TTaskState::Noprogres);
  if (Shown(gaUnlinkLoad)) {
    gaUnlinkLoad->Stop(false);
    gaUnlinkLoad->hide();
  }
}

bool TfMain::IsAnimated() {
  return anmMainLoadImage->Animated();
}

// The getters and setters below reach the lines by index: 0 upload, 1 download, 2 other, 3 error,
// in the order in which MakeAccountPage fills statusLines.
bool TfMain::GetUploadStatusVisible() {
  return Shown(statusLines[0].label);
}

std::string TfMain::GetUploadStatusText() {
  return FullText(statusLines[0].label);
}

bool TfMain::GetDownloadStatusVisible() {
  return Shown(statusLines[1].label);
}

std::string TfMain::GetDownloadStatusText() {
  return FullText(statusLines[1].label);
}

bool TfMain::GetOtherStatusVisible() {
  return Shown(statusLines[2].label);
}

std::string TfMain::GetOtherStatusText() {
  return FullText(statusLines[2].label);
}

bool TfMain::GetErrorStatusVisible() {
  return Shown(statusLines[3].label);
}

std::string TfMain::GetErrorStatusText() {
  return FullText(statusLines[3].label);
}

bool TfMain::GetProcessingStatusVisible() {
  return Shown(lProcessingStatus);
}

std::string TfMain::GetProcessingStatusText() {
  return FullText(lProcessingStatus);
}

// Gives back the caption alone; the colour and the hint that SetFolderStatusRecord takes are not
// returned.
std::string TfMain::GetFolderStatusRecord() {
  return S(lSFolderStatus->text());
}

// Showing or hiding a line does not move the others; ValignStatuses has to run afterwards to close
// or open the gap.
void TfMain::SetUploadStatusVisible(bool Value) {
  statusLines[0].label->setVisible(Value);
}

void TfMain::SetDownloadStatusVisible(bool Value) {
  statusLines[1].label->setVisible(Value);
}

void TfMain::SetOtherStatusVisible(bool Value) {
  statusLines[2].label->setVisible(Value);
}

void TfMain::SetErrorStatusVisible(bool Value) {
  statusLines[3].label->setVisible(Value);
}

void TfMain::SetStatusCaption(TsWebLabel* label, const std::string& text,
                              const std::string& text2) {
  const std::string joined = text + text2;
  // The whole text is kept beside the caption, which may be cut to the page's width, so that
  // FullText and ValignStatuses still have it.
  label->setProperty(kFullText, Q(joined));
  SetLongCaption(label, joined, tsAccount->width());
}

void TfMain::SetUploadStatusCaption(const std::string& text, const std::string& text2) {
  SetStatusCaption(statusLines[0].label, text, text2);
}

void TfMain::SetDownloadStatusCaption(const std::string& text, const std::string& text2) {
  SetStatusCaption(statusLines[1].label, text, text2);
}

void TfMain::SetOtherStatusCaption(const std::string& text, const std::string& text2) {
  SetStatusCaption(statusLines[2].label, text, text2);
}

void TfMain::SetErrorStatusCaption(const std::string& text, const std::string& text2) {
  SetStatusCaption(statusLines[3].label, text, text2);
}

void TfMain::SetFolderStatusRecord(const TLabelData& Value) {
  SetCaption(lSFolderStatus, Value.text);
  SetTextColor(lSFolderStatus, BgrColor(Value.color));
  lSFolderStatus->setToolTip(Q(Value.hint));
  // Comes after the new caption, since the progress text stands on the same line as the status.
  PlaceAnalyzeProgress();
}

void TfMain::SetAnalyzeProgressVisible(bool Value) {
  lAnalyzeProgress->setVisible(Value);
}

void TfMain::SetAnalyzeProgressText(const std::string& Text) {
  // The label is placed first, because the room up to the frame's right edge depends on where it
  // starts.
  PlaceAnalyzeProgress();
  SetLongCaption(lAnalyzeProgress, Text, Right(gbAdvanced.frame));
}

void TfMain::SetMoveProgressVisible(bool Value) {
  lMoveProgress->setVisible(Value);
}

void TfMain::SetMoveProgressCaption(const std::string& Text) {
  SetCaption(lMoveProgress, Text);
}

void TfMain::ShowFolderStatusPanel(bool Value) {
  lState->setVisible(Value);
  lSFolderStatus->setVisible(Value);
}

void TfMain::SetProcessingStatusCaption(const std::string& Text) {
  lProcessingStatus->setProperty(kFullText, Q(Text));
  // The text may run up to 5 pixels before the OK button, which lies in the same panel.
  SetLongCaption(lProcessingStatus, Text, bOk->x() - 5);
}

void TfMain::SetProcessingStatusVisible(bool Value) {
  lProcessingStatus->setVisible(Value);
}

// Stacks the visible status lines under the folder status without gaps for hidden ones, and
// returns their full texts. If the status ends at 93 and only upload and error are shown, each 13
// high, they go to 98 and 116. Each text is preceded by a line break, so the result can follow
// other text directly; with no line shown it is empty.
std::string TfMain::ValignStatuses() {
  std::string text;
  int top = Bottom(lSFolderStatus) + 5;
  for (const TStatusLine& line : statusLines) {
    if (!Shown(line.label)) continue;
    line.label->move(line.label->x(), top);
    top += line.label->height() + 5;
    text += "\r\n" + FullText(line.label);
  }
  return text;
}

}  // namespace vexil
