/*
 * Mirrors stored progress, overlay, tooltip, clip and button settings onto a taskbar button and
 * turns the taskbar's messages back into events. A setter such as SetProgressValue stores its
 * value and passes it to FTaskbar when there is one. The timer message reaches WindowProc, which
 * runs ApplyState: it sends the stored values again and, once an image list is set, builds the
 * toolbar records in Button and stops the timer. From then on a changed button goes from TThumbBtn
 * through its THButton to ButtonChanged, which replaces that one record.
 */
#include "app/controls/WinSevenConnect.h"

#include <QApplication>
#include <QWidget>

#include <chrono>

#include "foundation/Exceptions.h"
#include "platform/Utf8.h"
#include "platform/WindowTimer.h"

namespace vexil {
namespace {

// The owner's mark: it has its component.
constexpr const char* kOwnerMark = "TWinSevenConnect";
constexpr WParam kApplyTimer = 1;
constexpr std::chrono::milliseconds kApplyInterval{50};
// The first of the thumbnail buttons' identifiers is 41.
constexpr std::uint32_t kFirstButtonId = 40;
// The record holds the bitmap index, the tooltip and the flags.
constexpr std::uint32_t kButtonMask = THB_BITMAP | THB_TOOLTIP | THB_FLAGS;
constexpr std::size_t kMaxTipChars = 259;

TaskbarBitmap ToBitmap(const QImage& picture) {
  // In ARGB32 each pixel is one 32-bit word, so a row can be copied as an array of words. A null
  // picture gives a bitmap of size 0 by 0 with no pixels.
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  TaskbarBitmap bitmap{argb.width(), argb.height(), {}};
  bitmap.pixels.reserve(static_cast<std::size_t>(argb.width()) * argb.height());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(argb.constScanLine(y));
    bitmap.pixels.insert(bitmap.pixels.end(), row, row + argb.width());
  }
  return bitmap;
}

std::uint32_t FlagBits(const TFlags& flags) {
  std::uint32_t bits = 0;
  // The enum value is the bit's position: tfDisable (0) and tfHidden (3) together give 1 + 8 = 9.
  for (TTaskThumbFlag flag : flags) bits |= 1u << static_cast<int>(flag);
  return bits;
}

std::uint32_t ShellState(TTaskState state) {
  switch (state) {
    case TTaskState::Identerminate:
      return TBPF_INDETERMINATE;
    case TTaskState::Normal:
      return TBPF_NORMAL;
    case TTaskState::Error:
      return TBPF_ERROR;
    case TTaskState::Pause:
      return TBPF_PAUSED;
    case TTaskState::Noprogres:
      break;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

// ---- the thumbnail buttons ----

void TThumbBtn::SetVisible(bool Value) {
  FVisible = Value;
  // The mark is read when ApplyState builds the toolbar, so one set after that takes effect at its
  // next run. Hiding the button does not take the mark back.
  if (FVisible) FOwner.BaseClass.BtnMass[static_cast<std::size_t>(FNumber - 1)] = true;
}

void TThumbBtn::SetShowHint(bool Value) {
  FShowHint = Value;
  Changed();
}

void TThumbBtn::SetHint(const std::string& Value) {
  FHint = Value;
  Changed();
}

void TThumbBtn::SetImageIndex(int Value) {
  FImageIndex = Value;
  Changed();
}

void TThumbBtn::SetFlags(const TFlags& Value) {
  FFlags = Value;
  Changed();
}

void TThumbBtn::Assign(const TThumbBtn& Source) {
  if (&Source == this) return;
  SetShowHint(Source.FShowHint);
  SetHint(Source.FHint);
  SetImageIndex(Source.FImageIndex);
  SetFlags(Source.FFlags);
  SetVisible(Source.FVisible);
}

void TThumbBtn::Changed() {
  FOwner.BaseClass.ButtonChanged(*this);
}

THButton::THButton(TWinSevenConnect& Base) : BaseClass(Base) {
  for (std::size_t i = 0; i < FBtn.size(); ++i) {
    FBtn[i] = std::make_unique<TThumbBtn>(*this, static_cast<int>(i) + 1);
  }
}

void THButton::Assign(const THButton& Source) {
  for (int j = 1; j <= 7; ++j) THBtn(j).Assign(Source.THBtn(j));
}

// ---- the component ----

TWinSevenConnect::TWinSevenConnect(QObject* AOwner, TWinSevenConnectSetup Setup) : FOwner(AOwner) {
  // Both owner checks come before anything is created, so a refused owner is left without a
  // window, a timer or a mark.
  if (AOwner && AOwner->property(kOwnerMark).toBool()) {
    throw Exception("This component already exists!");
  }
  auto* form = qobject_cast<QWidget*>(AOwner);
  if (!form || !form->isWindow()) {
    throw Exception("This component must be placed on TCustomForm!");
  }
  // The clip starts as the form's whole area at this moment; it does not follow later resizing.
  FClipRect.SetRight(form->width());
  FClipRect.SetButtom(form->height());
  FThumbButton = std::make_unique<THButton>(*this);
  FTaskbar = Setup.makeTaskbar ? Setup.makeTaskbar() : LauncherEntryTaskbar::Create();
  if (FTaskbar) FAppId = FTaskbar->AppUserModelID();
  MessageLoop& loop = Setup.loop ? *Setup.loop : MainLoop();
  FHandle = Bus().CreateWindow(loop, [this](Message& message) { return WindowProc(message); });
  // The timer exists exactly when a taskbar does, which SetVisible relies on. It starts after
  // FThumbButton is made because ApplyState reads the buttons.
  if (FTaskbar) Timer = std::make_unique<WindowTimer>(FHandle, kApplyTimer, kApplyInterval, true);
  // Set last, so a constructor that throws earlier does not block a later attempt on the same
  // owner.
  AOwner->setProperty(kOwnerMark, true);
}

TWinSevenConnect::~TWinSevenConnect() {
  Timer.reset();  // before the window it posts to
  Bus().DestroyWindow(FHandle);
  // FOwner turns null by itself when the form is destroyed first. An invalid QVariant removes the
  // mark, so the form can take a new component.
  if (FOwner) FOwner->setProperty(kOwnerMark, QVariant());
}

bool TWinSevenConnect::ApplyPending() const {
  return Timer && Timer->Enabled();
}

LResult TWinSevenConnect::WindowProc(Message& message) {
  if (message.msg == WM_TIMER && message.wParam == kApplyTimer) {
    if (Timer) Timer->Handled();
    ApplyState();
  } else if (message.msg == WM_COMMAND && ((message.wParam >> 16) & 0xFFFF) == THBN_CLICKED) {
    // The low word holds the button's identifier and the high word the notification. Identifiers
    // 41 to 47 map to onClick[0] to onClick[6]: 43 - 40 - 1 = 2, the third button's event.
    const std::uint32_t id = message.wParam & 0xFFFF;
    if (id > kFirstButtonId && id <= kFirstButtonId + 7) {
      const TNotifyEvent& event = onClick[id - kFirstButtonId - 1];
      if (event) event(this);
    }
  } else if (message.msg == WM_DWMSENDICONICTHUMBNAIL && FShowThumbImage) {
    // The PNG picture is preferred when both are set. For the other one the paint event comes
    // first and may change FThumbImage itself, as it gets it by reference.
    if (!FThumbImagePng.isNull()) {
      SetThumbImagePng();
    } else if (!FThumbImage.isNull()) {
      if (onThumbImagePaint) onThumbImagePaint(this, FThumbImage);
      SetThumbImage();
    }
  }
  return 0;
}

// Brings a fresh or re-added button up to date: every property again, then
// the toolbar with the buttons flagged so far.
void TWinSevenConnect::ApplyState() {
  // The setters are called with the values they already hold, just to send them again. The maximum
  // needs no call of its own to arrive, since SetProgressValue sends it along with the value.
  SetProgressValue(FProgress);
  SetHint(FToolTip);
  SetProgressState(FTaskState);
  SetProgressValueMax(FProgressMax);
  SetClipRect(FClipRect);
  SetOverIconText(FOverIconText);
  SetOverIcon(FOverIconIndex);
  if (!FImageList) return;  // again at the next tick
  FThumbButton->THBtn(1).SetVisible(FThumbButton->THBtn(1).Visible());
  // The records are rebuilt from the marked buttons in number order: with 1 and 3 marked, Button
  // holds the identifiers 41 and 43.
  Button.clear();
  for (int j = 1; j <= 7; ++j) {
    if (BtnMass[static_cast<std::size_t>(j - 1)]) Button.push_back(Record(FThumbButton->THBtn(j)));
  }
  if (FTaskbar) {
    FTaskbar->ThumbBarSetImageList(FHandle, Images());
    FTaskbar->ThumbBarAddButtons(FHandle, Button);
  }
  // Reached only with an image list set; the early return above leaves the timer running for
  // another try.
  if (Timer) Timer->SetEnabled(false);
}

// The tooltip is empty while the button's hint is off and is cut to 259 characters otherwise.
// Button 3 without a picture gives the identifier 43 and the image index -1 as an unsigned value,
// 0xFFFFFFFF.
ThumbBarButton TWinSevenConnect::Record(const TThumbBtn& b) const {
  const std::string tip = b.ShowHint() ? b.Hint() : std::string();
  return {kButtonMask, kFirstButtonId + static_cast<std::uint32_t>(b.Number()),
          static_cast<std::uint32_t>(b.ImageIndex()),
          std::string(Utf8FirstChars(tip, kMaxTipChars)), FlagBits(b.Flags())};
}

std::vector<TaskbarBitmap> TWinSevenConnect::Images() const {
  std::vector<TaskbarBitmap> images;
  if (!FImageList) return images;
  // The order is kept, so a picture's place in the result is the index that a button's record
  // names.
  for (int i = 0; i < FImageList->Count(); ++i) images.push_back(ToBitmap(FImageList->Image(i)));
  return images;
}

void TWinSevenConnect::ButtonChanged(TThumbBtn& b) {
  const std::uint32_t id = kFirstButtonId + static_cast<std::uint32_t>(b.Number());
  for (ThumbBarButton& record : Button) {
    // A button without a record is skipped: its new values stay stored in the TThumbBtn, and
    // ApplyState picks them up if it is marked by then.
    if (record.id != id) continue;
    record = Record(b);
    if (FTaskbar) {
      // The pictures go ahead of the record because the record names its picture by index.
      FTaskbar->ThumbBarSetImageList(FHandle, Images());
      FTaskbar->ThumbBarUpdateButtons(FHandle, {record});
    }
  }
}

void TWinSevenConnect::SetVisible(bool Value) {
  FVisible = Value;
  if (!FTaskbar) return;
  if (Value) {
    FTaskbar->AddTab(FHandle);
    // An added tab needs its state again, so ApplyState is armed. Timer needs no test here, as the
    // constructor makes it whenever FTaskbar is set.
    Timer->SetEnabled(true);
  } else {
    FTaskbar->DeleteTab(FHandle);
  }
}

void TWinSevenConnect::SetShowHint(bool Value) {
  FShowHint = Value;
  // With hints off the taskbar gets an empty tooltip while FToolTip keeps the text, so switching
  // them on brings it back. SetHint comes through here as well.
  if (FTaskbar) FTaskbar->SetThumbnailTooltip(FHandle, Value ? FToolTip : std::string());
}

void TWinSevenConnect::SetHint(const std::string& Value) {
  FToolTip = Value;
  SetShowHint(FShowHint);
}

void TWinSevenConnect::SetShowThumbImage(bool Value) {
  if (Value == FShowThumbImage) return;
  // The flag also decides whether WindowProc answers the taskbar's requests for a thumbnail.
  FShowThumbImage = Value;
  if (!FTaskbar) return;
  for (std::uint32_t attribute :
       {DWMWA_FORCE_ICONIC_REPRESENTATION, DWMWA_HAS_ICONIC_BITMAP, DWMWA_DISALLOW_PEEK}) {
    FTaskbar->SetWindowAttribute(FHandle, attribute, Value);
  }
}

void TWinSevenConnect::SetUseClipRect(bool Value) {
  if (Value == FUseClipRect) return;
  FUseClipRect = Value;
  SetClipRect(FClipRect);
}

void TWinSevenConnect::SetClipRect(const TClipRect& Value) {
  // SetUseClipRect and ApplyState pass FClipRect itself, which needs no copy. With UseClipRect off
  // the taskbar gets a null pointer instead of the rectangle.
  if (&Value != &FClipRect) FClipRect = Value;
  if (!FTaskbar) return;
  const TaskbarRect rect = FClipRect.Rect();
  FTaskbar->SetThumbnailClip(FHandle, FUseClipRect ? &rect : nullptr);
}

void TWinSevenConnect::SetAppId(const std::string& Value) {
  if (!FTaskbar) return;
  FTaskbar->SetAppUserModelID(Value);
  FAppId = Value;
}

void TWinSevenConnect::SetProgressValue(int Value) {
  FProgress = Value;
  // While the state is indeterminate or without progress the value is only stored.
  // SetProgressState sends it later: 30 stored in Noprogres goes out as 30 of 100 when the state
  // becomes Normal.
  if (FTaskState == TTaskState::Identerminate) return;
  if (FTaskbar && FTaskState != TTaskState::Noprogres) {
    FTaskbar->SetProgressValue(FHandle, FProgress, FProgressMax);
  }
}

void TWinSevenConnect::SetProgressValueMax(int Value) {
  if (Value == FProgressMax) return;
  FProgressMax = Value;
  SetProgressValue(FProgress);
}

void TWinSevenConnect::SetProgressState(TTaskState Value) {
  FTaskState = Value;
  if (!FTaskbar) return;
  FTaskbar->SetProgressState(FHandle, ShellState(Value));
  SetProgressValue(FProgress);
}

void TWinSevenConnect::SetOverIcon(int Index) {
  if (!FImageList) return;
  if (FTaskbar) {
    const QImage icon = Index >= 0 ? FImageList->Image(Index) : QImage();
    const TaskbarBitmap bitmap = ToBitmap(icon);
    // The text travels only with the icon, so a new OverIconText shows after the next SetOverIcon
    // or ApplyState. A null picture is passed as a null pointer, not as an empty bitmap.
    FTaskbar->SetOverlayIcon(FHandle, icon.isNull() ? nullptr : &bitmap, FOverIconText);
  }
  FOverIconIndex = Index;
}

void TWinSevenConnect::Invalidate() {
  if (FTaskbar) FTaskbar->InvalidateIconicBitmaps(FHandle);
}

void TWinSevenConnect::SetThumbImagePng() {
  if (FTaskbar) FTaskbar->SetIconicThumbnail(FHandle, ToBitmap(FThumbImagePng), 0);
}

void TWinSevenConnect::SetThumbImage() {
  FThumbImage = FThumbImage.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < FThumbImage.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(FThumbImage.scanLine(y));
    // Forces every pixel opaque, 0x00123456 becoming 0xFF123456. This changes the stored picture
    // too; the PNG picture is sent with its own alpha.
    for (int x = 0; x < FThumbImage.width(); ++x) row[x] |= 0xFF000000u;
  }
  if (FTaskbar) FTaskbar->SetIconicThumbnail(FHandle, ToBitmap(FThumbImage), 0);
}

void TWinSevenConnect::SetLightButton(std::uint32_t ATime, std::uint32_t ACount,
                                      std::uint32_t AFlags) {
  if (FTaskbar) {
    FTaskbar->FlashWindow(FHandle, AFlags, ACount, ATime);
  } else if (auto* form = qobject_cast<QWidget*>(FOwner.data()); form && AFlags != FLASHW_STOP) {
    QApplication::alert(form);
  }
}

HRESULT TWinSevenConnect::Fired(HRESULT Result, const TNotifyEvent& Event) {
  // The taskbar call was made while the arguments were evaluated, so the event follows it. It
  // fires on failure too, and the handler is not given the result.
  if (Event) Event(this);
  return Result;
}

HRESULT TWinSevenConnect::AddTab(WindowHandle hwndTab) {
  return Fired(FTaskbar ? FTaskbar->AddTab(hwndTab) : E_FAIL, onAddTab);
}

HRESULT TWinSevenConnect::DeleteTab(WindowHandle hwndTab) {
  return Fired(FTaskbar ? FTaskbar->DeleteTab(hwndTab) : E_FAIL, onDeleteTab);
}

HRESULT TWinSevenConnect::SetActiveAlt(WindowHandle hwndAlt) {
  return Fired(FTaskbar ? FTaskbar->SetActiveAlt(hwndAlt) : E_FAIL, onActiveAlt);
}

HRESULT TWinSevenConnect::UnregisterTab(WindowHandle hwndTab) {
  return Fired(FTaskbar ? FTaskbar->UnregisterTab(hwndTab) : E_FAIL, onUnregisterTab);
}

HRESULT TWinSevenConnect::RegisterTab(WindowHandle hwndTab, WindowHandle hwndMDI) {
  return Fired(FTaskbar ? FTaskbar->RegisterTab(hwndTab, hwndMDI) : E_FAIL, onRegisterTab);
}

HRESULT TWinSevenConnect::SetTabOrder(WindowHandle hwndTab, WindowHandle hwndInsertBefore) {
  return Fired(FTaskbar ? FTaskbar->SetTabOrder(hwndTab, hwndInsertBefore) : E_FAIL, onTabOrder);
}

HRESULT TWinSevenConnect::SetTabActive(WindowHandle hwndTab, WindowHandle hwndMDI,
                                       std::int32_t tbatFlags) {
  return Fired(FTaskbar ? FTaskbar->SetTabActive(hwndTab, hwndMDI, tbatFlags) : E_FAIL,
               onTabActive);
}

HRESULT TWinSevenConnect::MarkFullScreenWindow(WindowHandle wHandle, bool fFullscreen) {
  return Fired(FTaskbar ? FTaskbar->MarkFullscreenWindow(wHandle, fFullscreen) : E_FAIL,
               onMarkFullScreenWindow);
}

}  // namespace vexil
