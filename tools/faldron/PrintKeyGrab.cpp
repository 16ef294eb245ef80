/*
 * Finds the key code that carries Print, grabs it on the root window over a private X connection,
 * and hands each press to a callback from a thread of its own. Start does the setup step by step
 * and gives up with null at the first failure, leaving the partly filled connection to clean up
 * after itself. Once the object exists, its thread sleeps on two descriptors, the X socket and an
 * event counter; the destructor uses the counter to end that sleep, and joins the thread before
 * the connection goes.
 */
#include "tools/faldron/PrintKeyGrab.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr xcb_keysym_t kPrintKeysym = 0xff61;

// The first key code whose symbols hold Print; 0 when the keyboard has none.
xcb_keycode_t PrintKeycode(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const int first = setup->min_keycode;
  // Both ends count: codes 8 to 255 give 248, which still fits the request's 8-bit count.
  const int count = setup->max_keycode - first + 1;
  xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
      connection,
      xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(first),
                               static_cast<std::uint8_t>(count)),
      nullptr);
  if (mapping == nullptr) return 0;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
  const int perCode = mapping->keysyms_per_keycode;
  xcb_keycode_t found = 0;
  for (int code = 0; code < count && found == 0; ++code) {
    for (int i = 0; i < perCode; ++i) {
      // The symbols lie in one flat table, perCode to a key. With first 8 and perCode 7, a match
      // at index 695 is code 99, so key code 107.
      if (symbols[code * perCode + i] == kPrintKeysym) {
        found = static_cast<xcb_keycode_t>(first + code);
        break;
      }
    }
  }
  std::free(mapping);
  return found;
}

}  // namespace

struct TPrintKeyGrab::TConnection {
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  xcb_keycode_t key = 0;
  // The key stays 0 until the grab is granted, so an early return from Start only disconnects.
  ~TConnection() {
    if (xcb == nullptr) return;
    if (key != 0) {
      xcb_ungrab_key(xcb, key, root, XCB_MOD_MASK_ANY);
      xcb_flush(xcb);
    }
    xcb_disconnect(xcb);
  }
};

std::unique_ptr<TPrintKeyGrab> TPrintKeyGrab::Start(std::function<void()> pressed) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return nullptr;
  auto connection = std::make_unique<TConnection>();
  int screenNumber = 0;
  connection->xcb = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(connection->xcb)) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->xcb));
  // A display named ":0.1" gives screenNumber 1, so one step reaches its root.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  connection->root = screens.data->root;
  const xcb_keycode_t key = PrintKeycode(connection->xcb);
  if (key == 0) return nullptr;
  // Any modifier: Alt+Print and Shift+Print take a screenshot too.
  xcb_generic_error_t* refused = xcb_request_check(
      connection->xcb, xcb_grab_key_checked(connection->xcb, 1, connection->root, XCB_MOD_MASK_ANY,
                                            key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  if (refused != nullptr) {
    std::free(refused);
    return nullptr;
  }
  connection->key = key;
  return std::unique_ptr<TPrintKeyGrab>(
      new TPrintKeyGrab(std::move(connection), std::move(pressed)));
}

TPrintKeyGrab::TPrintKeyGrab(std::unique_ptr<TConnection> connection, std::function<void()> pressed)
    : connection_(std::move(connection)), pressed_(std::move(pressed)) {
  wake_ = eventfd(0, EFD_CLOEXEC);
  // The thread starts last, since Watch reads wake_ and connection_ at once.
  thread_ = std::thread([this] { Watch(); });
}

TPrintKeyGrab::~TPrintKeyGrab() {
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  }
  // The callback runs on the joined thread, so whoever destroys the object must hold no lock the
  // callback needs.
  if (thread_.joinable()) thread_.join();
  if (wake_ >= 0) close(wake_);
}

void TPrintKeyGrab::Watch() {
  xcb_connection_t* xcb = connection_->xcb;
  pollfd watched[2] = {{xcb_get_file_descriptor(xcb), POLLIN, 0}, {wake_, POLLIN, 0}};
  while (wake_ >= 0 && !xcb_connection_has_error(xcb)) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
      // The mask drops the top bit, which marks events sent by another client.
      const bool press =
          (event->response_type & 0x7f) == XCB_KEY_PRESS &&
          reinterpret_cast<xcb_key_press_event_t*>(event)->detail == connection_->key;
      std::free(event);
      if (press) pressed_();
    }
  }
}
