#pragma once

#include <functional>
#include <memory>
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

// Binds the window kind of `Key`: each request for its controller makes a
// new one, and each request for its window makes a new controller and hands
// it to `MakeWindow`, whose window owns it.
template <class TWindow, class TController>
void BindWindow(const TWindowKey<TWindow, TController>& Key,
                std::function<std::shared_ptr<TWindow>(std::shared_ptr<TController>)> MakeWindow) {
  TFormFactories& forms = InterfaceController()->Forms;
  forms.Bind<ISyncFormController>(Key.controller, [] { return std::make_shared<TController>(); });
  forms.Bind<TWindow>(Key.window,
                      [Key, make = std::move(MakeWindow)]() -> std::shared_ptr<TWindow> {
                        auto controller = NewController(Key);
                        if (!controller) return nullptr;
                        return make(std::move(controller));
                      });
}

}  // namespace vexil
