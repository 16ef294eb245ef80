#pragma once

#include <cstdint>

namespace vexil {

// The toolkit-free rules of the picture button and the picture check box:
// which picture a state shows, how it is drawn, where the caption goes and
// in which colour, the border's rectangle and the label's place. The widgets
// (PNGButton.h, PNGCheckbox.h) only measure, ask these and paint.

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// The visual state of a button: normal, hot (pointer over it), pressed,
// disabled.
enum TButtonState : std::int32_t { bsNormal = 0, bsHot = 1, bsPressed = 2, bsDisabled = 3 };

// A rectangle and a point of the controls (named apart from the window
// layer's placement rectangle, which has its own field names).
struct TControlRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const TControlRect&) const = default;
};

struct TControlPoint {
  int x = 0, y = 0;
  bool operator==(const TControlPoint&) const = default;
};

// The button's four pictures; a slot that holds no picture is empty.
enum class TButtonPicture : std::uint8_t { bpNone, bpUp, bpHot, bpDown, bpDisable };
struct TButtonPictures {
  bool up = false, hot = false, down = false, disable = false;
};

// The picture a button shows: disabled takes the disabled picture or, when
// that is empty, the up picture; a latched Down the down picture; else the
// visual state's picture. A chosen slot that is empty shows nothing.
TButtonPicture ChooseButtonPicture(bool Enabled, bool Down, int StatBtn,
                                   const TButtonPictures& Has);

// How a picture goes onto a button: into the whole button, stretched pixel
// by pixel, or at its own size in the top left corner.
enum class TPictureDraw : std::uint8_t { pdFill, pdStretch, pdOwnSize };
TPictureDraw ButtonPictureDraw(bool AutoSizeButton, bool SameSize, bool StretchImagesToButton);

// What places a caption on a button.
struct TCaptionLayout {
  TAlignment alignment = taCenter;
  int width = 0, height = 0;          // the button
  int textWidth = 0, textHeight = 0;  // the caption in its font
  bool indentsNormInUse = false;
  int indentNormX = 0, indentNormY = 0;
  int indentDownX = 1, indentDownY = 1;
  int statBtn = bsNormal;
};
// The caption's top left corner: aligned by the normal offsets (when in
// use), shifted by the down offsets only while pressed, centred vertically.
TControlPoint ButtonCaptionOrigin(const TCaptionLayout& Layout);

enum class TCaptionColor : std::uint8_t { ccFont, ccDisabled, ccCustom };
TCaptionColor ButtonCaptionColor(int StatBtn, bool ColorTextUseCustom);

// The rectangle a border of that width is drawn on, the pen centred on it:
// (a, a, width - b, height - b) with a = width / 2 and b = (width - 1) / 2,
// both rounded half to even.
TControlRect ButtonBorderRect(int Width, int Height, int BolderWidth);

// A border is never thinner than one pixel.
inline int ValidBorderWidth(int Value) {
  return Value <= 0 ? 1 : Value;
}

// The pixels a GDI-style pen of `Width` covers around the line at `Line`:
// [first, first + Width).
int PenFirstPixel(int Line, int Width);

// The check box's picture: its six pictures by checked, hot and disabled,
// with the normal picture standing in for an empty hot or disabled one.
enum class TCheckPicture : std::uint8_t {
  cpUnchecked,
  cpUncheckedHot,
  cpUncheckedDisabled,
  cpChecked,
  cpCheckedHot,
  cpCheckedDisabled
};
struct TCheckPictures {
  bool uncheckedHot = false, uncheckedDisabled = false;
  bool checkedHot = false, checkedDisabled = false;
};
TCheckPicture ChooseCheckPicture(bool Checked, bool Enabled, int StatBtn,
                                 const TCheckPictures& Has);

// The check box's caption over its picture (centred alignment only).
TControlPoint CheckCaptionOrigin(int PictureWidth, int PictureHeight, int TextWidth, int TextHeight,
                                 bool IndentsNormInUse, int IndentNormY, int IndentDownY,
                                 int StatBtn);

// The label beside a check box.
struct TLabelPlace {
  bool visible = false;
  TAlignment textAlignment = taLeftJustify;
  int left = 0, top = 0;
  bool operator==(const TLabelPlace&) const = default;
};
// Right alignment puts the label IndentLabel pixels right of the box, left
// alignment ends it IndentLabel pixels left of it; centre hides it (the
// caption is drawn over the picture). The label is centred on the box's
// height and shown only while the box is and the caption is.
TLabelPlace CheckLabelPlace(const TControlRect& Box, TAlignment Alignment, bool BoxVisible,
                            bool ShowCaption, int IndentLabel, int LabelWidth, int LabelHeight);

// Whether a release at (X, Y) is over a control of that size.
inline bool IsOverControl(int X, int Y, int Width, int Height) {
  return X >= 0 && X <= Width && Y >= 0 && Y <= Height;
}

}  // namespace vexil
