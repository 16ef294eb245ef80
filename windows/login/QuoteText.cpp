/*
 * Works out where each line of a quoted text goes, using only the width functions and sizes it is
 * given. LayoutQuoteText first tries a single line, else cuts the text into words or characters,
 * lets Fill gather them into lines and tightens the line step to suit the room. BoldTextEnd serves
 * both the wrapping and the placing of the closing quote, so the two agree.
 */
#include "windows/login/QuoteText.h"

#include <algorithm>
#include <cmath>

namespace vexil {
namespace {

// DrawQuoteText moves on by the same 3 pixels after each part; the two must change together.
constexpr int kGap = 3;
constexpr std::size_t kLongWord = 50;

// The code points of a UTF-8 text, each as its bytes.
std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    // Unsigned, because a plain char may be negative from 0x80 on and would fail the comparisons
    // below.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    // A sequence cut off at the end of the text yields the bytes that are left.
    length = std::min(length, text.size() - i);
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

// Neighbouring, leading and trailing spaces give empty words, and an empty text gives one empty
// word, so the result has at least one element.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = text.find(' ', start);
    words.push_back(
        text.substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return words;
}

bool WrapAnywhere(const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Twenty characters of three bytes count as 20, not 60.
    const std::size_t length = CodePoints(words[i]).size();
    if (i + 1 < words.size() ? length > kLongWord : length >= kLongWord) return true;
  }
  return false;
}

// Lines of at most the room each line has (the first one less), greedily
// filled with the pieces joined by `glue`.
std::vector<std::string> Fill(const std::vector<std::string>& pieces, const std::string& glue,
                              int firstX, int width, const TQuoteMeasures& measures) {
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& piece : pieces) {
    const std::string longer = line.empty() ? piece : line + glue + piece;
    const int x = lines.empty() ? firstX : 0;
    // A piece too wide by itself still gets a line. At width 100 a later line holds up to 97
    // pixels of plain text, as the gap counts too.
    if (!line.empty() && BoldTextEnd(longer, x, measures) > width) {
      lines.push_back(line);
      line = piece;
    } else {
      line = longer;
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

// "a<b>c</b>d" has its tags at 1 and 5 and gives "a", "c" and "d".
TBoldParts SplitBold(const std::string& text) {
  const std::size_t open = text.find("<b>");
  const std::size_t close = open == std::string::npos ? open : text.find("</b>", open + 3);
  if (close == std::string::npos) return {text, "", ""};
  return {text.substr(0, open), text.substr(open + 3, close - open - 3), text.substr(close + 4)};
}

int BoldTextEnd(const std::string& text, int x, const TQuoteMeasures& measures) {
  const TBoldParts parts = SplitBold(text);
  if (!parts.before.empty()) x += measures.plain(parts.before) + kGap;
  if (!parts.bold.empty()) x += measures.bold(parts.bold) + kGap;
  if (!parts.after.empty()) x += measures.plain(parts.after) + kGap;
  return x;
}

TQuoteLayout LayoutQuoteText(const std::string& text, int width, int room,
                             const TQuoteMeasures& measures) {
  TQuoteLayout layout;
  const int firstX = measures.quoteLeftWidth + kGap;
  const int oneLineEnd = BoldTextEnd(text, firstX, measures);
  // A font height of 14 gives 17, and so a first step of 29.
  const int least = static_cast<int>(std::lround(std::abs(measures.fontHeight) * 1.2));
  layout.step = least + 12;
  if (oneLineEnd + measures.quoteRightWidth + 6 <= width) {
    layout.lines.push_back({text, firstX, 0});
  } else {
    const std::vector<std::string> words = Words(text);
    const std::vector<std::string> lines = WrapAnywhere(words)
                                               ? Fill(CodePoints(text), "", firstX, width, measures)
                                               : Fill(words, " ", firstX, width, measures);
    // The step is tested before it shrinks, so it can end 2 below least: from 29 down to 15. Text
    // still too tall then stays so.
    const auto heightAt = [&](int step) {
      return measures.lineHeight + 5 + static_cast<int>(lines.size() - 1) * step;
    };
    while (room > 0 && heightAt(layout.step) > room && layout.step >= least) layout.step -= 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      layout.lines.push_back({lines[i], i == 0 ? firstX : 0, static_cast<int>(i) * layout.step});
    }
  }
  const TQuoteLine& last = layout.lines.back();
  layout.height = measures.lineHeight + 5 + last.y;
  layout.quoteX = BoldTextEnd(last.text, last.x, measures);
  layout.quoteY = last.y + 3;
  // The closing quote may reach below the last line's text.
  layout.height = std::max(layout.height, layout.quoteY + measures.quoteRightHeight);
  return layout;
}

}  // namespace vexil
