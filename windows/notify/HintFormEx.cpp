/*
 * Builds the borderless notification window around its content frames and passes what happens to
 * it on to its THintController: button clicks, the mouse leaving, timer ticks, creation, showing
 * and closing. The constructor sets up the widgets with their own looks and lays the library's
 * pictures over them. OnCreate then adds the hidden bus window and the view timer that posts to
 * it, and WndProc hands those ticks to the controller. Until OnCreate has run there is no timer,
 * so the timeout methods check for one. SetVisible opens and closes the window, nudging it
 * sideways both times.
 */
#include "windows/notify/HintFormEx.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <chrono>

#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/notify/HintController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/LocalProcPlacement.h"
#include "platform/WindowTimer.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"
#include "windows/notify/HintFrames.h"

namespace vexil {
namespace {

// The panels fill what the header leaves of the window: 143 - 51 = 92. A change to the header's
// height needs the same change here.
constexpr int kHeaderHeight = 51;
constexpr int kPanelWidth = 40;
constexpr int kPanelHeight = 92;
constexpr int kNudgeMs = 150;
constexpr int kNudgePx = 20;
constexpr WParam kViewTimer = 1;
constexpr double kOpacity = 254.0 / 255.0;

// The arrow is the look the button keeps unless LoadButtonPictures finds a picture for it. The
// parent panel owns the button.
QToolButton* SlideButton(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  button->resize(29, 73);
  return button;
}

// The logo as the window draws it itself: the product's name in white.
QImage DesignLogo(const QFont& base) {
  QImage logo(75, 30, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::transparent);
  QPainter painter(&logo);
  QFont font = base;
  font.setBold(true);
  font.setPixelSize(18);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(logo.rect(), Qt::AlignLeft | Qt::AlignVCenter, "Vexil");
  return logo;
}

QWidget* Panel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, QColor(0xDC, 0xE6, 0xF4));
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
  return panel;
}

}  // namespace

// Members are built in the order the header declares them, so each panel exists before the images
// and buttons that take it as parent. Qt's parents own the widgets; the library and the timer are
// the window's own.
TfrmHintFormEx::TfrmHintFormEx(ISyncFormController* Controller)
    : TSyncForm(Controller),
      FLibrary(std::make_unique<TImageLibrary>(ImageLibraryPath())),
      pTop(new QWidget(this)),
      imgHeader(new TImage(pTop)),
      btnLogo(new TImage(pTop)),
      btnClose(new QToolButton(pTop)),
      pLeft(Panel(this, "pLeft")),
      iLeft(new TImage(pLeft)),
      btnPrev(SlideButton(pLeft, "btnPrev", Qt::LeftArrow)),
      pRight(Panel(this, "pRight")),
      iRight(new TImage(pRight)),
      btnNext(SlideButton(pRight, "btnNext", Qt::RightArrow)) {
  setObjectName(kHintFormEx);
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0}, Qt::Tool | Qt::WindowStaysOnTopHint);
  setWindowOpacity(kOpacity);
  setFixedSize(kWidth, kHeight);
  pTop->setObjectName("pTop");
  pTop->setGeometry(0, 0, kWidth, kHeaderHeight);
  // Without the library's header the window paints its own (paintEvent).
  imgHeader->setObjectName("imgHeader");
  imgHeader->setGeometry(0, 0, kWidth, kHeaderHeight);
  LoadComponentImages(*FLibrary, kHintFormName, imgHeader, false);
  btnLogo->setObjectName("btnLogo");
  btnLogo->setGeometry(10, 10, 75, 30);
  // The drawn logo goes in first, so that a picture from the library, loaded next, can take its
  // place.
  btnLogo->SetPicture(DesignLogo(font()));
  LoadComponentImages(*FLibrary, kHintFormName, btnLogo, false);
  btnLogo->setEnabled(false);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(389, 19, 12, 13);
  btnClose->setText(QString::fromUtf8("\u00D7"));
  btnClose->setAutoRaise(true);
  pLeft->setGeometry(0, kHeaderHeight, kPanelWidth, kPanelHeight);
  pRight->setGeometry(kWidth - kPanelWidth, kHeaderHeight, kPanelWidth, kPanelHeight);
  iLeft->setObjectName("iLeft");
  iRight->setObjectName("iRight");
  for (TImage* back : {iLeft, iRight}) {
    back->setGeometry(0, 0, kPanelWidth, kPanelHeight);
    // Keeps the background picture beneath the slide button, which shares the same parent panel.
    back->lower();
  }
  LoadButtonPictures();
  // Leaving a button for another part of the window is no leave of the window itself, so
  // leaveEvent would not tell of it; the filter catches it.
  btnPrev->installEventFilter(this);
  btnNext->installEventFilter(this);
  connect(btnPrev, &QToolButton::clicked, this, [this] {
    if (THintController* owner = Owner()) owner->OnPrev();
  });
  connect(btnNext, &QToolButton::clicked, this, [this] {
    if (THintController* owner = Owner()) owner->OnNext();
  });
  connect(btnClose, &QToolButton::clicked, this, [this] {
    if (THintController* owner = Owner()) owner->OnClose();
  });
}

