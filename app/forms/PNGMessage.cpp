/*
 * Shows a frameless message window drawn from pictures, with a choice of twelve buttons, an
 * optional don't-show box and a busy state, plus a variant with a folder field. Callers get a
 * reference object from the registered factories, which forwards to the window while it exists.
 * SetMessage stores the request and must come before Show or ShowModal, since OnShow uses its flag
 * name and box setting. A click goes to the caller's callback if there is one, else it ends the
 * modal loop and closes the window. Closing stores the box's state, and a later OnShow that finds
 * the flag set closes the window again.
 */
#include "app/forms/PNGMessage.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "app/controls/AnimatedImage.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PNGCheckbox.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/PNGMessagePictures.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/Log.h"
#include "foundation/MyProcWindows.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"

namespace vexil {
namespace {

namespace pictures = PNGMessagePictures;

constexpr int kGap = 5;
constexpr int kBusySize = 36;
constexpr int kChangeWidth = 80;
constexpr int kChangeHeight = 21;

// The twelve buttons in kind order: object name, modal result, design
// caption, caption key of the text table.
struct TButtonDesign {
  const char* name;
  int modalResult;
  const char* caption;
  const char* key;
};
// The index is the numeric value of the TMsgDlgBtn kind, so the order here must follow that
// enumeration. A modal result of 0 marks the buttons that don't end a modal window by themselves.
constexpr TButtonDesign kButtons[12] = {
    {"pngbYes", mrPNGYes, "Yes", "yes"},
    {"pngbNo", mrPNGNo, "No", "no"},
    {"pngbOk", mrPNGOk, "OK", "OK"},
    {"pngbCancel", mrPNGCancel, "Cancel", "Cancel"},
    {"pngbAbort", mrPNGAbort, "Abort", "Abort"},
    {"pngbRetry", mrPNGRetry, "Retry", "retry"},
    {"pngbIgnore", mrPNGIgnore, "Ignore", "Ignore"},
    {"pngbAll", mrPNGAll, "All", "All"},
    {"pngbNoToAll", mrPNGNoToAll, "No To All", "noToAll"},
    {"pngbYesToAll", mrPNGYesToAll, "Yes To All", "yesToAll"},
    {"pngbHelp", 0, "Help", "Help"},
    {"pngbCloseD", 0, "Close", "Close"},
};

// Rounds to the nearest integer, halves to the even neighbour.
int Round(double value) {
  return static_cast<int>(std::lrint(value));
}

// An empty translation counts as missing, so a button never loses its caption to a gap in the text
// table.
std::string Caption(const char* key, const char* design) {
  const std::string text = TranslatedText("Common", key);
  return text.empty() ? design : text;
}

// A font of the program's set, with its colour.
void SetTextFont(QWidget* widget, const TFont& font) {
  widget->setFont(ToQFont(font));
  SetTextColour(widget, ToQColor(font.Color));
}

// The size a word-wrapped label takes at most `width` wide: its widest
// line and its height.
QSize WrappedSize(QLabel* label, int width) {
  // The height of 1 << 20 is as good as unlimited: only the width makes the text wrap.
  const QRect text =
      QFontMetrics(label->font())
          .boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, label->text());
  const int shown = std::min(width, text.width());
  // The font metrics and the label can disagree on the height, so the larger one is taken to keep
  // the last line from being cut off. An empty text takes no height.
  return {shown,
          label->text().isEmpty() ? 0 : std::max(text.height(), label->heightForWidth(shown))};
}

// The text with a break chance (a zero-width space) between the characters
// of every word wider than `width`, so that a long word, such as an e-mail
// address, wraps instead of running off the window.
QString BreakableText(const QString& text, const QFontMetrics& metrics, int width) {
  QString out;
  QString word;
  // Ends the word gathered so far: one that fits is copied as it is, a wider one gets its break
  // chances. It also runs after the loop, because the last word may have no space behind it.
  const auto flush = [&] {
    if (metrics.horizontalAdvance(word) <= width) {
      out += word;
    } else {
      for (qsizetype i = 0; i < word.size(); ++i) {
        out += word[i];
        // No break goes after a high surrogate, since that would tear apart a character made of
        // two code units, and none after the word's last unit.
        if (i + 1 < word.size() && !word[i].isHighSurrogate()) out += QChar(0x200B);
      }
    }
    word.clear();
  };
  for (const QChar c : text) {
    if (c.isSpace()) {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

// Null when the program has no interface controller; callers then treat the flag as not set and
// store nothing.
std::shared_ptr<IRegistry> FlagStore() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->CreateRegistryInstance() : nullptr;
}

void SetLooks(TsCustomPNGButton* button, const pictures::TButtonLooks& looks) {
  // The looks come in the order up, hot, down, disabled.
  button->SetPngImgUp(looks[0]);
  button->SetPngImgHot(looks[1]);
  button->SetPngImgDown(looks[2]);
  button->SetPngImgDisable(looks[3]);
  // A picture fixes the button at its size: the picture's.
  button->setFixedSize(looks[0].size());
}

// The window as the placement rules move it.
class TPlaced : public IPlacedForm {
 public:
  // Holds a reference to the window, so it is made on the stack for the length of one placement
  // call.
  explicit TPlaced(QWidget& form) : form_(form) {}
  int Width() const override { return form_.width(); }
  int Height() const override { return form_.height(); }
  void MoveTo(int left, int top) override { form_.move(left, top); }

 private:
  QWidget& form_;
};

}  // namespace

TfPNGMessage::TfPNGMessage(ISyncFormController* creator) : TSyncForm(creator) {
  setObjectName("TfPNGMessage");
  SetFormBorder(this, {TFormBorderStyle::bsNone, 0});
  setAttribute(Qt::WA_TranslucentBackground);
  QFont design("Tahoma");
  design.setPointSize(8);
  setFont(design);
  MakeControls();
  setFixedSize(pictures::kWidth, pictures::kHeight);
}

TfPNGMessage::~TfPNGMessage() {
  // The bus window's handler captures this object, so it has to go before the object does. A zero
  // handle means OnCreate has not made one.
  if (FBusWindow != 0) Bus().DestroyWindow(FBusWindow);
}

void TfPNGMessage::MakeControls() {
  iBackground = new QLabel(this);
  iBackground->setObjectName("iBackground");
  iBackground->setPixmap(QPixmap::fromImage(pictures::Background()));
  iBackground->resize(iBackground->pixmap().size());
  iHeader = new QLabel(this);
  iHeader->setObjectName("iHeader");
  iHeader->setPixmap(QPixmap::fromImage(pictures::Header()));
  iHeader->resize(iHeader->pixmap().size());
  // The window has no title bar to drag, so presses on these two pictures are passed to
  // eventFilter, which starts the move.
  for (QLabel* picture : {iBackground, iHeader}) picture->installEventFilter(this);
  lHeader = new QLabel(this);
  lHeader->setObjectName("lHeader");
  lMessage = new QLabel(this);
  lMessage->setObjectName("lMessage");
  lErrorText = new QLabel(this);
  lErrorText->setObjectName("lErrorText");
  lErrorText->hide();
  // Plain text keeps a message that contains markup characters from being read as rich text.
  for (QLabel* text : {lHeader, lMessage, lErrorText}) text->setTextFormat(Qt::PlainText);
  for (QLabel* text : {lHeader, lMessage}) text->setWordWrap(true);

  for (std::size_t kind = 0; kind < _controls.size(); ++kind) {
    const TButtonDesign& design = kButtons[kind];
    _controls[kind] = MakeButton(design.name, static_cast<TMsgDlgBtn>(kind), design.modalResult);
    _controls[kind]->SetCaption(design.caption);
  }
  // The corner button is not one of _controls, so neither the caller's button set nor Processing
  // hides or disables it. MakeButton hides what it makes, hence the show() below.
  pngbClose = MakeButton("pngbClose", mbClose, mrPNGClose);
  SetLooks(pngbClose, pictures::CloseButton());
  pngbClose->SetShowCaption(false);
  pngbClose->show();

  cbMain = new TsPNGCheckbox(this);
  cbMain->setObjectName("cbMain");
  const auto box = pictures::CheckBox();
  cbMain->SetPngImgUnchecked(box[0]);
  cbMain->SetPngImgUncheckedHot(box[1]);
  cbMain->SetPngImgUncheckedDisabled(box[2]);
  cbMain->SetPngImgChecked(box[3]);
  cbMain->SetPngImgCheckedHot(box[4]);
  cbMain->SetPngImgCheckedDisabled(box[5]);
  cbMain->resize(pictures::kBoxSize, pictures::kBoxSize);
  cbMain->SetIndentLabel(2);
  cbMain->SetCaption("Don't show again");
  if (cbMain->Label()) cbMain->Label()->setObjectName("lDontShow");
  cbMain->hide();

  FBusyFrames =
      new TImageList("ilBusy", TImageList::TKind::ikAlpha, QSize(kBusySize, kBusySize), this);
  // The frames are scaled copies in a list of this window's own, so the data module's shared list
  // keeps its size.
  const TImageList& frames = *DataModule().ilLoad;
  for (int i = 0; i < frames.Count(); ++i) {
    FBusyFrames->Add(frames.Image(i).scaled(FBusyFrames->ImageSize(), Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
  }
  gaLoad = new TsAnimatedImage(this);
  gaLoad->setObjectName("gaLoad");
  gaLoad->resize(kBusySize, kBusySize);
  gaLoad->SetImages(FBusyFrames);
  gaLoad->hide();
}

TsPNGButton* TfPNGMessage::MakeButton(const char* name, TMsgDlgBtn kind, int modalResult) {
  auto* button = new TsPNGButton(this);
  button->setObjectName(name);
  SetLooks(button, pictures::Button());
  button->SetShowCaption(true);
  button->SetModalResult(modalResult);
  button->hide();
  // The kind and the modal result are captured by value, so one handler serves all buttons. The
  // button is a child of the window and doesn't outlive the captured `this`.
  button->OnClick = [this, kind, modalResult] { ButtonClick(kind, modalResult); };
  return button;
}

void TfPNGMessage::OnCreate() {
  // Messages posted to this bus window come back through WndProc on the main loop. The handle is
  // also how OnShow reaches the window with a delayed close.
  FBusWindow =
      Bus().CreateWindow(MainLoop(), [this](Message& message) { return WndProc(message); });
  SetHandle(FBusWindow);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres on the whole primary screen. A 300 pixel wide window on a 1920 pixel wide screen
    // starts 810 pixels from the left edge.
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
  }
}

// A close message ends the modal loop first and then closes; on a window already closed both steps
// do nothing. A language change sets the captions before the layout.
LResult TfPNGMessage::WndProc(Message& message) {
  if (message.msg == kCloseModalMessage) {
    EndModal(mrPNGCancel);
    Close();
  } else if (message.msg == WM_CHANGE_LANGUAGE) {
    SetTranslation();
    SetControls();
  }
  return 0;
}

// Derives a stable flag name from the text: the 32 hex digits of its MD5 in upper case, cut into
// groups of 8, 4, 4, 4 and 12. The same text gives the same name at each call, while a changed
// text gets a new name and so is shown again.
std::string TfPNGMessage::MessageID(const std::string& Mess) {
  std::string md5 = TLocalProc::GetStringMD5(Mess);
  std::transform(md5.begin(), md5.end(), md5.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return md5.substr(0, 8) + "-" + md5.substr(8, 4) + "-" + md5.substr(12, 4) + "-" +
         md5.substr(16, 4) + "-" + md5.substr(20, 12);
}

TsPNGButton* TfPNGMessage::Button(TMsgDlgBtn kind) const {
  // A negative kind turns into a huge index here, so one comparison covers both ends of the range.
  const auto index = static_cast<std::size_t>(kind);
  return index < _controls.size() ? _controls[index] : nullptr;
}

void TfPNGMessage::SetMessage(const std::string& Mess, const std::string& DialogCaption,
                              TMsgDlgButtons Buttons, CfPNGCallBack ClickCallBack,
                              bool ShowDontShowCheckBox, const std::string& IDString) {
  _showCheckBox = ShowDontShowCheckBox;
  // The caller's ID wins over the hash, which lets messages with varying text share one don't-show
  // flag.
  _flag = IDString.empty() ? MessageID(Mess) : IDString;
  // The unbroken text is kept apart from the label, because PlaceHeaderAndMessage puts break
  // characters into the label's copy.
  _message = QShownLines(Mess);
  lMessage->setText(_message);
  for (std::size_t kind = 0; kind < _controls.size(); ++kind) {
    const bool shown = Buttons.Contains(static_cast<TMsgDlgBtn>(kind));
    // Hidden buttons are disabled too. PlaceButtonRows later goes by the hidden state set here.
    _controls[kind]->setVisible(shown);
    _controls[kind]->setEnabled(shown);
  }
  _onClickCallBack = std::move(ClickCallBack);
  lHeader->setText(QShownLines(DialogCaption));
  cbMain->setVisible(ShowDontShowCheckBox);
  cbMain->setEnabled(ShowDontShowCheckBox);
  SetTranslation();
  SetControls();
}

void TfPNGMessage::SetButtonCaption(TMsgDlgBtn Button, const std::string& Caption) {
  TsPNGButton* button = this->Button(Button);
  if (button == nullptr) return;
  button->SetCaption(Q(Caption));
  // Remembers that this caption is the caller's. Without the mark, the SetTranslation call in
  // OnShow or on a language change would overwrite it.
  _nottranslateset = _nottranslateset.With(Button);
}

void TfPNGMessage::SetTranslation() {
  try {
    for (std::size_t kind = 0; kind < _controls.size(); ++kind) {
      if (_nottranslateset.Contains(static_cast<TMsgDlgBtn>(kind))) continue;
      _controls[kind]->SetCaption(Q(Caption(kButtons[kind].key, kButtons[kind].caption)));
    }
    cbMain->SetCaption(Q(Caption("dontshow", "Don't show again")));
  } catch (...) {
    LogCaught("TfPNGMessage.SetTranslation");
  }
}

QRect TfPNGMessage::BackgroundRect() const {
  return iBackground->geometry();
}

int TfPNGMessage::OkButtonHeight() const {
  return Button(mbOK)->height();
}

// The background goes first because the other positions are taken from its rectangle. Until the
// window is in its showing state, only the header and the message are placed; OnShow calls this
// again for the rest.
void TfPNGMessage::SetControls() {
  iBackground->move(0, 0);
  const QRect back = BackgroundRect();
  iHeader->move(back.left() - 1, back.top());
  PlaceHeaderAndMessage();
  if (SyncFormState() != TSyncFormState::sfsShowing) return;
  PlaceButtonRows();
  pngbClose->move(back.left() + back.width() - pngbClose->width() - 15, back.top() + 15);
  PlaceBusyAndError();
  setFixedSize(back.left() + back.width(), back.top() + back.height());
}

void TfPNGMessage::PlaceHeaderAndMessage() {
  const QRect back = BackgroundRect();
  const int headerBottom = iHeader->y() + iHeader->height();
  const auto fonts = WindowFonts();
  SetTextFont(lHeader, fonts->headerFont());
  // The 30 pixels are two margins of 15, the same 15 the message starts at.
  const QSize header = WrappedSize(lHeader, back.width() - 30);
  lHeader->resize(header);
  // Centres the header in the lowest 46 pixels of the header picture. A label 20 pixels high
  // leaves 26, so it sits 13 pixels above the picture's bottom edge and 13 below the top of that
  // band.
  lHeader->move(Round((back.width() - header.width()) / 2.0) + back.left(),
                headerBottom - header.height() - Round((46 - header.height()) / 2.0));
  SetTextFont(lMessage, fonts->controlFont());
  // Starts from _message each time, so repeated layouts don't pile up break characters and a
  // changed font gets breaks of its own.
  lMessage->setText(BreakableText(_message, QFontMetrics(lMessage->font()), back.width() - 30));
  lMessage->resize(back.width() - 30, WrappedSize(lMessage, back.width() - 30).height());
  lMessage->move(15, headerBottom + 10);
}

void TfPNGMessage::PlaceButtonRows() {
  const QRect back = BackgroundRect();
  const int right = back.left() + back.width();
  const int height = OkButtonHeight();
  // The visible buttons in kind order, cut into rows that fit the background.
  std::vector<std::vector<TsPNGButton*>> rows(1);
  std::vector<int> widths(1, 0);
  for (TsPNGButton* button : _controls) {
    // isHidden tells whether the button itself was hidden; isVisible would also be false while the
    // window is not yet on the screen.
    if (button->isHidden()) continue;
    // A row must hold one button before it can be closed, so a button wider than the window still
    // gets a row. With a background 320 wide and buttons 100 wide, each takes 105: three make 315
    // and fit, the fourth would reach 420 and starts a new row.
    if (!rows.back().empty() && widths.back() + button->width() + kGap > right) {
      rows.emplace_back();
      widths.push_back(0);
    }
    rows.back().push_back(button);
    widths.back() += button->width() + kGap;
  }
  const bool box = !cbMain->isHidden();
  int top = back.top() + back.height() - height - 30;
  // Rows above the first one lift the block, so that the box below the last
  // row stays on the window.
  if (box) top -= static_cast<int>(rows.size() - 1) * (height + kGap);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int left = back.left() + (back.width() - widths[r]) / 2;
    for (TsPNGButton* button : rows[r]) {
      button->move(left, top);
      left += button->width() + kGap;
    }
    top += height + kGap;
  }
  if (rows.size() == 1 && !box) {
    // With nothing below it, a single row moves down, from 30 to 15 pixels above the bottom edge.
    for (TsPNGButton* button : rows.front()) button->move(button->x(), button->y() + 15);
  }
  if (box) {
    const int label = cbMain->Label() ? cbMain->Label()->width() : 0;
    // Centres the box and its label as one unit; `top` has moved past the last row by now.
    cbMain->move((back.width() - cbMain->width() - label) / 2 + back.left(), top);
  }
}

void TfPNGMessage::PlaceBusyAndError() {
  const QRect back = BackgroundRect();
  const int okWidth = Button(mbOK)->width();
  // Sets the animation left of the middle. With a background 300 wide, an OK button 80 wide and
  // the animation 36 wide, its left edge is 150 - 36 - 15 + 22 = 121.
  gaLoad->move(Round(back.width() / 2.0) + back.left() - gaLoad->width() - 15 +
                   Round((okWidth - gaLoad->width()) / 2.0),
               Round((okWidth - gaLoad->width()) / 2.0) + back.top() + back.height() -
                   gaLoad->height() - 15);
  // Placing leaves the animation and the error line hidden; Processing and SetError are what show
  // them.
  gaLoad->hide();
  SetTextFont(lErrorText, WindowFonts()->processFont());
  // Has to follow SetTextFont, which applies the font's own colour.
  SetTextColour(lErrorText, Qt::red);
  const int lineHeight = QFontMetrics(lErrorText->font()).height();
  lErrorText->move(lErrorText->x(), back.top() + back.height() - 6 * lineHeight - 3);
  lErrorText->hide();
}

// Fits the error into one line at the bottom and puts the full text into the tooltip when the
// fitting asks for a hint. An empty text clears the line and hides it. Exceptions are logged and
// go no further.
void TfPNGMessage::SetError(const std::string& errorText) {
  try {
    const QRect back = BackgroundRect();
    const QFontMetrics metrics(lErrorText->font());
    // The left edge is set before the fitting, which takes it as an input; the final centring
    // waits until the fitted width is known.
    lErrorText->move(10, lErrorText->y());
    const auto fitted = TMyProc::FitLabelCaption(
        lErrorText->text().toStdString(), errorText, lErrorText->x(),
        back.left() + back.width() - 20,
        [&metrics](const std::string& text) { return metrics.horizontalAdvance(Q(text)); });
    lErrorText->setText(Q(fitted.caption));
    lErrorText->adjustSize();
    lErrorText->setToolTip(fitted.showHint ? Q(errorText) : QString());
    if (errorText.empty()) {
      lErrorText->hide();
      return;
    }
    // Only the horizontal place changes; the height was fixed by PlaceBusyAndError.
    lErrorText->move(Round((width() - lErrorText->width()) / 2.0), lErrorText->y());
    lErrorText->show();
  } catch (...) {
    LogCaught("TfPNGMessage.SetError");
  }
}

// Locks the buttons and the box while the caller works and releases them afterwards. The corner
// close button stays usable throughout. An error left from an earlier attempt is cleared when new
// work starts.
void TfPNGMessage::Processing(bool InProcess) {
  try {
    for (TsPNGButton* button : _controls) button->setEnabled(!InProcess);
    cbMain->setEnabled(!InProcess);
    gaLoad->setVisible(InProcess);
    if (InProcess) {
      gaLoad->Animate();
      if (!lErrorText->isHidden()) SetError("");
    } else {
      gaLoad->Stop(true);
    }
  } catch (...) {
    LogCaught("TfPNGMessage.Processing");
  }
}

bool TfPNGMessage::AdjustToTray() {
  TPlaced placed(*this);
  // Any answer other than wrpDef counts as placed.
  return TLocalProc::AdjustToTray(&placed, false) != wrpDef;
}

void TfPNGMessage::AdjustPos(TWinRectPos AMessPos) {
  _FormPos = AMessPos;
  TPlaced placed(*this);
  TLocalProc::AdjustPos(&placed, AMessPos, false);
}

// Reads the stored flag before any layout. A set flag means the person asked not to see this
// message: the window is marked for closing, a close message is posted and the layout is skipped.
void TfPNGMessage::OnShow() {
  FCloseAtShow = false;
  try {
    if (_showCheckBox) {
      const auto flags = FlagStore();
      // With no flag store the message counts as not suppressed and is shown.
      const bool set = flags && flags->GetBoolFlag(_flag, "");
      cbMain->SetChecked(set);
      if (set) {
        FCloseAtShow = true;
        Bus().PostMessage(FBusWindow, kCloseModalMessage, 0, 0);
        return;
      }
    }
    SetTranslation();
    SetControls();
  } catch (...) {
    LogCaught("TfPNGMessage.FormShow");
  }
}

void TfPNGMessage::CloseIfSuppressed() {
  // Runs after TSyncForm::Show has returned, so the window is not closed in the middle of its own
  // showing.
  if (FCloseAtShow) Close();
}

void TfPNGMessage::Show() {
  // A closed window is not shown again.
  if (FClosed) return;
  TSyncForm::Show();
  CloseIfSuppressed();
}

int TfPNGMessage::ShowModal() {
  if (FClosed) return 0;
  // The loop lives on this stack frame, so FLoop is set just for this call; elsewhere a non-null
  // FLoop means that the window is modal.
  QEventLoop loop;
  FLoop = &loop;
  FModalEnded = false;
  // Stays the answer if the loop ends without EndModal.
  FResult = 0;
  setWindowModality(Qt::ApplicationModal);
  TSyncForm::Show();
  CloseIfSuppressed();
  // A suppressed window has already ended by now. Quitting a loop before it runs has no effect, so
  // entering exec then would wait with no window left to answer.
  if (!FModalEnded) loop.exec();
  FLoop = nullptr;
  return FResult;
}

// The first result stands. A click on Yes records mrPNGYes, and the mrPNGCancel that Close passes
// afterwards is ignored.
void TfPNGMessage::EndModal(int result) {
  if (FLoop == nullptr || FModalEnded) return;
  FModalEnded = true;
  FResult = result;
  FLoop->quit();
}

void TfPNGMessage::Close() {
  if (FClosed) return;
  // Gives a modal caller the cancel result unless a button has recorded its own.
  EndModal(mrPNGCancel);
  QWidget::close();
}

TCloseAction TfPNGMessage::OnClose() {
  // The flag is raised before the rest, so a second close neither stores the box again nor ends
  // the loop twice.
  if (!FClosed) {
    FClosed = true;
    EndModal(mrPNGCancel);
    // Without the box on offer there is no choice to store, and writing would replace one made
    // earlier under the same name.
    if (!cbMain->isHidden()) WriteFlag();
  }
  return caFree;
}

// Stores the box's state both ways, so clearing the box brings the message back. A failure is
// logged and doesn't hold up the closing.
void TfPNGMessage::WriteFlag() {
  try {
    const auto flags = FlagStore();
    if (!flags) return;
    const bool checked = cbMain->Checked();
    flags->SetBoolFlag(_flag, checked, "");
    // A hive that refuses writes does so quietly: the flag read back tells.
    if (flags->GetBoolFlag(_flag, "") != checked) {
      Log().AddText("The flag " + _flag + " was not kept", "TfPNGMessage.FormClose");
    }
  } catch (...) {
    LogCaught("TfPNGMessage.FormClose");
  }
}

void TfPNGMessage::ButtonClick(TMsgDlgBtn kind, int modalResult) {
  // The callback may close and free the window, so it is checked through this pointer before it is
  // touched again.
  const QPointer<TfPNGMessage> self(this);
  if (_onClickCallBack) {
    // Called through a copy, since the callback may call SetMessage and replace the stored
    // function while it runs.
    const CfPNGCallBack callback = _onClickCallBack;
    TCloseAction action = caNone;
    try {
      action = callback(this, kind);
    } catch (...) {
      LogCaught("TfPNGMessage.bngbClick");
      // A callback that throws leaves the window open.
      return;
    }
    // With a callback the modal result is not used: caFree closes the window, and a modal caller
    // then receives mrPNGCancel. Other actions keep the window open, for instance for Processing
    // or SetError.
    if (self && action == caFree) Close();
    return;
  }
  if (FLoop != nullptr) {
    // Help and Close carry 0 and have no effect in a modal window without a callback; in a
    // modeless one they close it like the others.
    if (modalResult == 0) return;
    EndModal(modalResult);
  }
  Close();
}

bool TfPNGMessage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == iBackground || watched == iHeader) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ++FSystemMoves;
    // Hands the drag to the window system, which moves the window until the mouse button is
    // released. The press counts as handled and goes no further.
    if (QWindow* window = windowHandle()) window->startSystemMove();
    return true;
  }
  return TSyncForm::eventFilter(watched, event);
}

