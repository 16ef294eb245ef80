/*
 * Stands in for the main window in controller tests, on top of TMainFormControls, which keeps the
 * ordinary controls. Life-cycle and timer calls go as strings into a record the test owns, so
 * their order can be compared with whatever else the test writes there. Status lines and flags are
 * plain fields that the setters fill and the getters read back. Messages to the handle go through
 * a loop owned by the form, so posted ones wait until the test runs that loop through Messages.
 */
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/tests/MainFormControls.h"
#include "platform/MessageBus.h"

namespace vexil::test {

// The main window as the controller sees it: the calls of its life cycle and
// timers recorded as "form:Name" into the test's record, the status lines
// and the account page kept as they were set (also the timers' state), the
// other controls as the window keeps them, its handle a window on a loop of
// the test that keeps the messages it receives.
class TRecordingMainForm : public TMainFormControls {
 public:
  // What a label shows.
  struct TLine {
    std::string text;
    bool visible = false;
  };

  // The record is kept by reference and must outlive the form, so a fixture has to declare it
  // first. The loop is a member and thus exists before the window is created on it.
  explicit TRecordingMainForm(std::vector<std::string>& record) : record_(record) {
    handle_ = Bus().CreateWindow(loop_, [this](Message& m) {
      messages.push_back(m);
      return LResult{0};
    });
  }
  // The handler captures this and writes to messages, so the window is destroyed here, while the
  // loop and the list still exist.
  ~TRecordingMainForm() override { Bus().DestroyWindow(handle_); }

  void InitForm() override { Record("InitForm"); }
  void SetControls() override { Record("SetControls"); }
  void SetTranslation() override { Record("SetTranslation"); }
  void Close() override { Record("Close"); }
  void Hide() override { Record("Hide"); }
  int ShowModal() override { return 0; }
  void Show() override { Record("Show"); }
  void Processing(bool) override {}
  void SetVisible(bool) override {}
  // A controller that asks is told the window is hidden, whatever Show or SetVisible did before.
  bool IsFormVisible() override { return false; }
  WindowHandle GetHandle() override { return handle_; }
  void SetFolderStatusTimerEnabled(bool v) override { Record("FolderStatusTimer", v); }
  // Keeps the latest state for a direct check and also logs the switch, so turning it on adds
  // "form:ActiveStatusTimer(True)".
  void SetActiveStatusTimerEnabled(bool v) override {
    activeStatusTimer = v;
    Record("ActiveStatusTimer", v);
  }
  void SetAvgSpeedTimerEnabled(bool v) override {
    avgSpeedTimer = v;
    Record("AvgSpeedTimer", v);
  }
  // Only the latest interval is kept, while the switching below is kept as a list. Neither goes
  // into the shared record, so their order against other calls cannot be seen there.
  void SetSiteHistoryTimerInterval(int ms) override { historyInterval = ms; }
  void SetSiteHistoryTimerEnabled(bool v) override { historyEnabled.push_back(v); }
  void SetExpandFreeSpaceVisible(bool v) override { Record("ExpandFreeSpaceVisible", v); }
  void ShowAccountStatus(bool joined) override { Record("ShowAccountStatus", joined); }
  void FillSpaceBar(bool v) override { Record("FillSpaceBar", v); }
  // The account values and the whole-window calls are kept by the window's
  // controls and also recorded in their order.
  void SetAccountNameText(const std::string& text) override {
    // The base stores the text first, so the control already holds it when the entry appears. The
    // text "Ann" is logged as "form:AccountName=Ann".
    TMainFormControls::SetAccountNameText(text);
    Record("AccountName=" + text);
  }
  void SetComputerNameCaption(const std::string& text) override {
    TMainFormControls::SetComputerNameCaption(text);
    Record("ComputerName=" + text);
  }
  void SetLastLoginText(const std::string& text) override {
    TMainFormControls::SetLastLoginText(text);
    Record("LastLogin=" + text);
  }
  void SetExpirationDateCaption(const std::string& text) override {
    TMainFormControls::SetExpirationDateCaption(text);
    Record("ExpirationDate=" + text);
  }
  void SetAccountTypeText(const std::string& text) override {
    TMainFormControls::SetAccountTypeText(text);
    Record("AccountType=" + text);
  }
  void FindLangs() override {
    TMainFormControls::FindLangs();
    Record("FindLangs");
  }
  void SetControlsEx(bool v) override {
    TMainFormControls::SetControlsEx(v);
    Record("SetControlsEx", v);
  }

