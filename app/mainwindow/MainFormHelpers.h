#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/controls/PNGButton.h"
#include "app/forms/QtText.h"
#include "foundation/Constants.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcWindows.h"
#include "foundation/TextTable.h"

namespace vexil::main_form {

// A colour as the program keeps it (blue-green-red: 0x0000FF is red).
inline QColor BgrColor(int value) {
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The text as a format whose one argument is the product name.
inline std::string WithProduct(const char* group, const char* key) {
  return TMyProc::Format2(TranslatedText(group, key), {kProductName});
}

inline void SetTextColor(QWidget* control, const QColor& colour) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  control->setPalette(palette);
}

inline TTextMeasure MeasureOf(const QFont& font) {
  return [metrics = QFontMetrics(font)](const std::string& text) {
    return metrics.horizontalAdvance(Q(text));
  };
}

// The label takes the text and its size; while its right edge reaches
// maxRight the text is shortened with "..." and the full text becomes its
// tooltip.
inline void SetLongCaption(QLabel* label, const std::string& text, int maxRight) {
  const TMyProc::TFittedLabel fitted = TMyProc::FitLabelCaption(S(label->text()), text, label->x(),
                                                                maxRight, MeasureOf(label->font()));
  label->setText(Q(fitted.caption));
  label->adjustSize();
  label->setToolTip(fitted.showHint ? Q(text) : QString());
}

// A label that takes the size of its new text.
inline void SetCaption(QLabel* label, const std::string& text) {
  label->setText(Q(text));
  label->adjustSize();
}

// A picture button's caption: left-aligned with an indent of ImgRight when
// wider than the room between its pictures, else centred.
inline void SetLongCaption(TsCustomPNGButton* button, const std::string& text, int ImgRight) {
  button->SetCaption(Q(text));
  const TMyProc::TButtonCaptionLayout layout =
      TMyProc::ButtonCaptionLayout(MeasureOf(button->Font())(text), button->width(), ImgRight);
  button->SetAlignment(layout.leftAligned ? taLeftJustify : taCenter);
  button->SetIndentNormX(layout.indent);
  button->SetIndentsNormInUse(layout.leftAligned);
}

// A picture button's four looks (up, hot, down, disabled); the button
// takes the size of its pictures.
inline void SetLooks(TsCustomPNGButton* button, const std::array<QImage, 4>& looks) {
  button->SetPngImgUp(looks[0]);
  button->SetPngImgHot(looks[1]);
  button->SetPngImgDown(looks[2]);
  button->SetPngImgDisable(looks[3]);
  button->setFixedSize(looks[0].size());
}

// Whether the control is meant to be seen (its own flag, whatever its
// window shows).
inline bool Shown(const QWidget* control) {
  return !control->isHidden();
}

inline int Right(const QWidget* control) {
  return control->x() + control->width();
}

inline int Bottom(const QWidget* control) {
  return control->y() + control->height();
}

// A line of a column of texts: its text and what sits at its top beside it.
struct TTextLine {
  QWidget* text;
  std::vector<QWidget*> beside = {};
};

// The lines of a column, top to bottom, each at its own top or, when the
// text above reaches lower (a larger font), at that text's bottom; what
// sits beside a line moves with it.
inline void StackLines(const std::vector<TTextLine>& lines) {
  const QWidget* above = nullptr;
  for (const TTextLine& line : lines) {
    const int shift = above ? std::max(0, Bottom(above) - line.text->y()) : 0;
    if (shift > 0) {
      line.text->move(line.text->x(), line.text->y() + shift);
      for (QWidget* control : line.beside) control->move(control->x(), control->y() + shift);
    }
    above = line.text;
  }
}

}  // namespace vexil::main_form
