/*
 * Draws four flat-coloured icons, saves them as PNG files with a theme index under the given root,
 * then makes that theme the current one for the whole process through QIcon's static settings. The
 * same images stay in public members, so a test can compare what is shown with what was saved.
 * Destruction puts back the earlier search paths and theme name.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>

namespace vexil::test {

// An icon theme of its own in the sandbox, the desktop's for the test's
// life: a plain text's icon and the audio group's, a folder's and a shared
// folder's, each a picture of its own.
class TTestIconTheme {
 public:
  explicit TTestIconTheme(const std::filesystem::path& root)
      : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
    // The directory name must equal the name passed to setThemeName, since Qt looks a theme up by
    // its directory.
    const std::filesystem::path theme = root / "icons" / "VexilTest";
    std::filesystem::create_directories(theme / "48x48" / "mimetypes");
    std::filesystem::create_directories(theme / "32x32" / "places");
    // The temporary stream closes at the end of this statement, so the index is on disk before the
    // theme is switched.
    std::ofstream(theme / "index.theme") << "[Icon Theme]\nName=VexilTest\n"
                                            "Directories=48x48/mimetypes,32x32/places\n\n"
                                            "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
                                            "[32x32/places]\nSize=32\nType=Fixed\n";
    text = Picture(QColor("#2a9d4b"));
    audio = Picture(QColor("#9d2a7a"));
    // Scaled to match the Size=32 that the index declares for places.
    folder = Picture(QColor("#c9a227")).scaled(32, 32);
    sharedFolder = Picture(QColor("#2a6b9d")).scaled(32, 32);
    folder.save(QString::fromStdString((theme / "32x32/places/folder.png").string()));
    sharedFolder.save(
        QString::fromStdString((theme / "32x32/places/folder-publicshare.png").string()));
    text.save(QString::fromStdString((theme / "48x48/mimetypes/text-plain.png").string()));
    audio.save(QString::fromStdString((theme / "48x48/mimetypes/audio-x-generic.png").string()));
    QIcon::setThemeSearchPaths({QString::fromStdString((root / "icons").string())});
    QIcon::setThemeName("VexilTest");
  }
  ~TTestIconTheme() {
    QIcon::setThemeSearchPaths(paths_);
    QIcon::setThemeName(name_);
  }
  QImage text, audio, folder, sharedFolder;

 private:
  static QImage Picture(const QColor& colour) {
    // A new QImage holds uninitialised pixels, hence the transparent fill; the rectangle then
    // leaves margins of 8 at the sides (8 + 32 = 40 of 48) and 4 above and below.
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(8, 4, 32, 40, colour);
    return picture;
  }
  QStringList paths_;
  QString name_;
};

}  // namespace vexil::test
