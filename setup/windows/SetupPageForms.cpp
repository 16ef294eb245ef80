/*
 * Lays out the fixed-size pages that a setup wizard shows and answers its calls when a page is
 * entered or left. Geometry is in pixels against the page constants, and Qt's parent ownership
 * frees the controls. On the location page the folder travels from the path dialog into a
 * read-only field, whose change signal drives the wizard's buttons, and is checked only when the
 * page is left. The progress page just receives lines and positions from the run. The free-space
 * probe is the one piece of state that outlives the pages.
 */
#include "setup/windows/SetupPageForms.h"

#include <QFont>
#include <QPalette>
#include <filesystem>

#include "setup/ActionBuilders.h"
#include "setup/InstallScript.h"
#include "setup/PTranslation.h"
#include "setup/SetupFiles.h"
#include "setup/SetupPaths.h"
#include "setup/SetupPrograms.h"
#include "setup/UsagePing.h"
#include "setup/windows/SetupPicture.h"
#include "windows/PathDialogForm.h"

namespace vexil::setup {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Returned by reference, so SetFreeSpaceProbe assigns into the very object that CheckInstallFolder
// calls. Being local to the function, it is built on first use, whatever order other static
// objects are initialised in.
std::function<std::int64_t(const std::string&)>& FreeSpaceProbe() {
  static std::function<std::int64_t(const std::string&)> probe = [](const std::string& path) {
    return GetFreeSpace(path);
  };
  return probe;
}

// The header picture `resource` over a white field, which stays where the
// program carries no picture.
QLabel* HeaderImage(QWidget* parent, const char* resource) {
  auto* image = new QLabel(parent);
  image->setGeometry(0, 0, kPageWidth, kHeaderHeight);
  image->setStyleSheet("background: #ffffff;");
  // The result can be ignored: on failure the label is left as it is, so the white style set
  // before this call still shows.
  LoadImageFromResource(*image, resource);
  // The line lies directly under the picture, at y 57 to 59, above the pages' first text at 66. It
  // is not returned, since the parent owns it and nothing moves it later.
  auto* bevel = new QFrame(parent);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setGeometry(0, kHeaderHeight, kPageWidth, 2);
  return image;
}

}  // namespace

// An empty function brings back the real GetFreeSpace, so a test can undo its own probe. The
// stored probe is therefore never empty and is called without a check.
void SetFreeSpaceProbe(std::function<std::int64_t(const std::string&)> probe) {
  FreeSpaceProbe() =
      probe ? std::move(probe) : [](const std::string& path) { return GetFreeSpace(path); };
}

bool CheckInstallFolder(const std::string& folder) {
  const TPTranslation& texts = Texts();
  // The drive is judged first, so free space is asked only for a folder that passed. Each refusal
  // shows its own message, and the caller needs only the result.
  if (!IsFixedDrive(folder)) {
    ShowErrorMessage(texts.DialogMessages.ErrorTitle, texts.DialogMessages.InvalidInstallPath);
    return false;
  }
  // 52428800 is 50 * 1024 * 1024 bytes. Exactly that much is still refused; one byte more is
  // accepted.
  if (FreeSpaceProbe()(folder) <= 52428800) {
    ShowErrorMessage(texts.DialogMessages.ErrorTitle, texts.DialogMessages.NoSpace);
    return false;
  }
  return true;
}

// --- welcome ----------------------------------------------------------------

