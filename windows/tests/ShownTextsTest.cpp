// The texts the composed program's windows show, every control of a window
// whether its page is shown or not: a value the text table's format
// was given reaches it, so that no placeholder is left and no value that is
// empty leaves a doubled blank or stray punctuation behind.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/ComposedProgramTest.h"

namespace vexil::test {
namespace {

// What a shown text must not hold, each with what it tells.
struct TTextFault {
  const char* pattern;
  const char* meaning;
};
constexpr TTextFault kFaults[] = {
    {R"(%(\d+:)?-?\d*(\.\d+)?[sdfxumgen])", "a format placeholder left"},
    {R"(\$[A-Z_]+\$)", "a $NAME$ placeholder left"},
    {R"(\S {2,}\S)", "a doubled blank where a value is empty"},
    {R"([!?.:;,] *[,;:])", "punctuation after punctuation"},
    {R"(^[ ,;:.!?])", "a text that starts with a blank or punctuation"},
    {R"((\(\s*\)|''|""|\[\s*\]))", "brackets or quotes around nothing"},
};

// The text as shown: markup and entities of a rich label resolved.
std::string Shown(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text.toStdString();
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText().toStdString();
}

// Every text of the window's controls, named by the control's object name.
std::vector<std::pair<std::string, std::string>> TextsOf(QWidget& window) {
  std::vector<std::pair<std::string, std::string>> texts;
  const auto add = [&](const QObject* control, const QString& text) {
    if (!text.trimmed().isEmpty()) {
      texts.emplace_back(control->objectName().toStdString(), Shown(text));
    }
  };
  add(&window, window.windowTitle());
  for (const QLabel* label : window.findChildren<QLabel*>()) add(label, label->text());
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    add(button, button->text());
  }
  for (const QGroupBox* group : window.findChildren<QGroupBox*>()) add(group, group->title());
  for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) add(edit, edit->text());
  for (const QPlainTextEdit* edit : window.findChildren<QPlainTextEdit*>()) {
    add(edit, edit->toPlainText());
  }
  for (const QTabBar* tabs : window.findChildren<QTabBar*>()) {
    for (int i = 0; i < tabs->count(); ++i) add(tabs, tabs->tabText(i));
  }
  return texts;
}

// The faults of the window's texts, one line each: control, fault, text.
std::string FaultsOf(QWidget& window) {
  std::string faults;
  for (const auto& [control, text] : TextsOf(window)) {
    for (const QString& line : QString::fromStdString(text).split('\n')) {
      for (const TTextFault& fault : kFaults) {
        if (QRegularExpression(fault.pattern).match(line).hasMatch()) {
          faults += "\n  " + control + ": " + fault.meaning + ": \"" + line.toStdString() + "\"";
        }
      }
    }
  }
  return faults;
}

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
                          "Shared with ''"};
  for (const char* text : faulty) {
    auto* label = new QLabel(text, &window);
    label->setObjectName(text);
  }
  const std::string faults = FaultsOf(window);
  for (const char* text : faulty) EXPECT_NE(faults.find(text), std::string::npos) << text;
  QWidget sound;
  for (const char* text :
       {"Vexil folder location", "Have a nice sharing day, Ann Lee", "Open my Vexil folder now",
        "Used 10% of 2 GB", "(Change)", "Step 1 of 4: Welcome"}) {
    new QLabel(text, &sound);
  }
  EXPECT_EQ(FaultsOf(sound), "");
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