TfrmHintFormEx::~TfrmHintFormEx() {
  // The timer posts to the bus window, so it goes first. A handle of 0 means that OnCreate never
  // got as far as making the window.
  tmrViewTimeout.reset();
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
}

// Null when the controller is absent or of another class; callers test the result before use.
THintController* TfrmHintFormEx::Owner() const {
  return dynamic_cast<THintController*>(Controller());
}

// The bus window must exist before the timer, which is made on its handle. The controller is told
// last, so it meets a window already placed and able to count. It is told even when a step above
// threw; the timer may then be null, which the timeout methods allow for.
void TfrmHintFormEx::OnCreate() {
  try {
    PlaceInCorner();
    busWindow_ = Bus().CreateWindow(MainLoop(), [this](Message& m) { return WndProc(m); });
    SetHandle(busWindow_);
    tmrViewTimeout = std::make_unique<WindowTimer>(busWindow_, kViewTimer,
                                                   std::chrono::milliseconds(1000), false);
  } catch (...) {
    LogCurrentException("TfrmHintFormEx.FormCreate");
  }
  if (THintController* owner = Owner()) owner->OnFormCreate(this);
}

void TfrmHintFormEx::OnDestroy() {
  try {
    // The timer stops before the controller hears of the end, so no new tick is started for a
    // controller that has let go of the window.
    tmrViewTimeout.reset();
    if (THintController* owner = Owner()) owner->OnFormDestroy();
  } catch (...) {
    LogCurrentException("TfrmHintFormEx.FormDestroy");
  }
}

void TfrmHintFormEx::OnShow() {
  if (THintController* owner = Owner()) owner->OnFormShow();
}

// The flag is set before the nudge, so a second close request, even one arriving during the
// animation, does not nudge again. The controller decides what becomes of the window; without one
// it is freed.
TCloseAction TfrmHintFormEx::OnClose() {
  if (!closing_) {
    closing_ = true;
    Nudge();
  }
  THintController* owner = Owner();
  return owner ? owner->OnFormClose() : caFree;
}

LResult TfrmHintFormEx::WndProc(Message& message) {
  if (message.msg == WM_TIMER && message.wParam == kViewTimer) {
    // A tick may still be queued when the timer is already gone, hence the test. The tick is
    // marked as handled before the controller acts on it.
    if (tmrViewTimeout) tmrViewTimeout->Handled();
    if (THintController* owner = Owner()) owner->OnTimer();
  }
  return 0;
}

void TfrmHintFormEx::PlaceInCorner() {
  const TRect area = PrimaryWorkArea();
  // With a work area ending at 1920 x 1040 the 420 x 143 window goes to 1500, 897.
  move(area.Right - width(), area.Bottom - height());
}

void TfrmHintFormEx::LoadButtonPictures() {
  using K = TImageList::TKind;
  TImageList close("AIL_Close", K::ikAlpha, btnClose->size());
  LoadComponentImages(*FLibrary, kHintFormName, &close, true);
  if (close.Count() > 0) {
    // Picture 0 is the normal look and picture 1, if there is one, the look under the mouse. The
    // cross is cleared so that the icon stands alone.
    QIcon looks(QPixmap::fromImage(close.Image(0)));
    if (close.Count() > 1) looks.addPixmap(QPixmap::fromImage(close.Image(1)), QIcon::Active);
    btnClose->setText(QString());
    btnClose->setIcon(looks);
    btnClose->setIconSize(btnClose->size());
  }
  TImageList slide("AIL_SlideBtn", K::ikAlpha, btnPrev->size());
  LoadComponentImages(*FLibrary, kHintFormName, &slide, true);
  TImageList backs("AIL_SlideBtnBk", K::ikAlpha, pLeft->size());
  LoadComponentImages(*FLibrary, kHintFormName, &backs, true);
  const std::pair<QToolButton*, TImage*> sides[] = {{btnPrev, iLeft}, {btnNext, iRight}};
  // Index 0 belongs to Prev and index 1 to Next in both lists. Each list is tested by itself, so
  // one holding a single picture changes the Prev side and leaves Next as designed.
  for (int index = 0; index < 2; ++index) {
    const auto& [button, back] = sides[index];
    if (index < slide.Count()) {
      button->setArrowType(Qt::NoArrow);
      button->setIcon(slide.Icon(index));
      button->setIconSize(button->size());
    }
    if (index < backs.Count()) back->SetPicture(backs.Image(index));
  }
}

