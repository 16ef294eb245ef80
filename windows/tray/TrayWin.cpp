#include "windows/tray/TrayWin.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

#include <chrono>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/QtText.h"
#include "app/mainwindow/Main.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/WindowTimer.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

using namespace TTrayWinLayout;

constexpr WParam kUpdateTimer = 1;
constexpr WParam kJustNowTimer = 2;
constexpr std::chrono::milliseconds kUpdateInterval{2000};
constexpr std::chrono::milliseconds kJustNowInterval{30000};
constexpr int kHeadingHeight = 25;
constexpr int kRowHeight = 40;
constexpr int kOthersHeight = 20;
constexpr int kStripButton = 32;
constexpr int kStatusPicture = 20;
constexpr int kFileIconSize = 32;
constexpr int kNormalTag = 100;
constexpr int kHotTag = 200;
constexpr int kMenuRightGap = 4;
constexpr int kMenuTopGap = 5;

const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kRowNormal(0xFF, 0xFF, 0xFF);
const QColor kRowHot(0xDC, 0xEB, 0xFC);
const QColor kEdge(0xB4, 0xC8, 0xE6);

void Fill(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// An icon that holds no picture of the size asked for gives a smaller one,
// which would leave one strip button smaller than its neighbours.
QImage StandardPicture(const QWidget* owner, QStyle::StandardPixmap which, int size) {
  const QImage picture = owner->style()->standardIcon(which).pixmap(size, size).toImage();
  if (picture.isNull() || (picture.width() >= size && picture.height() >= size)) return picture;
  return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A button of the strip: the style's picture in every state, at the size
// the table gives it.
void SetStripPictures(TsCustomPNGButton* button, QStyle::StandardPixmap which) {
  button->SetAutoSizeButton(false);
  const QImage picture = StandardPicture(button, which, kStripButton);
  button->SetPngImgUp(picture);
  button->SetPngImgHot(picture);
  button->SetPngImgDown(picture);
}

void SetTag(QWidget* widget, int tag) {
  widget->setProperty("tag", tag);
}

int TagOf(const QObject* object) {
  const QVariant tag = object->property("tag");
  return tag.isValid() ? tag.toInt() : 0;
}

}  // namespace

std::function<QPoint()> TfTrayWin::CursorSource = [] { return QCursor::pos(); };

// The window's table of controls, in their stacking order. The places the
// layout's rules give as numbers are here; what follows a text or a picture
// (the heading, the greeting, the status line, the row labels and the Share
// button) is placed by those rules in SetControls and beside it.
using enum TControlClass;
constexpr int kStripLeft = (kRightWidth - kStripButton) / 2;  // centred, its top equal to its left
constexpr int kPictureTop = (kStatusHeight - kStatusPicture) / 2;
constexpr int kIconTop = (kRowHeight - kFileIconSize) / 2;
std::span<const TFormRow<TfTrayWin>> TfTrayWin::Controls() {
#define CONTROL(field) &TfTrayWin::field, #field
  static constexpr TFormRow<TfTrayWin> kControls[] = {
      {CONTROL(pCenter), ccPanel, nullptr, {0, 0, kCenterWidth, kCenterHeight}, {}, cfNamed},
      {CONTROL(iCenter), ccLabel, "pCenter", {0, 0, kCenterWidth, kCenterHeight}, {}, cfNamed},
      {CONTROL(ImageNoFiles), ccLabel, "pCenter", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(lNiceDay), ccLabel, "pCenter", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(lNiceDayName), ccLabel, "pCenter", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(pRecentlySync),
       ccPanel,
       "pCenter",
       {0, 0, kCenterWidth, kHeadingHeight},
       {},
       cfNamed},
      {CONTROL(iRecentlySync),
       ccLabel,
       "pRecentlySync",
       {0, 0, kCenterWidth, kHeadingHeight},
       {},
       cfNamed},
      {CONTROL(lRecentlySync), ccLabel, "pRecentlySync", {}, {}, cfNamed | cfBold | cfOwnFit},
      {CONTROL(pOthers), ccPanel, "pCenter", {0, 0, kCenterWidth, kOthersHeight}, {}, cfNamed},
      {CONTROL(bOtherTasks),
       ccPictureButton,
       "pOthers",
       {0, 0, kCenterWidth, kOthersHeight},
       {"MainMenu", "viewHistory"},
       cfNamed},
      {CONTROL(pRight),
       ccPanel,
       nullptr,
       {kCenterWidth, 0, kRightWidth, kClientHeight},
       {},
       cfNamed},
      {CONTROL(iRight), ccLabel, "pRight", {0, 0, kRightWidth, kClientHeight}, {}, cfNamed},
      {CONTROL(bAcc),
       ccPictureButton,
       "pRight",
       {kStripLeft, kStripLeft, kStripButton, kStripButton},
       {},
       cfNamed},
      {CONTROL(bFolder),
       ccPictureButton,
       "pRight",
       {kStripLeft, kStripButton + 2 * kStripLeft, kStripButton, kStripButton},
       {},
       cfNamed},
      {CONTROL(bOthers),
       ccPictureButton,
       "pRight",
       {kStripLeft, kClientHeight - kStripLeft - kStripButton, kStripButton, kStripButton},
       {},
       cfNamed},
      {CONTROL(pStatus),
       ccPanel,
       nullptr,
       {0, kCenterHeight, kCenterWidth, kStatusHeight},
       {},
       cfNamed},
      {CONTROL(iStatusBk), ccLabel, "pStatus", {0, 0, kCenterWidth, kStatusHeight}, {}, cfNamed},
      {CONTROL(anmTray),
       ccAnimation,
       "pStatus",
       {kPictureTop, kPictureTop, kStatusPicture, kStatusPicture},
       {},
       cfNamed},
      {CONTROL(lStatus), ccLabel, "pStatus", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(iError), ccLabel, nullptr, {}, {}, cfNamed | cfHidden},
      {CONTROL(iPause), ccLabel, nullptr, {}, {}, cfNamed | cfHidden},
      {CONTROL(iOK), ccLabel, nullptr, {}, {}, cfNamed | cfHidden},
  };
#undef CONTROL
  return kControls;
}

// One file row; its panel is placed by the restacking, its labels and its
// Share button by the row's rules.
std::span<const TFormRow<TfTrayWin::TRow>> TfTrayWin::RowControls() {
#define CONTROL(field) &TRow::field, #field
  static constexpr TFormRow<TRow> kRowControls[] = {
      {CONTROL(pTask), ccPanel, "pCenter", {0, 0, kCenterWidth, kRowHeight}, {}, cfNamed},
      {CONTROL(iTaskNorm), ccLabel, "pTask", {0, 0, kCenterWidth, kRowHeight}, {}, cfNamed},
      {CONTROL(iTaskHot), ccLabel, "pTask", {0, 0, kCenterWidth, kRowHeight}, {}, cfNamed},
      {CONTROL(LabelTitle), ccLabel, "pTask", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(LabelDesk), ccLabel, "pTask", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(iFileType),
       ccLabel,
       "pTask",
       {kIconTop, kIconTop, kFileIconSize, kFileIconSize},
       {},
       cfNamed},
      {CONTROL(iShareLeft), ccLabel, "pTask", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(iShareBk), ccLabel, "pTask", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(bShare), ccPictureButton, "pTask", {}, {}, cfNamed | cfOwnFit},
      {CONTROL(iTaskLeft), ccLabel, "pTask", {0, 0, 1, kRowHeight}, {}, cfNamed},
  };
#undef CONTROL
  return kRowControls;
}

TfTrayWin::TfTrayWin(ISyncFormController* Controller)
    : TSyncForm(Controller), builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName(kTrayWinForm);
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0}, Qt::Tool | Qt::WindowStaysOnTopHint);
  Fill(this, kFace);
  builder_->Build(*this, Controls());
  for (QWidget* panel : {pCenter, pRecentlySync, pOthers, pRight, pStatus}) Fill(panel, kFace);
  bOtherTasks->SetShowCaption(true);
  SetStripPictures(bAcc, QStyle::SP_DirHomeIcon);
  SetStripPictures(bFolder, QStyle::SP_DirIcon);
  SetStripPictures(bOthers, QStyle::SP_FileDialogDetailedView);
  for (int k = 1; k <= kRows; ++k) BuildRow(k);
  iError->setPixmap(
      QPixmap::fromImage(StandardPicture(this, QStyle::SP_MessageBoxCritical, kStatusPicture)));
  iPause->setPixmap(
      QPixmap::fromImage(StandardPicture(this, QStyle::SP_MediaPause, kStatusPicture)));
  iOK->setPixmap(
      QPixmap::fromImage(StandardPicture(this, QStyle::SP_DialogApplyButton, kStatusPicture)));
  LoadLibraryPictures(TImageLibrary(ImageLibraryPath()));
  lStatus->installEventFilter(this);
  bAcc->OnClick = [this] {
    if (TTrayWinController* owner = Owner()) owner->OnAccClick();
  };
  bFolder->OnClick = [this] {
    if (TTrayWinController* owner = Owner()) owner->OnFolderClick();
  };
  bOtherTasks->OnClick = [this] {
    if (TTrayWinController* owner = Owner()) owner->OnOtherTasksClick();
  };
  bOthers->OnClick = [this] {
    const QPoint at = bOthers->mapToGlobal(QPoint(bOthers->width() + kMenuRightGap, kMenuTopGap));
    if (TTrayWinController* owner = Owner()) owner->OnOthersClick(at.x(), at.y());
  };
}

