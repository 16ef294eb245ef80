#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace vexil {

// Constructors of the windows that higher layers build, each bound under the
// name of the interface it answers. The interface type is declared beside the
// controller that uses the window, so adding a window never changes this
// layer: the type travels erased and is checked when the window is asked for.
// Any thread; a binding's constructor runs on the asking thread and its
// exception reaches the asker.
class TFormFactories {
 public:
  // An empty Maker takes the binding back.
  template <class I>
  void Bind(const std::string& Name, std::function<std::shared_ptr<I>()> Maker) {
    if (!Maker) {
      Store(Name, typeid(I), nullptr);
      return;
    }
    Store(Name, typeid(I),
          [maker = std::move(Maker)]() -> std::shared_ptr<void> { return maker(); });
  }
  // A new window; empty when nothing is bound under Name or the binding
  // answers another interface. `void` takes whatever is bound.
  template <class I>
  std::shared_ptr<I> Make(const std::string& Name) const {
    const auto [type, maker] = Find(Name);
    if (!maker || (!std::is_void_v<I> && type != std::type_index(typeid(I)))) {
      return nullptr;
    }
    return std::static_pointer_cast<I>(maker());
  }
  // The window made by the first successful call for Name, kept for the
  // factories' life (the tray icon); empty as Make.
  template <class I>
  std::shared_ptr<I> MakeOnce(const std::string& Name) {
    std::lock_guard once(onceLock_);
    auto& kept = made_[Name];
    if (!kept) {
      kept = Make<I>(Name);
    }
    return std::static_pointer_cast<I>(kept);
  }
  // The window MakeOnce made for Name, never making one: empty before that
  // or when it answers another interface.
  template <class I>
  std::shared_ptr<I> Made(const std::string& Name) {
    if (!std::is_void_v<I> && Find(Name).first != std::type_index(typeid(I))) return nullptr;
    std::lock_guard once(onceLock_);
    const auto kept = made_.find(Name);
    return kept == made_.end() ? nullptr : std::static_pointer_cast<I>(kept->second);
  }

 private:
  using Maker = std::function<std::shared_ptr<void>()>;
  void Store(const std::string& Name, std::type_index Type, Maker M);
  std::pair<std::type_index, Maker> Find(const std::string& Name) const;

  mutable std::mutex lock_;
  std::map<std::string, std::pair<std::type_index, Maker>> makers_;
  std::mutex onceLock_;
  std::map<std::string, std::shared_ptr<void>> made_;
};

}  // namespace vexil
