#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "foundation/Exceptions.h"
#include "platform/MessageBus.h"

namespace vexil {

class ISyncFormController;

// A window of the program with a controller (its base is TSyncForm): what its
// controller and the program may ask of it. Main thread, except GetHandle,
// which any thread may call and which never creates the window.
class ISyncForm {
 public:
  virtual ~ISyncForm() = default;
  virtual void InitForm() = 0;
  virtual void SetControls() = 0;
  virtual void SetTranslation() = 0;
  virtual void Close() = 0;
  virtual void Hide() = 0;
  virtual int ShowModal() = 0;
  virtual void Show() = 0;
  virtual void Processing(bool InProcess) = 0;
  virtual void SetVisible(bool Value) = 0;
  virtual bool IsFormVisible() = 0;
  // The window's handle on the message bus; 0 while it has none.
  virtual WindowHandle GetHandle() = 0;
  // The controller the window attached to goes before the window: the
  // window no longer reaches it.
  virtual void ForgetController(ISyncFormController* /*AController*/) {}
};

// The controller side of a window: what the window tells its controller.
// Main thread.
class ISyncFormController {
 public:
  virtual ~ISyncFormController() = default;
  // The class name of the window this controller creates ("TfMain").
  virtual std::string GetFormClass() = 0;
  // The window was built far enough to be attached; its controls do not exist yet.
  virtual void AttachForm(ISyncForm* AForm) = 0;
  // The window is going; the argument is not compared.
  virtual void DetachForm(ISyncForm* AForm) = 0;
  virtual ISyncForm* CurrentSyncForm() = 0;
};

// Makes a window of one class for its creator (which the window attaches to
// during construction); the window belongs to the application's windows.
using TSyncFormMaker = std::function<ISyncForm*(ISyncFormController* creator)>;

// The window classes by name: the windowed part of the program registers its
// classes at start-up, so that the controllers (which know no toolkit) can
// create them. Main thread.
class TSyncFormClasses {
 public:
  static void Register(const std::string& className, TSyncFormMaker maker);
  // The maker of the class; an empty function when none is registered.
  static TSyncFormMaker Find(const std::string& className);

 private:
  static std::mutex& Lock();
  static std::map<std::string, TSyncFormMaker>& Table();
};

class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// The base of the controllers that own a window for the whole run. A
// controller lives until it is freed; the window it attached belongs to its
// creator or the application and detaches itself when it goes. A controller
// freed before its window lets the window forget it.
class TSyncFormController : public ISyncFormController {
 public:
  TSyncFormController() = default;
  ~TSyncFormController() override;
  TSyncFormController(const TSyncFormController&) = delete;
  TSyncFormController& operator=(const TSyncFormController&) = delete;

  // Creates a window of GetFormClass with this controller as its creator and
  // returns it (already attached). Raises EInvalidCast when no such class is
  // registered or it gives no window.
  virtual ISyncForm* CreateSyncForm();
  void AttachForm(ISyncForm* AForm) override;
  void DetachForm(ISyncForm* AForm) override;
  ISyncForm* CurrentSyncForm() override;

  // The attached window's handle (0 without a window); never creates the
  // window, so worker threads may ask.
  WindowHandle FormHandle();
  bool FormVisible();

 protected:
  // The attached window as the controller's own form interface: nullptr
  // without a window; raises TError with `failure` when the window is not
  // one.
  template <class TForm, class TError = EInvalidCast>
  TForm* AttachedForm(const char* failure) {
    ISyncForm* form = CurrentSyncForm();
    if (form == nullptr) return nullptr;
    auto* typed = dynamic_cast<TForm*>(form);
    if (typed == nullptr) throw TError(failure);
    return typed;
  }

 private:
  std::atomic<ISyncForm*> FSyncForm{nullptr};
};

// The pending creator: the controller that the next window built by the
// toolkit attaches to. One creation takes it, whether or not it succeeds.
// Main thread.
void SetCreator(ISyncFormController* AController);
ISyncFormController* TakePendingCreator();

}  // namespace vexil
