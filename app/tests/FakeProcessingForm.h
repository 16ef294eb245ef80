/*
 * Lets the real progress controller run against windows that exist only in memory and logs what it
 * asks of them as short text lines. FakeProgressWindows registers the factories; when the
 * controller asks for its window, the registered function builds a fake one, whose constructor
 * calls straight back into the controller. From then on the window and the taskbar append to one
 * shared record, so a test can check the order of calls across both. The tray icon keeps its own
 * list instead.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/GUI.h"
#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "app/update/ProcessingController.h"
#include "foundation/InterfaceController.h"
#include "platform/MessageBus.h"

namespace vexil::test {

// A progress window that writes what it is asked into the test's record.
// It does on creation what the window does: a handle on the main loop whose
// messages go to the controller, then the controller's create handler.
class TFakeProcessingForm : public IProcessingForm {
 public:
  // The controller and the record are held by reference, so both must outlive the calls made on
  // this window. The handle is made before OnFormCreate, so the controller can already ask for it
  // there.
  TFakeProcessingForm(TProcessingController& owner, std::vector<std::string>& record,
                      std::function<void()> onDoFormCreate)
      : owner_(owner), record_(record), onDoFormCreate_(std::move(onDoFormCreate)) {
    handle_ = Bus().CreateWindow(MainLoop(), [this](Message& m) { return owner_.WindowProc(m); });
    owner_.OnFormCreate(this);
  }
  ~TFakeProcessingForm() override { Bus().DestroyWindow(handle_); }

  void ArrangeProcessingWindow() override {
    Add(std::string("arrange ") + (owner_.showProgress ? "with bar" : "without bar"));
  }
  void DoFormCreate() override {
    Add("frames");
    if (onDoFormCreate_) onDoFormCreate_();
  }
  void AfterFormCreate() override { ArrangeProcessingWindow(); }
  using ISyncForm::Processing;
  // The status goes into the record as its number: AShow true with a status of value 2 gives "busy
  // 2".
  void Processing(bool AShow, TProcessingFormStatus AStatus) override {
    Add(std::string(AShow ? "busy " : "done ") + std::to_string(static_cast<int>(AStatus)));
  }
  void SetProcessPosition(int AValue) override { Add("bar " + std::to_string(AValue)); }
  void BringToFront() override { Add("front"); }

  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override {
    // A second Close adds no line. The flag is set before the controller is told, so a Close made
    // from within FormClose returns here at once.
    if (closed) return;
    Add("close");
    closed = true;
    visible = false;
    owner_.FormClose();
    owner_.DetachForm(this);
  }
  void Hide() override { visible = false; }
  int ShowModal() override { return 0; }
  // Visibility is set before FormShow, so a controller that asks during that call sees a visible
  // window. Hide neither records nor tells the controller.
  void Show() override {
    Add("show");
    visible = true;
    owner_.FormShow();
  }
  void Processing(bool) override {}
  void SetVisible(bool Value) override { Value ? Show() : Hide(); }
  bool IsFormVisible() override { return visible; }
  WindowHandle GetHandle() override { return handle_; }

  bool closed = false;
  bool visible = false;

 private:
  void Add(const std::string& line) { record_.push_back(line); }
  TProcessingController& owner_;
  std::vector<std::string>& record_;
  std::function<void()> onDoFormCreate_;
  WindowHandle handle_ = 0;
};

class TBalloonTrayIcon : public TRecordingTrayIcon {
 public:
  void HideBalloonHint() override { calls.push_back("hide balloon"); }
};

// Only state changes reach the record; progress values and hints leave no line there.
class TRecordingTaskbar : public ITaskbarConnect {
 public:
  explicit TRecordingTaskbar(std::vector<std::string>& record) : record_(record) {}
  void SetProgressState(TTaskState AState) override {
    record_.push_back("taskbar " + std::to_string(static_cast<int>(AState)));
  }
  void SetVisible(bool) override {}
  void SetOverIconIndex(int) override {}
  void SetProgressValue(int) override {}
  void SetProgressValueMax(int) override {}
  void SetHint(const std::string&) override {}
  void SetShowThumbImage(bool) override {}

 private:
  std::vector<std::string>& record_;
};

// The progress window's controller and window class bound to fake windows
// (with a recording taskbar) from Bind (once the interface controller
// exists) until Unbind or the holder's end: what the windows are asked goes
// to `record`.
class FakeProgressWindows {
 public:
  FakeProgressWindows() = default;
  void Bind() {
    bound_ = true;
    TFormFactories& forms = InterfaceController()->Forms;
    forms.Bind<ITaskbarConnect>(kTaskbarConnect, [this]() -> std::shared_ptr<ITaskbarConnect> {
      return std::make_shared<TRecordingTaskbar>(record);
    });
    forms.Bind<ISyncFormController>(kProcessingController,
                                    []() -> std::shared_ptr<ISyncFormController> {
                                      return std::make_shared<TProcessingController>();
                                    });
    TSyncFormClasses::Register(kProcessingForm, [this](ISyncFormController* creator) {
      auto& owner = *static_cast<TProcessingController*>(creator);
      // The window joins the list only after its constructor, and so OnFormCreate, has finished.
      // It takes a copy of onDoFormCreate, so a hook set later does not reach it.
      windows.push_back(std::make_unique<TFakeProcessingForm>(owner, record, onDoFormCreate));
      return static_cast<ISyncForm*>(windows.back().get());
    });
  }
  void Unbind() {
    if (!std::exchange(bound_, false)) return;
    // The controller goes before the windows, so anything it calls on them while being freed still
    // finds them.
    FreeProcessingController();
    windows.clear();
    TSyncFormClasses::Register(kProcessingForm, nullptr);
  }
  ~FakeProgressWindows() { Unbind(); }
  FakeProgressWindows(const FakeProgressWindows&) = delete;
  FakeProgressWindows& operator=(const FakeProgressWindows&) = delete;

  std::vector<std::string> record;
  // Closed windows stay here until Unbind, so a test can still read their flags.
  std::vector<std::unique_ptr<TFakeProcessingForm>> windows;
  std::function<void()> onDoFormCreate;

 private:
  bool bound_ = false;
};

}  // namespace vexil::test
