/*
 * Pure functions that turn the state of a picture button or check box into what to paint and
 * where. They keep no state and touch no widget: the caller passes sizes, flags and which picture
 * slots are filled, and gets back an enum value, a point or a rectangle. The two controls treat an
 * empty slot differently: an enabled button shows nothing, while the check box goes back to its
 * normal picture.
 */
#include "app/controls/PNGButtonRules.h"

#include <cmath>

namespace vexil {
namespace {

// Rounds halves to the even neighbour (the default rounding mode).
int RoundHalfEven(double value) {
  // 0.5 gives 0 and 2.5 gives 2, where std::round would give 1 and 3 and move the border's top
  // left corner for widths 1 and 5.
  return static_cast<int>(std::nearbyint(value));
}

TButtonPicture Present(TButtonPicture slot, const TButtonPictures& has) {
  switch (slot) {
    case TButtonPicture::bpUp:
      return has.up ? slot : TButtonPicture::bpNone;
    case TButtonPicture::bpHot:
      return has.hot ? slot : TButtonPicture::bpNone;
    case TButtonPicture::bpDown:
      return has.down ? slot : TButtonPicture::bpNone;
    case TButtonPicture::bpDisable:
      return has.disable ? slot : TButtonPicture::bpNone;
    default:
      return TButtonPicture::bpNone;
  }
}

TButtonPicture DisabledOrUp(const TButtonPictures& has) {
  return has.disable ? TButtonPicture::bpDisable : Present(TButtonPicture::bpUp, has);
}

}  // namespace

TButtonPicture ChooseButtonPicture(bool Enabled, bool Down, int StatBtn,
                                   const TButtonPictures& Has) {
  // Tested before the latch, so a disabled button that is also Down shows its disabled or up
  // picture, not the down one.
  if (!Enabled) return DisabledOrUp(Has);
  if (Down) return Present(TButtonPicture::bpDown, Has);
  switch (StatBtn) {
    case bsNormal:
      return Present(TButtonPicture::bpUp, Has);
    case bsHot:
      return Present(TButtonPicture::bpHot, Has);
    case bsPressed:
      return Present(TButtonPicture::bpDown, Has);
    case bsDisabled:
      return DisabledOrUp(Has);
    default:
      return TButtonPicture::bpNone;
  }
}

TPictureDraw ButtonPictureDraw(bool AutoSizeButton, bool SameSize, bool StretchImagesToButton) {
  if (AutoSizeButton || SameSize) return TPictureDraw::pdFill;
  return StretchImagesToButton ? TPictureDraw::pdStretch : TPictureDraw::pdOwnSize;
}

TControlPoint ButtonCaptionOrigin(const TCaptionLayout& Layout) {
  const int nx = Layout.indentsNormInUse ? Layout.indentNormX : 0;
  int ny = Layout.indentsNormInUse ? Layout.indentNormY : 0;
  int x = 0;
  switch (Layout.alignment) {
    case taLeftJustify:
      x = nx;
      break;
    case taRightJustify:
      x = Layout.width - Layout.textWidth - nx;
      break;
    case taCenter:
      // The offset is taken off the free width and then added back, so it moves the caption by
      // about half: width 100, text 40 and nx 5 give 55 / 2 + 5 = 32 instead of 30.
      x = (Layout.width - Layout.textWidth - nx) / 2 + nx;
      break;
  }
  // Added after the alignment, so a positive offset moves a right-aligned caption to the right
  // too.
  if (Layout.statBtn == bsPressed) {
    x += Layout.indentDownX;
    ny += Layout.indentDownY;
  }
  return {x, ny + (Layout.height - Layout.textHeight) / 2};
}

TCaptionColor ButtonCaptionColor(int StatBtn, bool ColorTextUseCustom) {
  if (StatBtn == bsDisabled) return TCaptionColor::ccDisabled;
  return ColorTextUseCustom ? TCaptionColor::ccCustom : TCaptionColor::ccFont;
}

TControlRect ButtonBorderRect(int Width, int Height, int BolderWidth) {
  // Width 4 on a 100 by 50 button gives a = 2 and b = 2 (1.5 rounded), so (2, 2, 98, 48); a pen
  // from PenFirstPixel then covers columns 0 to 3 and 96 to 99.
  const int a = RoundHalfEven(BolderWidth / 2.0);
  const int b = RoundHalfEven((BolderWidth - 1) / 2.0);
  return {a, a, Width - b, Height - b};
}

int PenFirstPixel(int Line, int Width) {
  return Line - Width / 2;
}

TCheckPicture ChooseCheckPicture(bool Checked, bool Enabled, int StatBtn,
                                 const TCheckPictures& Has) {
  const bool disabled = !Enabled || StatBtn == bsDisabled;
  // There is no pressed picture, so a pressed box keeps the hot one.
  const bool hot = !disabled && (StatBtn == bsHot || StatBtn == bsPressed);
  if (Checked) {
    if (disabled) {
      return Has.checkedDisabled ? TCheckPicture::cpCheckedDisabled : TCheckPicture::cpChecked;
    }
    return hot && Has.checkedHot ? TCheckPicture::cpCheckedHot : TCheckPicture::cpChecked;
  }
  if (disabled) {
    return Has.uncheckedDisabled ? TCheckPicture::cpUncheckedDisabled : TCheckPicture::cpUnchecked;
  }
  return hot && Has.uncheckedHot ? TCheckPicture::cpUncheckedHot : TCheckPicture::cpUnchecked;
}

TControlPoint CheckCaptionOrigin(int PictureWidth, int PictureHeight, int TextWidth, int TextHeight,
                                 bool IndentsNormInUse, int IndentNormY, int IndentDownY,
                                 int StatBtn) {
  int ny = IndentsNormInUse ? IndentNormY : 0;
  if (StatBtn == bsPressed) ny += IndentDownY;
  return {(PictureWidth - TextWidth) / 2, ny + (PictureHeight - TextHeight) / 2};
}

TLabelPlace CheckLabelPlace(const TControlRect& Box, TAlignment Alignment, bool BoxVisible,
                            bool ShowCaption, int IndentLabel, int LabelWidth, int LabelHeight) {
  TLabelPlace place;
  place.top = Box.top + (Box.Height() - LabelHeight) / 2;
  // The alignment names the label's side of the box; its text is aligned the opposite way, towards
  // the box. For a box from 100 to 132, a 60 wide label and an indent of 3, left is 135 on the
  // right side and 37 on the left.
  switch (Alignment) {
    case taRightJustify:
      place.textAlignment = taLeftJustify;
      place.left = Box.left + Box.Width() + IndentLabel;
      place.visible = BoxVisible && ShowCaption;
      break;
    case taLeftJustify:
      place.textAlignment = taRightJustify;
      place.left = Box.left - IndentLabel - LabelWidth;
      place.visible = BoxVisible && ShowCaption;
      break;
    case taCenter:
      place.visible = false;
      break;
  }
  return place;
}

}  // namespace vexil