void TfrmHintFormEx::SetControls() {
  pLeft->setGeometry(0, kHeaderHeight, kPanelWidth, kPanelHeight);
  // Both buttons sit against the content: Prev at x = 40 - 29 = 11 in its panel, Next at x = 0 in
  // its own. Both have y = (92 - 73) / 2 = 9.
  btnPrev->move(pLeft->width() - btnPrev->width(), (pLeft->height() - btnPrev->height()) / 2);
  pRight->setGeometry(width() - kPanelWidth, kHeaderHeight, kPanelWidth, kPanelHeight);
  btnNext->move(0, (pRight->height() - btnNext->height()) / 2);
}

void TfrmHintFormEx::Nudge() {
  TQtSlideForm slide(this);
  // The two distances cancel out, so the window ends where PlaceInCorner put it.
  TMyProc::AnimateFormHSlide2(&slide, kNudgeMs, kNudgePx, false, true, false);
  TMyProc::AnimateFormHSlide2(&slide, kNudgeMs, -kNudgePx, false, true, false);
}

void TfrmHintFormEx::SetVisible(bool Value) {
  try {
    if (!Value) {
      close();
      return;
    }
    // A window already on screen is just raised: no nudge, and a running count goes on
    // undisturbed.
    if (isVisible()) {
      vexil::BringToFront(this, true);
      return;
    }
    SetControls();
    Nudge();
    // The count starts after the nudge.
    if (ViewTimeoutEnabled()) {
      // Off and on again restarts the count. Setting true alone would do nothing, as the setter
      // skips a state the timer already has.
      SetViewTimeoutEnabled(false);
      SetViewTimeoutEnabled(true);
    }
  } catch (...) {
    LogCurrentException("TfrmHintFormEx.SetVisible");
  }
}

void TfrmHintFormEx::BringButtonsToFront() {
  // Frames are children of the window made after the panels, so they would lie over them where
  // they overlap.
  pLeft->raise();
  pRight->raise();
}

void TfrmHintFormEx::SetViewTimeoutEnabled(bool Value) {
  // An unchanged value is left alone, so that repeating a call does not restart a running count.
  if (tmrViewTimeout && tmrViewTimeout->Enabled() != Value) tmrViewTimeout->SetEnabled(Value);
}

void TfrmHintFormEx::SetViewTimeoutInterval(std::uint32_t Value) {
  if (!tmrViewTimeout || tmrViewTimeout->Interval().count() == static_cast<std::int64_t>(Value))
    return;
  tmrViewTimeout->SetInterval(std::chrono::milliseconds(Value));
}

bool TfrmHintFormEx::ViewTimeoutEnabled() const {
  return tmrViewTimeout && tmrViewTimeout->Enabled();
}

std::uint32_t TfrmHintFormEx::ViewTimeoutInterval() const {
  return tmrViewTimeout ? static_cast<std::uint32_t>(tmrViewTimeout->Interval().count()) : 0;
}

void TfrmHintFormEx::SetBtnNextEnabled(bool Value) {
  btnNext->setEnabled(Value);
  // QToolButton has no property of this name, so Qt just stores the value on the object; it is the
  // reverse of the enabled state.
  btnNext->setProperty("default", !Value);
}

void TfrmHintFormEx::SetBtnPrevEnabled(bool Value) {
  btnPrev->setEnabled(Value);
  btnPrev->setProperty("default", !Value);
}

TBounds TfrmHintFormEx::GetContentRect() {
  // The room between the side panels below the header: left 40, top 51, width 380 - 40 = 340,
  // height 143 - 51 = 92.
  const int left = pLeft->x() + pLeft->width();
  return {left, kHeaderHeight, pRight->x() - left, height() - kHeaderHeight};
}

IHintFrame* TfrmHintFormEx::CreateFrame(THintFrameKind Kind, const std::string& Name) {
  return MakeHintFrame(Kind, this, Name, *FLibrary);
}

bool TfrmHintFormEx::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == btnPrev || watched == btnNext) && event->type() == QEvent::Leave) {
    if (THintController* owner = Owner()) owner->OnMouseLeave();
  }
  // The event is reported but not consumed, so the button still gets its leave and drops its hover
  // look.
  return TSyncForm::eventFilter(watched, event);
}

void TfrmHintFormEx::leaveEvent(QEvent* event) {
  if (THintController* owner = Owner()) owner->OnMouseLeave();
  TSyncForm::leaveEvent(event);
}

void TfrmHintFormEx::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0xF3, 0xF7, 0xFC));
  QLinearGradient header(0, 0, 0, kHeaderHeight);
  header.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
  header.setColorAt(1, QColor(0x1F, 0x4E, 0x96));
  painter.fillRect(QRect(0, 0, width(), kHeaderHeight), header);
  painter.setPen(QColor(0x9F, 0xB8, 0xDA));
  // A one-pixel pen draws the right and bottom edges just outside the rectangle given, so it is
  // made a pixel smaller to keep the border within the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void RegisterHintFormEx() {
  BindCreatedWindow(kHintExWindow, [](THintController* creator) -> ISyncForm* {
    return TSyncForm::Make<TfrmHintFormEx>(creator);
  });
}

}  // namespace vexil
