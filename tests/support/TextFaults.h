#pragma once

// The check of the texts a window shows, which every grab of a window runs.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace vexil::test {

namespace text_faults {

// What a shown text must not hold, each with what it tells.
struct TTextFault {
  const char* pattern;
  const char* meaning;
};
inline constexpr TTextFault kFaults[] = {
    {R"(%(\d+:)?-?\d*(\.\d+)?[sdfxumgen])", "a format placeholder left"},
    {R"(\$[A-Z_]+\$)", "a $NAME$ placeholder left"},
    {R"(\S {2,}\S)", "a doubled blank where a value is empty"},
    {R"([!?.:;,] *[,;:])", "punctuation after punctuation"},
    {R"(^ )", "a text that starts with a blank"},
    // Two starts with a stop are whole texts: an ellipsis that is the whole
    // text (a button that opens a choice) and a dot before a word (a suffix
    // shown beside its field, such as a domain or an extension).
    {R"(^(?!\.\.\.$|\.\w)[,;:.!?])", "a text that starts with punctuation"},
    {R"((\(\s*\)|''|""|\[\s*\]))", "brackets or quotes around nothing"},
    // The zero date of a record without one, shown as a date.
    {R"(\b\d{1,2}[./-]\d{1,2}[./-](1899|1900)\b|\b(1899|1900)[./-]\d{1,2}[./-]\d{1,2}\b)",
     "the zero date shown as a date"},
};

// The captions whose value is empty: a shown caption "lX" ending with a
// colon beside its shown value "lXValue" that holds no text.
inline std::vector<std::string> EmptyValuesOf(QWidget& window) {
  std::vector<std::string> empty;
  for (const QLabel* caption : window.findChildren<QLabel*>()) {
    if (caption->objectName().isEmpty() || !caption->isVisibleTo(&window)) continue;
    if (!caption->text().trimmed().endsWith(':')) continue;
    const auto* value = window.findChild<QLabel*>(caption->objectName() + "Value");
    if (value != nullptr && value->isVisibleTo(&window) && value->text().trimmed().isEmpty()) {
      empty.push_back(caption->objectName().toStdString() + ": \"" + caption->text().toStdString() +
                      "\"");
    }
  }
  return empty;
}

// The text as shown: markup and entities of a rich label resolved.
inline std::string Shown(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text.toStdString();
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText().toStdString();
}

// Every text of the window's controls, named by the control's object name.
inline std::vector<std::pair<std::string, std::string>> TextsOf(QWidget& window) {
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

}  // namespace text_faults

// The faults of the texts the window's controls show, whether their page is
// shown or not, one line each (control, fault, text; empty when there are
// none): a format or $NAME$ placeholder left, a doubled blank or stray
// punctuation where a value is empty, quotes or brackets around nothing,
// the zero date shown as a date, a shown caption with an empty value.
inline std::string FaultsOf(QWidget& window) {
  using namespace text_faults;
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
  for (const std::string& caption : EmptyValuesOf(window)) {
    faults += "\n  " + caption + " has an empty value";
  }
  return faults;
}

}  // namespace vexil::test
