/*
 * Points a computer's program at a VNC screen through its environment, and turns a part of a
 * grabbed frame into a PNG. The environment has to be set before the program starts, since a
 * running process does not see later changes.
 */
#include "tests/program/ProgramScreen.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Screens.h"

namespace vexil::test {

void DrawOnVncScreen(TProgramComputer& computer, Sandbox& sandbox, int port, int width,
                     int height) {
  computer.SetEnvironment("QT_QPA_PLATFORM", "vnc:size=" + std::to_string(width) + "x" +
                                                 std::to_string(height) +
                                                 ":port=" + std::to_string(port));
  const std::filesystem::path suppressions = sandbox.WriteFile("vnc.supp", "leak:libqvnc.so\n");
  // Options already in the test's own environment stay in front, joined by a colon: "verbosity=1"
  // becomes "verbosity=1:suppressions=" and the file's path.
  const char* options = std::getenv("LSAN_OPTIONS");
  computer.SetEnvironment("LSAN_OPTIONS", (options != nullptr ? std::string(options) + ":" : "") +
                                              "suppressions=" + suppressions.string());
}

::testing::AssertionResult SaveScreenPart(const VncScreen::TFrame& frame,
                                          const VncScreen::TBox& box,
                                          const std::string& windowClass,
                                          const std::string& state) {
  QImage image(box.width, box.height, QImage::Format_RGB32);
  bool oneColour = true;
  for (int y = 0; y < box.height; ++y) {
    for (int x = 0; x < box.width; ++x) {
      const std::uint32_t pixel = frame.At(box.left + x, box.top + y);
      // Format_RGB32 expects 0xFF in the top byte, which the OR sets whatever the frame holds
      // there.
      image.setPixel(x, y, 0xFF000000u | pixel);
      oneColour = oneColour && pixel == frame.At(box.left, box.top);
    }
  }
  // The flag falls at the first pixel that differs from the box's top-left one; a box without
  // pixels leaves it true and fails here too.
  if (oneColour) return ::testing::AssertionFailure() << "the part of the screen is blank";
  const std::string file = ScreenFile(windowClass, state).string();
  if (!image.save(QString::fromStdString(file), "PNG")) {
    return ::testing::AssertionFailure() << "cannot write " << file;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vexil::test
