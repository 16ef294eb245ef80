/*
 * Shows a small status window in a screen corner and links it to its controller in both
 * directions. Window events and messages go out through Owner(), looked up on each use because it
 * can be null; the controller calls back to set text, animation and bar value.
 * ArrangeProcessingWindow lays out the whole window, while Processing changes only the text and
 * the width that follows from it. Both end in Place, so Processing relies on the label position
 * and height an earlier arrangement left.
 */
#include "windows/update/ProcessingWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QWindow>

#include <memory>

#include "app/controls/AnimatedImage.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/update/ProcessingController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

// The layout gives the bar its position and width; its height comes from here.
constexpr int kBarHeight = 17;
constexpr int kBarRightGap = 10;
constexpr std::uint32_t kFrameInterval = 75;

QRect Q(const TBounds& b) {
  return {b.Left, b.Top, b.Width, b.Height};
}

// Without autoFillBackground a child widget would not paint the palette's Window colour.
void MakeWhite(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

// Members initialise in declaration order, so gbProcessing_ must stay declared before the three
// parts that take it as parent. Qt's parent chain frees them all with the window.
TfProcessing::TfProcessing(ISyncFormController* Controller)
    : TSyncForm(Controller),
      gbProcessing_(new QWidget(this)),
      lProcessing_(new QLabel(gbProcessing_)),
      anmLoad_(new TsAnimatedImage(gbProcessing_)),
      pbProcessing_(new QProgressBar(gbProcessing_)) {
  setObjectName(kProcessingForm);
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0}, Qt::Tool | Qt::WindowStaysOnTopHint);
  gbProcessing_->setObjectName("gbProcessing");
  lProcessing_->setObjectName("lProcessing");
  anmLoad_->setObjectName("anmLoad");
  pbProcessing_->setObjectName("pbProcessing");
  pbProcessing_->setRange(0, 100);
  pbProcessing_->setTextVisible(false);
  MakeWhite(this);
  MakeWhite(gbProcessing_);
  for (QWidget* part : {gbProcessing_, static_cast<QWidget*>(lProcessing_),
                        static_cast<QWidget*>(anmLoad_), static_cast<QWidget*>(pbProcessing_)}) {
    part->installEventFilter(this);
  }
}

TfProcessing::~TfProcessing() = default;

// Null when there is no controller or it is of another type, so callers check the result.
TProcessingController* TfProcessing::Owner() const {
  return dynamic_cast<TProcessingController*>(Controller());
}

void TfProcessing::OnCreate() {
  OpenMessages([this](Message& message) -> LResult {
    TProcessingController* owner = Owner();
    return owner ? owner->WindowProc(message) : 0;
  });
  if (TProcessingController* owner = Owner()) owner->OnFormCreate(this);
}

void TfProcessing::OnDestroy() {
  anmLoad_->Stop(false);
  CloseMessages();
  if (TProcessingController* owner = Owner()) owner->FormDestroy();
}

void TfProcessing::OnShow() {
  if (TProcessingController* owner = Owner()) owner->FormShow();
}

TCloseAction TfProcessing::OnClose() {
  TProcessingController* owner = Owner();
  return owner ? owner->FormClose() : caFree;
}

void TfProcessing::DoFormCreate() {
  anmLoad_->SetImages(DataModule().ilLoad);
  anmLoad_->SetInterval(kFrameInterval);
}

void TfProcessing::AfterFormCreate() {
  ArrangeProcessingWindow();
}

void TfProcessing::ArrangeProcessingWindow() {
  try {
    const TProcessingController* owner = Owner();
    const bool bar = owner != nullptr && owner->showProgress;
    // The label must have its final size first, because the layout is computed from it.
    lProcessing_->adjustSize();
    const auto c = TProcessingLayout::Arrange(lProcessing_->width(), lProcessing_->height(), bar);
    gbProcessing_->setGeometry(0, 0, c.clientWidth, c.clientHeight);
    anmLoad_->setGeometry(Q(c.animation));
    lProcessing_->move(c.label.Left, c.label.Top);
    pbProcessing_->setGeometry(c.bar.Left, c.bar.Top, c.bar.Width, kBarHeight);
    // Must come before Place, which stretches the bar only if it is meant to be seen.
    pbProcessing_->setVisible(c.barVisible);
    Place(TProcessingLayout::PlacedNearCorner(PrimaryWorkArea(), c.clientWidth, c.clientHeight));
  } catch (...) {
    LogCurrentException("TfProcessing.ArrangeProcessingWindow");
  }
}

void TfProcessing::Place(const TBounds& bounds) {
  setFixedSize(bounds.Width, bounds.Height);
  move(bounds.Left, bounds.Top);
  // The group and the bar keep their margins as the window changes width.
  gbProcessing_->resize(bounds.Width, bounds.Height);
  // isVisibleTo also holds while the window itself is still hidden, where isVisible would be
  // false. With the bar at x 60 in a window 300 wide, its width becomes 300 - 60 - 10 = 230.
  if (pbProcessing_->isVisibleTo(this)) {
    pbProcessing_->resize(bounds.Width - pbProcessing_->x() - kBarRightGap,
                          pbProcessing_->height());
  }
}

// AShow starts or rewinds the animation only; the window is not hidden, and the text is set either
// way.
void TfProcessing::Processing(bool AShow, TProcessingFormStatus AStatus) {
  try {
    if (AShow) {
      anmLoad_->Animate();
    } else {
      anmLoad_->Stop(false);
      anmLoad_->SetCurrFrame(0);
    }
    lProcessing_->setText(QString::fromStdString(TMyProc::GetStatusText(AStatus)));
    lProcessing_->adjustSize();
    const int clientWidth =
        TProcessingLayout::StatusClientWidth(lProcessing_->x(), lProcessing_->width());
    Place(TProcessingLayout::PlacedInCorner(PrimaryWorkArea(), clientWidth, height()));
  } catch (...) {
    LogCurrentException("TfProcessing.Processing");
  }
}

void TfProcessing::SetProcessPosition(int AValue) {
  try {
    // QProgressBar ignores a value outside its range: 150 leaves the bar as it was.
    pbProcessing_->setValue(AValue);
  } catch (...) {
    LogCurrentException("TfProcessing.SetProcessPosition");
  }
}

void TfProcessing::BringToFront() {
  raise();
}

bool TfProcessing::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ++movesStarted_;
    // windowHandle() is null until the native window exists; the press is counted and consumed
    // even then.
    if (QWindow* window = windowHandle()) window->startSystemMove();
    return true;  // the part's parent would start it again
  }
  return TSyncForm::eventFilter(watched, event);
}

void RegisterProcessingForm() {
  BindCreatedWindow(kProcessingWindow, [](TProcessingController* creator) -> ISyncForm* {
    return TSyncForm::Make<TfProcessing>(creator);
  });
  // Skipped when no interface controller exists at the time of the call; the window's factory
  // above is bound regardless.
  if (gInterfaceController.Get()) BindController(kProcessingWindow);
}

}  // namespace vexil