TPNGMessWithDir::TPNGMessWithDir(ISyncFormController* creator) : TfPNGMessage(creator) {
  setObjectName("TPNGMessWithDir");
  _pngbEdit = new TsPNGButton(this);
  _pngbEdit->setObjectName("pngbEdit");
  SetLooks(_pngbEdit, pictures::Button());
  // The change button is smaller than its pictures' own size, so the looks are stretched to it.
  _pngbEdit->SetStretchImagesToButton(true);
  _pngbEdit->SetShowCaption(true);
  _pngbEdit->resize(kChangeWidth, kChangeHeight);
  _pngbEdit->OnClick = [this] { ChangeClick(); };
  _ePath = new QLineEdit(this);
  _ePath->setObjectName("ePath");
  _ePath->setReadOnly(true);
  // The path can't be typed in; after SetMessageForDir it changes through ChangeClick alone.
  _ePath->setEnabled(false);
}

void TPNGMessWithDir::SetMessageForDir(const std::string& Mess, const std::string& DialogCaption,
                                       const std::string& Path, TMsgDlgButtons Buttons,
                                       CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                                       const std::string& IDString) {
  SetMessage(Mess, DialogCaption, Buttons, std::move(ClickCallBack), ShowDontShowCheckBox,
             IDString);
  // Keeps the path the window opened with, so the caller can compare it with PathText after the
  // answer.
  FOldPath = Path;
  _ePath->setText(Q(Path));
}

