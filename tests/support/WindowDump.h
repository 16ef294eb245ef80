#pragma once

// The control tree of a grabbed window as text, compared with a copy kept in
// the source tree, so that a reshape of a window's code that moves, hides,
// renames or retitles a control is seen even where its grab looks alike.
// Each control gives one line: its class, object name, geometry (in its
// parent; a pop-up's in the window), whether it is hidden or disabled, its
// text and its picture (pixmaps carry no name, so a picture is its size and
// a digest of its pixels). Siblings are listed by name, class and place, so
// the order does not depend on the order the code made them in.
//
// Fitted widths depend on the fonts, so the kept copy starts with a
// fingerprint of what the geometry depends on (the Qt version, the platform
// plugin, the style, the screen's DPI and each font the controls use with
// the family and size it resolves to); where this machine's fingerprint
// differs, the tree is not compared and one line says so. With
// VEXIL_UPDATE_WINDOW_DUMPS=1 the kept copy is written instead. Main thread.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Screens.h"

namespace vexil::test {

namespace dump_detail {

// The whole texts a test named as differing from run to run, each with what
// the dump shows in its place (TDumpedAs).
inline std::map<QString, QString>& NamedTexts() {
  static std::map<QString, QString> texts;
  return texts;
}

// Where a text shows the sandbox's temporary folder, whose name differs
// from run to run.
inline const QRegularExpression& SandboxPath() {
  static const QRegularExpression sandbox("/[^\\s\"']*/vexil-test-[A-Za-z0-9]{6}");
  return sandbox;
}

// Texts that differ from run to run for reasons outside the window: the
// sandbox's folder, the stand-in service's port and the dates and times the
// service stamps with the real clock (kept in their shape, each digit a 9).
inline QString Steady(QString Text) {
  const auto named = NamedTexts().find(Text);
  if (named != NamedTexts().end()) return named->second;
  static const QRegularExpression port("(127\\.0\\.0\\.1|localhost):[0-9]+");
  static const QRegularExpression stamp(
      "\\b[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}( [0-9]{1,2}:[0-9]{2}(:[0-9]{2})?)?\\b");
  Text.replace(SandboxPath(), "<sandbox>");
  Text.replace(port, "\\1:<port>");
  for (QRegularExpressionMatchIterator it = stamp.globalMatch(Text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
      if (Text[i].isDigit()) Text[i] = '9';
    }
  }
  Text.replace('\n', "\\n");
  return Text;
}

// Whether the control's own text shows the sandbox's folder: a control
// sized to such a text has a width that differs from run to run.
inline bool ShowsSandbox(const QWidget* W) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(W)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(W)) text = button->text();
  if (const auto* line = qobject_cast<const QLineEdit*>(W)) text = line->text();
  return text.contains(SandboxPath());
}

inline std::string Quoted(const QString& Text) {
  return "\"" + Steady(Text).toStdString() + "\"";
}

// A small picture (an icon, a glyph) by its size and a digest of its
// pixels; a large one (a preview, a snapshot of a window that fades) by its
// size alone, since it shows what lies behind it.
inline std::string PictureOf(const QImage& Image) {
  if (Image.isNull()) return std::string();
  const std::string size = std::to_string(Image.width()) + "x" + std::to_string(Image.height());
  if (Image.width() > 128 || Image.height() > 128) return size;
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (int y = 0; y < argb.height(); ++y) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)),
                                static_cast<qsizetype>(argb.width()) * 4));
  }
  return size + "#" + hash.result().toHex().left(10).toStdString();
}

inline std::string IconOf(const QIcon& Icon, const QSize& Size) {
  if (Icon.isNull() || !Size.isValid()) return std::string();
  return PictureOf(Icon.pixmap(Size).toImage());
}

