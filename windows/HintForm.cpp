/*
 * Shows the pop-up notice in the corner of the screen and sees to it that a new notice replaces
 * the old ones. ShowAnimate first looks for other visible notices: one with the same id is brought
 * to the front instead, and the rest are closed by a message to their bus windows. Then the texts
 * are set, the labels are stacked by their measured sizes, the window is placed and the rise
 * animation runs. The close button and the message both end in CloseNotice, which sinks the window
 * and closes it. The window title carries the id, so it must be set before the notice shows.
 */
#include "windows/HintForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <vector>

#include "app/forms/FormBorder.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "app/notify/AnimShow.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcPlacement.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kTextLeft = 40;
constexpr int kHeaderTop = 62;
constexpr int kGap = 4;
constexpr int kRightGap = 5;
constexpr int kAnimMs = 400;
// Slides upwards into view and activates the window; kSink below slides downwards and hides it.
constexpr std::uint32_t kRise = AW_SLIDE | AW_ACTIVATE | AW_VER_NEGATIVE;  // 0x60008
constexpr std::uint32_t kSink = AW_SLIDE | AW_HIDE | AW_VER_POSITIVE;      // 0x50004

// The label that runs an action when clicked.
class TClickLabel : public QLabel {
 public:
  TClickLabel(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Runs on the release of the left button; the action must not be empty, since calling an empty
    // std::function throws.
    if (event->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// The window as the animated show moves it: its geometry and its mask.
class TQtAnimForm : public IAnimForm {
 public:
  // Borrows the window without owning it, so it must not outlive the form; the callers here keep
  // it on the stack for a single animation.
  explicit TQtAnimForm(QWidget* form) : form_(form) {}
  TBounds Bounds() override {
    const QRect g = form_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  // Uses the position alone; the notice has a fixed size, and a partly visible state is made with
  // the mask.
  void Place(const TBounds& Value) override { form_->move(Value.Left, Value.Top); }
  void SetRegion(const std::optional<TBounds>& Visible) override {
    if (!Visible) {
      form_->clearMask();
    } else if (Visible->Width <= 0 || Visible->Height <= 0) {
      // An empty region would remove the mask: one pixel outside shows none.
      form_->setMask(QRegion(-1, -1, 1, 1));
    } else {
      form_->setMask(QRegion(Visible->Left, Visible->Top, Visible->Width, Visible->Height));
    }
  }
  void SetShown(bool Value) override { form_->setVisible(Value); }
  // repaint draws at once, where update would wait for the event loop, so a step of the animation
  // can be seen before the next one.
  void Redraw() override { form_->repaint(); }
  void Activate() override {
    form_->raise();
    form_->activateWindow();
  }

 private:
  QWidget* form_;
};

// The notices on screen other than `self`.
std::vector<TfHint*> OtherNotices(const TfHint* self) {
  std::vector<TfHint*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* notice = dynamic_cast<TfHint*>(widget);
    if (notice && notice != self && notice->isVisible()) found.push_back(notice);
  }
  return found;
}

// Puts the label at (kTextLeft, top) at its text's size, wrapped to end 5 px
// inside the notice when it would pass that.
void PlaceLabel(QLabel* label, int top, int width) {
  // Lifts the limits of an earlier call first: Arrange can place the same label twice, and a fixed
  // size left from the first pass would spoil the measuring.
  label->setWordWrap(false);
  label->setMinimumSize(0, 0);
  label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  label->move(kTextLeft, top);
  label->adjustSize();
  // With a width of 380 a label may reach x = 375. One starting at 40 with a 300 px text ends at
  // 340 and stays on one line; a 350 px text would end at 390, so it wraps into 380 - 5 - 40 = 335
  // px.
  if (label->x() + label->width() <= width - kRightGap) return;
  label->setWordWrap(true);
  const int room = width - kRightGap - kTextLeft;
  label->setFixedWidth(room);
  label->setFixedHeight(label->heightForWidth(room));
}

int Bottom(const QLabel* label) {
  return label->y() + label->height();
}

}  // namespace

TfHint::TfHint()
    : header_(new QLabel(this)),
      header2_(new QLabel(this)),
      link_(new TClickLabel(this, [this] { OnLinkClick(); })),
      close_(new QPushButton(QString::fromUtf8("\u00D7"), this)) {
  setObjectName("TfHint");
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0}, Qt::Tool | Qt::WindowStaysOnTopHint);
  // close() therefore also frees the object, so nothing may use the notice after CloseNotice once
  // control is back in the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  header_->setObjectName("lHeader");
  header2_->setObjectName("lHeader2");
  link_->setObjectName("lURL");
  close_->setObjectName("pngbClose");
  close_->setFlat(true);
  close_->setGeometry(kWidth - 40, 15, 22, 22);
  connect(close_, &QPushButton::clicked, this, [this] { CloseNotice(); });
  for (QLabel* label : {header_, header2_, link_}) label->setTextFormat(Qt::PlainText);
  // Gives the notice an address on the message bus, so that a later notice can ask it to close.
  // The handler captures this, which is why the destructor destroys the bus window.
  busWindow_ = Bus().CreateWindow(MainLoop(), [this](Message& message) -> LResult {
    if (message.msg == WM_CLOSE_NOTICE) CloseNotice();
    return 0;
  });
}