void TfTrayWin::LoadLibraryPictures(const TImageLibrary& Library) {
  for (TsCustomPNGButton* button : {bAcc, bFolder, bOthers}) {
    LoadComponentImages(Library, kTrayWinFormName, button, false);
  }
}

TfTrayWin::~TfTrayWin() {
  TimerLastUpdatedFiles.reset();
  TimerJustNow.reset();
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
}

TTrayWinController* TfTrayWin::Owner() const {
  return dynamic_cast<TTrayWinController*>(Controller());
}

void TfTrayWin::BuildRow(int k) {
  TRow& row = Row(k);
  builder_->BuildGroup(row, RowControls(), std::to_string(k));
  Fill(row.iTaskNorm, kRowNormal);
  Fill(row.iTaskHot, kRowHot);
  Fill(row.iShareBk, kRowHot);
  Fill(row.iShareLeft, kRowHot);
  Fill(row.iTaskLeft, kEdge);
  QPalette grey = row.LabelDesk->palette();
  grey.setColor(QPalette::WindowText, Qt::darkGray);
  row.LabelDesk->setPalette(grey);
  row.bShare->SetShowCaption(true);
  row.bShare->SetBorderExists(true);
  row.bShare->SetBorderColor(kEdge);
  row.bShare->SetCaption("Share");
  for (QWidget* part :
       {static_cast<QWidget*>(row.iTaskNorm), static_cast<QWidget*>(row.LabelTitle),
        static_cast<QWidget*>(row.LabelDesk), static_cast<QWidget*>(row.iFileType)}) {
    SetTag(part, kNormalTag + k);
    part->installEventFilter(this);
  }
  for (QWidget* part : {static_cast<QWidget*>(row.iTaskHot), static_cast<QWidget*>(row.iShareLeft),
                        static_cast<QWidget*>(row.iShareBk), static_cast<QWidget*>(row.bShare)}) {
    SetTag(part, kHotTag + k);
    part->installEventFilter(this);
  }
  row.bShare->OnClick = [this, k] {
    if (TTrayWinController* owner = Owner()) owner->OnbShareClick(Row(k).Shown.get());
  };
}