// What the control shows beyond its place: its text, its state and its
// picture, in the words of its kind.
inline std::string ShownBy(const QWidget* W) {
  std::string out;
  const auto add = [&out](const std::string& Key, const std::string& Value) {
    if (!Value.empty()) out += " " + Key + "=" + Value;
  };
  if (const auto* label = qobject_cast<const QLabel*>(W)) {
    if (!label->text().isEmpty()) add("text", Quoted(label->text()));
    add("picture", PictureOf(label->pixmap().toImage()));
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(W)) {
    if (!button->text().isEmpty()) add("text", Quoted(button->text()));
    if (button->isCheckable()) add("checked", button->isChecked() ? "yes" : "no");
    add("picture", IconOf(button->icon(), button->iconSize()));
  } else if (const auto* line = qobject_cast<const QLineEdit*>(W)) {
    if (!line->text().isEmpty()) add("text", Quoted(line->text()));
    if (!line->placeholderText().isEmpty()) add("placeholder", Quoted(line->placeholderText()));
    if (line->isReadOnly()) add("readonly", "yes");
  } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(W)) {
    if (!plain->toPlainText().isEmpty()) add("text", Quoted(plain->toPlainText()));
  } else if (const auto* rich = qobject_cast<const QTextEdit*>(W)) {
    if (!rich->toPlainText().isEmpty()) add("text", Quoted(rich->toPlainText()));
  } else if (const auto* combo = qobject_cast<const QComboBox*>(W)) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    add("text", Quoted(combo->currentText()));
    if (!items.isEmpty()) add("items", Quoted(items.join(" | ")));
  } else if (const auto* tabs = qobject_cast<const QTabBar*>(W)) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
      texts << (tabs->isTabVisible(i) ? tabs->tabText(i) : "(" + tabs->tabText(i) + ")");
    add("tabs", Quoted(texts.join(" | ")));
    add("current", std::to_string(tabs->currentIndex()));
  } else if (const auto* group = qobject_cast<const QGroupBox*>(W)) {
    if (!group->title().isEmpty()) add("text", Quoted(group->title()));
  } else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(W)) {
    add("text", Quoted(spin->text()));
  } else if (const auto* bar = qobject_cast<const QProgressBar*>(W)) {
    add("value", std::to_string(bar->value()) + "/" + std::to_string(bar->maximum()));
  } else if (const auto* header = qobject_cast<const QHeaderView*>(W)) {
    if (header->model() != nullptr && header->orientation() == Qt::Horizontal) {
      std::string sections;
      for (int i = 0; i < header->count(); ++i) {
        if (!sections.empty()) sections += " ";
        sections += header->isSectionHidden(i) ? "-" : std::to_string(header->sectionSize(i));
      }
      add("sections", sections);
    }
  }
  if (const auto* list = qobject_cast<const QTreeWidget*>(W)) {
    QStringList columns;
    for (int c = 0; c < list->columnCount(); ++c) columns << list->headerItem()->text(c);
    add("columns", Quoted(columns.join(" | ")));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = list->topLevelItem(i);
      QStringList cells;
      for (int c = 0; c < list->columnCount(); ++c) {
        const std::string icon =
            IconOf(row->icon(c), list->iconSize().isValid() ? list->iconSize() : QSize(16, 16));
        cells << row->text(c) +
                     (icon.empty() ? QString() : " [" + QString::fromStdString(icon) + "]");
      }
      add("row" + std::to_string(i), Quoted(cells.join(" | ")));
    }
  }
  return out;
}

inline std::string Key(const QWidget* W) {
  std::ostringstream out;
  out << W->objectName().toStdString() << '\1' << W->metaObject()->className() << '\1' << W->y()
      << '\1' << W->x() << '\1' << W->width() << '\1' << W->height();
  return out.str();
}

struct TDumper {
  const QWidget* window;
  std::ostringstream lines;
  std::set<std::string> fonts;