  void ShowHistoryLink(bool v) override { historyLink = v; }
  void EnableAccountPage(bool v) override { accountPage = v; }
  void SetFolderPathText(const std::string& text) override { folderPath = text; }
  void SetChangeButtonVisible(bool v) override { changeButton = v; }
  void SetUnlinkVisible(bool v) override { unlink = v; }
  void EnableUnlink(bool v) override { unlinkEnabled = v; }
  void ShowSFolderStatus(bool linked) override { Record("ShowSFolderStatus", linked); }
  void AnimateUnlink() override { Record("AnimateUnlink"); }
  void AnimateMoveSFolder() override { Record("AnimateMoveSFolder"); }
  // The status getters return what was last set, so a controller that compares old and new text
  // before updating sees its own earlier values.
  bool GetUploadStatusVisible() override { return upload.visible; }
  std::string GetUploadStatusText() override { return upload.text; }
  bool GetDownloadStatusVisible() override { return download.visible; }
  std::string GetDownloadStatusText() override { return download.text; }
  bool GetErrorStatusVisible() override { return error.visible; }
  std::string GetErrorStatusText() override { return error.text; }
  bool GetOtherStatusVisible() override { return other.visible; }
  std::string GetOtherStatusText() override { return other.text; }
  bool GetProcessingStatusVisible() override { return processing.visible; }
  std::string GetProcessingStatusText() override { return processing.text; }
  std::string GetFolderStatusRecord() override { return folderStatus.text; }
  void SetUploadStatusVisible(bool v) override { upload.visible = v; }
  void SetDownloadStatusVisible(bool v) override { download.visible = v; }
  void SetErrorStatusVisible(bool v) override { error.visible = v; }
  void SetOtherStatusVisible(bool v) override { other.visible = v; }
  // The value and the count are updated before the hook runs, so a test's hook sees the new state.
  // The count rises even when the same text is set again, which lets a test notice needless
  // updates. An empty hook is skipped.
  void SetFolderStatusRecord(const TLabelData& value) override {
    folderStatus = value;
    ++folderStatusShown;
    if (OnFolderStatusShown) OnFolderStatusShown();
  }
  void SetAnalyzeProgressVisible(bool v) override { analyze.visible = v; }
  void SetAnalyzeProgressText(const std::string& text) override { analyze.text = text; }
  void SetMoveProgressVisible(bool v) override { move.visible = v; }
  void SetMoveProgressCaption(const std::string& text) override { move.text = text; }
  void ShowFolderStatusPanel(bool v) override { folderStatusPanel = v; }
  void SetProcessingStatusCaption(const std::string& text) override { processing.text = text; }
  void SetProcessingStatusVisible(bool v) override { processing.visible = v; }
  void AnimateForm(bool v) override { animated = v; }
  bool IsAnimated() override { return animated; }
  // The two parts are joined with nothing between them, so any space must come from the caller.
  // Visibility is not touched: a caption can be set on a hidden line.
  void SetUploadStatusCaption(const std::string& a, const std::string& b) override {
    upload.text = a + b;
  }
  void SetDownloadStatusCaption(const std::string& a, const std::string& b) override {
    download.text = a + b;
  }
  void SetOtherStatusCaption(const std::string& a, const std::string& b) override {
    other.text = a + b;
  }
  void SetErrorStatusCaption(const std::string& a, const std::string& b) override {
    error.text = a + b;
  }
  // Joins the visible lines in the fixed order upload, download, other, error, which differs from
  // the order of the fields. Each is preceded by a line break, so the result starts with one:
  // upload "5 files" and error "Failed" give "\r\n5 files\r\nFailed". A visible line with empty
  // text still adds its break, and with none visible the result is empty.
  std::string ValignStatuses() override {
    std::string text;
    for (const TLine* line : {&upload, &download, &other, &error}) {
      if (line->visible) text += "\r\n" + line->text;
    }
    return text;
  }
  // The user types into an edit, whatever the text.
  void Type(const std::string& edit, const std::string& text) { State(edit).text = text; }
  // The space gauge's left text, which the free-space item copies.
  void SetGaugeText(const std::string& text) { State("gSpace").text = text; }

  // The text of a line when it is visible, else empty.
  static std::string Shown(const TLine& line) { return line.visible ? line.text : std::string(); }

  // Runs the loop first, so messages posted up to now are included. The result is a copy and the
  // list is not cleared, so later calls return the earlier messages again; a test that counts new
  // ones must clear the field itself.
  std::vector<Message> Messages() {
    loop_.ProcessPending();
    return messages;
  }
  std::vector<Message> messages;
  int historyInterval = 0;
  std::vector<bool> historyEnabled;
  bool activeStatusTimer = false;
  bool avgSpeedTimer = false;

  // Text and visibility are independent in each line, so hiding one keeps its text; Shown gives
  // the two combined.
  TLine upload, download, error, other, processing, analyze, move;
  TLabelData folderStatus;
  int folderStatusShown = 0;  // how often the folder's status line was set
  std::function<void()> OnFolderStatusShown;
  // The change and unlink controls start as shown and enabled, so a test that expects them on
  // should first make sure that something switched them off.
  bool historyLink = false, accountPage = false, changeButton = true, unlink = true;
  bool unlinkEnabled = true, folderStatusPanel = true, animated = false;
  std::string folderPath;

 private:
  void Record(const std::string& call) { record_.push_back("form:" + call); }
  // Adds the value to the name and passes it on to the overload above, which puts "form:" in
  // front.
  void Record(const std::string& call, bool v) { Record(call + (v ? "(True)" : "(False)")); }
  std::vector<std::string>& record_;
  MessageLoop loop_;
  WindowHandle handle_ = 0;
};

}  // namespace vexil::test