TFormDefWelcome::TFormDefWelcome(QWidget* parent, bool uninstaller)
    : QWidget(parent), FUninstaller(uninstaller) {
  setObjectName(uninstaller ? "TFormDefWelcomeUN" : "TFormDefWelcome");
  setFixedSize(kPageWidth, kPageHeight);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  // Without this a child widget does not paint its own Window colour, and the white palette set
  // above would have no effect.
  setAutoFillBackground(true);
  const TPTranslation& texts = Texts();
  const auto& page = texts.WelcomePageTranslation;
  ImageWelcomeLeft = new QLabel(this);
  ImageWelcomeLeft->setGeometry(0, 0, kSideWidth, kPageHeight);
  // The colour field stays where the program carries no picture.
  ImageWelcomeLeft->setStyleSheet(uninstaller ? "background: #7a8a99;" : "background: #2f6fb0;");
  LoadImageFromResource(*ImageWelcomeLeft, uninstaller ? kImageLeftUn : kImageLeft);
  LabelTitle = new QLabel(Q(uninstaller ? page.LabelTitleUN : page.LabelTitle), this);
  QFont bold = LabelTitle->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 1);
  LabelTitle->setFont(bold);
  LabelTitle->setWordWrap(true);
  LabelTitle->setGeometry(176, 12, 309, 40);
  LabelDescription = new QLabel(this);
  // Set explicitly instead of left to Qt's detection, so the "<p>" given to PutNewLine works as
  // markup in every translation.
  LabelDescription->setTextFormat(Qt::RichText);
  LabelDescription->setWordWrap(true);
  LabelDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelDescription->setText(
      Q(PutNewLine(uninstaller ? page.LabelDescriptionUN : page.LabelDescription, "<p>")));
  LabelDescription->setGeometry(176, 56, 309, 226);
  // Builds one link label. The uninstaller gets the labels too, without text, so both pointers are
  // valid there and OnBeforePage can hide them. The caption is escaped because the label is HTML:
  // a translated "&" or "<" must appear as itself. The href is only a path, which OpenLink
  // completes on a click.
  const auto link = [this, uninstaller](const std::string& caption, const char* path) {
    auto* label = new QLabel(this);
    if (!uninstaller)
      label->setText("<a href=\"" + QString(path) + "\">" + Q(caption).toHtmlEscaped() + "</a>");
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setCursor(Qt::PointingHandCursor);
    QObject::connect(label, &QLabel::linkActivated,
                     [this](const QString& target) { OpenLink(target.toStdString()); });
    // Sized here because the moves below read the label's width.
    label->adjustSize();
    return label;
  };
  LabelPolicy = link(page.LabelPolicy, "/privacy.jsp?locale=");
  LabelTerms = link(page.LabelTerms, "/terms.jsp?locale=");
  // Placed from the right edge, the policy link first, since the terms link is measured from it.
  // With widths of 80 and 60 the policy link starts at 497 - 12 - 80 = 405 and the terms link at
  // 405 - 60 - 16 = 329.
  LabelPolicy->move(kPageWidth - 12 - LabelPolicy->width(), kPageHeight - 24);
  // A 16-pixel gap whatever the translated captions' widths.
  LabelTerms->move(LabelPolicy->x() - LabelTerms->width() - 16, kPageHeight - 24);
}

bool TFormDefWelcome::OnBeforePage(TInstallPage, bool) {
  if (FUninstaller) {
    LabelTerms->hide();
    LabelPolicy->hide();
  }
  return true;
}

void TFormDefWelcome::OpenLink(const std::string& path) const {
  // The path ends in "locale=", so the language key completes the address. LangKeys is indexed by
  // the language's numeric value and must keep the same order as that enumeration.
  ShellOpen(StatsSite() + path + LangKeys[static_cast<std::size_t>(Texts().Lang())], "");
}

// --- location ---------------------------------------------------------------

