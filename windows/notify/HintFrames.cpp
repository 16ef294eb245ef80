/*
 * Shows one notification's content inside the hint window, in three kinds: a plain message with an
 * icon, a screenshot or synced file with its picture and link buttons, and an update offer. The
 * base frame holds the header and message labels and the background. SetHintInfo stores the item
 * and calls the kind's Fill, which places the header first, because the rest is laid out from its
 * bottom edge, and then fits the message into the room left. Clicks go to the global hint
 * controller together with the stored item. A frame can be filled again and again, so Fill resets
 * fonts, wrapping and styles left from the item before.
 */
#include "windows/notify/HintFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <filesystem>

#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "app/notify/HintController.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

// Distances in pixels shared by the layouts: the left margin, the gap kept at the right, the
// header's top and the space between neighbouring parts.
constexpr int kMargin = 8;
constexpr int kRightGap = 5;
constexpr int kHeaderTop = 11;
constexpr int kGap = 4;

void ShrinkBy(QLabel* label, int points) {
  QFont font = label->font();
  // Qt gives a point size of -1 for a font set in pixels, so such a font is shrunk in pixels, at
  // 4/3 pixel a point in whole numbers: 2 points take 8 / 3 = 2 pixels. Neither size falls below
  // 1.
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(std::max(1.0, font.pointSizeF() - points));
  } else {
    font.setPixelSize(std::max(1, font.pixelSize() - points * 4 / 3));
  }
  label->setFont(font);
}

// Wraps the label to the room from its left to maxRight; its height then.
int WrapTo(QLabel* label, int maxRight) {
  label->setWordWrap(true);
  // At least 1, even when the label starts at or beyond maxRight.
  const int width = std::max(1, maxRight - label->x());
  label->setFixedWidth(width);
  label->setFixedHeight(label->heightForWidth(width));
  return label->height();
}

// Lifts the fixed size WrapTo has set; otherwise adjustSize would keep the label at the size of
// its former text.
void Unwrap(QLabel* label) {
  label->setWordWrap(false);
  label->setMinimumSize(0, 0);
  label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  label->adjustSize();
}

// The label's text within maxRight: as it is when it fits, else wrapped
// (its font `shrink` points smaller first) when the lines fit the height
// `room`, else one line shortened with "...".
void FitText(QLabel* label, const std::string& text, int maxRight, int room, int shrink) {
  Unwrap(label);
  label->setText(Q(text));
  label->adjustSize();
  if (label->x() + label->width() <= maxRight) return;
  // The smaller font stays on the label even if the wrapped text proves too high and is shortened.
  // Callers set the font anew before each first fit, so the shrinking does not add up from item to
  // item.
  if (shrink > 0) ShrinkBy(label, shrink);
  if (WrapTo(label, maxRight) <= room) return;
  Unwrap(label);
  SetLongCaption(text, label, maxRight);
}

// A click counts on release of the left button. Labels have no clicked signal, so the event
// filters use this test.
bool IsClick(QEvent* event) {
  return event->type() == QEvent::MouseButtonRelease &&
         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

}  // namespace

TfrHintFrame::TfrHintFrame(QWidget* owner, const std::string& name)
    : QWidget(owner), lbHeader(new QLabel(this)), lbMsg(new QLabel(this)) {
  setObjectName(Q(name));
  lbHeader->setObjectName("lbHeader");
  lbMsg->setObjectName("lbMsg");
  // Header and message come from the item, so they are shown letter for letter; Qt would otherwise
  // take text that looks like markup for rich text.
  for (QLabel* label : {lbHeader, lbMsg}) label->setTextFormat(Qt::PlainText);
  resize(kWidth, kHeight);
  hide();
}

std::string TfrHintFrame::Name() {
  return objectName().toStdString();
}

void TfrHintFrame::SetHintInfo(const THintItemRef& HintInfo) {
  FHintInfo = HintInfo;
  // A null item is stored but not drawn: the old content stays, and the button handlers find
  // nothing to act on. Fill may therefore rely on a non-null FHintInfo.
  if (FHintInfo) Fill();
}