void TfTrayWin::OnCreate() {
  busWindow_ = Bus().CreateWindow(MainLoop(), [this](Message& message) -> LResult {
    TTrayWinController* owner = Owner();
    if (message.msg == WM_TIMER) {
      if (WindowTimer* timer = Timer(message.wParam)) timer->Handled();
      if (message.wParam == kUpdateTimer && owner) owner->OnUpdateTimer();
      if (message.wParam == kJustNowTimer) TimerJustNowTimer();
      return 0;
    }
    return owner ? owner->WindowProc(message) : 0;
  });
  SetHandle(busWindow_);
  TimerLastUpdatedFiles = std::make_unique<WindowTimer>(busWindow_, kUpdateTimer, kUpdateInterval);
  TimerJustNow = std::make_unique<WindowTimer>(busWindow_, kJustNowTimer, kJustNowInterval);
  if (TTrayWinController* owner = Owner()) owner->OnFormCreate(this);
}

void TfTrayWin::OnDestroy() {
  TimerLastUpdatedFiles.reset();
  TimerJustNow.reset();
  anmTray->Stop(false);
  for (TRow& row : rows_) row.Shown.reset();
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
  busWindow_ = 0;
  SetHandle(0);
}

void TfTrayWin::OnShow() {
  if (TTrayWinController* owner = Owner()) owner->OnFormShow();
}

