#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "setup/InstallerCallbacks.h"

// The wizard's three page forms: borderless, each filling its sheet, texts
// from the global translation. The welcome and progress pages are the
// uninstaller's too, with its texts and pictures (`uninstaller`).
namespace vexil::setup {

inline constexpr int kPageWidth = 497;
inline constexpr int kPageHeight = 313;
// The welcome page's side picture is as high as the page; the other pages'
// header picture as wide.
inline constexpr int kSideWidth = 164;
inline constexpr int kHeaderHeight = 57;

// Title, description and the two web links.
class TFormDefWelcome : public QWidget, public ISetupPage {
 public:
  TFormDefWelcome(QWidget* parent, bool uninstaller);
  bool OnBeforePage(TInstallPage type, bool forward) override;
  bool OnAfterPage(TInstallPage, bool) override { return true; }

  QLabel* ImageWelcomeLeft;
  QLabel* LabelTitle;
  QLabel* LabelDescription;
  QLabel* LabelTerms;
  QLabel* LabelPolicy;

 private:
  void OpenLink(const std::string& path) const;
  bool FUninstaller;
};

// The installation folder: typed only through its dialog.
class TFormDefLocation : public QWidget, public ILocationPage {
 public:
  // `setMainEnabled`: the wizard's Next and Install follow the field.
  TFormDefLocation(QWidget* parent, std::function<void(bool)> setMainEnabled);
  bool OnBeforePage(TInstallPage, bool) override { return true; }
  // The checks of the chosen folder.
  bool OnAfterPage(TInstallPage type, bool forward) override;
  std::string Folder() const override;
  void SetFolder(const std::string& folder) override;
  // The folder button: the dialog opens on the folder above "Vexil", and
  // the choice gets "Vexil/" appended.
  void BeforeDialog();
  // The dialog itself (a seam for tests): false when cancelled.
  std::function<bool(std::string& path)> ShowPathDialog;

  QLabel* ImageLocationTop;
  QLabel* LabelLocationHint;
  QLabel* LabelLocation;
  QLineEdit* DE_Location;
  QToolButton* DialogButton;

 private:
  std::function<void(bool)> FSetMainEnabled;
};

// The bar of the run and its details list.
class TFormDefProgress : public QWidget, public IProgressPageForm {
 public:
  TFormDefProgress(QWidget* parent, bool uninstaller);
  bool OnBeforePage(TInstallPage, bool) override { return true; }
  bool OnAfterPage(TInstallPage, bool) override { return true; }
  void AddDetailsLine(const std::string& line) override;
  void SetInstallPosition(int position) override;
  void SetInstallMax(int max) override;
  int InstallMax() const override;
  void HideDownload() override;
  void DetailsClick();

  QLabel* ImageProgressTop;
  QLabel* LabelProgressDownload;
  QProgressBar* PB_Download;
  QLabel* LabelProgressInstall;
  QProgressBar* PB_Install;
  QPushButton* ButtonDetails;
  QPlainTextEdit* MemoDetails;
};

// The folder's checks: a hard drive with more than 50 MiB free; the free
// space is asked through a seam (tests).
bool CheckInstallFolder(const std::string& folder);
void SetFreeSpaceProbe(std::function<std::int64_t(const std::string&)> probe);

}  // namespace vexil::setup
