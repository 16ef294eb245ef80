// The control tree every grab compares with its kept copy: what a dump
// holds of a control, which texts it keeps steady from run to run, and how
// a kept copy is compared, skipped where the fonts differ, or written again.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"
#include "tests/support/WindowDump.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

class WindowDumpTest : public QtTest {};

bool Holds(const std::string& Dump, const std::string& Line) {
  return Dump.find(Line) != std::string::npos;
}

TEST_F(WindowDumpTest, EachControlGivesItsClassNamePlaceStateTextAndPicture) {
  QDialog window;
  window.setWindowTitle("Change password");
  window.resize(300, 200);
  auto* ok = new QPushButton("OK", &window);
  ok->setObjectName("bOk");
  ok->setGeometry(200, 160, 84, 28);
  ok->setEnabled(false);
  auto* remember = new QCheckBox("Remember me", &window);
  remember->setObjectName("cbRemember");
  remember->setGeometry(10, 120, 150, 20);
  remember->setChecked(true);
  auto* error = new QLabel("Wrong password", &window);
  error->setObjectName("lError");
  error->setGeometry(10, 90, 200, 20);
  error->hide();
  auto* picture = new QLabel(&window);
  picture->setObjectName("iLogo");
  picture->setGeometry(10, 10, 16, 16);
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  picture->setPixmap(QPixmap::fromImage(red));
  auto* path = new QLineEdit(&window);
  path->setObjectName("edPath");
  path->setGeometry(10, 40, 280, 24);
  Sandbox sandbox;
  path->setText(QString::fromStdString((sandbox.Home() / "Vexil").string()));

  const std::string dump = WindowDump(window);
  EXPECT_EQ(dump.rfind("fingerprint: Qt ", 0), 0u) << dump;
  EXPECT_TRUE(Holds(dump, " 300x200 title=\"Change password\"\n")) << dump;
  EXPECT_TRUE(Holds(dump, "\n  QPushButton \"bOk\" 200,160 84x28 disabled text=\"OK\"\n")) << dump;
  EXPECT_TRUE(
      Holds(dump, "\n  QCheckBox \"cbRemember\" 10,120 150x20 text=\"Remember me\" checked=yes\n"))
      << dump;
  EXPECT_TRUE(Holds(dump, "\n  QLabel \"lError\" 10,90 200x20 hidden text=\"Wrong password\"\n"))
      << dump;
  EXPECT_TRUE(Holds(dump, "\n  QLabel \"iLogo\" 10,10 16x16 picture=16x16#")) << dump;
  // The sandbox's folder has a new name each run: neither it nor a width
  // fitted to it is kept.
  EXPECT_TRUE(Holds(dump, "\n  QLineEdit \"edPath\" 10,40 *x24 text=\"<sandbox>/home/Vexil\""))
      << dump;
  // Listed by name whatever order they were made in.
  EXPECT_LT(dump.find("\"bOk\""), dump.find("\"cbRemember\""));
  EXPECT_LT(dump.find("\"cbRemember\""), dump.find("\"edPath\""));
}

TEST_F(WindowDumpTest, TextsThatDifferFromRunToRunAreKeptInTheirShape) {
  const struct {
    const char* shown;
    const char* kept;
  } cases[] = {
      {"25.12.2026 19:15:10", "99.99.9999 99:99:99"},
      {"Uploaded 01.02.2025 10:00", "Uploaded 99.99.9999 99:99"},
      {"14.11.2023", "99.99.9999"},
      {"http://127.0.0.1:40123/page", "http://127.0.0.1:<port>/page"},
      {"/tmp/vexil-test-a1B2c3/home/Vexil", "<sandbox>/home/Vexil"},
      {"Version 1.2.3, 10 files", "Version 1.2.3, 10 files"},
      {"two\nlines", "two\\nlines"},
      // A text the test named, whole.
      {"40123", "<port>"},
      {"Port 40123", "Port 40123"},
  };
  const TDumpedAs port("40123", "<port>");
  for (const auto& c : cases) {
    QDialog window;
    auto* label = new QLabel(c.shown, &window);
    label->setObjectName("lText");
    const std::string dump = WindowDump(window);
    EXPECT_TRUE(Holds(dump, std::string("text=\"") + c.kept + "\"")) << c.shown << "\n" << dump;
  }
}