void TfTrayWin::showEvent(QShowEvent* event) {
  TSyncForm::showEvent(event);
  raise();
  activateWindow();
}

TCloseAction TfTrayWin::OnClose() {
  TTrayWinController* owner = Owner();
  return owner ? owner->OnFormClose() : caFree;
}

WindowTimer* TfTrayWin::Timer(WParam id) const {
  return id == kUpdateTimer    ? TimerLastUpdatedFiles.get()
         : id == kJustNowTimer ? TimerJustNow.get()
                               : nullptr;
}

bool TfTrayWin::UpdateTimerEnabled() const {
  return TimerLastUpdatedFiles && TimerLastUpdatedFiles->Enabled();
}

bool TfTrayWin::JustNowTimerEnabled() const {
  return TimerJustNow && TimerJustNow->Enabled();
}

void TfTrayWin::SetControls() {
  try {
    setFixedSize(kClientWidth, kClientHeight);
    PlaceHeading();
    const QImage noFiles = StandardPicture(this, QStyle::SP_FileDialogInfoView, 48);
    ImageNoFiles->setPixmap(QPixmap::fromImage(noFiles));
    ImageNoFiles->setGeometry(1, 1, noFiles.width(), noFiles.height());
    ImageNoFiles->show();
    ImageNoFiles->lower();
    iCenter->show();
    iCenter->lower();
    lStatus->adjustSize();
    lStatus->move(anmTray->width() + 2 * anmTray->x(), (kStatusHeight - lStatus->height()) / 2);
    for (int k = 1; k <= kRows; ++k) PlaceRow(k);
    for (int k = 1; k <= kRows; ++k) SetTaskVisible(k, false);
    AlignNiceDay();
    SetUpdateTimerEnabled(false);
    if (TimerJustNow) TimerJustNow->SetEnabled(false);
  } catch (...) {
    LogCurrentException("TfTrayWin.SetControls");
  }
}

// The heading, centred vertically in its panel, its left equal to its top.
void TfTrayWin::PlaceHeading() {
  lRecentlySync->adjustSize();
  const int headingTop = (kHeadingHeight - lRecentlySync->height()) / 2;
  lRecentlySync->move(headingTop, headingTop);
}

void TfTrayWin::PlaceRow(int k) {
  TRow& row = Row(k);
  row.iTaskNorm->show();
  row.iTaskNorm->lower();
  row.iTaskHot->hide();
  row.iTaskHot->lower();
  row.iTaskLeft->raise();
  row.LabelTitle->adjustSize();
  row.LabelDesk->adjustSize();
  const TRowLabels labels = RowLabels(row.iFileType->x(), row.iFileType->width(), kRowHeight,
                                      row.LabelTitle->height(), row.LabelDesk->height());
  row.LabelTitle->move(labels.left, labels.titleTop);
  row.LabelDesk->move(labels.left, labels.descriptionTop);
  PlaceShareButton(k);
  SetTaskHot(k, false);
}

