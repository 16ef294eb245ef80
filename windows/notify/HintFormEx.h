#pragma once

#include <memory>

#include "app/forms/SyncForm.h"
#include "app/notify/IHintForm.h"

class QToolButton;
class QWidget;

namespace vexil {

class TImage;
class THintController;
class TImageLibrary;
class WindowTimer;

// The notification window (class "TfrmHintFormEx"): 420 x 143, borderless,
// on top, almost opaque (254/255), in the bottom-right corner of the
// primary work area; the header (420 x 51) with the logo and the close
// button, the Prev panel (40 x 92) at the left and the Next panel at the
// right, the content frames between them, and the view timer (program
// clock) whose ticks go to the controller. It is shown and closed with a
// nudge of 20 px and back, and frees itself when closed. Its header, logo
// and its frames' pictures are the picture library's where the library
// holds them, the window's own drawing otherwise; the library stays loaded
// for the window's life, for the frames it makes. Main thread.
class TfrmHintFormEx : public TSyncForm,
                       public IHintForm,
                       public IHintFrameParent,
                       public IHintFrameOwner {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 143;

  explicit TfrmHintFormEx(ISyncFormController* Controller);
  ~TfrmHintFormEx() override;

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  TCloseAction OnClose() override;
  void SetControls() override;
  void SetTranslation() override {}
  void SetVisible(bool Value) override;

  // IHintForm.
  void BringButtonsToFront() override;
  void SetViewTimeoutEnabled(bool Value) override;
  void SetViewTimeoutInterval(std::uint32_t Value) override;
  void SetBtnNextEnabled(bool Value) override;
  void SetBtnPrevEnabled(bool Value) override;
  TBounds GetContentRect() override;
  IHintFrameParent* GetParentControl() override { return this; }
  IHintFrameOwner* GetOwnerObject() override { return this; }

  // IHintFrameOwner.
  IHintFrame* CreateFrame(THintFrameKind Kind, const std::string& Name) override;

  // The parts, for tests.
  QToolButton* PrevButton() const { return btnPrev; }
  QToolButton* NextButton() const { return btnNext; }
  QToolButton* CloseButton() const { return btnClose; }
  QWidget* TopPanel() const { return pTop; }
  TImage* HeaderImage() const { return imgHeader; }
  TImage* LogoImage() const { return btnLogo; }
  TImage* LeftImage() const { return iLeft; }
  TImage* RightImage() const { return iRight; }
  QWidget* LeftPanel() const { return pLeft; }
  QWidget* RightPanel() const { return pRight; }
  bool ViewTimeoutEnabled() const;
  std::uint32_t ViewTimeoutInterval() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  THintController* Owner() const;
  // 20 px to the left and back, 150 ms each.
  void Nudge();
  void PlaceInCorner();
  // The close button's looks (up, hot), the Prev and Next buttons' and the
  // panels' behind them from the library; each stays as designed (a cross,
  // the toolkit's arrows, the panels' colour) where the library lacks it.
  void LoadButtonPictures();
  LResult WndProc(Message& message);

  std::unique_ptr<TImageLibrary> FLibrary;
  QWidget* pTop;
  TImage* imgHeader;
  TImage* btnLogo;
  QToolButton* btnClose;
  QWidget* pLeft;
  TImage* iLeft;
  QToolButton* btnPrev;
  QWidget* pRight;
  TImage* iRight;
  QToolButton* btnNext;
  WindowHandle busWindow_ = 0;
  std::unique_ptr<WindowTimer> tmrViewTimeout;
  bool closing_ = false;
};

// Makes "TfrmHintFormEx" a window class and binds the controller's factory.
void RegisterHintFormEx();

}  // namespace vexil
