/*
 * Acts as a small VNC viewer: it drives a program's screen with mouse and key events and reads the
 * picture back for tests to examine. Construction connects to the loopback port and completes the
 * handshake, which fixes the screen size and a single pixel format that the grabbing code relies
 * on. The picture helpers work on grabbed frames alone and find windows, buttons and changes by
 * comparing pixel colours, taking the most frequent colour as the desktop. Protocol surprises,
 * timeouts and a closed connection all surface as exceptions.
 */
#include "tests/support/VncScreen.h"

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kSetPixelFormat = 0;
constexpr std::uint8_t kSetEncodings = 2;
constexpr std::uint8_t kUpdateRequest = 3;
constexpr std::uint8_t kKeyEvent = 4;
constexpr std::uint8_t kPointerEvent = 5;
constexpr std::uint8_t kFramebufferUpdate = 0;
constexpr std::uint8_t kSetColourMap = 1;
constexpr std::uint8_t kBell = 2;
constexpr std::uint8_t kCutText = 3;
constexpr std::int32_t kRawEncoding = 0;

// Each attempt uses a fresh socket and closes it on failure, so the constructor can call this
// again and again while the screen is still starting.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// The protocol sends its numbers with the high byte first, whatever the machine's own order: the
// bytes 1 and 4 make 260. The other two helpers follow the same order.
std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t Get32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
void Put16(std::uint8_t* p, int v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace

VncScreen::VncScreen(int port, std::chrono::milliseconds bound) {
  // Tries every 50 ms until the bound runs out. The descriptor is stored by the attempt itself, so
  // after success it is already in place.
  if (!Eventually([&] { return (socket_ = Connect(port)) >= 0; }, bound, 50ms)) {
    throw std::runtime_error("no screen on port " + std::to_string(port));
  }
  // A screen that stays silent for ten seconds makes the receive fail, and the reader then throws
  // instead of hanging the test.
  timeval timeout{10, 0};
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  Handshake();
}

VncScreen::~VncScreen() {
  if (socket_ >= 0) ::close(socket_);
}

// A stream may deliver a message in pieces, so this loops until the full size has arrived. A size
// of zero returns without touching the socket.
void VncScreen::ReadExactly(void* data, std::size_t size) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ::recv(socket_, at, size, 0);
    if (got <= 0) throw std::runtime_error("the screen closed its connection");
    at += got;
    size -= static_cast<std::size_t>(got);
  }
}

void VncScreen::WriteAll(const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // Without this flag, writing to a screen that has gone would raise SIGPIPE and end the test
    // process; with it the call fails and an exception is thrown.
    const ssize_t sent = ::send(socket_, at, size, MSG_NOSIGNAL);
    if (sent <= 0) throw std::runtime_error("the screen closed its connection");
    at += sent;
    size -= static_cast<std::size_t>(sent);
  }
}