void TfTrayWin::PlaceShareButton(int k) {
  TRow& row = Row(k);
  const int textWidth = QFontMetrics(row.bShare->Font()).horizontalAdvance(row.bShare->Caption());
  const TBounds b = ShareButton(row.pTask->width(), row.pTask->height(), textWidth);
  row.bShare->setGeometry(b.Left, b.Top, b.Width, b.Height);
  row.iShareBk->setGeometry(b.Left, 0, row.pTask->width() - b.Left, row.pTask->height());
  // A 1-pixel edge that ends at the button's left edge.
  row.iShareLeft->setGeometry(b.Left - 1, 0, 1, row.pTask->height());
}

void TfTrayWin::SetTranslation() {
  try {
    builder_->ApplyTexts(Controls());
    lRecentlySync->setText(Q(TranslatedText("PopupMenus", "RecentlySync")).toUpper());
    PlaceHeading();
    const QString share = Q(TranslatedText("SyncMenuLang", "Share"));
    for (int k = 1; k <= kRows; ++k) {
      Row(k).bShare->SetCaption(share);
      PlaceShareButton(k);
    }
  } catch (...) {
    LogCurrentException("TfTrayWin.SetTranslation");
  }
}

void TfTrayWin::SetTaskVisible(int k, bool Value) {
  try {
    Row(k).pTask->setVisible(Value);
    bool any = false;
    for (const TRow& row : rows_) any = any || row.pTask->isVisibleTo(pCenter);
    pOthers->setVisible(any);
    niceDayMode_ = !any;
    pRecentlySync->setVisible(any);
    lNiceDay->setVisible(!any);
    lNiceDayName->setVisible(!any);
    ImageNoFiles->setVisible(!any);
    Restack();
  } catch (...) {
    LogCurrentException("TfTrayWin.GetTaskVisible");
  }
}

void TfTrayWin::Restack() {
  int top = pRecentlySync->isVisibleTo(pCenter) ? pRecentlySync->height() : 0;
  for (TRow& row : rows_) {
    if (!row.pTask->isVisibleTo(pCenter)) continue;
    row.pTask->move(0, top);
    top += row.pTask->height();
  }
  pOthers->move(0, top);
}

void TfTrayWin::SetTaskHot(int k, bool Hot) {
  TRow& row = Row(k);
  QWidget* hotParts[] = {row.bShare, row.iShareBk, row.iShareLeft, row.iTaskHot};
  bool matches = row.iTaskNorm->isVisibleTo(row.pTask) == !Hot;
  for (QWidget* part : hotParts) matches = matches && part->isVisibleTo(row.pTask) == Hot;
  if (matches) return;
  for (QWidget* part : hotParts) part->setVisible(Hot);
  row.iTaskNorm->setVisible(!Hot);
  row.iTaskLeft->raise();
}

bool TfTrayWin::TaskHot(int k) const {
  return Row(k).iTaskHot->isVisibleTo(Row(k).pTask);
}

void TfTrayWin::SetNiceDayText(const std::string& Text) {
  QString shown = Q(Text);
  qsizetype end = shown.size();
  while (end > 0 && shown.at(end - 1).isSpace()) --end;
  niceDayGap_ = QFontMetrics(lNiceDay->font()).horizontalAdvance(shown.mid(end));
  shown.truncate(end);
  lNiceDay->setText(shown);
  lNiceDay->adjustSize();
}

void TfTrayWin::SetNiceDayName(const std::string& Name) {
  lNiceDayName->setText(Q(Name));
  lNiceDayName->adjustSize();
}

void TfTrayWin::AlignNiceDay() {
  try {
    lNiceDay->adjustSize();
    lNiceDayName->adjustSize();
    const TNiceDay n = NiceDay(lNiceDay->width() + niceDayGap_, lNiceDay->height(),
                               lNiceDayName->width(), lNiceDayName->text().isEmpty());
    lNiceDay->move(n.greetingLeft, n.top);
    lNiceDayName->move(n.nameLeft, n.top);
  } catch (...) {
    LogCurrentException("TfTrayWin.AlignNiceDay");
  }
}

