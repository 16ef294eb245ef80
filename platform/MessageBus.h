#pragma once

#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace vexil {

// A window is a non-zero integer handle on the bus; its procedure runs on the
// thread that drives the window's loop. Message numbers keep their classic values.
using WindowHandle = std::uintptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_COPYDATA = 0x004A;
constexpr std::uint32_t WM_USER = 0x0400;
// Ids handed out for registered message names start here.
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

// One message; the payload (any copyable value) belongs to the message and
// is read by the handler with std::any_cast.
struct Message {
  std::uint32_t msg = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  std::any payload;
};

// The text another process sent to a window (the WM_COPYDATA record).
struct CopyData {
  std::uintptr_t tag = 0;
  std::string data;
};

using WindowProc = std::function<LResult(Message& message)>;

// The queue of one handling thread. Run() or ProcessPending() binds the loop
// to the calling thread; messages sent from that thread run directly.
class MessageLoop {
 public:
  MessageLoop() = default;
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // Handles messages until Quit.
  void Run();
  // Handles what is waiting now, once; false when the loop has stopped.
  bool ProcessPending();
  // Stops the loop: waiting senders get 0, later posts are refused and later
  // sends return 0 at once, so shutdown cannot deadlock.
  void Quit();
  bool Stopped() const;
  // Called (on the posting thread) whenever a message is queued, so that a
  // foreign event loop (Qt) can schedule ProcessPending.
  void SetWakeHook(std::function<void()> hook);
  // True on the thread that drives this loop.
  bool OnHandlingThread() const;

 private:
  friend class MessageBus;
  struct Pending;

  bool Enqueue(std::shared_ptr<Pending> item);
  void Bind();
  void Handle(Pending& item);
  void FailWaiting(std::deque<std::shared_ptr<Pending>>& items);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Pending>> queue_;
  std::function<void()> wakeHook_;
  std::thread::id thread_;
  bool stopped_ = false;
};

// The process-wide table of windows.
class MessageBus {
 public:
  static MessageBus& Instance();

  // Registers a window handled on `loop` (which must outlive the window).
  WindowHandle CreateWindow(MessageLoop& loop, WindowProc proc);
  void DestroyWindow(WindowHandle window);
  bool IsWindow(WindowHandle window) const;
  // True when the window is handled on the calling thread: a message sent
  // to it runs at once instead of waiting for another thread.
  bool HandledOnCallingThread(WindowHandle window) const;

  // Queues the message; false for 0, an unknown handle or a stopped loop.
  bool PostMessage(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam,
                   std::any payload = {});
  // Handles the message and returns the window's answer: directly when called
  // on the window's thread, else after the window's thread handled it; 0 for
  // an unknown handle or a stopped loop, and 0 at once when `stop` is
  // requested while the sender waits (the message may still be handled).
  LResult SendMessage(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam,
                      std::any payload = {}, std::stop_token stop = {});
  // Posts to every window; the number of windows reached.
  int BroadcastMessage(std::uint32_t msg, WParam wParam, LParam lParam);
  // The same id for the same name (ASCII letters compared without case), from
  // 0xC000 on; 0 for "".
  std::uint32_t RegisterWindowMessage(const std::string& name);

 private:
  friend class MessageLoop;
  struct Window {
    MessageLoop* loop;
    std::shared_ptr<WindowProc> proc;
  };
  bool Lookup(WindowHandle window, Window& found) const;

  mutable std::mutex mutex_;
  std::map<WindowHandle, Window> windows_;
  WindowHandle nextHandle_ = 1;
  std::map<std::string, std::uint32_t> registered_;
};

// The loop of the program's main thread: the windows live on it, the Qt event
// loop (or a plain Run in headless runs) drains it.
MessageLoop& MainLoop();

inline MessageBus& Bus() {
  return MessageBus::Instance();
}

}  // namespace vexil