void VncScreen::Handshake() {
  std::array<char, 12> version{};
  ReadExactly(version.data(), version.size());
  if (std::string(version.data(), 4) != "RFB ") throw std::runtime_error("not a screen");
  // A 3.3 screen (the toolkit's) names its security type itself; a later
  // one offers a list.
  const bool old = std::string(version.data(), 11) < "RFB 003.007";
  WriteAll(old ? "RFB 003.003\n" : "RFB 003.008\n", 12);
  if (old) {
    std::array<std::uint8_t, 4> type{};
    ReadExactly(type.data(), type.size());
    // Type 1 means no authentication, the one type this viewer can do. Nothing is sent back here,
    // as a 3.3 screen decides by itself and goes straight on.
    if (Get32(type.data()) != 1) throw std::runtime_error("the screen asks for a password");
  } else {
    std::uint8_t count = 0;
    ReadExactly(&count, 1);
    std::vector<std::uint8_t> types(count);
    if (count > 0) ReadExactly(types.data(), count);
    // An empty list ends here too. When type 1 is offered it is sent back as the choice, and a
    // four byte result of zero lets the viewer in.
    if (std::find(types.begin(), types.end(), 1) == types.end()) {
      throw std::runtime_error("the screen asks for a password");
    }
    const std::uint8_t none = 1;
    WriteAll(&none, 1);
    std::array<std::uint8_t, 4> result{};
    ReadExactly(result.data(), result.size());
    if (Get32(result.data()) != 0) throw std::runtime_error("the screen refused the viewer");
  }
  // Asks to share the screen, so that other viewers already connected are not to be dropped.
  const std::uint8_t shared = 1;
  WriteAll(&shared, 1);
  std::array<std::uint8_t, 24> init{};
  ReadExactly(init.data(), init.size());
  width_ = Get16(init.data());
  height_ = Get16(init.data() + 2);
  // Bytes 4 to 19 of the reply describe the screen's own pixel format and are ignored, since
  // another is set below. The name has to be read off, or its bytes would be taken for the next
  // message.
  std::vector<char> name(Get32(init.data() + 20));
  if (!name.empty()) ReadExactly(name.data(), name.size());

  // 32 bits a pixel, little-endian true colour, red in bits 16-23.
  std::array<std::uint8_t, 20> format{kSetPixelFormat, 0, 0, 0, 32, 24, 0, 1};
  Put16(&format[8], 255);
  Put16(&format[10], 255);
  Put16(&format[12], 255);
  format[14] = 16;
  format[15] = 8;
  format[16] = 0;
  WriteAll(format.data(), format.size());
  // A list of one entry, raw pixels. Grabbing refuses any other encoding, so this list and that
  // check belong together.
  std::array<std::uint8_t, 8> encodings{kSetEncodings, 0, 0, 1, 0, 0, 0, kRawEncoding};
  WriteAll(encodings.data(), encodings.size());
}

VncScreen::TFrame VncScreen::Grab() {
  TFrame frame{width_, height_,
               std::vector<std::uint32_t>(static_cast<std::size_t>(width_) * height_)};
  // The second byte stays zero, which asks for the whole picture and not just for what changed; x
  // and y stay zero as well.
  std::array<std::uint8_t, 10> request{kUpdateRequest, 0};
  Put16(&request[6], width_);
  Put16(&request[8], height_);
  WriteAll(request.data(), request.size());
  // Other messages may arrive before the update. A bell has no body, and clipboard text is read in
  // full and dropped, because skipping its bytes would put the stream out of step.
  for (;;) {
    std::uint8_t type = 0;
    ReadExactly(&type, 1);
    if (type == kBell) continue;
    if (type == kCutText) {
      std::array<std::uint8_t, 7> header{};
      ReadExactly(header.data(), header.size());
      std::vector<char> text(Get32(header.data() + 3));
      if (!text.empty()) ReadExactly(text.data(), text.size());
      continue;
    }
    if (type == kSetColourMap) throw std::runtime_error("the screen sent a colour map");
    if (type != kFramebufferUpdate) throw std::runtime_error("unknown message from the screen");
    std::array<std::uint8_t, 3> header{};
    ReadExactly(header.data(), header.size());
    const int rects = Get16(header.data() + 1);
    // An update may come as several rectangles, each with its own position and size; all are
    // copied into the one frame before it is returned.
    for (int r = 0; r < rects; ++r) {
      std::array<std::uint8_t, 12> rect{};
      ReadExactly(rect.data(), rect.size());
      const int x = Get16(rect.data()), y = Get16(rect.data() + 2);
      const int w = Get16(rect.data() + 4), h = Get16(rect.data() + 6);
      if (static_cast<std::int32_t>(Get32(rect.data() + 8)) != kRawEncoding) {
        throw std::runtime_error("the screen sent an encoding it was not asked for");
      }
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * h * 4);
      ReadExactly(raw.data(), raw.size());
      for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
          const std::uint8_t* p = &raw[(static_cast<std::size_t>(row) * w + col) * 4];
          // Pixels outside the agreed size are dropped, so a larger rectangle cannot write past a
          // row or the end of the frame.
          if (y + row < height_ && x + col < width_) {
            // The pixel arrives as blue, green, red and an unused byte, and is stored as 0xRRGGBB:
            // the bytes 10, 20, 30 in hex become 0x302010. The unused byte is left out so that
            // equal colours compare equal.
            frame.pixels[static_cast<std::size_t>(y + row) * width_ + x + col] =
                (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
          }
        }
      }
    }
    return frame;
  }
}

