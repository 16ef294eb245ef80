// The texts the composed program's windows show, every control of a window
// whether its page is shown or not: a value the text table's format
// was given reaches it, so that no placeholder is left and no value that is
// empty leaves a doubled blank or stray punctuation behind.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/TextFaults.h"
#include "windows/tests/ComposedProgramTest.h"

namespace vexil::test {
namespace {

class ShownTextsTest : public ComposedProgramTest {};

TEST_F(ShownTextsTest, TheCheckFindsEachFaultItLooksFor) {
  QWidget window;
  const char* faulty[] = {"I've shared '%s' with you",
                          "Files: %d",
                          "Welcome to $PROGNAME$",
                          "Open my  folder now",
                          "Hello!, Ann",
                          " folder location",
                          "Sync ()",
                          "Shared with ''",
                          ", Ann Lee",
                          ". folder location",
                          "... folder location",
                          "; Ann",
                          "30.12.1899",
                          "Expires 30.12.1899 12:00:00",
                          "1899-12-30",
                          "01/01/1900"};
  for (const char* text : faulty) {
    auto* label = new QLabel(text, &window);
    label->setObjectName(text);
  }
  const std::string faults = FaultsOf(window);
  for (const char* text : faulty) EXPECT_NE(faults.find(text), std::string::npos) << text;
  QWidget sound;
  for (const char* text :
       {"Vexil folder location", "Have a nice sharing day, Ann Lee", "Open my Vexil folder now",
        "Used 10% of 2 GB", "(Change)", "Step 1 of 4: Welcome", "...", ".corvane.com", ".txt",
        "31.12.2025 23:59:59", "1900 px", "Year: 1899"}) {
    new QLabel(text, &sound);
  }
  EXPECT_EQ(FaultsOf(sound), "");
}

// A caption beside its value ("lX" and "lXValue") is faulty when both show
// and the value is empty; a value that is there, or hidden with its
// section, is sound.
TEST_F(ShownTextsTest, ACaptionWithAnEmptyValueIsFound) {
  const struct {
    const char* caption;
    const char* value;
    bool valueShown;
    bool faulty;
  } cases[] = {
      {"Location:", "", true, true},
      {"Location:", "  ", true, true},
      {"Location:", "Vexil\\Docs", true, false},
      {"Location:", "", false, false},
      {"Show the location", "", true, false},
  };
  for (const auto& c : cases) {
    QWidget window;
    auto* caption = new QLabel(c.caption, &window);
    caption->setObjectName("lLocation");
    auto* value = new QLabel(c.value, &window);
    value->setObjectName("lLocationValue");
    value->setVisible(c.valueShown);
    const std::string faults = FaultsOf(window);
    EXPECT_EQ(faults.find("lLocation: \"" + std::string(c.caption) + "\" has an empty value") !=
                  std::string::npos,
              c.faulty)
        << c.caption << " [" << c.value << "] " << faults;
  }
}

// The preferences with every page, as the program makes them before anyone
// signed in.
TEST_F(ShownTextsTest, ThePreferencesShowNoPlaceholderOrStrayPunctuation) {
  QWidget* preferences = MainWindow();
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(FaultsOf(*preferences), "");
  EXPECT_TRUE(SaveScreen(*preferences, "TfMain", "texts"));
}

}  // namespace
}  // namespace vexil::test
