/*
 * Carries messages between threads: a table maps each handle to a loop and a procedure, and each
 * loop has a queue that its driving thread empties. Posting queues an item; sending from another
 * thread also attaches a shared reply and blocks on it, while sending from the driving thread
 * calls the procedure directly. The table and each loop have their own mutex, and neither is held
 * while a procedure runs, so handlers may post, send or destroy windows.
 */
#include "platform/MessageBus.h"

#include <cctype>
#include <optional>

#include "platform/PlatformLog.h"

namespace vexil {
namespace {

// A failing handler must not end the loop that runs it.
LResult CallProc(WindowProc& proc, Message& message) {
  try {
    return proc(message);
  } catch (const std::exception& e) {
    PlatformLog("MessageLoop.Handle", e.what());
  } catch (...) {
    PlatformLog("MessageLoop.Handle", "unknown exception");
  }
  return 0;
}

// The answer to a sent message. Shared by the sender and the queued message,
// so a sender that gave up leaves the answer nowhere harmful.
class Reply {
 public:
  void Set(LResult result) {
    {
      std::lock_guard lock(mutex_);
      value_ = result;
    }
    done_.notify_all();
  }
  // The answer; 0 when `stop` is requested first.
  LResult Wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The wait returns the predicate's last result, so an answer already set is returned even when
    // a stop is requested too.
    return done_.wait(lock, stop, [&] { return value_.has_value(); }) ? *value_ : 0;
  }

 private:
  std::mutex mutex_;
  // The _any variant is the one whose wait accepts a stop token.
  std::condition_variable_any done_;
  std::optional<LResult> value_;
};

}  // namespace

struct MessageLoop::Pending {
  WindowHandle window = 0;
  Message message;
  // Set for a sent message: the sender waits on it.
  std::shared_ptr<Reply> reply;

  void Answer(LResult result) {
    if (reply) {
      reply->Set(result);
      reply.reset();
    }
  }
};

MessageLoop::~MessageLoop() {
  Quit();
}

// Must run before messages are handled, as OnHandlingThread compares with this id; the initial
// value matches no running thread.
void MessageLoop::Bind() {
  std::lock_guard lock(mutex_);
  thread_ = std::this_thread::get_id();
}

bool MessageLoop::OnHandlingThread() const {
  std::lock_guard lock(mutex_);
  return thread_ == std::this_thread::get_id();
}

bool MessageLoop::Enqueue(std::shared_ptr<Pending> item) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return false;
    }
    queue_.push_back(std::move(item));
    // Copied under the lock but called after its release, so the hook can call back into this loop
    // without deadlock.
    hook = wakeHook_;
  }
  changed_.notify_all();
  if (hook) {
    hook();
  }
  return true;
}

void MessageLoop::Handle(Pending& item) {
  WindowProc* proc = nullptr;
  // Shares ownership of the procedure, so a handler that destroys its own window does not free the
  // function it is running in.
  std::shared_ptr<WindowProc> keep;
  {
    MessageBus::Window window{};
    if (MessageBus::Instance().Lookup(item.window, window)) {
      keep = window.proc;
      proc = keep.get();
    }
  }
  // A message to a window destroyed meanwhile is lost, as the system loses it.
  item.Answer(proc ? CallProc(*proc, item.message) : 0);
}

bool MessageLoop::ProcessPending() {
  Bind();
  std::deque<std::shared_ptr<Pending>> items;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      return false;
    }
    // Taking the whole queue bounds the pass: messages queued by these handlers wait for the next
    // call, so a handler that posts to itself cannot keep this one from returning.
    items.swap(queue_);
  }
  for (auto& item : items) {
    Handle(*item);
  }
  return true;
}

void MessageLoop::Run() {
  Bind();
  for (;;) {
    std::shared_ptr<Pending> item;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      if (stopped_) {
        return;
      }
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(*item);
  }
}

