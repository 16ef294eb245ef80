/*
 * Checks that EscapeHtml turns markup characters and both kinds of quote into entities and leaves
 * other text, including non-ASCII letters, unchanged.
 */
#include "foundation/HtmlText.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

// An ampersand is escaped even where it already begins an entity, so escaping a text twice alters
// it again.
TEST(HtmlTextTest, NamesAndAddressesStayTextInMarkup) {
  const struct {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"Holiday photos", "Holiday photos"},
      {"<b>\"Tom & Jerry\"</b>", "&lt;b&gt;&quot;Tom &amp; Jerry&quot;&lt;/b&gt;"},
      {"it's' onmouseover='x", "it&#39;s&#39; onmouseover=&#39;x"},
      {"&amp;", "&amp;amp;"},
      {"Größe ☀.txt", "Größe ☀.txt"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace vexil
