#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/MessageBus.h"

namespace vexil {

// The socket through which other processes of the same user find a window by
// its class name (and, when they ask, its caption) and address it: "<class>.sock" in the runtime
// folder, mode 0600. Each connection is served on a thread of its own, so a silent peer delays no
// other. The receiver checks the peer's uid (root may send WM_CLOSE alone) and caps the message
// size; what arrives is handed to the window on the bus as WM_COPYDATA (sent, the answer goes back)
// or WM_CLOSE (posted).
class WindowEndpoint {
 public:
  static constexpr std::size_t kMaxMessage = 64 * 1024;

  // Null when the runtime folder is unusable or a live endpoint has the name.
  static std::unique_ptr<WindowEndpoint> Listen(const std::string& className, WindowHandle window,
                                                std::string caption = {});
  ~WindowEndpoint();
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

 private:
  WindowEndpoint(int listenFd, int wakeRead, int wakeWrite, std::string path, WindowHandle window,
                 std::string caption);
  void Serve();
  // Serves the connection on its own thread; false when too many are open.
  bool StartConnection(int client);
  void Answer(int client);

  int listenFd_;
  int wakeRead_;
  int wakeWrite_;
  std::string path_;
  WindowHandle window_;
  std::string caption_;
  // Ends a send to the window that the endpoint waits on, so that the
  // window's own thread can destroy the endpoint without waiting for itself.
  std::stop_source stop_;
  std::mutex connectionsMutex_;
  std::condition_variable connectionsEnded_;
  int connections_ = 0;
  std::thread thread_;
};

// Whether a live endpoint listens for the class name and, when a caption is
// given, has exactly that caption (the FindWindow test). `runtimeFolder`
// names another user's runtime folder (the elevated installer's look at the
// invoking user's client); empty: the caller's own.
bool FindWindowEndpoint(const std::string& className, const std::string& caption = {},
                        const std::string& runtimeFolder = {});
// Sends the text to the window and returns its answer; nothing when no
// endpoint answered or the text is over the cap.
std::optional<LResult> SendCopyData(const std::string& className, const CopyData& data);
// Asks the window to close; true when the endpoint took the request. An
// endpoint also takes this one request (and no other) from root.
bool SendCloseRequest(const std::string& className, const std::string& runtimeFolder = {});

}  // namespace vexil
