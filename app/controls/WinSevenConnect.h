#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/controls/ImageList.h"
#include "platform/MessageBus.h"
#include "platform/TaskbarList.h"

namespace vexil {

class TWinSevenConnect;
class WindowTimer;

// The pictures of the overlay icons and the thumbnail buttons, by index
// (an image list of the program's gives them).
class ITaskbarImages {
 public:
  virtual ~ITaskbarImages() = default;
  virtual int Count() const = 0;
  // A null picture outside the list.
  virtual QImage Image(int Index) const = 0;
};

// One flag of a thumbnail button; bit values 1, 2, 4, 8, 16.
enum class TTaskThumbFlag : int {
  tfDisable,
  tfDismissionClick,
  tfNoBackground,
  tfHidden,
  tfNonInteractive
};
using TFlags = std::set<TTaskThumbFlag>;

// The pictures of an image list as the taskbar takes them. The list is not
// owned.
class TImageListTaskbarImages : public ITaskbarImages {
 public:
  explicit TImageListTaskbarImages(const TImageList& List) : FList(List) {}
  int Count() const override { return FList.Count(); }
  QImage Image(int Index) const override { return FList.Image(Index); }

 private:
  const TImageList& FList;
};

class THButton;

// One of the seven thumbnail buttons (number 1 to 7, identifier 40 + number
// towards the taskbar). Every setter tells the button set: a button made
// visible is flagged for the toolbar for good; any other change rebuilds the
// button's record once the toolbar holds it.
class TThumbBtn {
 public:
  TThumbBtn(THButton& Owner, int Number) : FOwner(Owner), FNumber(Number) {}
  TThumbBtn(const TThumbBtn&) = delete;
  TThumbBtn& operator=(const TThumbBtn&) = delete;

  int Number() const { return FNumber; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  const TFlags& Flags() const { return FFlags; }
  void SetFlags(const TFlags& Value);
  // Takes the other button's values, each through its setter.
  void Assign(const TThumbBtn& Source);

 private:
  void Changed();

  THButton& FOwner;
  const int FNumber;
  TFlags FFlags;
  bool FShowHint = false;
  bool FVisible = false;
  std::string FHint;
  int FImageIndex = -1;
};

// The seven thumbnail buttons of the component, made, owned and freed here.
class THButton {
 public:
  explicit THButton(TWinSevenConnect& BaseClass);
  THButton(const THButton&) = delete;
  THButton& operator=(const THButton&) = delete;

  // Button 1 to 7.
  TThumbBtn& THBtn(int Index) { return *FBtn.at(static_cast<std::size_t>(Index - 1)); }
  const TThumbBtn& THBtn(int Index) const { return *FBtn.at(static_cast<std::size_t>(Index - 1)); }
  // Takes the other set's values button by button.
  void Assign(const THButton& Source);

 private:
  friend class TThumbBtn;
  TWinSevenConnect& BaseClass;
  std::array<std::unique_ptr<TThumbBtn>, 7> FBtn;
};

// The thumbnail's clip rectangle; Buttom is the bottom edge.
class TClipRect {
 public:
  int Left() const { return FInteger[0]; }
  void SetLeft(int Value) { FInteger[0] = Value; }
  int Top() const { return FInteger[1]; }
  void SetTop(int Value) { FInteger[1] = Value; }
  int Right() const { return FInteger[2]; }
  void SetRight(int Value) { FInteger[2] = Value; }
  int Buttom() const { return FInteger[3]; }
  void SetButtom(int Value) { FInteger[3] = Value; }
  TaskbarRect Rect() const { return {FInteger[0], FInteger[1], FInteger[2], FInteger[3]}; }

 private:
  std::array<int, 4> FInteger{};
};

struct TWinSevenConnectSetup {
  // The loop of the component's window; the program's main loop when unset.
  MessageLoop* loop = nullptr;
  // The taskbar; unset, the desktop's (the launcher entry on the session
  // bus). One that answers nothing leaves the component without a taskbar.
  std::function<std::unique_ptr<ITaskbarList>()> makeTaskbar;
};

// The program's state on its taskbar button: the progress bar (value,
// maximum, state), an overlay icon with its text, the thumbnail's tooltip,
// a picture of the program's own as thumbnail, the live thumbnail's clip,
// up to seven thumbnail buttons with their clicks, the flash and the tab
// operations. One per form (its owner, a top-level widget). The button
// served is the component's own window (Handle), which also takes the
// taskbar's requests: WM_COMMAND with THBN_CLICKED for a button click and
// WM_DWMSENDICONICTHUMBNAIL for the thumbnail picture.
//
// Every property is stored; with a taskbar it also goes there at once.
// Without one (no session bus, an older desktop) the component only stores,
// and the methods answering a result give E_FAIL and still fire their events.
// The apply timer (50 ms, the program clock) brings the button up to date
// after creation and after each Visible := True; it repeats until an image
// list is set. Setters ignore the taskbar's answers. Main thread.
class TWinSevenConnect : public ITaskbarConnect {
 public:
  using TNotifyEvent = std::function<void(TWinSevenConnect* Sender)>;
  using TNotifyEventPaint = std::function<void(TWinSevenConnect* Sender, QImage& Bitmap)>;