void VncScreen::Click(int x, int y) {
  Click(x, y, std::chrono::milliseconds(0));
}

void VncScreen::Click(int x, int y, std::chrono::milliseconds hold) {
  Press(x, y, 1, hold);
}

void VncScreen::RightClick(int x, int y, std::chrono::milliseconds hold) {
  Press(x, y, 4, hold);
}

// Sends the press and then the release at the same point, so no button stays down. The mask has
// one bit per button, 1 for the left and 4 for the right. The hold falls between the two events,
// and with a hold of zero the release follows at once.
void VncScreen::Press(int x, int y, std::uint8_t mask, std::chrono::milliseconds hold) {
  for (const std::uint8_t buttons : {mask, std::uint8_t{0}}) {
    std::array<std::uint8_t, 6> event{kPointerEvent, buttons};
    Put16(&event[2], x);
    Put16(&event[4], y);
    WriteAll(event.data(), event.size());
    if (buttons != 0 && hold.count() > 0) std::this_thread::sleep_for(hold);
  }
}

void VncScreen::Move(int x, int y) {
  // The empty button mask makes this a plain movement; sent while a button was down it would also
  // release it.
  std::array<std::uint8_t, 6> event{kPointerEvent, 0};
  Put16(&event[2], x);
  Put16(&event[4], y);
  WriteAll(event.data(), event.size());
}

void VncScreen::Type(const std::string& text) {
  // Printable ASCII characters are their own key symbols.
  for (const char c : text) Key(static_cast<std::uint32_t>(static_cast<unsigned char>(c)));
}

void VncScreen::Key(std::uint32_t symbol) {
  for (const std::uint8_t down : {std::uint8_t{1}, std::uint8_t{0}}) {
    std::array<std::uint8_t, 8> event{kKeyEvent, down, 0, 0};
    // Places the symbol with its high byte first after the two bytes of padding: 0xFF0D fills the
    // last four bytes with 0, 0, 0xFF and 0x0D.
    for (int i = 0; i < 4; ++i) event[4 + i] = static_cast<std::uint8_t>(symbol >> (24 - 8 * i));
    WriteAll(event.data(), event.size());
  }
}

// Returns the most frequent colour, and among equals the one that reached the count first. The
// callers depend on the bare desktop covering more pixels than any other single colour. A frame
// without pixels gives 0.
std::uint32_t VncScreen::Desktop(const TFrame& frame) {
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::uint32_t most = 0;
  std::size_t mostCount = 0;
  for (const std::uint32_t pixel : frame.pixels) {
    const std::size_t count = ++counts[pixel];
    if (count > mostCount) {
      most = pixel;
      mostCount = count;
    }
  }
  return most;
}

std::optional<VncScreen::TBox> VncScreen::Painted(const TFrame& frame) {
  if (frame.pixels.empty()) return std::nullopt;
  const std::uint32_t desktop = Desktop(frame);
  int left = frame.width, top = frame.height, right = -1, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.At(x, y) == desktop) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // The right edge still at -1 means that no pixel differed from the desktop. Otherwise both edges
  // are included in the box, so columns 10 to 19 give a width of 10.
  if (right < 0) return std::nullopt;
  return TBox{left, top, right - left + 1, bottom - top + 1};
}

