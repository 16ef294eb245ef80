#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexil::test {

// A person at the screen of a program run with the toolkit's "vnc"
// platform (QT_QPA_PLATFORM=vnc:size=WxH:port=N): a viewer on
// 127.0.0.1:N that reads the whole screen and presses the pointer's left
// button, as the program's own input. Speaks the remote framebuffer
// protocol 3.8 without security (the platform offers none), raw pixels of
// 32 bits, and types on its keyboard. Used by the test's thread only; raises std::runtime_error
// when the screen cannot be reached or answers out of order.
class VncScreen {
 public:
  // The screen's pixels, 0xRRGGBB, row by row.
  struct TFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
      return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }
  };
  // A rectangle of the screen.
  struct TBox {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TBox&) const = default;
  };

  // Connects, retrying until `bound` passed (the program opens its screen
  // while it starts).
  explicit VncScreen(int port, std::chrono::milliseconds bound = std::chrono::seconds(30));
  ~VncScreen();
  VncScreen(const VncScreen&) = delete;
  VncScreen& operator=(const VncScreen&) = delete;

  // The whole screen now.
  TFrame Grab();
  // A left click at the point: press, then release.
  void Click(int x, int y);
  // The same with the button held down for `hold` between press and
  // release, as a person's click is (the toolkit's screen takes a press and
  // release that arrive together as no change of the buttons at times).
  void Click(int x, int y, std::chrono::milliseconds hold);
  // The same with the right button (a list's popup).
  void RightClick(int x, int y, std::chrono::milliseconds hold);
  // Moves the pointer to the point, no button pressed.
  void Move(int x, int y);
  // Types the text (printable ASCII) into the focused control, a press and
  // a release per character.
  void Type(const std::string& text);
  // Presses and releases the key of that X key symbol (0xFF1B: Escape).
  void Key(std::uint32_t symbol);

  // The empty desktop's colour: the one most of the screen has.
  static std::uint32_t Desktop(const TFrame& frame);
  // The smallest box around every pixel that differs from the desktop;
  // none on an empty screen.
  static std::optional<TBox> Painted(const TFrame& frame);
  // The box of the window at the point: the smallest box around the pixels
  // that differ from the desktop and touch the point's pixel through such
  // pixels; none when the point shows the desktop.
  static std::optional<TBox> WindowAt(const TFrame& frame, int x, int y);
  // The runs, left to right, of at least `minWidth` pixels on row y within
  // [left, right) whose colour differs from the pixel at `left` (the
  // window's face): the controls that cross that row.
  static std::vector<TBox> RunsOnRow(const TFrame& frame, int y, int left, int right, int minWidth);
  // The row of buttons of a dialog: from its bottom up, the first row that
  // `count` runs of button width cross, all of one width as a dialog's
  // buttons are (the check box below the buttons is narrower than a button;
  // a window behind, greyed while it waits, crosses a row with runs of
  // other widths); none when no row has them.
  static std::vector<TBox> ButtonRow(const TFrame& frame, const TBox& dialog, std::size_t count);
  // The smallest box around the pixels that differ between two frames of
  // the screen (a window that opened over others), within `part` when one
  // is given; none when they agree there.
  static std::optional<TBox> Changed(const TFrame& before, const TFrame& after,
                                     std::optional<TBox> part = std::nullopt);

 private:
  void ReadExactly(void* data, std::size_t size);
  void WriteAll(const void* data, std::size_t size);
  void Handshake();
  // Presses the buttons of `mask` (1 left, 4 right) at the point for `hold`,
  // then releases them.
  void Press(int x, int y, std::uint8_t mask, std::chrono::milliseconds hold);

  int socket_ = -1;
  int width_ = 0;
  int height_ = 0;
};

// A free TCP port on 127.0.0.1 at the moment of the call.
int FreeLoopbackPort();

}  // namespace vexil::test
