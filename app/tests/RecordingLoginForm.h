/*
 * Stands in for the wizard's window in tests of TLoginController, so that they run without a real
 * one. What the controller sets lands in state and texts, and selected calls are also logged as
 * strings in calls. Where a real window would answer with an event, the fake calls the controller
 * back directly, inside the setter, so one controller call can nest several others before it
 * returns. A test drives it through Type, Show and Close and then reads the fields. The controller
 * is held by reference and must outlive the form.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/login/LoginController.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil::test {

// The wizard window as its controller sees it: keeps what the controller
// set (texts, shown and enabled states, the page), records every call in
// order, and behaves as the window does where the controller relies on it:
// SetActivePage runs the page entry, a changed edit runs the typing rule of
// its page, hiding Next or Finish disables it, Show runs the show handler
// and Close asks the close query and then goes as the window goes. Its
// handle is a window on the program's main loop that keeps what it receives
// and, as the window does, hands a worker's busy state (0x0401) to the
// controller.
class TRecordingLoginForm : public ILoginForm {
 public:
  // The handle is created first, so it is already valid when the controller receives the form.
  // Calls logged while attaching and creating are dropped, so a test's log starts empty, but state
  // and texts keep whatever the controller set in that phase.
  explicit TRecordingLoginForm(TLoginController& controller) : controller_(controller) {
    handle_ = Bus().CreateWindow(MainLoop(), [this](Message& m) {
      messages.push_back(m);
      if (m.msg == WM_PROCESSING_STATUS) {
        // A non-zero lParam means busy, and the low byte of wParam is the status: a wParam of
        // 0x0103 gives status 3.
        controller_.Processing(m.lParam != 0, static_cast<TProcessingFormStatus>(m.wParam & 0xFF));
      }
      return LResult{0};
    });
    controller_.AttachForm(this);
    controller_.OnFormCreate(this);
    calls.clear();
  }
  ~TRecordingLoginForm() override {
    // Close has already detached the form once it went through, so the destructor detaches it only
    // when that did not happen. The window must go here as well, because its handler captures
    // this.
    if (!closed) controller_.DetachForm(this);
    Bus().DestroyWindow(handle_);
  }

  // What was shown where, as the window keeps it.
  struct TState {
    int page = 0;
    bool visible = false, enabled = true, pageEnabled = true;
    // These defaults are in place before the constructor's body runs, so OnFormCreate may already
    // have changed them when a test first looks.
    bool back = false, backEnabled = true, next = true, nextEnabled = true;
    bool finish = false, finishEnabled = false, resend = false, split = true, noAccount = true;
    bool openFolder = true, searchMedia = false, searchMediaVisible = true;
    bool processingVisible = false, animating = false, remindVisible = false;
    bool remindButton = false, testTimer = true;
    std::string error, processing, counter, previousInstall;
    int wizardPage = 0;
    // A key appears only once its setter was called, and setting one choice does not clear the
    // others as a radio group would. A test that needs the exclusive choice has to look at each
    // key.
    std::map<std::string, bool> choices;
  };
  TState state;
  std::map<std::string, std::string> texts;
  std::vector<std::string> calls;
  std::vector<Message> messages;
  bool closed = false;

  // Hands out the log and empties it, so each call returns just what was logged since the previous
  // one.
  std::vector<std::string> Calls() { return std::exchange(calls, {}); }
  // The user types into an edit: the window's change handler follows.
  void Type(const std::string& edit, const std::string& text) {
    // The text is stored before the handler runs, because the controller reads it back through the
    // getters while handling the change.
    texts[edit] = text;
    Changed(edit);
  }

  // ISyncForm.
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override { calls.push_back("SetTranslation"); }
  void Close() override {
    calls.push_back("Close");
    // The attempt is logged even when it is refused or the form is already closed. The flag is set
    // before OnFormDestroy, so a Close nested in that handler stops here and the form is not
    // detached twice.
    if (closed || !controller_.OnCloseQuery()) return;
    closed = true;
    state.visible = false;
    controller_.OnFormDestroy();
    controller_.DetachForm(this);
  }
  void Hide() override { state.visible = false; }
  int ShowModal() override { return 0; }
  void Show() override {
    calls.push_back("Show");
    // Set before the show handler, so a controller that asks for visibility inside it is told
    // true.
    state.visible = true;
    controller_.OnFormShow();
  }
  void Processing(bool) override {}
  void SetVisible(bool Value) override { state.visible = Value; }
  bool IsFormVisible() override { return state.visible; }
  WindowHandle GetHandle() override { return handle_; }

  // ILoginForm.
  void SetErrorText(const std::string& Value) override {
    state.error = Value;
    calls.push_back("SetErrorText(" + Value + ")");
  }
  void ArrangeControls(bool AReArrange) override {
    calls.push_back(AReArrange ? "ArrangeControls(true)" : "ArrangeControls(false)");
  }
  void SetActivePage(TLoginFormPage APage) override {
    // The page is stored and logged before the page entry runs. GetActivePageIndex therefore
    // already returns the new page there, and whatever the entry logs follows this call in the
    // log.
    state.page = static_cast<int>(APage);
    calls.push_back("SetActivePage(" + std::to_string(state.page) + ")");
    controller_.OnLoginPageChange();
  }
  int GetActivePageIndex() override { return state.page; }
  void SetBackButtonVisible(bool Value) override { state.back = Value; }
  void SetResendConfirmationVisible(bool Value) override { state.resend = Value; }
  // An edit that was never set reads as an empty string; the lookup adds an empty entry to texts
  // as it does so.
  std::string GetLoginText() override { return texts["login"]; }
  // Takes the same path as a user's typing, so the controller's change handler runs for its own
  // assignments too, even when the text stays the same.
  void SetLoginText(const std::string& Value) override { Type("login", Value); }
  WindowHandle GetLoginHandle() override { return 0; }
  void SetComputerName(const std::string& Value) override { texts["computer"] = Value; }
  void SetNextButtonEnabled(bool Value) override { state.nextEnabled = Value; }
  void SetNextButtonVisible(bool Value) override {
    state.next = Value;
    // Showing the button again does not enable it: after hiding, SetNextButtonEnabled(true) is
    // needed too.
    if (!Value) state.nextEnabled = false;
  }
  std::string GetPasswordText() override { return texts["password"]; }
  void SetPasswordText(const std::string& Value) override { Type("password", Value); }
  std::string GetComputerName() override { return texts["computer"]; }
  void SetSplitPanelVisible(bool Value) override { state.split = Value; }
  std::string GetSignUpEmailText() override { return texts["email"]; }
  void SetSignUpEmailText(const std::string& Value) override { Type("email", Value); }
  std::string GetSignUpPasswordText() override { return texts["signUpPassword"]; }
  void SetSignUpPasswordText(const std::string& Value) override { Type("signUpPassword", Value); }
  std::string GetFirstNameText() override { return texts["first"]; }
  void SetFirstNameText(const std::string& Value) override { Type("first", Value); }
  std::string GetLastNameText() override { return texts["last"]; }
  void SetLastNameText(const std::string& Value) override { Type("last", Value); }
  std::string GetFolderLocationText() override { return texts["folder"]; }
  std::string GetMissingFolderLocationText() override { return texts["missing"]; }
  // Stored without a change handler, unlike the login and sign-up edits.
  void SetFolderLocationText(const std::string& Value) override { texts["folder"] = Value; }
  void SetMissingFolderLocationText(const std::string& Value) override { texts["missing"] = Value; }
  void SetToDefaultFolder(bool Value) override { state.choices["defaultFolder"] = Value; }
  void SetToAllFolders(bool Value) override { state.choices["allFolders"] = Value; }
  void SetToStandard(bool Value) override { state.choices["standard"] = Value; }
  void SetToLogin(bool Value) override { state.choices["login"] = Value; }
  void SetToRestore(bool Value) override { state.choices["restore"] = Value; }
  void SetFinishButtonEnabled(bool Value) override { state.finishEnabled = Value; }
  bool GetFinishButtonEnabled() override { return state.finishEnabled; }
  void SetFinishButtonVisible(bool Value) override {
    state.finish = Value;
    // The same rule as for Next: hiding also disables, showing leaves the enabled state as it is.
    if (!Value) state.finishEnabled = false;
  }
  bool GetOpenFolderChecked() override { return state.openFolder; }
  bool GetSearchMediaChecked() override { return state.searchMedia; }
  void SetSearchMediaChecked(bool Value) override { state.searchMedia = Value; }
  void SetBackButtonEnabled(bool Value) override { state.backEnabled = Value; }
  void ArrangeComputerNameRow(TLoginFormPage APage) override {
    calls.push_back("ArrangeComputerNameRow(" + std::to_string(static_cast<int>(APage)) + ")");
  }
  void SetPreviousInstallText(const std::string& Value) override { state.previousInstall = Value; }
  void SetPageCounterText(const std::string& Value) override { state.counter = Value; }
  void ShowWizardPage(int APage) override { state.wizardPage = APage; }
  void SetSearchMediaVisible(bool Value) override { state.searchMediaVisible = Value; }
  void SetRemindPasswordVisible(bool Value) override { state.remindVisible = Value; }
  std::string GetRemindPasswordEmailText() override { return texts["remind"]; }
  void SetRemindPasswordEmailText(const std::string& Value) override {
    texts["remind"] = Value;
    // The button follows the address: an empty one disables it, any other text enables it, until
    // SetRemindPasswordButtonEnabled overrides that.
    state.remindButton = !Value.empty();
  }
  void SetRemindPasswordButtonEnabled(bool Value) override { state.remindButton = Value; }
  void LoginSetFocus() override { calls.push_back("LoginSetFocus"); }
  void FirstNameSetFocus() override { calls.push_back("FirstNameSetFocus"); }
  void RemindPasswordEmailSetFocus() override { calls.push_back("RemindPasswordEmailSetFocus"); }
  void StartAnimate() override { state.animating = true; }
  void StopAnimate() override { state.animating = false; }
  void SetProcessingStatusVisible(bool Value) override { state.processingVisible = Value; }
  void SetProcessingStatusText(const std::string& Value) override { state.processing = Value; }
  void ResetProcessingStatusColor() override {}
  void SetLoginPageEnabled(bool Value) override { state.pageEnabled = Value; }
  void SetEnabled(bool Value) override { state.enabled = Value; }
  void SetNoAccountVisible(bool Value) override { state.noAccount = Value; }
  // Unlike SetActivePage, this changes the page without running the controller's page entry.
  void SetActivePageIndex(int Value) override {
    state.page = Value;
    calls.push_back("SetActivePageIndex(" + std::to_string(Value) + ")");
  }
  bool GetNextButtonEnabled() override { return state.nextEnabled; }
  void DisableTestTimer() override { state.testTimer = false; }
  bool GetVisible() override { return state.visible; }

 private:
  // Routes an edit's name to its page's handler. Names outside these two groups, such as "remind"
  // or "computer", reach no handler, so typing into them only stores the text.
  void Changed(const std::string& edit) {
    if (edit == "login" || edit == "password") controller_.OnLoginChange();
    if (edit == "email" || edit == "signUpPassword" || edit == "first" || edit == "last") {
      controller_.OnSignUpEmailChange();
    }
  }

  TLoginController& controller_;
  WindowHandle handle_ = 0;
};

}  // namespace vexil::test