  // Raises Exception "This component already exists!" when the owner has
  // one, "This component must be placed on TCustomForm!" when the owner is
  // no top-level widget.
  explicit TWinSevenConnect(QObject* AOwner, TWinSevenConnectSetup Setup = {});
  ~TWinSevenConnect() override;
  TWinSevenConnect(const TWinSevenConnect&) = delete;
  TWinSevenConnect& operator=(const TWinSevenConnect&) = delete;

  WindowHandle Handle() const { return FHandle; }
  // The taskbar in use; nil without one.
  ITaskbarList* TaskbarList3() const { return FTaskbar.get(); }
  // Whether the apply timer will bring the button up to date.
  bool ApplyPending() const;

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) override;
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  const std::string& Hint() const { return FToolTip; }
  void SetHint(const std::string& Value) override;
  bool ShowThumbImage() const { return FShowThumbImage; }
  void SetShowThumbImage(bool Value) override;
  bool UseClipRect() const { return FUseClipRect; }
  void SetUseClipRect(bool Value);
  const TClipRect& ClipRect() const { return FClipRect; }
  TClipRect& ClipRect() { return FClipRect; }
  // Copies the values (the component keeps its own rectangle) and applies them.
  void SetClipRect(const TClipRect& Value);
  const std::string& AppId() const { return FAppId; }
  void SetAppId(const std::string& Value);
  const std::string& OverIconText() const { return FOverIconText; }
  void SetOverIconText(const std::string& Value) { FOverIconText = Value; }
  int OverIconIndex() const { return FOverIconIndex; }
  int ProgressValue() const { return FProgress; }
  void SetProgressValue(int Value) override;
  int ProgressValueMax() const { return FProgressMax; }
  void SetProgressValueMax(int Value) override;
  TTaskState ProgressState() const { return FTaskState; }
  void SetProgressState(TTaskState Value) override;
  THButton& ThumbButton() { return *FThumbButton; }
  // Copies the buttons' values (the component keeps its own buttons).
  void SetThumbButton(const THButton& Value) { FThumbButton->Assign(Value); }
  const ITaskbarImages* ImageList() const { return FImageList; }
  // Not owned; it must outlive the component or be set to nil first.
  void SetImageList(const ITaskbarImages* Value) { FImageList = Value; }
  const QImage& ThumbImage() const { return FThumbImage; }
  void SetThumbImage(const QImage& Value) { FThumbImage = Value.copy(); }
  const QImage& ThumbImagePng() const { return FThumbImagePng; }
  void SetThumbImagePng(const QImage& Value) { FThumbImagePng = Value.copy(); }

  // The overlay icon number Index of the image list (none for a negative
  // index or one past the list); nothing at all without an image list.
  void SetOverIcon(int Index);
  void SetOverIconIndex(int AIndex) override { SetOverIcon(AIndex); }
  // The taskbar asks for the thumbnail again.
  void Invalidate();
  // Hand the picture or the PNG picture to the taskbar as the thumbnail.
  void SetThumbImage();
  void SetThumbImagePng();
  // Flashes the button (FLASHW_* flags); without a taskbar the owner's
  // window asks for attention.
  void SetLightButton(std::uint32_t ATime, std::uint32_t ACount, std::uint32_t AFlags);
  HRESULT AddTab(WindowHandle hwndTab);
  HRESULT DeleteTab(WindowHandle hwndTab);
  HRESULT SetActiveAlt(WindowHandle hwndAlt);
  HRESULT UnregisterTab(WindowHandle hwndTab);
  HRESULT RegisterTab(WindowHandle hwndTab, WindowHandle hwndMDI);
  HRESULT SetTabOrder(WindowHandle hwndTab, WindowHandle hwndInsertBefore);
  HRESULT SetTabActive(WindowHandle hwndTab, WindowHandle hwndMDI, std::int32_t tbatFlags);
  HRESULT MarkFullScreenWindow(WindowHandle wHandle, bool fFullscreen);

  // Clicks on the thumbnail buttons 1 to 7.
  std::array<TNotifyEvent, 7> onClick;
  TNotifyEvent onTabActive, onTabOrder, onRegisterTab, onUnregisterTab, onActiveAlt, onDeleteTab,
      onAddTab, onMarkFullScreenWindow;
  TNotifyEventPaint onThumbImagePaint;

 private:
  friend class TThumbBtn;
  LResult WindowProc(Message& message);
  void ApplyState();
  void ButtonChanged(TThumbBtn& Button);
  ThumbBarButton Record(const TThumbBtn& Button) const;
  std::vector<TaskbarBitmap> Images() const;
  HRESULT Fired(HRESULT Result, const TNotifyEvent& Event);

  QPointer<QObject> FOwner;
  bool FShowThumbImage = false, FShowHint = false, FUseClipRect = false, FVisible = true;
  std::string FAppId, FToolTip, FOverIconText;
  int FOverIconIndex = -1, FProgressMax = 100, FProgress = 0;
  QImage FThumbImage, FThumbImagePng;
  TTaskState FTaskState = TTaskState::Noprogres;
  TClipRect FClipRect;
  std::array<bool, 7> BtnMass{};
  std::vector<ThumbBarButton> Button;  // the records the toolbar holds
  std::unique_ptr<THButton> FThumbButton;
  const ITaskbarImages* FImageList = nullptr;
  std::unique_ptr<ITaskbarList> FTaskbar;
  WindowHandle FHandle = 0;
  std::unique_ptr<WindowTimer> Timer;
};

}  // namespace vexil