TFormDefLocation::TFormDefLocation(QWidget* parent, std::function<void(bool)> setMainEnabled)
    : QWidget(parent), FSetMainEnabled(std::move(setMainEnabled)) {
  setObjectName("TFormDefLocation");
  setFixedSize(kPageWidth, kPageHeight);
  const auto& page = Texts().LocationPageTranslation;
  ImageLocationTop = HeaderImage(this, kImageTop);
  LabelLocationHint = new QLabel(Q(page.LabelLocationHint), this);
  LabelLocationHint->setGeometry(16, 66, 465, 18);
  DE_Location = new QLineEdit(this);
  // The field counts UTF-16 units and also cuts text set by code, while OnAfterPage counts UTF-8
  // bytes. A folder of 200 Cyrillic letters fits here but takes about 400 bytes there and is
  // refused.
  DE_Location->setMaxLength(255);
  DE_Location->setReadOnly(true);  // changed through its dialog only
  DE_Location->setGeometry(16, 150, 437, 24);
  DialogButton = new QToolButton(this);
  DialogButton->setText("...");
  DialogButton->setGeometry(457, 150, 24, 24);
  LabelLocation = new QLabel(Q(page.LabelLocation), this);
  LabelLocation->setWordWrap(true);
  // The width must be fixed before adjustSize, which can then work out the height of the wrapped
  // text. A label 32 pixels high ends up at 150 - 8 - 32 = 110.
  LabelLocation->setFixedWidth(DE_Location->width());
  LabelLocation->adjustSize();
  // Grows upward: its bottom keeps its distance above the field.
  LabelLocation->move(16, DE_Location->y() - 8 - LabelLocation->height());
  // Fires for SetFolder as well as for the dialog's choice, but only when the text really changes.
  // The constructor itself reports nothing about the empty field.
  QObject::connect(DE_Location, &QLineEdit::textChanged, [this](const QString& text) {
    if (FSetMainEnabled) FSetMainEnabled(!text.isEmpty());
  });
  QObject::connect(DialogButton, &QToolButton::clicked, [this] { BeforeDialog(); });
  ShowPathDialog = [](std::string& path) {
    const auto& texts = Texts();
    TPathDialogForm dialog;
    dialog.SetCaption(texts.LocationPageTranslation.DialogTitle + ":");
    dialog.SetButtonTexts(texts.Common.OK, texts.Common.Cancel,
                          texts.LocationPageTranslation.DialogCreateButton);
    std::string start = path;
    // Climbs to the nearest folder that exists, as the installation folder usually does not yet:
    // "/opt/apps/new" opens on "/opt" if only that is there. Each step shortens the path, so the
    // loop ends at "/" or at an empty text, which becomes "/".
    while (!start.empty() && start != "/" && !std::filesystem::is_directory(start)) {
      start = std::filesystem::path(start).parent_path().string();
    }
    dialog.SetPath(start.empty() ? "/" : start);
    if (!dialog.ShowModal()) return false;
    const std::string chosen = dialog.GetPath();
    // A choice that is not an existing folder leaves `path` as it came in, yet the answer is still
    // true, so BeforeDialog goes on with the folder it passed.
    if (!chosen.empty() && std::filesystem::is_directory(chosen)) path = chosen;
    return true;
  };
}

std::string TFormDefLocation::Folder() const {
  return DE_Location->text().toStdString();
}

void TFormDefLocation::SetFolder(const std::string& folder) {
  DE_Location->setText(Q(folder));
}

// Strips a final "Vexil" in any letter case before the dialog opens, because the name is appended
// again afterwards. "/opt/Vexil/" is trimmed to "/opt/Vexil", its last segment matches, and the
// dialog gets "/opt/"; choosing "/srv" then gives "/srv/Vexil/". Without the stripping, confirming
// the same folder would nest a second "Vexil/".
void TFormDefLocation::BeforeDialog() {
  std::string name = Folder();
  std::string trimmed = name;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  // The length is compared first because std::equal with three iterators reads as many characters
  // from the literal as `last` has. The cast keeps negative char values away from std::tolower.
  if (last.size() == 5 && std::equal(last.begin(), last.end(), "vexil", [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      })) {
    name = WithDelimiter(slash == std::string::npos ? std::string() : trimmed.substr(0, slash));
  }
  if (ShowPathDialog && ShowPathDialog(name)) SetFolder(WithDelimiter(name) + "Vexil/");
}

// The text rules come before CheckInstallFolder, so the disk is asked only about a well-formed
// path. Two tests are needed for "..": "/opt/../etc" contains "/../", while "/opt/.." only ends in
// it. A name such as "/opt/..data" passes both.
bool TFormDefLocation::OnAfterPage(TInstallPage, bool) {
  const std::string folder = Folder();
  // Only an absolute folder of plain segments and at most 255 characters.
  const bool plain = !folder.empty() && folder.front() == '/' && folder.size() <= 255 &&
                     folder.find("/../") == std::string::npos &&
                     folder.find('\n') == std::string::npos &&
                     !(folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "/..") == 0);
  if (!plain) {
    ShowErrorMessage(Texts().DialogMessages.ErrorTitle, Texts().DialogMessages.InvalidInstallPath);
    return false;
  }
  return CheckInstallFolder(folder);
}