void TfTrayWin::AlignToTray(const TRect& ATrayRect) {
  try {
    TQtPlacedForm placed(this);
    // Without a panel the placement rules know no tray: the corner they
    // take by default.
    if (TLocalProc::AdjustToTray(&placed, false) == wrpDef)
      TLocalProc::AdjustPos(&placed, wrpBottomRight, false);
    const TAlign trayPos = TLocalProc::GetTaskbarPos();
    const TRect window{x(), y(), x() + width(), y() + height()};
    const TTrayAlign a = TTrayWinLayout::AlignToTray(
        window, trayPos, ATrayRect, pRight->x() + bOthers->x() + bOthers->width() / 2,
        pRight->y() + bOthers->y() + bOthers->height() / 2, PrimaryWorkArea());
    move(a.left.value_or(x()), a.top.value_or(y()));
  } catch (...) {
    LogCurrentException("TfTrayWin.AlignToTray");
  }
}

void TfTrayWin::SetStatus(const TTrayWinStatus& Value) {
  try {
    const TDesktop* desktop = gDesktop.Get();
    const TStatusLook look = StatusLook(Value, desktop != nullptr && desktop->InProcess.load());
    SetLongCaption(Value.Text, lStatus, pStatus->width() - kTextMargin);
    lStatus->move(lStatus->x(), (kStatusHeight - lStatus->height()) / 2);
    lStatus->setVisible(look.visible);
    anmTray->setVisible(look.visible);
    if (look.picture == TStatusPicture::spAnimated) {
      statusPicture_ = "animated";
      anmTray->SetImages(DataModule().ilLoad);
      anmTray->Animate();
    } else {
      anmTray->Stop(false);
      anmTray->SetImages(nullptr);
      const QLabel* still = look.picture == TStatusPicture::spError    ? iError
                            : look.picture == TStatusPicture::spPaused ? iPause
                                                                       : iOK;
      statusPicture_ = still == iError ? "error" : still == iPause ? "paused" : "ok";
      anmTray->SetPicture(still->pixmap().toImage());
    }
    statusClick_ = look.click;
    lStatus->setCursor(look.click == TStatusClick::scNone ? Qt::ArrowCursor
                                                          : Qt::PointingHandCursor);
  } catch (...) {
    LogCurrentException("TfTrayWin.OnUpdateStatus");
  }
}

void TfTrayWin::ShowOthersPopupMenu(int X, int Y) {
  try {
    auto* main = dynamic_cast<TfMain*>(&MainController().Form());
    QMenu* menu = main ? main->GetTrayPopupMenu() : nullptr;
    if (menu == nullptr) {
      Log().AddText("No tray menu to show", "TfTrayWin.ShowOthersPopupMenu");
      return;
    }
    menu->popup(QPoint(X, Y));
  } catch (...) {
    LogCurrentException("TfTrayWin.ShowOthersPopupMenu");
  }
}