std::string TPNGMessWithDir::PathText() {
  return _ePath->text().toStdString();
}

// Adds the folder row to the base layout. The field's place depends on the OK button's height, and
// the button's place on the field, so the order matters.
void TPNGMessWithDir::SetControls() {
  TfPNGMessage::SetControls();
  const QRect back = BackgroundRect();
  _pngbEdit->resize(kChangeWidth, kChangeHeight);
  // The field starts at the left margin of 15, and the 120 pixels taken off its width leave room
  // for the change button, 80 wide, beside it.
  _ePath->setGeometry(15, back.top() + back.height() - OkButtonHeight() - 68, back.width() - 120,
                      _ePath->sizeHint().height());
  const TBounds field{_ePath->x(), _ePath->y(), _ePath->width(), _ePath->height()};
  const TBounds placed = TMyProc::SetPositionX(
      {_pngbEdit->x(), _pngbEdit->y(), _pngbEdit->width(), _pngbEdit->height()}, field, 10, true);
  _pngbEdit->move(placed.Left, placed.Top);
}

void TPNGMessWithDir::SetTranslation() {
  TfPNGMessage::SetTranslation();
  _pngbEdit->SetCaption(Q(Caption("Change", "Change")));
}

void TPNGMessWithDir::OnShow() {
  TfPNGMessage::OnShow();
  // A window about to close because of its stored flag needs no captions or layout.
  if (ClosedAtShow()) return;
  SetTranslation();
  SetControls();
}

