/*
 * Draws the tray component on the desktop through QSystemTrayIcon. QtTrayIconSetup hands the
 * component two callbacks, a probe for a running tray and a maker for the view. The view loads its
 * six pictures once, then takes visibility, picture, tooltip and messages from the component and
 * sends presses and double clicks back to it.
 */
#include "app/tray/QtTrayIconView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/forms/DataModule.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtText.h"

namespace vexil {
namespace {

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
  // The connection keeps a reference to the component, so the component must outlive the view; it
  // does, because it owns the view.
  explicit TQtTrayIconView(TTrayIconExt& component)
      : pictures_(TrayIconPictures(ImageLibraryPath())) {
    QObject::connect(&icon_, &QSystemTrayIcon::activated,
                     [&component](QSystemTrayIcon::ActivationReason reason) {
                       // Every activation other than a double click, a context or middle click
                       // included, counts as a press.
                       if (reason == QSystemTrayIcon::DoubleClick) {
                         component.DblClick();
                       } else {
                         const QPoint at = QCursor::pos();
                         component.MouseDown(at.x(), at.y());
                       }
                     });
  }
  void SetVisible(bool Value) override { icon_.setVisible(Value); }
  void SetIcon(int IconNumber) override {
    // Guards the array index: 104 gives slot 3, while a number outside the range leaves the shown
    // picture as it was.
    if (IconNumber >= 101 && IconNumber <= 106) {
      icon_.setIcon(pictures_[static_cast<std::size_t>(IconNumber - 101)]);
    }
  }
  void SetToolTip(const std::string& Text) override { icon_.setToolTip(Q(Text)); }
  void ShowMessage(const std::string& Title, const std::string& Text, TBalloonFlags Flags,
                   int TimeoutMs) override {
    icon_.showMessage(Q(Title), Q(Text), MessageIconOf(Flags), TimeoutMs);
  }

 private:
  std::array<QIcon, 6> pictures_;
  QSystemTrayIcon icon_;
};

}  // namespace

QIcon ProgramTrayIcon(int IconNumber) {
  const QImage picture = ProgramTrayPicture(IconNumber);
  return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
}

std::array<QIcon, 6> TrayIconPictures(const std::string& LibraryPath) {
  const TImageLibrary library(LibraryPath);
  std::array<QIcon, 6> pictures;
  for (int number = 101; number <= 106; ++number) {
    QIcon icon = library.Icon(TrayIconResourceName(number), nullptr);
    // The fallback is chosen per number, so a library that lacks only 105 still supplies the other
    // five.
    pictures[static_cast<std::size_t>(number - 101)] =
        icon.isNull() ? ProgramTrayIcon(number) : std::move(icon);
  }
  return pictures;
}

TTrayIconSetup QtTrayIconSetup() {
  TTrayIconSetup setup;
  setup.makeView = [](TTrayIconExt& component) -> std::unique_ptr<ITrayIconView> {
    return std::make_unique<TQtTrayIconView>(component);
  };
  // Without the application object (a run without windows) there is no tray.
  setup.hostAvailable = [] {
    // The application object is tested first, so that the tray is not queried without one.
    return QGuiApplication::instance() != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
  };
  return setup;
}

}  // namespace vexil
