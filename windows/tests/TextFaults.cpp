#include "windows/tests/TextFaults.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>

#include <utility>
#include <vector>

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

}  // namespace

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

}  // namespace vexil::test