void MessageLoop::FailWaiting(std::deque<std::shared_ptr<Pending>>& items) {
  for (auto& item : items) {
    item->Answer(0);
  }
}

void MessageLoop::Quit() {
  std::deque<std::shared_ptr<Pending>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // Emptied under the same lock that sets stopped_, so no item can slip in afterwards and leave
    // its sender waiting.
    dropped.swap(queue_);
  }
  changed_.notify_all();
  FailWaiting(dropped);
}

bool MessageLoop::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void MessageLoop::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  wakeHook_ = std::move(hook);
}

MessageLoop& MainLoop() {
  static MessageLoop loop;
  return loop;
}

MessageBus& MessageBus::Instance() {
  static MessageBus bus;
  return bus;
}

WindowHandle MessageBus::CreateWindow(MessageLoop& loop, WindowProc proc) {
  std::lock_guard lock(mutex_);
  const WindowHandle handle = nextHandle_++;
  windows_[handle] = Window{&loop, std::make_shared<WindowProc>(std::move(proc))};
  return handle;
}

void MessageBus::DestroyWindow(WindowHandle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

bool MessageBus::Lookup(WindowHandle window, Window& found) const {
  std::lock_guard lock(mutex_);
  const auto it = windows_.find(window);
  if (it == windows_.end()) {
    return false;
  }
  found = it->second;
  return true;
}

bool MessageBus::IsWindow(WindowHandle window) const {
  Window ignored{};
  return Lookup(window, ignored);
}

bool MessageBus::PostMessage(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam,
                             std::any payload) {
  Window target{};
  if (!Lookup(window, target)) {
    return false;
  }
  auto item = std::make_shared<MessageLoop::Pending>();
  item->window = window;
  item->message = Message{msg, wParam, lParam, std::move(payload)};
  return target.loop->Enqueue(std::move(item));
}

bool MessageBus::HandledOnCallingThread(WindowHandle window) const {
  Window target{};
  return Lookup(window, target) && target.loop->OnHandlingThread();
}

LResult MessageBus::SendMessage(WindowHandle window, std::uint32_t msg, WParam wParam,
                                LParam lParam, std::any payload, std::stop_token stop) {
  Window target{};
  if (!Lookup(window, target)) {
    return 0;
  }
  Message message{msg, wParam, lParam, std::move(payload)};
  // Queueing here would make this thread wait for itself. The direct call also means a sent
  // message overtakes those already queued.
  if (target.loop->OnHandlingThread()) {
    return target.loop->Stopped() ? 0 : CallProc(*target.proc, message);
  }
  auto item = std::make_shared<MessageLoop::Pending>();
  item->window = window;
  item->message = std::move(message);
  auto reply = std::make_shared<Reply>();
  // The item is moved away below, so the sender keeps its own share to wait on.
  item->reply = reply;
  if (!target.loop->Enqueue(std::move(item))) {
    return 0;
  }
  return reply->Wait(std::move(stop));
}

int MessageBus::BroadcastMessage(std::uint32_t msg, WParam wParam, LParam lParam) {
  // Handles are copied first because PostMessage locks this same non-recursive mutex; a window
  // destroyed in between is not counted.
  std::vector<WindowHandle> handles;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, window] : windows_) {
      handles.push_back(handle);
    }
  }
  int reached = 0;
  for (const WindowHandle handle : handles) {
    reached += PostMessage(handle, msg, wParam, lParam) ? 1 : 0;
  }
  return reached;
}

std::uint32_t MessageBus::RegisterWindowMessage(const std::string& name) {
  if (name.empty()) {
    return 0;
  }
  std::string key = name;
  for (char& c : key) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast to unsigned.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::lock_guard lock(mutex_);
  // The size is read before the insert, so the first name gets 0xC000 and the second 0xC001. A
  // known name inserts nothing and keeps its id.
  const auto [it, added] = registered_.emplace(
      key, kFirstRegisteredMessage + static_cast<std::uint32_t>(registered_.size()));
  return it->second;
}

}  // namespace vexil
