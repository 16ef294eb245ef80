#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <memory>

#include "app/controls/FrameAnimation.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"

namespace vexil {

// An image that plays the pictures of a picture list as an animation (the
// windows' "busy" indicators). The tick rules are TFrameAnimation's; this
// widget draws the frames: as the list's icon, or with DrawAsBitmap through
// a pixmap cache of the frame (taking effect with the next frame). A change
// of the list's pictures, or another list, repaints the current frame; a
// list that is destroyed counts as none. Main thread; the list is not owned.
class TsAnimatedImage : public TImage, private IFrameSource {
 public:
  explicit TsAnimatedImage(QWidget* parent = nullptr,
                           std::unique_ptr<IStepTimer> Timer = MakeMainThreadStepTimer());
  ~TsAnimatedImage() override;

  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* Value);
  void Animate() { Animation.Animate(); }
  void Animate(std::uint32_t AInterval) { Animation.Animate(AInterval); }
  void Stop(bool AWaitFor) { Animation.Stop(AWaitFor); }
  bool PaintFrame() { return Animation.PaintFrame(); }
  bool Animated() const { return Animation.Animated(); }
  void SetAnimated(bool Value) { Animation.SetAnimated(Value); }
  int CurrFrame() const { return Animation.CurrFrame(); }
  void SetCurrFrame(int Value) { Animation.SetCurrFrame(Value); }
  std::uint32_t Interval() const { return Animation.Interval(); }
  void SetInterval(std::uint32_t Value) { Animation.SetInterval(Value); }
  bool ParentRepaint() const { return FParentRepaint; }
  void SetParentRepaint(bool Value) { FParentRepaint = Value; }
  bool DrawAsBitmap() const { return FDrawAsBitmap; }
  void SetDrawAsBitmap(bool Value) { FDrawAsBitmap = Value; }

 private:
  int FrameCount() const override;
  bool DrawFrame(int Index) override;
  void Unlink();

  TFrameAnimation Animation;
  QPointer<TImageList> FImages;
  int FImageChangeLink = 0;
  bool FParentRepaint = false;
  bool FDrawAsBitmap = false;
  QPixmap FrameBitmap;  // the frame drawn as a bitmap
};

}  // namespace vexil