// Spreads from the given point over neighbouring pixels that are not of the desktop's colour and
// returns the box around them. Windows that touch or overlap therefore come back as one box. A
// point outside the frame or on the desktop gives nothing.
std::optional<VncScreen::TBox> VncScreen::WindowAt(const TFrame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return std::nullopt;
  const std::uint32_t desktop = Desktop(frame);
  if (frame.At(x, y) == desktop) return std::nullopt;
  std::vector<bool> seen(frame.pixels.size(), false);
  // An explicit stack replaces recursion, which could run too deep on a large window.
  std::vector<std::pair<int, int>> open{{x, y}};
  seen[static_cast<std::size_t>(y) * frame.width + x] = true;
  int left = x, top = y, right = x, bottom = y;
  while (!open.empty()) {
    const auto [px, py] = open.back();
    open.pop_back();
    left = std::min(left, px);
    right = std::max(right, px);
    top = std::min(top, py);
    bottom = std::max(bottom, py);
    const std::pair<int, int> next[] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
    for (const auto& [nx, ny] : next) {
      if (nx < 0 || ny < 0 || nx >= frame.width || ny >= frame.height) continue;
      const std::size_t at = static_cast<std::size_t>(ny) * frame.width + nx;
      if (seen[at] || frame.pixels[at] == desktop) continue;
      // Marked when it is pushed, not when it is popped, so a pixel reached from several
      // neighbours enters the stack once.
      seen[at] = true;
      open.emplace_back(nx, ny);
    }
  }
  return TBox{left, top, right - left + 1, bottom - top + 1};
}

// Finds the stretches of a row that differ from the colour at its left end, which is taken as the
// background. The right end is excluded. With colours a a b b b a from column 0 and a minimum of
// 3, the one run starts at 2 and is 3 wide.
std::vector<VncScreen::TBox> VncScreen::RunsOnRow(const TFrame& frame, int y, int left, int right,
                                                  int minWidth) {
  std::vector<TBox> runs;
  const std::uint32_t face = frame.At(left, y);
  int start = -1;
  for (int x = left; x <= right; ++x) {
    // The loop goes one step past the last column, where nothing counts as different, so that a
    // run reaching the right end is closed too.
    const bool differs = x < right && frame.At(x, y) != face;
    if (differs && start < 0) start = x;
    if (!differs && start >= 0) {
      if (x - start >= minWidth) runs.push_back({start, y, x - start, 1});
      start = -1;
    }
  }
  return runs;
}

// Looks for a line of buttons from the bottom of the dialog upwards and returns the first row with
// exactly the wanted number of runs of nearly equal width. The boxes are one pixel high, a row
// through the buttons and not their full outline. No such row gives an empty list.
std::vector<VncScreen::TBox> VncScreen::ButtonRow(const TFrame& frame, const TBox& dialog,
                                                  std::size_t count) {
  for (int y = dialog.top + dialog.height - 2; y > dialog.top; --y) {
    // Begins one row above the dialog's last, and the outermost columns are left out as well, so
    // that a border of one pixel is not taken as the background colour.
    auto runs = RunsOnRow(frame, y, dialog.left + 1, dialog.left + dialog.width - 1, 60);
    if (runs.size() != count) continue;
    // A row of text or of mixed controls may have the right number of runs too; the similar widths
    // tell buttons from those.
    const auto [narrowest, widest] = std::minmax_element(
        runs.begin(), runs.end(), [](const TBox& a, const TBox& b) { return a.width < b.width; });
    // The default button's focus frame may take a pixel or two.
    if (widest->width - narrowest->width <= 2) return runs;
  }
  return {};
}

std::optional<VncScreen::TBox> VncScreen::Changed(const TFrame& before, const TFrame& after,
                                                  std::optional<TBox> part) {
  // Frames of different size cannot be compared pixel by pixel; the answer is then the same as for
  // no change.
  if (before.width != after.width || before.height != after.height) return std::nullopt;
  const TBox area = part.value_or(TBox{0, 0, after.width, after.height});
  // The part is clipped to the frame on all sides, so it may reach beyond the edges; one entirely
  // outside leaves nothing to compare and gives no box.
  const int endX = std::min(after.width, area.left + area.width);
  const int endY = std::min(after.height, area.top + area.height);
  int left = after.width, top = after.height, right = -1, bottom = -1;
  for (int y = std::max(0, area.top); y < endY; ++y) {
    for (int x = std::max(0, area.left); x < endX; ++x) {
      if (before.At(x, y) == after.At(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return TBox{left, top, right - left + 1, bottom - top + 1};
}

// Binds to port 0, for which the kernel picks a free port, and reads the chosen number back. The
// socket is closed before returning, so the number is not reserved for the caller. A result of 0
// means that no port could be had.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace vexil::test
