#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"

class QEventLoop;

namespace vexil {

enum class TSyncFormState : std::uint8_t {
  sfsCreating,
  sfsCreated,
  sfsShowing,
  sfsHiding,
  sfsClosed
};

// A window's own controller, held from before its base form is built until
// after that base has let it go (the base detaches from it when it goes): a
// window that owns its controller lists it as its first base.
template <class C>
struct TOwnedController {
  explicit TOwnedController(std::shared_ptr<C> AController) : controller_(std::move(AController)) {}
  std::shared_ptr<C> controller_;
};

// The base of the program's windows that have a controller: a top-level Qt
// widget that attaches to its creator while it is built, runs its creation
// hooks in a fixed order, keeps its life state and detaches when it goes.
// Main thread, except GetHandle (any thread; never creates the window).
//
// Build a window with TSyncForm::Make<T>(controller) (or Make<T>() after
// SetCreator): the constructor chain runs, then the create notification
// (OnCreate, InitForm, SetControls, SetTranslation). A construction or create
// handler that raises detaches the window again and passes the failure on.
// A window is destroyed by Free (destroy notification first), by its close
// action caFree, or by the application at exit.
//
// A window that receives the program's messages opens its own window on the
// message bus (OpenMessages), which becomes its handle: the base follows
// the language change there for every such window (ChangeLanguage) and
// closes the bus window with the window.
class TSyncForm : public QWidget, public virtual ISyncForm {
 public:
  // Takes the pending creator (none without SetCreator).
  TSyncForm();
  explicit TSyncForm(ISyncFormController* Controller);
  ~TSyncForm() override;

  template <class T, class... A>
  static T* Make(A&&... args) {
    T* form = nullptr;
    if constexpr (sizeof...(A) == 0) {
      form = new T(TakePendingCreator());
    } else {
      form = new T(std::forward<A>(args)...);
    }
    form->CreateNotification();
    return form;
  }

  // The destroy notification (OnDestroy, detach), then the window goes.
  void Free();

  TSyncFormState SyncFormState() const { return FSyncFormState; }
  ISyncFormController* Controller() const { return FController; }

  // ISyncForm.
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override;
  void Hide() override;
  int ShowModal() override;
  // The result ShowModal answers; one other than 0 ends a modal showing.
  void SetModalResult(int Value);
  void Show() override;
  void Processing(bool /*InProcess*/) override {}
  // Ignored while the window is in the middle of a show or hide.
  void SetVisible(bool Value) override;
  bool IsFormVisible() override;
  WindowHandle GetHandle() override;
  void ForgetController(ISyncFormController* AController) override;

  // The window's own handlers.
  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  virtual void OnShow() {}
  virtual void OnHide() {}
  // The close handler's choice; caHide unless a window says otherwise.
  virtual TCloseAction OnClose() { return caHide; }

  void setVisible(bool visible) override;

 protected:
  // The handle a window with a bus window reports.
  void SetHandle(WindowHandle handle) { FHandle = handle; }
  // Opens the window's bus window and makes it the window's handle: a
  // language change (WM_CHANGE_LANGUAGE) goes to ChangeLanguage, every other
  // message to `handler` (answered 0 without one). Main thread, once.
  void OpenMessages(std::function<LResult(Message&)> handler = {});
  // The bus window goes before the window does (its handle is 0 again).
  void CloseMessages();
  // The language changed: the window shows its texts anew, unless it says
  // otherwise.
  virtual void ChangeLanguage() { SetTranslation(); }
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateNotification();
  void DestroyNotification();
  void SetController(ISyncFormController* Controller);

  ISyncFormController* FController = nullptr;
  TSyncFormState FSyncFormState = TSyncFormState::sfsCreating;
  std::atomic<WindowHandle> FHandle{0};
  WindowHandle FMessages = 0;  // the bus window OpenMessages opened
  bool FShowing = false;       // inside a show or hide
  bool FDestroyed = false;
  QEventLoop* FModalLoop = nullptr;
  int FModalResult = 0;
};

}  // namespace vexil