TEST_F(WindowDumpTest, ADumpThatShowsAnHourOfOneDigitHasAKeptCopyOfItsOwn) {
  const struct {
    const char* dump;
    const char* kept;
  } cases[] = {
      {"QLabel text=\"99.99.9999 99:99:99\"\n", "TfTest-main@Suite.Test.txt"},
      {"QLabel text=\"99.99.9999 9:99:99\"\n", "TfTest-main@Suite.Test.early-hour.txt"},
      {"QLabel text=\"Uploaded 99.99.9999 9:99\"\n", "TfTest-main@Suite.Test.early-hour.txt"},
      {"QLabel text=\"99.99.9999\"\n", "TfTest-main@Suite.Test.txt"},
      {"QLabel text=\"Version 9:99\"\n", "TfTest-main@Suite.Test.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeptFileFor("TfTest-main@Suite.Test.txt", c.dump), c.kept) << c.dump;
  }
}

TEST_F(WindowDumpTest, AKeptCopyIsComparedSkippedWhereTheFingerprintDiffersOrWrittenAgain) {
  Sandbox sandbox;
  const std::filesystem::path kept = sandbox.Dir("dumps") / "TfTest-main@Suite.Test.txt";
  const std::string dump = "fingerprint: here\nQDialog 0,0 300x200\n  QLabel 1,1 10x10\n";
  std::ostringstream skips;

  // None kept yet: a failure that says how to write it.
  ::testing::AssertionResult missing = CompareWithKept("TfTest-main", dump, kept, false, skips);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(Holds(missing.message(), "VEXIL_UPDATE_WINDOW_DUMPS=1")) << missing.message();

  EXPECT_TRUE(CompareWithKept("TfTest-main", dump, kept, true, skips));
  EXPECT_EQ(Sandbox::ReadFile(kept), dump);
  EXPECT_TRUE(CompareWithKept("TfTest-main", dump, kept, false, skips));

  // A control moved: the first line that differs, both ways, and the hint.
  const std::string moved = "fingerprint: here\nQDialog 0,0 300x200\n  QLabel 1,2 10x10\n";
  ::testing::AssertionResult differs = CompareWithKept("TfTest-main", moved, kept, false, skips);
  EXPECT_FALSE(differs);
  EXPECT_TRUE(
      Holds(differs.message(), "at line 3:\n  kept:   QLabel 1,1 10x10\n  now:    QLabel 1,2"))
      << differs.message();
  EXPECT_TRUE(Holds(differs.message(), "VEXIL_UPDATE_WINDOW_DUMPS=1")) << differs.message();
  // A control added at the end.
  ::testing::AssertionResult longer =
      CompareWithKept("TfTest-main", dump + "  QLabel 5,5 1x1\n", kept, false, skips);
  EXPECT_FALSE(longer);
  EXPECT_TRUE(Holds(longer.message(), "kept: (the end)")) << longer.message();
  EXPECT_EQ(skips.str(), "");

  // Other fonts: one line, and no failure however the tree differs.
  const std::string elsewhere = "fingerprint: there\nQDialog 0,0 310x200\n";
  EXPECT_TRUE(CompareWithKept("TfTest-main", elsewhere, kept, false, skips));
  const std::string skipped = skips.str();
  EXPECT_EQ(std::count(skipped.begin(), skipped.end(), '\n'), 1) << skipped;
  EXPECT_TRUE(Holds(skips.str(), "[  SKIPPED ] the controls of TfTest-main are not compared"))
      << skips.str();
  EXPECT_TRUE(Holds(skips.str(), "\"fingerprint: here\"")) << skips.str();
  EXPECT_TRUE(Holds(skips.str(), "\"fingerprint: there\"")) << skips.str();
}

}  // namespace
}  // namespace vexil::test