TBounds TfrHintFrame::Bounds() {
  return {x(), y(), width(), height()};
}

void TfrHintFrame::SetBounds(const TBounds& Value) {
  setGeometry(Value.Left, Value.Top, Value.Width, Value.Height);
}

void TfrHintFrame::SetParent(IHintFrameParent* Parent) {
  // Made as a child of its window: taken off, it only hides.
  if (auto* window = dynamic_cast<QWidget*>(Parent); window && window != parentWidget()) {
    // Qt hides a widget when its parent is set, so a frame already in the right window is left
    // alone.
    setParent(window);
  }
  if (Parent == nullptr) hide();
}

void TfrHintFrame::Free() {
  hide();
  // Deletion waits for the event loop, so a frame may be freed from within a handler of one of its
  // own buttons.
  deleteLater();
}

// Returns the y at which the header ends, or kHeaderTop when the item has none and the label is
// hidden. It needs a stored item, and undoes the previous header's wrapping before measuring the
// new one.
int TfrHintFrame::PlaceHeader() {
  Unwrap(lbHeader);
  lbHeader->setFont(ProgramFont(&IFonts::headerFont, 4));
  lbHeader->setText(Q(FHintInfo->Header));
  lbHeader->move(kMargin, kHeaderTop);
  lbHeader->adjustSize();
  lbHeader->setVisible(!FHintInfo->Header.empty());
  if (FHintInfo->Header.empty()) return kHeaderTop;
  if (lbHeader->x() + lbHeader->width() > width() - kRightGap)
    WrapTo(lbHeader, width() - kRightGap);
  return lbHeader->y() + lbHeader->height();
}

void TfrHintFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, QColor(0xFA, 0xFC, 0xFF));
  background.setColorAt(1, QColor(0xE4, 0xEC, 0xF7));
  painter.fillRect(rect(), background);
}