void TPNGMessWithDir::ChangeClick() {
  try {
    // Goes in as the folder to start from and comes back as the one chosen; the field is written
    // only when the selection succeeds.
    std::string chosen = PathText();
    const auto controller = InterfaceController();
    if (controller->AdvSelectDirectory(TranslatedText("Common", "selectFolder"), chosen, true)) {
      _ePath->setText(Q(chosen));
    }
  } catch (...) {
    LogCaught("TPNGMessWithDir.ChangeClick");
  }
}

namespace {

// What a factory hands out: the window while it exists, nothing once it is
// gone. A window never shown goes with the last reference.
class TPNGMessageRef final : public IPNGMessageFormWithDir {
 public:
  explicit TPNGMessageRef(TfPNGMessage* form) : form_(form) {}
  ~TPNGMessageRef() override {
    // A visible window outlives its last reference and is freed when it closes, as OnClose answers
    // caFree. One that isn't visible has no such end, so it is freed here, through the event loop.
    if (form_ && !form_->isVisible()) form_->deleteLater();
  }

  void SetMessage(const std::string& Mess, const std::string& DialogCaption, TMsgDlgButtons Buttons,
                  CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                  const std::string& IDString) override {
    if (form_) {
      form_->SetMessage(Mess, DialogCaption, Buttons, std::move(ClickCallBack),
                        ShowDontShowCheckBox, IDString);
    }
  }
  void SetButtonCaption(TMsgDlgBtn Button, const std::string& Caption) override {
    if (form_) form_->SetButtonCaption(Button, Caption);
  }
  // A window that is gone answers 0, the same as one already closed.
  int ShowModal() override { return form_ ? form_->ShowModal() : 0; }
  void Show() override {
    if (form_) form_->Show();
  }
  void Close() override {
    if (form_) form_->Close();
  }
  void Processing(bool InProcess) override {
    if (form_) form_->Processing(InProcess);
  }
  void SetError(const std::string& errorText) override {
    if (form_) form_->SetError(errorText);
  }
  bool AdjustToTray() override { return form_ && form_->AdjustToTray(); }
  void SetMessageForDir(const std::string& Mess, const std::string& DialogCaption,
                        const std::string& Path, TMsgDlgButtons Buttons,
                        CfPNGCallBack ClickCallBack, bool ShowDontShowCheckBox,
                        const std::string& IDString) override {
    if (auto* form = WithDir()) {
      form->SetMessageForDir(Mess, DialogCaption, Path, Buttons, std::move(ClickCallBack),
                             ShowDontShowCheckBox, IDString);
    }
  }
  std::string oldPath() override {
    auto* form = WithDir();
    return form ? form->oldPath() : std::string();
  }
  std::string PathText() override {
    auto* form = WithDir();
    return form ? form->PathText() : std::string();
  }

 private:
  // Null for a plain message window as well as for one that is gone, so the folder methods then do
  // nothing or give an empty text.
  TPNGMessWithDir* WithDir() const { return dynamic_cast<TPNGMessWithDir*>(form_.data()); }

  QPointer<TfPNGMessage> form_;
};

}  // namespace

// Binds the two factories callers get their message windows from. Each call of a factory makes a
// new window with its own reference. Without an interface controller nothing is bound, so the
// controller has to exist first.
void RegisterPNGMessageForms() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  controller->PNGMessageForms.Bind([]() -> std::shared_ptr<IPNGMessageForm> {
    return std::make_shared<TPNGMessageRef>(TSyncForm::Make<TfPNGMessage>());
  });
  controller->PNGMessageFormsWithDir.Bind([]() -> std::shared_ptr<IPNGMessageFormWithDir> {
    return std::make_shared<TPNGMessageRef>(TSyncForm::Make<TPNGMessWithDir>());
  });
}

}  // namespace vexil
