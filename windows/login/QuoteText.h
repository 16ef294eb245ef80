#pragma once

#include <string>
#include <vector>

#include "foundation/MyProcWindows.h"

namespace vexil {

// The rules by which the wizard draws an introduction text between its two
// quotation pictures, over text measures (no drawing): where each line goes,
// how high the picture gets, where the closing quote sits. Texts are UTF-8;
// characters are code points, never split. Any thread.

// A text split at its first "<b>" and the next "</b>" (no bold part
// without both).
struct TBoldParts {
  std::string before, bold, after;
};
TBoldParts SplitBold(const std::string& text);

struct TQuoteMeasures {
  TTextMeasure plain;  // the wizard text font
  TTextMeasure bold;   // bold, one point larger
  int fontHeight = 0;  // the font's height in pixels (its absolute value)
  int lineHeight = 0;  // one line of text
  int quoteLeftWidth = 0;
  int quoteRightWidth = 0;
  int quoteRightHeight = 0;
};

// The x position after a text drawn from `x`: the part before the bold
// one, the bold part and the rest, each followed by 3 pixels (empty parts
// are not drawn).
int BoldTextEnd(const std::string& text, int x, const TQuoteMeasures& measures);

struct TQuoteLine {
  std::string text;
  int x = 0;
  int y = 0;
};

struct TQuoteLayout {
  std::vector<TQuoteLine> lines;
  int height = 0;  // of the picture, the closing quote within it
  int step = 0;    // from one line's top to the next
  int quoteX = 0;  // the closing quote's top left corner
  int quoteY = 0;
};

// The layout in a picture `width` wide with `room` pixels of height on the
// page (0: unlimited): one line after the opening quote when the text fits
// between the quotes with 6 pixels spare; else wrapped at spaces (at any
// character when a word before the last has more than 50 characters or the
// last one 50 or more), the first line indented past the opening quote. The
// step starts at round(fontHeight x 1.2) + 12 and is made 2 smaller while
// the text is taller than the room and the step is not below
// round(fontHeight x 1.2).
TQuoteLayout LayoutQuoteText(const std::string& text, int width, int room,
                             const TQuoteMeasures& measures);

}  // namespace vexil
