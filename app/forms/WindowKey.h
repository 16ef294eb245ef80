#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"

namespace vexil {

// The one key of a window kind through which the program binds and finds
// both the window and its controller: the names they are bound under in the
// interface factory's windows, and as its types the interface the window
// answers and the controller's class, so that a binding and the code that
// asks for it agree on both at compile time and no caller casts. Main
// thread, as the factories' windows are.
template <class TWindow, class TController>
struct TWindowKey {
  const char* window;      // the window's name (its form class)
  const char* controller;  // the controller's class name
};

// The controller of a new window of `Key`, made by the maker bound under
// its name; empty when none is bound (logged as "Interface '...' not
// supported"), once the interface factory is gone, or when a test bound
// another controller under the name.
template <class TWindow, class TController>
std::shared_ptr<TController> NewController(const TWindowKey<TWindow, TController>& Key) {
  const auto factory = gInterfaceController.Get();
  if (factory == nullptr) return nullptr;
  return std::dynamic_pointer_cast<TController>(
      factory->CreateFormInstance<ISyncFormController>(Key.controller));
}

// A new window of `Key`; empty as above when nothing is bound under its
// name or its controller could not be made.
template <class TWindow, class TController>
std::shared_ptr<TWindow> NewWindow(const TWindowKey<TWindow, TController>& Key) {
  return InterfaceController()->CreateFormInstance<TWindow>(Key.window);
}

// Binds the controller of `Key` alone: each request for it makes a new one.
// For a controller that makes its window itself (BindCreatedWindow).
template <class TWindow, class TController>
void BindController(const TWindowKey<TWindow, TController>& Key) {
  InterfaceController()->Forms.Bind<ISyncFormController>(
      Key.controller, [] { return std::make_shared<TController>(); });
}

// Binds the window kind of `Key`: each request for its controller makes a
// new one, and each request for its window makes a new controller and hands
// it to `MakeWindow`, whose window owns it.
template <class TWindow, class TController>
void BindWindow(
    const TWindowKey<TWindow, TController>& Key,
    std::type_identity_t<std::function<std::shared_ptr<TWindow>(std::shared_ptr<TController>)>>
        MakeWindow) {
  BindController(Key);
  InterfaceController()->Forms.Bind<TWindow>(
      Key.window, [Key, make = std::move(MakeWindow)]() -> std::shared_ptr<TWindow> {
        auto controller = NewController(Key);
        if (!controller) return nullptr;
        return make(std::move(controller));
      });
}

// Makes the window of `Key` a class that its controller creates for itself
// (TSyncFormController::CreateSyncForm): `MakeWindow` gets the creating
// controller as the key's class, or nullptr when the window is to take the
// pending creator. A creator of another class gets no window, which its
// CreateSyncForm reports as an invalid cast.
template <class TWindow, class TController>
void BindCreatedWindow(const TWindowKey<TWindow, TController>& Key,
                       std::type_identity_t<std::function<ISyncForm*(TController*)>> MakeWindow) {
  TSyncFormClasses::Register(
      Key.window, [make = std::move(MakeWindow)](ISyncFormController* creator) -> ISyncForm* {
        if (creator == nullptr) return make(nullptr);
        auto* controller = dynamic_cast<TController*>(creator);
        return controller == nullptr ? nullptr : make(controller);
      });
}

}  // namespace vexil
