#include "windows/HintForm.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/InterfaceController.h"

namespace vexil {
namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 123;
constexpr int kTextLeft = 40;

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The label that runs an action when clicked.
class TClickLabel : public QLabel {
 public:
  TClickLabel(QWidget* parent, std::function<void()> onClick)
      : QLabel(parent), onClick_(std::move(onClick)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) onClick_();
  }

 private:
  std::function<void()> onClick_;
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

}  // namespace

TfHint::TfHint()
    : header_(new QLabel(this)),
      header2_(new QLabel(this)),
      link_(new TClickLabel(this, [this] { OnLinkClick(); })) {
  setObjectName("TfHint");
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(kWidth, kHeight);
  auto* close = new QPushButton("x", this);
  close->setGeometry(kWidth - 40, 15, 22, 22);
  connect(close, &QPushButton::clicked, this, [this] { CloseNotice(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kTextLeft, 62, 5, 5);
  layout->setSpacing(4);
  for (QLabel* label : {header_, header2_, link_}) {
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch();
}

void TfHint::ShowAnimate(const std::string& Mess1, const std::string& Mess2, const std::string& URL,
                         const std::string& URLText, std::function<void()> URLClick,
                         const std::string& AMessID) {
  try {
    const std::vector<TfHint*> others = OtherNotices(this);
    for (TfHint* other : others) {
      if (AMessID.empty() || other->windowTitle() != Q(AMessID)) continue;
      other->showNormal();
      other->raise();
      return;  // this one is never shown and goes with its last reference
    }
    for (TfHint* other : others) other->CloseNotice();
    setWindowTitle(Q(AMessID));
    header_->setText(Q(Mess1));
    header2_->setText(Q(Mess2));
    header2_->setVisible(!Mess2.empty());
    url_ = URL;
    click_ = std::move(URLClick);
    ShowLink(click_ || !URL.empty() ? URLText : "", !URL.empty());
    PlaceInCorner();
    show();
    raise();
    activateWindow();
  } catch (...) {
    LogCaught("TfHint.ShowAnimate");
  }
}

void TfHint::ShowLink(const std::string& URLText, bool looksLikeLink) {
  link_->setText(Q(URLText));
  link_->setVisible(!URLText.empty());
  link_->setStyleSheet(looksLikeLink ? "color: blue; text-decoration: underline;" : "");
  link_->setCursor(looksLikeLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfHint::PlaceInCorner() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  move(area.right() + 1 - width(), area.bottom() + 1 - height());
}

void TfHint::OnLinkClick() {
  if (click_) {
    click_();
    return;
  }
  if (const auto controller = gInterfaceController.Get())
    controller->OpenInternetExplorer(url_, true, false);
}

void TfHint::CloseNotice() {
  setWindowTitle("");
  close();
}

void RegisterHintForm() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  controller->Forms.Bind<IHintForm>(kHintForm, []() -> std::shared_ptr<IHintForm> {
    auto* form = new TfHint();
    const QPointer<TfHint> alive(form);
    // A shown notice frees itself when closed; one never shown goes here.
    return std::shared_ptr<IHintForm>(form, [alive](IHintForm*) {
      if (alive && !alive->isVisible()) alive->deleteLater();
    });
  });
}

}  // namespace vexil