  void Control(const QWidget* W, int Depth) {
    QRect place = W->geometry();
    if (W != window && W->isWindow()) {
      place.moveTopLeft(W->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)));
    }
    lines << std::string(static_cast<std::size_t>(Depth) * 2, ' ') << W->metaObject()->className();
    if (!W->objectName().isEmpty()) lines << " \"" << W->objectName().toStdString() << "\"";
    lines << " " << place.x() << "," << place.y() << " "
          << (ShowsSandbox(W) ? std::string("*") : std::to_string(place.width())) << "x"
          << place.height();
    if (W == window) {
      if (!W->windowTitle().isEmpty()) lines << " title=" << Quoted(W->windowTitle());
    } else if (!W->isVisibleTo(window)) {
      lines << " hidden";
    }
    if (!W->isEnabled()) lines << " disabled";
    lines << ShownBy(W) << "\n";
    const QFontInfo resolved(W->font());
    std::ostringstream font;
    font << W->font().family().toStdString() << " " << W->font().pointSizeF() << "pt/"
         << W->font().pixelSize() << "px -> " << resolved.family().toStdString() << " "
         << resolved.pixelSize() << "px" << (resolved.bold() ? " bold" : "");
    fonts.insert(font.str());
    std::vector<const QWidget*> children;
    for (const QObject* object : W->children()) {
      const auto* child = qobject_cast<const QWidget*>(object);
      // A pop-up that is not shown (a menu, a list's drop-down) is not part
      // of what the window shows.
      if (child == nullptr || (child->isWindow() && !child->isVisible())) continue;
      children.push_back(child);
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const QWidget* A, const QWidget* B) { return Key(A) < Key(B); });
    for (const QWidget* child : children) Control(child, Depth + 1);
  }
};

inline std::string Fingerprint(const QWidget& Window, const std::set<std::string>& Fonts) {
  std::ostringstream out;
  const QScreen* screen = Window.screen();
  out << "Qt " << qVersion() << "; platform " << QGuiApplication::platformName().toStdString()
      << "; style " << QApplication::style()->name().toStdString() << "; dpi "
      << Window.logicalDpiX() << "x" << Window.logicalDpiY() << " ratio "
      << (screen ? screen->devicePixelRatio() : 1.0) << "; fonts";
  for (const std::string& font : Fonts) out << " [" << font << "]";
  return out.str();
}

inline std::string FileName(const std::string& Grab) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = Grab;
  if (test != nullptr) name += "@" + std::string(test->test_suite_name()) + "." + test->name();
  // The same grab more than once in one test: each keeps a file.
  static std::map<std::string, int> seen;
  const int count = ++seen[name];
  if (count > 1) name += "#" + std::to_string(count);
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name + ".txt";
}