TfrHintInfo::TfrHintInfo(QWidget* owner, const std::string& name, const TImageLibrary& library)
    : TfrHintFrame(owner, name),
      AIL_HintIcon("AIL_HintIcon", TImageList::TKind::ikAlpha, QSize(48, 48)) {
  // The order sets the indexes Fill picks from: 0 warning, 1 error, 2 information. The library's
  // pictures are loaded after these, so the style's icons serve as the fallback.
  for (const QStyle::StandardPixmap icon :
       {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation}) {
    // A style may have none as large: the list's pictures have its size.
    AIL_HintIcon.Add(style()->standardIcon(icon).pixmap(48, 48).toImage().scaled(
        AIL_HintIcon.ImageSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  LoadComponentImages(library, kHintInfoFrameName, &AIL_HintIcon, false);
}

void TfrHintInfo::Fill() {
  // Made on the first Fill and reused by later ones.
  if (imgScr == nullptr) {
    imgScr = new QLabel(this);
    imgScr->setObjectName("imgScr");
    imgScr->resize(48, 48);
  }
  const int headerBottom = PlaceHeader();
  switch (FHintInfo->HintType()) {
    case htError:
    case htErrorPermission:
    case htSingleError:
      iconIndex_ = 1;
      break;
    case htWarning:
      iconIndex_ = 0;
      break;
    default:
      iconIndex_ = 2;
      break;
  }
  imgScr->setPixmap(QPixmap::fromImage(AIL_HintIcon.Image(iconIndex_)));
  // isVisibleTo, because the frame itself may still be hidden while it is filled and isVisible
  // would then be false for every label in it.
  const bool header = lbHeader->isVisibleTo(this);
  // Below the header if there is one, else in the middle: in a frame 92 high, y = (92 - 48) / 2 =
  // 22.
  imgScr->move(kMargin, header ? headerBottom + kGap : (height() - imgScr->height()) / 2);
  lbMsg->setFont(ProgramFont(&IFonts::textFont, 0));
  lbMsg->move(imgScr->x() + imgScr->width() + kGap, imgScr->y());
  FitText(lbMsg, FHintInfo->Msg, width() - kRightGap, height() - kGap - lbMsg->y(), 0);
  // Centres the message on the icon. With the icon at y = 22, a message 30 high goes to 22 + 9 =
  // 31 and one 66 high to 22 - 9 = 13; a still higher one stops at the frame's top.
  const int top = imgScr->y() + (imgScr->height() - lbMsg->height()) / 2;
  lbMsg->move(lbMsg->x(), std::max(0, top));
}

TfrHintScrInfo::TfrHintScrInfo(QWidget* owner, const std::string& name,
                               const TImageLibrary& library)
    : TfrHintFrame(owner, name),
      imgScr(new QLabel(this)),
      btnShare(new QToolButton(this)),
      btnCopyLink(new QToolButton(this)) {
  imgScr->setObjectName("imgScr");
  imgScr->resize(64, 50);
  imgScr->setAlignment(Qt::AlignCenter);
  btnShare->setObjectName("btnShare");
  btnCopyLink->setObjectName("btnCopyLink");
  btnShare->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
  btnCopyLink->setIcon(style()->standardIcon(QStyle::SP_FileLinkIcon));
  LoadComponentImages(library, kHintScrInfoFrameName, btnShare, false);
  LoadComponentImages(library, kHintScrInfoFrameName, btnCopyLink, false);
  for (QWidget* clickable : {static_cast<QWidget*>(imgScr), static_cast<QWidget*>(lbMsg),
                             static_cast<QWidget*>(btnShare), static_cast<QWidget*>(btnCopyLink)}) {
    clickable->setCursor(Qt::PointingHandCursor);
  }
  for (QToolButton* button : {btnShare, btnCopyLink}) {
    button->resize(16, 16);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
  }
  imgScr->installEventFilter(this);
  lbMsg->installEventFilter(this);
  lbMsg->setAttribute(Qt::WA_Hover);
  connect(btnShare, &QToolButton::clicked, this, [this] {
    // The frame may hold no item, so the handler tests for one before it passes it on.
    if (FHintInfo) HintController().ShowShareForm(*FHintInfo);
  });
  connect(btnCopyLink, &QToolButton::clicked, this, [this] {
    if (FHintInfo) HintController().CopyLinkToClipboard(*FHintInfo);
  });
}

// The preview of a screenshot (centred, its own size), else the screenshot;
// the synced photo itself; else the file type's icon.
void TfrHintScrInfo::SetPicture() {
  QPixmap picture;
  // Stays "icon" until a load succeeds; the last step below goes by it.
  source_ = "icon";
  const auto load = [&](const std::string& file, const char* source, bool stretched) {
    // With an error code given, a missing or unreachable file counts as not there instead of
    // throwing. Such a file is passed over without a word; the log hears of one that exists but
    // cannot be read as an image.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error)) return false;
    QImageReader reader(Q(file));
    const QImage image = reader.read();
    if (image.isNull()) {
      if (TLog* log = gLog.Get()) {
        log->AddText("TfrHintScrInfo.SetHintScrInfo: unsupported format for " + file,
                     "TfrHintScrInfo.SetHintScrInfo");
      }
      return false;
    }
    picture = QPixmap::fromImage(
        stretched ? image.scaled(imgScr->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : image);
    source_ = source;
    return true;
  };
  std::string file;
  if (const auto* shot = dynamic_cast<const TScreenshotHintItem*>(FHintInfo.get())) {
    // Set before the preview is tried, so that if both pictures fail the icon follows the
    // screenshot's own file type.
    file = shot->ImageFileName;
    if (!load(shot->PreviewFileName, "preview", false))
      load(shot->ImageFileName, "screenshot", true);
  } else if (const auto* synced = dynamic_cast<const TFileInfoHintItem*>(FHintInfo.get())) {
    file = synced->FileName;
    const TFileTypesList* types = gFileTypesList.Get();
    const TFileType* type = types ? types->GetTypeByExt(ExtractFileExt(file)) : nullptr;
    // Files of other types are not opened; they go straight to the icon.
    if (type && type->globalType == fgtPhoto) load(file, "photo", true);
  }
  if (source_ == "icon") {
    const TFileTypesList* types = gFileTypesList.Get();
    const TFileType* type = types ? types->GetTypeByExt(ExtractFileExt(file)) : nullptr;
    // Picture 0 stands for a type that is not known, or for when there is no type list.
    picture = QPixmap::fromImage(DataModule().AIL_Files->Image(type ? type->TrayFileIcon : 0));
  }
  imgScr->setPixmap(picture);
}

void TfrHintScrInfo::Fill() {
  const int headerBottom = PlaceHeader();
  SetPicture();
  imgScr->move(kMargin, headerBottom + kGap);
  btnShare->setToolTip(Q(TranslatedText("MainForm", "share")));
  btnCopyLink->setToolTip(Q(TranslatedText("PopupMenus", "copyURLToClipboard")));
  // The picture's middle line, on which the buttons and the message are aligned.
  const int centre = imgScr->y() + imgScr->height() / 2;
  btnCopyLink->move(width() - btnCopyLink->width() - kMargin, centre - btnCopyLink->height() / 2);
  // Placed from the right edge inwards. In a frame 340 wide, copy link is at 340 - 16 - 8 = 316
  // and share at 316 - 16 - 10 = 290.
  btnShare->move(btnCopyLink->x() - btnCopyLink->width() - 10, btnCopyLink->y());
  // The message ends before the leftmost button that is shown: at 285, 311 or 335 in a frame 340
  // wide, with share shown, with copy link alone, or with neither.
  const int maxRight = btnShare->isVisibleTo(this)      ? btnShare->x() - kRightGap
                       : btnCopyLink->isVisibleTo(this) ? btnCopyLink->x() - kRightGap
                                                        : width() - kRightGap;
  lbMsg->setFont(ProgramFont(&IFonts::textFont, 0));
  // Removes the blue of a hover that was still on when the new item came.
  lbMsg->setStyleSheet(QString());
  lbMsg->move(imgScr->x() + imgScr->width() + kGap, imgScr->y());
  FitText(lbMsg, FHintInfo->Msg, maxRight, height() - kGap - lbMsg->y(), 2);
  lbMsg->move(lbMsg->x(), std::max(0, centre - lbMsg->height() / 2 - 2));
}

bool TfrHintScrInfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbMsg && event->type() == QEvent::Enter) {
    lbMsg->setStyleSheet("color: blue;");
  } else if (watched == lbMsg && event->type() == QEvent::Leave) {
    lbMsg->setStyleSheet(QString());
  } else if ((watched == lbMsg || watched == imgScr) && IsClick(event) && FHintInfo) {
    // Message and picture both open the file's folder. The click is consumed here, while hovering
    // falls through to the base class.
    HintController().ShowFileInFolder(*FHintInfo);
    return true;
  }
  return TfrHintFrame::eventFilter(watched, event);
}

TfrHintUpdate::TfrHintUpdate(QWidget* owner, const std::string& name)
    : TfrHintFrame(owner, name),
      bUpdate(new QPushButton(this)),
      cbDontAsk(new QCheckBox(this)),
      lDontAsk(new QLabel(this)) {
  bUpdate->setObjectName("bUpdate");
  cbDontAsk->setObjectName("cbDontAsk");
  lDontAsk->setObjectName("lDontAsk");
  bUpdate->resize(75, 21);
  cbDontAsk->resize(18, 18);
  lDontAsk->installEventFilter(this);
  connect(bUpdate, &QPushButton::clicked, this, [this] {
    if (FHintInfo) HintController().OnUpdateClick(*FHintInfo);
  });
  // Fires for a click on the box and for one on its caption alike, since the caption's click
  // toggles the box.
  connect(cbDontAsk, &QCheckBox::toggled, this, [this](bool checked) {
    if (FHintInfo) HintController().SetDontAsk(*FHintInfo, checked);
  });
}

void TfrHintUpdate::Fill() {
  const int headerBottom = PlaceHeader();
  const bool header = lbHeader->isVisibleTo(this);
  const auto* update = dynamic_cast<const TUpdateHintItem*>(FHintInfo.get());
  // The box and its caption appear just for an update item that carries a non-empty DontAskStr.
  const bool dontAsk = update != nullptr && !update->DontAskStr.empty();
  bUpdate->setText(Q(TranslatedText("FilePropertiesForm", "Update")));
  lDontAsk->setText(Q(TranslatedText("Common", "dontshow")));
  cbDontAsk->setVisible(dontAsk);
  lDontAsk->setVisible(dontAsk);
  // The x comes first, as the message's width depends on it; the y has to wait until the message's
  // height is known.
  bUpdate->move(width() - bUpdate->width() - kMargin, 0);
  lbMsg->setFont(ProgramFont(&IFonts::textFont, 0));
  lbMsg->move(kMargin, header ? headerBottom + kGap : kHeaderTop);
  const int boxTop = height() - 10 - cbDontAsk->height();
  // The message's height down to the box or, without one, to the frame's bottom. In a frame 92
  // high boxTop is 92 - 10 - 18 = 64, so a message at y = 11 has 60 - 11 = 49 with the box and 88
  // - 11 = 77 without.
  const int room = (dontAsk ? boxTop - kGap : height() - kGap) - lbMsg->y();
  FitText(lbMsg, FHintInfo->Msg, bUpdate->x() - kRightGap, room, 0);
  bUpdate->move(bUpdate->x(), lbMsg->y() + (lbMsg->height() - bUpdate->height()) / 2);
  if (!dontAsk) return;
  cbDontAsk->move(kMargin, boxTop);
  // Copied before the loop below shrinks the message's font, so the caption keeps the normal text
  // size.
  lDontAsk->setFont(lbMsg->font());
  lDontAsk->adjustSize();
  lDontAsk->move(cbDontAsk->x() + cbDontAsk->width() + kGap,
                 cbDontAsk->y() + (cbDontAsk->height() - lDontAsk->height()) / 2);
  // The message gives way to the box: its font shrinks a point at a time.
  while (lbMsg->y() + lbMsg->height() > boxTop - kGap) {
    const QFont font = lbMsg->font();
    // Ends the shrinking once the font in real use is under 6 points; the label is then cut to the
    // height left above the box, at least 1 pixel.
    if (QFontInfo(font).pointSize() < 6) {
      lbMsg->setFixedHeight(std::max(1, boxTop - kGap - lbMsg->y()));
      break;
    }
    ShrinkBy(lbMsg, 1);
    // Fitted again from the full text, since a smaller font may need fewer lines or no shortening.
    // FitText does not check the height of text that fits in width, so the loop measures again.
    FitText(lbMsg, FHintInfo->Msg, bUpdate->x() - kRightGap, room, 0);
  }
}

bool TfrHintUpdate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lDontAsk && IsClick(event)) {
    // Toggling sends the box's toggled signal, which is what reports the choice to the controller.
    cbDontAsk->toggle();
    return true;
  }
  return TfrHintFrame::eventFilter(watched, event);
}

TfrHintFrame* MakeHintFrame(THintFrameKind Kind, QWidget* owner, const std::string& name,
                            const TImageLibrary& library) {
  switch (Kind) {
    case THintFrameKind::hfkScrInfo:
      return new TfrHintScrInfo(owner, name, library);
    case THintFrameKind::hfkUpdate:
      return new TfrHintUpdate(owner, name);
    case THintFrameKind::hfkInfo:
      break;
  }
  // Reached for hfkInfo and for a value outside the enumeration, so the result is never null. The
  // owner widget owns the new frame, though Free may delete it sooner.
  return new TfrHintInfo(owner, name, library);
}

}  // namespace vexil
