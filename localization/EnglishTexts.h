#pragma once

#include <span>
#include <string_view>

namespace vexil {

// One built-in English text: record, field and text.
struct TEnglishText {
  std::string_view record;
  std::string_view field;
  std::string_view text;
};

// Every text that has an English default, in the order of the text table.
// The texts without a default are absent. Static data, safe on every thread.
std::span<const TEnglishText> EnglishTexts();

}  // namespace vexil