// --- progress ---------------------------------------------------------------

TFormDefProgress::TFormDefProgress(QWidget* parent, bool uninstaller) : QWidget(parent) {
  setObjectName(uninstaller ? "TFormDefProgressUN" : "TFormDefProgress");
  setFixedSize(kPageWidth, kPageHeight);
  const auto& page = Texts().ProgressPageTranslation;
  ImageProgressTop = HeaderImage(this, uninstaller ? kImageTopUn : kImageTop);
  LabelProgressDownload =
      new QLabel(Q(page.LabelProgressDownload + (uninstaller ? "" : ":")), this);
  LabelProgressDownload->setGeometry(16, 70, 465, 18);
  PB_Download = new QProgressBar(this);
  PB_Download->setGeometry(16, 90, 465, 18);
  LabelProgressInstall = new QLabel(
      Q(uninstaller ? page.LabelProgressUnInstall : page.LabelProgressInstall + ":"), this);
  LabelProgressInstall->setGeometry(16, 118, 465, 18);
  PB_Install = new QProgressBar(this);
  PB_Install->setGeometry(16, 138, 465, 18);
  PB_Install->setTextVisible(false);
  ButtonDetails = new QPushButton(Q(page.ButtonDetails + (uninstaller ? "" : "...")), this);
  ButtonDetails->setGeometry(16, 166, 100, 25);
  MemoDetails = new QPlainTextEdit(this);
  MemoDetails->setReadOnly(true);
  MemoDetails->setGeometry(16, 198, 465, 107);
  MemoDetails->hide();
  QObject::connect(ButtonDetails, &QPushButton::clicked, [this] { DetailsClick(); });
}

// Lines are also collected while the list is hidden, so opening it later shows the run from its
// start.
void TFormDefProgress::AddDetailsLine(const std::string& line) {
  MemoDetails->appendPlainText(Q(line));
}

// QProgressBar ignores a value outside its range, so SetInstallMax has to come before the first
// position.
void TFormDefProgress::SetInstallPosition(int position) {
  PB_Install->setValue(position);
}

void TFormDefProgress::SetInstallMax(int max) {
  // With both ends at 0 Qt shows a busy indicator instead of a share done.
  PB_Install->setMinimum(0);
  PB_Install->setMaximum(max);
}

int TFormDefProgress::InstallMax() const {
  return PB_Install->maximum();
}

void TFormDefProgress::HideDownload() {
  // Makes a second call do nothing. isHidden() speaks of the label itself; isVisible() would also
  // be false whenever the page is not showing.
  if (LabelProgressDownload->isHidden()) return;
  // With the constructor's layout d is 118 - 70 = 48. The install label moves to 70, its bar to 90
  // and the button to 118. The list moves from 198 to 150 and grows from 107 to 155, so its lower
  // edge stays at 305.
  const int d = LabelProgressInstall->y() - LabelProgressDownload->y();
  LabelProgressDownload->hide();
  PB_Download->hide();
  for (QWidget* control :
       {static_cast<QWidget*>(LabelProgressInstall), static_cast<QWidget*>(PB_Install),
        static_cast<QWidget*>(ButtonDetails)}) {
    control->move(control->x(), control->y() - d);
  }
  MemoDetails->setGeometry(MemoDetails->x(), MemoDetails->y() - d, MemoDetails->width(),
                           MemoDetails->height() + d);
}

void TFormDefProgress::DetailsClick() {
  // Opening the details is one-way: the button is disabled, and nothing on this page hides the
  // list again.
  ButtonDetails->setEnabled(false);
  MemoDetails->show();
}

}  // namespace vexil::setup
