#include "app/tray/QtTrayIconView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace vexil {
namespace {

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QSystemTrayIcon::MessageIcon MessageIconOf(TBalloonFlags flags) {
  switch (flags) {
    case bfInfo:
      return QSystemTrayIcon::Information;
    case bfWarning:
      return QSystemTrayIcon::Warning;
    case bfError:
      return QSystemTrayIcon::Critical;
    default:
      return QSystemTrayIcon::NoIcon;
  }
}

// The desktop's tray as the component's view. A press reports the cursor's
// screen position, where the press happened.
class TQtTrayIconView : public ITrayIconView {
 public:
  explicit TQtTrayIconView(TTrayIconExt& component) {
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [&component](QSystemTrayIcon::ActivationReason reason) {
                       if (reason == QSystemTrayIcon::DoubleClick) {
                         component.DblClick();
                       } else {
                         const QPoint at = QCursor::pos();
                         component.MouseDown(at.x(), at.y());
                       }
                     });
  }
  void SetVisible(bool Value) override { icon_.setVisible(Value); }
  void SetIcon(int IconNumber) override { icon_.setIcon(ProgramTrayIcon(IconNumber)); }
  void SetToolTip(const std::string& Text) override { icon_.setToolTip(ToQString(Text)); }
  void ShowMessage(const std::string& Title, const std::string& Text, TBalloonFlags Flags,
                   int TimeoutMs) override {
    icon_.showMessage(ToQString(Title), ToQString(Text), MessageIconOf(Flags), TimeoutMs);
  }

 private:
  QSystemTrayIcon icon_;
};

struct TPicture {
  QColor fill;
  QColor mark;
};

// 101 grey, 102 green, 103 red, 104 and 105 blue with the mark moved, 106 amber.
TPicture PictureOf(int number) {
  switch (number) {
    case 102:
      return {QColor(0x2e, 0x9e, 0x4f), Qt::white};
    case 103:
      return {QColor(0xd0, 0x31, 0x2d), Qt::white};
    case 104:
      return {QColor(0x2f, 0x6f, 0xd6), Qt::white};
    case 105:
      return {QColor(0x2f, 0x6f, 0xd6), QColor(0xb8, 0xd0, 0xf5)};
    case 106:
      return {QColor(0xe8, 0xa3, 0x17), Qt::black};
    default:
      return {QColor(0x8a, 0x8a, 0x8a), Qt::white};
  }
}

}  // namespace

QIcon ProgramTrayIcon(int IconNumber) {
  const TPicture picture = PictureOf(IconNumber);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(picture.fill);
  painter.drawEllipse(0, 0, 16, 16);
  painter.setBrush(picture.mark);
  painter.drawEllipse(IconNumber == 105 ? 8 : 4, 5, 5, 5);
  painter.end();
  return QIcon(pixmap);
}

TTrayIconSetup QtTrayIconSetup() {
  TTrayIconSetup setup;
  setup.makeView = [](TTrayIconExt& component) -> std::unique_ptr<ITrayIconView> {
    return std::make_unique<TQtTrayIconView>(component);
  };
  // Without the application object (a run without windows) there is no tray.
  setup.hostAvailable = [] {
    return QGuiApplication::instance() != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
  };
  return setup;
}

}  // namespace vexil
