/*
 * Supplies the frames of a picture list to the animation, which asks for their number and has them
 * drawn one at a time. A change link on the list repaints the current frame. The link must be
 * removed from the old list before another is set and before the widget goes, since its callback
 * uses this.
 */
#include "app/controls/AnimatedImage.h"

namespace vexil {

TsAnimatedImage::TsAnimatedImage(QWidget* parent, std::unique_ptr<IStepTimer> Timer)
    : TImage(parent), Animation(*this, std::move(Timer)) {}

TsAnimatedImage::~TsAnimatedImage() {
  Unlink();
}

void TsAnimatedImage::SetImages(TImageList* Value) {
  if (Value == FImages) return;
  Unlink();
  FImages = Value;
  if (FImages) FImageChangeLink = FImages->AddChangeLink([this] { PaintFrame(); });
  PaintFrame();
}

void TsAnimatedImage::Unlink() {
  if (FImages && FImageChangeLink) FImages->RemoveChangeLink(FImageChangeLink);
  FImageChangeLink = 0;
}

int TsAnimatedImage::FrameCount() const {
  return FImages ? FImages->Count() : 0;
}

bool TsAnimatedImage::DrawFrame(int Index) {
  if (!FImages) return false;
  QImage frame;
  if (FDrawAsBitmap) {
    FrameBitmap.convertFromImage(FImages->Image(Index));
    frame = FrameBitmap.toImage();
  } else {
    frame = FImages->Icon(Index).pixmap(FImages->ImageSize()).toImage();
  }
  // A null frame leaves the previous picture in place and is reported as not drawn.
  if (frame.isNull()) return false;
  SetPicture(frame);
  if (FParentRepaint && parentWidget()) parentWidget()->update();
  return true;
}

}  // namespace vexil
