/*
 * Gives lower layers the objects that higher layers implement, and carries their window messages,
 * dialogs and tray changes. The Create...Instance methods pass a bound factory to Produce, which
 * calls the binding and logs an empty result. The constructor binds the thread manager itself; the
 * other factories give nothing until their layer has bound them, so binding has to come before the
 * first request. Message sends from a thread that does not handle the window go through
 * WaitForMainThread.
 */
#include "foundation/InterfaceController.h"

#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MainThreadWait.h"
#include "foundation/ThreadMng.h"

namespace vexil {
namespace {

// Without a log the text is dropped. Exceptions are swallowed because one leaving a noexcept
// function would end the program.
void LogText(const std::string& text) noexcept {
  try {
    if (TLog* log = gLog.Get()) {
      log->AddText(text, "<no>", true);
    }
  } catch (...) {
  }
}

// Runs a factory binding. With a log context a failing constructor is logged
// and gives nothing; without one its exception goes to the caller. An empty
// result is reported once under the interface's name.
template <class I, class... Args>
std::shared_ptr<I> Produce(const TInterfaceFactory<I, Args...>& factory, const char* name,
                           const char* context, Args... args) {
  std::shared_ptr<I> made;
  if (context) {
    try {
      made = factory.Make(args...);
    } catch (...) {
      LogCaught(context);
    }
  } else {
    made = factory.Make(args...);
  }
  // With a context, a constructor that throws leaves two log entries, the exception and this line.
  // Without one the exception has already left the function, so this line then stands for a
  // missing binding or a binding that returned nothing.
  if (!made) {
    LogText(std::string("Interface '") + name + "' not supported");
  }
  return made;
}

}  // namespace

// Call it inside a catch block, since it records the exception being handled there.
void LogCaught(const std::string& context, const std::string& addOn) noexcept {
  try {
    if (TLog* log = gLog.Get()) {
      log->AddCurrentException(context, addOn, true);
    }
  } catch (...) {
  }
}

TInterfaceController::TInterfaceController() {
  ThreadMngs.Bind([] { return std::make_shared<TThreadMng>(); });
}

TInterfaceController::~TInterfaceController() = default;

void TInterfaceController::LogUnsupported(const std::string& Name) noexcept {
  // Joining the strings allocates and can throw, so it has to happen inside the try as well.
  try {
    LogText("Interface '" + Name + "' not supported");
  } catch (...) {
  }
}

std::shared_ptr<IOverlayIcon> TInterfaceController::CreateOverlayIconInstance(
    const std::string& Name) {
  // The template arguments are spelled out because deduction would find const std::string& from
  // the factory but std::string from Name, and fail.
  return Produce<IOverlayIcon, const std::string&>(
      OverlayIcons, "IOverlayIcon", "TInterfaceController.CreateOverlayIconInstance", Name);
}

std::shared_ptr<IPNGMessageForm> TInterfaceController::CreatePNGMessageFormInstance() {
  return Produce(PNGMessageForms, "IPNGMessageForm", nullptr);
}

std::shared_ptr<IPNGMessageFormWithDir>
TInterfaceController::CreatePNGMessageFormWithDirInstance() {
  return Produce(PNGMessageFormsWithDir, "IPNGMessageFormWithDir", nullptr);
}

std::shared_ptr<IFonts> TInterfaceController::CreateFontsInstance() {
  return Produce(FontSets, "IFont", nullptr);
}

std::shared_ptr<IFolderMonitor> TInterfaceController::CreateFolderMonitorInstance(
    TSyncFolder* FSFolder) {
  return Produce<IFolderMonitor, TSyncFolder*>(FolderMonitors, "IFolderMonitor",
                                               "TInterfaceController.CreateFolderMonitorInstance",
                                               FSFolder);
}

std::shared_ptr<IRegistry> TInterfaceController::CreateRegistryInstance() {
  return Produce(Registries, "IRegistry", nullptr);
}

std::shared_ptr<IThreadMng> TInterfaceController::CreateThreadMngInstance() {
  return Produce(ThreadMngs, "IThreadMng", nullptr);
}

WindowHandle TInterfaceController::MainHandle() const {
  const auto window = MainWindow.Get();
  return window ? window->GetHandle() : 0;
}

bool TInterfaceController::PostMessage(WindowHandle Handle, std::uint32_t Msg, WParam HighParam,
                                       LParam LowParam, std::any Payload) {
  // A failure becomes false here, whereas SendMessage lets exceptions through to its caller.
  try {
    return Bus().PostMessage(Handle, Msg, HighParam, LowParam, std::move(Payload));
  } catch (...) {
    LogCaught("TInterfaceController.PostMessage");
    return false;
  }
}

LResult TInterfaceController::SendMessage(WindowHandle Handle, std::uint32_t Msg, WParam HighParam,
                                          LParam LowParam, std::any Payload) {
  if (Bus().HandledOnCallingThread(Handle)) {
    return Bus().SendMessage(Handle, Msg, HighParam, LowParam, std::move(Payload));
  }
  LResult answer = 0;
  // The lambda uses this call's locals by reference and moves Payload away, so it relies on
  // running at most once and on the wait not returning before it has finished.
  WaitForMainThread(
      [&] { answer = Bus().SendMessage(Handle, Msg, HighParam, LowParam, std::move(Payload)); });
  return answer;
}

namespace {

int RunDialog(const char* context, bool& DontAskFlag, TDontShowList*& lDontShow,
              const TMessageDialogRequest& Request) {
  // Both outputs are set before the try, so the caller can read them even when the dialog fails
  // and the answer is mrNone.
  DontAskFlag = false;
  lDontShow = &DontShowList();
  try {
    return ShowMessageDialog(Request, DontAskFlag);
  } catch (...) {
    LogCaught(context);
    return mrNone;
  }
}

}  // namespace

int TInterfaceController::MessageDlgExTHREAD(bool& DontAskFlag, TDontShowList*& lDontShow,
                                             const TMessageDialogRequest& Request) {
  return RunDialog("TInterfaceController.MessageDlgExT", DontAskFlag, lDontShow, Request);
}

int TInterfaceController::MessageDlgEx(bool& DontAskFlag, TDontShowList*& lDontShow,
                                       const TMessageDialogRequest& Request) {
  return RunDialog("TInterfaceController.MessageDlgEx", DontAskFlag, lDontShow, Request);
}

// The application window moves opposite to the tray icon: ShowTrayIcon hides it and HideTrayIcon
// shows it. While the main form is visible, both leave it alone.
void TInterfaceController::ShowTrayIcon() {
  const auto window = MainWindow.Get();
  if (window && !window->MainFormVisible()) {
    window->HideApplicationWindow();
  }
}

void TInterfaceController::HideTrayIcon() {
  const auto window = MainWindow.Get();
  if (window && !window->MainFormVisible()) {
    window->ShowApplicationWindow();
  }
}

void TInterfaceController::WaitForStartSQueue() {
  // An event already set returns at once with no stop check. If it is set after 250 ms, two slices
  // run out with a check after each, and the third wait ends early.
  while (!_StartSQueueEvent.WaitFor(std::chrono::milliseconds(100))) {
    CheckExit(true);
  }
}

void CreateInterfaceController() {
  // A second call keeps the existing controller and its bindings. After FreeInterfaceController a
  // new one starts with just the thread manager bound, so the layers must bind theirs again.
  if (!gInterfaceController.Get()) {
    gInterfaceController.Set(std::make_unique<TInterfaceController>());
  }
}

void FreeInterfaceController() noexcept {
  gInterfaceController.Free();
}

}  // namespace vexil