TfHint::~TfHint() {
  Bus().DestroyWindow(busWindow_);
}

void TfHint::ShowAnimate(const std::string& Mess1, const std::string& Mess2, const std::string& URL,
                         const std::string& URLText, std::function<void()> URLClick,
                         const std::string& AMessID) {
  try {
    const std::vector<TfHint*> others = OtherNotices(this);
    for (TfHint* other : others) {
      // Notices without an id do not match each other: a second one closes the first instead of
      // bringing it to the front.
      if (AMessID.empty() || other->windowTitle() != Q(AMessID)) continue;
      other->showNormal();
      other->raise();
      return;  // this one is never shown and goes with its last reference
    }
    // Each other notice closes as if its close button were pressed.
    for (TfHint* other : others) Bus().SendMessage(other->Handle(), WM_CLOSE_NOTICE, 0, 0);
    setWindowTitle(Q(AMessID));
    header_->setText(Q(Mess1));
    header2_->setText(Q(Mess2));
    header2_->setVisible(!Mess2.empty());
    url_ = URL;
    click_ = std::move(URLClick);
    // Tests the member click_, because the parameter has just been moved from.
    const bool showsLink = click_ || !URL.empty();
    link_->setText(showsLink ? Q(URLText) : QString());
    link_->setVisible(showsLink && !URLText.empty());
    // A caller's action keeps the address only as a hint nobody sees.
    link_->setToolTip(click_ ? QString() : Q(URL));
    // The look follows the address, not the action: an action without an address gets a plain
    // label that still reacts to clicks.
    Arrange(!URL.empty());
    // Must come before the animation, which reads its bounds from the window's geometry.
    PlaceInCorner();
    TQtAnimForm anim(this);
    AnimShowForm(&anim, kAnimMs, kRise);
    repaint();
  } catch (...) {
    LogCaught("TfHint.ShowAnimate");
  }
}

// Works from top to bottom, since each label starts 4 px below the one above it. A header 20 px
// high ends at 62 + 20 = 82, so the second line starts at 86.
void TfHint::Arrange(bool linkLooksLikeLink) {
  header_->setFont(ProgramFont(&IFonts::headerFont, 4));
  PlaceLabel(header_, kHeaderTop, width());
  header2_->setFont(ProgramFont(&IFonts::textFont, 0));
  PlaceLabel(header2_, Bottom(header_) + kGap, width());
  // A second line that had to wrap gets another font, and the first measurement no longer fits it,
  // so it is placed again.
  if (header2_->wordWrap()) {
    header2_->setFont(ProgramFont(&IFonts::textFont, 2));
    PlaceLabel(header2_, Bottom(header_) + kGap, width());
  }
  QFont linkFont = ProgramFont(&IFonts::headerFont, 4);
  linkFont.setBold(true);
  linkFont.setUnderline(true);
  link_->setFont(linkFont);
  link_->setStyleSheet(linkLooksLikeLink ? "color: blue;" : "");
  link_->setCursor(linkLooksLikeLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // isVisibleTo asks whether the label would show together with the notice. The notice itself is
  // still hidden here, so isVisible would give false even for a label that is in use. When the
  // second line is hidden, the link takes its place.
  const int linkTop = header2_->isVisibleTo(this) ? Bottom(header2_) + kGap : header2_->y();
  PlaceLabel(link_, linkTop, width());
  close_->move(width() - 40, 15);
}

void TfHint::PlaceInCorner() {
  const TRect area = PrimaryWorkArea();
  // With a work area that ends at 1920 by 1040 the notice goes to 1920 - 380 = 1540 and 1040 - 123
  // = 917.
  move(area.Right - width(), area.Bottom - height());
}

void TfHint::OnLinkClick() {
  // The caller's action takes precedence over the address. Without either an action or a
  // controller the click does nothing.
  if (click_) {
    click_();
    return;
  }
  if (const auto controller = gInterfaceController.Get())
    controller->OpenInternetExplorer(url_, true, false);
}

void TfHint::CloseNotice() {
  // The button and the bus message can both lead here; the flag lets the first call through, so
  // the sinking is not started twice.
  if (closing_) return;
  closing_ = true;
  if (isVisible()) {
    TQtAnimForm anim(this);
    AnimShowForm(&anim, kAnimMs, kSink);
  }
  setWindowTitle("");
  close();
}

void TfHint::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
  background.setColorAt(0.4, QColor(0xF3, 0xF7, 0xFC));
  background.setColorAt(1, QColor(0xE4, 0xEC, 0xF7));
  painter.fillRect(rect(), background);
  painter.setPen(QColor(0x9F, 0xB8, 0xDA));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so
  // without the -1 they would fall outside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(Qt::white);
  QFont logo = font();
  logo.setBold(true);
  logo.setPixelSize(18);
  painter.setFont(logo);
  painter.drawText(QRect(kTextLeft, 14, 200, 30), Qt::AlignLeft | Qt::AlignVCenter, "Vexil");
}

void RegisterHintForm() {
  const auto controller = gInterfaceController.Get();
  // Without a controller nothing is bound, so this has to run after the controller has been set.
  if (!controller) return;
  controller->Forms.Bind<IHintNoticeForm>(kHintForm,
                                          [] { return HeldWindow<IHintNoticeForm>(new TfHint()); });
}

}  // namespace vexil