inline std::string ReadAll(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace dump_detail

// While it lives, a control whose whole text is `Shown` (a port the test's
// own server got, a name made at random) is dumped with `Kept` in its
// place, as the other texts that differ from run to run are.
class TDumpedAs {
 public:
  TDumpedAs(const std::string& Shown, const std::string& Kept)
      : shown_(QString::fromStdString(Shown)) {
    dump_detail::NamedTexts()[shown_] = QString::fromStdString(Kept);
  }
  ~TDumpedAs() { dump_detail::NamedTexts().erase(shown_); }
  TDumpedAs(const TDumpedAs&) = delete;
  TDumpedAs& operator=(const TDumpedAs&) = delete;

 private:
  QString shown_;
};

// The window's control tree as the kept copies hold it: the fingerprint
// line, then one line per control.
inline std::string WindowDump(const QWidget& Window) {
  dump_detail::TDumper dumper{&Window, {}, {}};
  dumper.Control(&Window, 0);
  return "fingerprint: " + dump_detail::Fingerprint(Window, dumper.fonts) + "\n" +
         dumper.lines.str();
}

// Compares the dump `Dump` of the grab `Grab` with the kept copy `Kept`,
// or writes it there when `Update`: a kept copy made where the fingerprint
// differs is not compared, and `Skips` gets one line that says so. A
// difference names the first line that differs and how to write the copy
// again.
inline ::testing::AssertionResult CompareWithKept(const std::string& Grab, const std::string& Dump,
                                                  const std::filesystem::path& Kept, bool Update,
                                                  std::ostream& Skips) {
  if (Update) {
    std::ofstream out(Kept, std::ios::binary);
    out << Dump;
    if (!out) return ::testing::AssertionFailure() << Grab << ": cannot write " << Kept.string();
    return ::testing::AssertionSuccess();
  }
  const std::string regenerate =
      "\n  (if the window is meant to change, write the kept copies again: run the test with "
      "VEXIL_UPDATE_WINDOW_DUMPS=1)";
  if (!std::filesystem::exists(Kept)) {
    return ::testing::AssertionFailure()
           << Grab << ": no kept dump of its controls at " << Kept.string() << regenerate;
  }
  const std::string was = dump_detail::ReadAll(Kept);
  const std::string wasPrint = was.substr(0, was.find('\n'));
  const std::string nowPrint = Dump.substr(0, Dump.find('\n'));
  if (wasPrint != nowPrint) {
    Skips << "[  SKIPPED ] the controls of " << Grab << " are not compared: the kept dump "
          << Kept.filename().string() << " was made with \"" << wasPrint
          << "\", this machine has \"" << nowPrint << "\"" << std::endl;
    return ::testing::AssertionSuccess();
  }
  if (was == Dump) return ::testing::AssertionSuccess();
  std::istringstream before(was);
  std::istringstream after(Dump);
  std::string a;
  std::string b;
  int line = 0;
  while (true) {
    const bool moreA = static_cast<bool>(std::getline(before, a));
    const bool moreB = static_cast<bool>(std::getline(after, b));
    ++line;
    if (!moreA) a = "(the end)";
    if (!moreB) b = "(the end)";
    if (a != b || (!moreA && !moreB)) break;
  }
  return ::testing::AssertionFailure()
         << Grab << ": the window's controls differ from the kept dump " << Kept.string()
         << " at line " << line << ":\n  kept: " << a << "\n  now:  " << b << regenerate;
}

// The kept copy's file for a dump: a time the service stamps with the real
// clock has an hour of one digit before ten o'clock and of two after, and
// lists fit their columns to such texts, so a dump that shows a one-digit
// hour has a kept copy of its own (<file>.early-hour.txt). A run writes
// the copy of the other hour with the stand-in service's clock set ahead
// (VEXIL_SERVICE_CLOCK_AHEAD_S, localservice/LocalService.h).
inline std::string KeptFileFor(const std::string& File, const std::string& Dump) {
  static const std::regex oneDigitHour("99\\.99\\.9999 9:99");
  if (!std::regex_search(Dump, oneDigitHour)) return File;
  const std::string::size_type dot = File.rfind(".txt");
  return File.substr(0, dot) + ".early-hour.txt";
}

// Compares the window's dump with the kept copy of the grab `Grab` of the
// running test (tests/windowdumps/<grab>@<suite>.<test>.txt, or the copy
// KeptFileFor names); writes the kept copy instead under
// VEXIL_UPDATE_WINDOW_DUMPS=1. This run's dump goes beside the grab's PNG as
// well.
inline ::testing::AssertionResult CheckWindowDump(const QWidget& Window, const std::string& Grab) {
  const std::string dump = WindowDump(Window);
  const std::string file = KeptFileFor(dump_detail::FileName(Grab), dump);
  { std::ofstream(ScreensDir() / file, std::ios::binary) << dump; }
  const char* update = std::getenv("VEXIL_UPDATE_WINDOW_DUMPS");
  ::testing::AssertionResult result =
      CompareWithKept(Grab, dump, WindowDumpsDir() / file,
                      update != nullptr && std::string(update) == "1", std::cout);
  if (!result) result << "\n  (this run's dump is " << (ScreensDir() / file).string() << ")";
  return result;
}

}  // namespace vexil::test
