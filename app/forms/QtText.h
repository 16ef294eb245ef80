#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

#include "foundation/TextTable.h"

namespace vexil {

// The program keeps its texts in UTF-8 strings, Qt in QStrings: these are
// the one crossing between the two, and the translated text a window shows
// for a group and key. Pure functions, any thread (the text table is read
// under its own lock).
inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text whose lines end as the program's texts end them (CR LF), with the
// line feeds alone that the toolkit breaks lines at.
inline QString QLines(std::string_view text) {
  return Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A text as a label shows it: its lines broken at line feeds alone (the
// program's texts end them with CR LF, some with CR), each line without the
// blanks at its ends that a text composed of several table texts brings.
inline QString QShownLines(std::string_view text) {
  QString shown = Q(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = shown.split(QLatin1Char('\n'));
  for (QString& line : lines) line = line.trimmed();
  return lines.join(QLatin1Char('\n'));
}

inline std::string S(const QString& text) {
  return text.toStdString();
}

inline QString QT(std::string_view group, std::string_view key) {
  return Q(TranslatedText(group, key));
}

inline QString QTWithColon(std::string_view group, std::string_view key) {
  return Q(TranslatedTextWithColon(group, key));
}

}  // namespace vexil
