/*
 * Builds and runs the modal message dialog, and offers it as the dialog service that other threads
 * may call. RunDialog moves to the main thread, where a new form serves one request: Prepare
 * chooses the buttons, measures the text and sets the fixed size, then Execute runs the dialog
 * until an answer. Prepare has to come first, because it marks the countdown that Execute starts.
 * One timer drives that countdown and clicks the default button at its end; another closes the
 * dialog when the program stops.
 */
#include "app/forms/FormMD.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <optional>

#include "app/forms/DialogPictures.h"
#include "app/forms/FormBorder.h"
#include "app/forms/QtText.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "platform/Thread.h"

namespace vexil {
namespace {

constexpr int kIconLeft = 16;
constexpr int kIconTop = 16;
constexpr int kIconBottom = kIconTop + DialogPictures::kIconSize;
constexpr int kLabelLeft = 80;
constexpr int kBarLeft = 16;
constexpr int kBarTop = 76;
constexpr int kBarHeight = 9;
constexpr int kButtonTop = 76;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 5;
// The countdown counts ticks and not time, so its seconds are true only while kTickMs is 1000 /
// 100 = 10.
constexpr int kTicksPerSecond = 100;
constexpr int kStopCheckMs = 100;
// The four kinds the dialog shows, in the order they stand.
constexpr TMsgDlgBtn kShownKinds[] = {mbYes, mbNo, mbOK, mbCancel};

// Kinds outside the four are not counted, so a set may hold more than this answers.
int CountShown(TMsgDlgButtons buttons) {
  return static_cast<int>(
      std::count_if(std::begin(kShownKinds), std::end(kShownKinds),
                    [buttons](TMsgDlgBtn kind) { return buttons.Contains(kind); }));
}

// A set with none of the four would show no button and could never be
// answered: it shows OK (an empty set too).
TMsgDlgButtons ShownSet(TMsgDlgButtons buttons) {
  return CountShown(buttons) == 0 ? buttons.With(mbOK) : buttons;
}

// The requested kind wins when the set holds it, then OK, then Yes. No with Cancel and neither
// requested gives no default, and so no countdown either.
std::optional<TMsgDlgBtn> DefaultKind(TMsgDlgButtons buttons, TMsgDlgBtn requested) {
  if (buttons.Contains(requested)) return requested;
  if (buttons.Contains(mbOK)) return mbOK;
  if (buttons.Contains(mbYes)) return mbYes;
  return std::nullopt;
}

// With Yes alone this answers OK, whose button is then hidden; the Escape handling checks for
// that.
TMsgDlgBtn CancelKind(TMsgDlgButtons buttons) {
  if (buttons.Contains(mbCancel)) return mbCancel;
  return buttons.Contains(mbNo) ? mbNo : mbOK;
}

// Answers a reference into the request, which has to outlive its use.
const std::string& CaptionOf(const TMessageDialogRequest& request, TMsgDlgBtn kind) {
  switch (kind) {
    case mbYes:
      return request.yes;
    case mbNo:
      return request.no;
    case mbCancel:
      return request.cancel;
    default:
      return request.ok;
  }
}

QString WithCountdown(const QString& caption, int seconds) {
  return caption + QString(" (%1)").arg(seconds);
}

// The fixed rectangle stands in when Qt reports no primary screen, so the size limits in Prepare
// still have something to work with.
QRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// Without a desktop object the program counts as not stopping. The flag is read through load, as
// askers on other threads call this too.
bool ProgramStopping() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop != nullptr && desktop->stopProcess.load();
}

TFormMD::TFormMD(QWidget* owner) : QDialog(owner) {
  setObjectName("FormMD");
  QFont dialogFont = QApplication::font();
  dialogFont.setPixelSize(11);
  setFont(dialogFont);
  MakeControls();
  resize(kDesignWidth, kDesignHeight);
}

// Makes every control once, with the buttons, bar and check box hidden; Prepare then shows what
// the request needs. The geometry given here is provisional where ArrangeRows and PlaceButtons set
// it again.
void TFormMD::MakeControls() {
  ImageMD = new QLabel(this);
  ImageMD->setObjectName("ImageMD");
  ImageMD->setGeometry(kIconLeft, kIconTop, DialogPictures::kIconSize, DialogPictures::kIconSize);
  TextArea = new QScrollArea(this);
  TextArea->setObjectName("TextArea");
  TextArea->setFrameShape(QFrame::NoFrame);
  TextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TextArea->setBackgroundRole(QPalette::Window);
  // Made without a parent, because setWidget below hands it to the scroll area, which then owns
  // it.
  LabelText = new QLabel;
  LabelText->setObjectName("LabelText");
  // Markup in a message is shown as typed, which also keeps the plain font metrics of TextSize
  // right.
  LabelText->setTextFormat(Qt::PlainText);
  LabelText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TextArea->setWidget(LabelText);
  PB_MD = new QProgressBar(this);
  PB_MD->setObjectName("PB_MD");
  PB_MD->setTextVisible(false);
  PB_MD->setGeometry(kBarLeft, kBarTop, 409, kBarHeight);
  PB_MD->hide();
  ButtonYes = MakeButton("ButtonYes", mrYes, 0);
  ButtonNo = MakeButton("ButtonNo", mrNo, 1);
  ButtonOK = MakeButton("ButtonOK", mrOk, 0);
  ButtonCancel = MakeButton("ButtonCancel", mrCancel, 1);
  // PlaceButtons walks these slots from left to right, so their order is the order on screen.
  FSlots = {{{mbYes, ButtonYes}, {mbNo, ButtonNo}, {mbOK, ButtonOK}, {mbCancel, ButtonCancel}}};
  CBDontShow = new QCheckBox(this);
  CBDontShow->setObjectName("cbDontShow");
  CBDontShow->hide();
  TimerProgress = new QTimer(this);
  TimerProgress->setObjectName("TimerProgress");
  TimerProgress->setInterval(kTickMs);
  connect(TimerProgress, &QTimer::timeout, this, [this] { TimerProgressTimer(); });
  StopWatch = new QTimer(this);
  StopWatch->setInterval(kStopCheckMs);
  connect(StopWatch, &QTimer::timeout, this, [this] {
    // Calls done directly and not reject, which would refuse to close a dialog without a close
    // button.
    if (ProgramStopping()) done(mrNone);
  });
}

QPushButton* TFormMD::MakeButton(const char* name, int modalResult, int glyph) {
  auto* button = new QPushButton(this);
  button->setObjectName(name);
  button->setProperty("glyph", glyph);
  button->setGeometry(0, kButtonTop, kButtonWidth, kButtonHeight);
  button->hide();
  // Mouse, keyboard, Escape and the end of the countdown all arrive as a click, so this one
  // connection gives the result for each.
  connect(button, &QPushButton::clicked, this, [this, modalResult] { done(modalResult); });
  return button;
}

QPushButton* TFormMD::Button(TMsgDlgBtn kind) const {
  for (const TButtonSlot& slot : FSlots) {
    if (slot.kind == kind) return slot.button;
  }
  return nullptr;
}

// Asked after the dialog has closed, when isVisible would be false for every child; isHidden still
// tells whether the box was offered.
bool TFormMD::DontAskChecked() const {
  return !CBDontShow->isHidden() && CBDontShow->isChecked();
}

void TFormMD::Prepare(TMessageDialogRequest request) {
  // The request is taken by value, so blanks are filled in a copy and the caller's stays as it
  // was.
  FillBlankCaptions(request);
  FShowCloseButton = request.showCloseButton;
  // The flags come before any measuring, since FrameExtent creates the native window and its frame
  // depends on them.
  SetFormBorder(this, {TFormBorderStyle::bsDialog, FShowCloseButton ? biSystemMenu : 0u},
                Qt::Dialog | Qt::WindowStaysOnTopHint);
  setWindowTitle(Q(request.caption));
  LabelText->setText(QShownLines(request.text));

  const TMsgDlgButtons buttons = ShownSet(request.buttons);
  const int shown = CountShown(buttons);
  const auto defaultKind = DefaultKind(buttons, request.defaultButton);
  FDButton = defaultKind ? Button(*defaultKind) : nullptr;
  // One second or less means no countdown, and without a default button there would be nothing to
  // click at its end.
  const bool countdown = request.maxShowTime > 1 && FDButton != nullptr;
  FCancelButton = Button(CancelKind(buttons));

  // The buttons' width: the widest caption (the default's with its
  // countdown), the room of the glyph, at least the caller's width.
  const QFontMetrics metrics(font());
  int width = 0;
  for (const TButtonSlot& slot : FSlots) {
    if (!buttons.Contains(slot.kind)) continue;
    QString caption = Q(CaptionOf(request, slot.kind));
    if (countdown && slot.button == FDButton) caption = WithCountdown(caption, request.maxShowTime);
    width = std::max(width, metrics.horizontalAdvance(caption));
  }
  // Room around the caption follows the button's height: without glyphs it is 3 * 25 / 2 = 37 px
  // in whole numbers.
  width += request.showButtonsGlyphs
               ? DialogPictures::kGlyphSize + (3 * (kButtonHeight - DialogPictures::kGlyphSize)) / 2
               : (3 * kButtonHeight) / 2;
  width = std::max(width, request.buttonWidth);
  // ShownSet leaves at least one button, so the gaps never count negative. Three buttons of 75
  // take 3 * 75 + 2 * 5 = 235.
  const int rowWidth = shown * width + (shown - 1) * kButtonGap;

  CBDontShow->setText(Q(request.dontAskMess));
  CBDontShow->setVisible(request.showDontAsk);
  const QSize natural = TextSize(0);
  // The wider of text and button row decides: a text of 300 needs 80 + 300 + 16 = 396, more than
  // the 267 of a 235 px row.
  int clientWidth = std::max(kLabelLeft + natural.width() + kIconLeft, rowWidth + 32);
  if (request.showDontAsk) {
    clientWidth = std::max(clientWidth, 2 * kIconLeft + CBDontShow->sizeHint().width());
  }
  const QRect work = WorkArea();
  const QSize frame = FrameExtent();
  QSize text = natural;
  // Too wide for the screen, the text wraps in what is left beside icon and margin: with 1024 px
  // and no frame, 1024 - 80 - 16 = 928. Its height is then measured again for that width.
  if (clientWidth + frame.width() > work.width()) {
    clientWidth = work.width() - frame.width();
    text.setWidth(clientWidth - kLabelLeft - kIconLeft);
    text.setHeight(TextSize(text.width()).height());
  }
  LabelText->setWordWrap(text != natural);
  LabelText->resize(text);
  int clientHeight =
      ArrangeRows(clientWidth, text.width(), text.height(), countdown, request.showDontAsk);
  const int room = work.height() - frame.height();
  if (clientHeight > room) {
    // Too tall for the screen: the text scrolls beside its scroll bar.
    const int bar = TextArea->verticalScrollBar()->sizeHint().width();
    LabelText->setWordWrap(true);
    LabelText->resize(text.width() - bar, TextSize(text.width() - bar).height());
    // The text area gives up what the dialog is too tall, but never drops below the icon's height.
    // A text 900 high in a dialog of 1000 with room for 768 shows 900 - 232 = 668. The rows are
    // then arranged again around it.
    const int visible = std::max(DialogPictures::kIconSize, text.height() - (clientHeight - room));
    clientHeight = ArrangeRows(clientWidth, text.width(), visible, countdown, request.showDontAsk);
  }

  for (const TButtonSlot& slot : FSlots) {
    const QString caption = Q(CaptionOf(request, slot.kind));
    slot.button->setText(caption);
    // The tool tip also keeps the plain caption: the countdown rebuilds the button's text from it
    // each second and restores it at the end.
    slot.button->setToolTip(caption);
    slot.button->setIcon(request.showButtonsGlyphs ? QIcon(DialogPictures::ButtonGlyph(
                                                         slot.button->property("glyph").toInt()))
                                                   : QIcon());
    // Turning autoDefault off for the others keeps a focused button from becoming the default in
    // its place.
    slot.button->setDefault(slot.button == FDButton);
    slot.button->setAutoDefault(slot.button == FDButton);
  }
  PlaceButtons(buttons, width, clientWidth);
  ImageMD->setPixmap(DialogPictures::TypeIcon(request.type));
  setFixedSize(clientWidth, clientHeight);
  // Runs after the loop above, which would otherwise overwrite the caption with its seconds.
  // Centre comes last because it needs the final size.
  if (countdown) StartCountdown(request.maxShowTime);
  if (FDButton) FDButton->setFocus();
  Centre(request.ownerFormCenter);
}

QSize TFormMD::TextSize(int wrapWidth) const {
  // Without a width the text breaks only at its own line ends. With one, the very tall rectangle
  // keeps the height from being limited, and the given width is answered even if the lines are
  // shorter.
  if (wrapWidth <= 0) {
    const QFontMetrics metrics(LabelText->font());
    return metrics.size(0, LabelText->text());
  }
  const QFontMetrics metrics(LabelText->font());
  return {
      wrapWidth,
      metrics.boundingRect(0, 0, wrapWidth, 1 << 24, Qt::TextWordWrap, LabelText->text()).height()};
}

// Stacks text, bar, buttons and check box downwards, stores the buttons' top for PlaceButtons and
// answers the height needed. Positions are absolute, so Prepare may call it twice.
int TFormMD::ArrangeRows(int clientWidth, int textWidth, int textHeight, bool countdown,
                         bool dontAsk) {
  // A text lower than the icon is centred on it, 2 px higher: when it is 20 px lower, the label
  // starts at 16 + 10 - 2 = 24.
  const int labelTop = textHeight < DialogPictures::kIconSize
                           ? kIconTop + (DialogPictures::kIconSize - textHeight) / 2 - 2
                           : kIconTop;
  TextArea->setGeometry(kLabelLeft, labelTop, textWidth, textHeight);
  const int textBottom = std::max(labelTop + textHeight, kIconBottom);
  PB_MD->setVisible(countdown);
  PB_MD->setGeometry(kBarLeft, std::max(textBottom + 8, kBarTop), clientWidth - 2 * kBarLeft,
                     kBarHeight);
  // A bar at 76 covers pixels up to 84, so the buttons start at 84 + 1 + 16 = 101; without a
  // countdown a short text leaves them at 76.
  FButtonTop = countdown ? std::max(PB_MD->geometry().bottom() + 1 + 16, kButtonTop)
                         : std::max(textBottom + 16, kButtonTop);
  int clientHeight = std::max(kDesignHeight, FButtonTop + kButtonHeight + 12);
  if (dontAsk) {
    CBDontShow->adjustSize();
    CBDontShow->move(kIconLeft, FButtonTop + kButtonHeight + 8);
    // Replaces the height computed above, so the design height is no minimum here; the box under
    // the buttons sets the end.
    clientHeight = CBDontShow->geometry().bottom() + 1 + 8;
  }
  return clientHeight;
}

// Needs FButtonTop from ArrangeRows. Hidden kinds take no place, so the row stays centred: two
// buttons of 75 in 425 px start at (425 - 155) / 2 = 135 and at 215.
void TFormMD::PlaceButtons(TMsgDlgButtons buttons, int width, int clientWidth) {
  const int shown = CountShown(buttons);
  const int rowWidth = shown * width + (shown - 1) * kButtonGap;
  int k = 0;
  for (const TButtonSlot& slot : FSlots) {
    const bool visible = buttons.Contains(slot.kind);
    slot.button->setVisible(visible);
    if (!visible) continue;
    slot.button->setGeometry(k * (width + kButtonGap) + (clientWidth - rowWidth) / 2, FButtonTop,
                             width, kButtonHeight);
    ++k;
  }
}

// Only prepares the countdown; the timer starts in Execute, so time spent before showing is not
// counted. The remaining time is one less because the caption already shows the first number.
void TFormMD::StartCountdown(int seconds) {
  FDButton->setText(WithCountdown(FDButton->toolTip(), seconds));
  FTimeRemain = seconds - 1;
  PB_MD->setRange(0, seconds * kTicksPerSecond);
  PB_MD->setValue(0);
  TimerProgress->setProperty("countdown", true);
}

QSize TFormMD::FrameExtent() {
  // Creates the native window before it is shown, as margins come from its handle. They may still
  // be zero until the window manager has framed it.
  if (windowHandle() == nullptr) create();
  const QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

void TFormMD::Centre(bool onOwner) {
  // The owner is whichever window is active, not the parent given to the constructor; without one
  // the dialog is centred on the work area.
  const QWidget* owner = onOwner ? QApplication::activeWindow() : nullptr;
  const QRect area = owner != nullptr && owner != this ? owner->frameGeometry() : WorkArea();
  const QSize outer = FrameExtent() + size();
  move(area.left() + (area.width() - outer.width()) / 2,
       area.top() + (area.height() - outer.height()) / 2);
}

void TFormMD::TimerProgressTimer() {
  if (FDButton == nullptr) return;
  PB_MD->setValue(PB_MD->value() + 1);
  PB_MD->update();
  // With 5 seconds, tick 100 shows 4, tick 400 shows 1 and tick 500 shows 0 and takes the
  // remaining time to -1, which ends the countdown.
  if (PB_MD->value() % kTicksPerSecond == 0) {
    FDButton->setText(WithCountdown(FDButton->toolTip(), FTimeRemain));
    --FTimeRemain;
  }
  if (FTimeRemain < 0) {
    // The timer stops and the caption is restored before the click, because the click closes the
    // dialog.
    TimerProgress->stop();
    TimerProgress->setProperty("countdown", false);
    FDButton->setText(FDButton->toolTip());
    PB_MD->hide();
    FDButton->click();
  }
}

TDialogAnswer TFormMD::Execute() {
  // The property set by StartCountdown tells whether this dialog has a countdown at all. Both
  // timers stop after exec however the dialog ended.
  if (TimerProgress->property("countdown").toBool()) TimerProgress->start();
  StopWatch->start();
  const int result = exec();
  TimerProgress->stop();
  StopWatch->stop();
  return {result, DontAskChecked()};
}

void TFormMD::keyPressEvent(QKeyEvent* event) {
  // Handled here so that QDialog does not turn plain Escape into reject. The key is accepted even
  // when no button can take it, and the dialog then stays open.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (EscapeButton() != nullptr && !EscapeButton()->isHidden()) EscapeButton()->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing from the title bar ends up here. Without a close button the call is ignored, so the
// dialog waits for one of its buttons.
void TFormMD::reject() {
  if (FShowCloseButton) done(mrCancel);
}

TDialogAnswer BuildMessageDialog(const TMessageDialogRequest& request) {
  TFormMD form;
  form.Prepare(request);
  return form.Execute();
}

TDialogAnswer TQtDialogService::RunDialog(const TMessageDialogRequest& request) {
  // Tested here to spare the switch of threads, and again on the main thread, since the stop may
  // come while the call waits its turn. Either way the answer is a default one.
  if (ProgramStopping()) return {};
  TDialogAnswer answer;
  std::exception_ptr failure;
  // The dialog runs on the main thread; its failure reaches the asker.
  Synchronize([&] {
    try {
      if (!ProgramStopping()) answer = BuildMessageDialog(request);
    } catch (...) {
      // The exception is kept and thrown again on the asking thread. The lambda writes to locals
      // by reference, so this relies on Synchronize returning only after it has run.
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  return answer;
}

// An empty platform name means no Qt application exists yet, so the application has to be made
// before the service is installed.
bool ScreenShowsWindows() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != "offscreen" && platform != "minimal" &&
         platform != "minimalegl";
}

void InstallQtDialogServiceOnScreen() {
  // On a platform without a visible screen the service already set stays in place, as a modal
  // dialog there would wait for an answer nobody can give.
  if (ScreenShowsWindows()) SetDialogService(std::make_shared<TQtDialogService>());
}

}  // namespace vexil