void TfTrayWin::GetLastUpdatedFiles() {
  try {
    TTrayWinController* owner = Owner();
    if (owner == nullptr) return;
    pCenter->setUpdatesEnabled(false);
    for (int k = 1; k <= kRows; ++k) SetTaskVisible(k, false);
    std::vector<TTrayWinRow> shown = owner->ShownRows();
    int a = 0;
    for (TTrayWinRow& row : shown) {
      TRow& target = rows_.at(static_cast<std::size_t>(a++));
      try {
        const QImage icon = DataModule().AIL_Files->Image(row.FileIcon);
        target.iFileType->setPixmap(QPixmap::fromImage(icon.scaled(
            kFileIconSize, kFileIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
      } catch (...) {
        LogCurrentException("TfTrayWin.GetLastUpdatedFiles: ImageFileType.Bitmap.LoadFromFile");
      }
      FillRow(a, row.Title, row.Description);
      PlaceShareButton(a);
      target.Shown = std::move(row.Task);
      SetTaskVisible(a, true);
    }
    if (a > 0 && TimerJustNow) TimerJustNow->SetEnabled(true);
  } catch (...) {
    LogCurrentException("TfTrayWin.GetLastUpdatedFiles");
  }
  pCenter->setUpdatesEnabled(true);
  pCenter->update();
}

void TfTrayWin::FillRow(int k, const std::string& Title, const std::string& Description) {
  TRow& row = Row(k);
  const int maxRight = row.pTask->width() - kTextMargin;
  SetLongCaption(Title, row.LabelTitle, maxRight);
  SetLongCaption(Description, row.LabelDesk, maxRight);
}

void TfTrayWin::TimerJustNowTimer() {
  try {
    if (!TimerJustNow) return;
    TimerJustNow->SetEnabled(false);
    TTrayWinController* owner = Owner();
    if (owner == nullptr) return;
    bool rewritten = false;
    for (int k = 1; k <= kRows; ++k) {
      TRow& row = Row(k);
      std::string title, description;
      if (!row.pTask->isVisibleTo(pCenter) || !row.Shown ||
          !owner->RowTexts(row.Shown.get(), title, description))
        continue;
      FillRow(k, title, description);
      rewritten = true;
    }
    if (rewritten) TimerJustNow->SetEnabled(true);
  } catch (...) {
    LogCurrentException("TfTrayWin.TimerJustNowTimer");
  }
}

void TfTrayWin::SetUpdateTimerEnabled(bool Value) {
  if (TimerLastUpdatedFiles && TimerLastUpdatedFiles->Enabled() != Value)
    TimerLastUpdatedFiles->SetEnabled(Value);
}

QWidget* TfTrayWin::Control(const char* name) const {
  return findChild<QWidget*>(name);
}

const TSyncHistoryTask* TfTrayWin::ShownTask(int k) const {
  return Row(k).Shown.get();
}

void TfTrayWin::OnTaggedEnter(int tag) {
  const int k = tag % 10;
  for (int other = 1; other <= kRows; ++other) SetTaskHot(other, other == k);
}

void TfTrayWin::OnTaggedLeave(int tag) {
  const int k = tag % 10;
  const QWidget* row = Row(k).pTask;
  SetTaskHot(k, row->geometry().contains(pCenter->mapFromGlobal(CursorSource())));
}

void TfTrayWin::OnTaggedClick(QObject* watched, int tag) {
  const int k = tag % kNormalTag;
  TRow& row = Row(k);
  if (watched == row.bShare || watched == row.iTaskNorm) return;
  if (TTrayWinController* owner = Owner()) owner->OnRowClick(row.Shown.get());
}

bool TfTrayWin::eventFilter(QObject* watched, QEvent* event) {
  try {
    if (watched == lStatus) {
      if (event->type() == QEvent::MouseButtonRelease && statusClick_ != TStatusClick::scNone) {
        if (TTrayWinController* owner = Owner()) owner->OnStatusClick(statusClick_);
        return true;
      }
      return TSyncForm::eventFilter(watched, event);
    }
    const int tag = TagOf(watched);
    if (tag > kNormalTag) {
      switch (event->type()) {
        case QEvent::Enter:
          OnTaggedEnter(tag);
          break;
        case QEvent::Leave:
          OnTaggedLeave(tag);
          break;
        case QEvent::MouseButtonRelease:
          if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            OnTaggedClick(watched, tag);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    LogCurrentException("TfTrayWin.OnShowTasks");
  }
  return TSyncForm::eventFilter(watched, event);
}

bool TfTrayWin::event(QEvent* event) {
  // Losing the activation closes the window, after the event.
  if (event->type() == QEvent::WindowDeactivate && busWindow_ != 0)
    Bus().PostMessage(busWindow_, WM_APP_DEACTIVATED, 0, 0);
  return TSyncForm::event(event);
}

void RegisterTrayWinForm() {
  BindCreatedWindow(kTrayWinWindow, [](TTrayWinController* creator) -> ISyncForm* {
    return TSyncForm::Make<TfTrayWin>(creator);
  });
}

}  // namespace vexil
