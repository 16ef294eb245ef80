/*
 * Stands in for the main window with plain data. A setter writes one field of an entry in a map
 * keyed by control name, and the matching getter reads that field of the same entry, so both have
 * to spell the name alike. Short private helpers do the writing, one for each kind of field.
 * Operations with nothing to read back append a line to a call log instead, and some, such as the
 * page switch, leave both a state and a line. Tests drive the object through the form interface
 * and then look at the entries and the log.
 */
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app/mainwindow/IMainForm.h"

namespace vexil::test {

// What one control of the main window holds: its caption or text, the
// check of a box or menu item, the selected entry of a list.
struct TControlState {
  // Captions, edit contents and menu texts share this field; the control's name decides which is
  // meant.
  std::string text;
  bool checked = false;
  // Both this and enabled start as true, so a control that the design hides or disables needs an
  // explicit entry before anything reads it.
  bool visible = true;
  bool enabled = true;
  // -1 means nothing is chosen. The page control uses the field too: after SetActivePage(3) the
  // entry "pcMain" holds 3.
  int index = -1;
};

// The main window's controls as the controller tests' fake window keeps
// them (the tray menu, the account values, the preference controls): each
// control keeps what it was set to under its name in the form ("cbUseSSL",
// "miTStatus"), so the controller reads back what it wrote, and the
// operations that act on the window record their call as
// "Name(arguments)". Main thread. A limit text that is no integer raises
// EConvertError.
class TMainFormControls : public IMainForm {
 public:
  // The tray menu's status items are cut to this width of the window's
  // canvas.
  static constexpr int kMenuCaptionWidth = 350;

  // Tests read a fresh form and expect "64" in both speed edits, "udUMaxSpeed" and
  // "eProxyPassword" disabled and "cbUseIESettings" hidden, so a change to the starting state has
  // to keep these.
  TMainFormControls();

  // A control's state; a control never set shows the default state.
  const TControlState& Control(const std::string& Name) const;
  // Entries stand in call order. The log is returned by reference, so a reference kept across
  // further calls sees the lines they add; copy it to compare before and after.
  const std::vector<std::string>& Calls() const { return calls_; }

  // The result is callable: given a text it returns the width, in the same measure as
  // kMenuCaptionWidth.
  TTextMeasure GetCanvas() override;
  TWindowState GetWindowState() override { return windowState_; }
  void SendToBack() override { Record("SendToBack()"); }
  // Has to update windowState_ as well as the log: after wsMinimized, GetWindowState answers
  // wsMinimized and the log holds "ApplyWindowState(wsMinimized)".
  void ApplyWindowState(TWindowState State) override;
  // Owner and self are the same object here, so code that compares the two finds them equal. The
  // pointer is borrowed; the test keeps ownership of the form.
  ISyncForm* GetOwnerObject() override { return this; }
  ISyncForm* GetSelf() override { return this; }

  // The form hands out an identifier, not a widget. The controller can only pass it back, as it
  // does to ShowErrorHint, which logs it by name.
  TMainFormControl GetChangeButton() override { return TMainFormControl::bChange; }
  void SetApplyEnabled(bool Value) override { Enable({"bApply"}, Value); }
  void SetAccountNameText(const std::string& Text) override { SetText("lNameValue", Text); }
  void SetLastLoginText(const std::string& Text) override { SetText("lLastLoginValue", Text); }
  void SetExpirationDateCaption(const std::string& Text) override {
    SetText("lExpirationDateValue", Text);
  }
  void SetAccountTypeText(const std::string& Text) override { SetText("lAccountTypeValue", Text); }
  void SetComputerNameCaption(const std::string& Text) override { SetText("lComputerName", Text); }

  // Getters go through Control, which is const and so cannot add an entry to the map. Reading a
  // control that was never set gives the default and leaves the map as it was.
  bool GetPauseMenuChecked() override { return Control("miPauseSync").checked; }
  bool GetStatusMenuVisible() override { return Control("miTStatus").visible; }
  // One call moves two entries. Tests look each up by its own name, so a name dropped from the
  // list would keep its former visibility.
  void ShowVerifyMenuItem(bool Value) override { Show({"miTVerifyAcc", "miTVerifyDelim"}, Value); }
  void SetStatusMenuVisible(bool Value) override { Show({"miTStatus"}, Value); }
  void SetStatusMenuCaption(const std::string& Text) override { SetText("miTStatus", Text); }
  void SetUploadStatusMenuVisible(bool Value) override { Show({"miTUploadStatus"}, Value); }
  // The upload, download, error and other status texts are the ones shortened to
  // kMenuCaptionWidth. SetStatusMenuCaption above goes through plain SetText and keeps its text
  // whole, however long.
  void SetUploadStatusMenuText(const std::string& Text) override;
  void SetDownloadStatusMenuVisible(bool Value) override { Show({"miTDownloadStatus"}, Value); }
  void SetDownloadStatusMenuText(const std::string& Text) override;
  void SetErrorStatusMenuVisible(bool Value) override { Show({"miTErrorStatus"}, Value); }
  void SetErrorStatusMenuText(const std::string& Text) override;
  void SetOtherStatusMenuVisible(bool Value) override { Show({"miTOtherStatus"}, Value); }
  void SetOtherStatusMenuText(const std::string& Text) override;
  void SetOpenFolderMenuVisible(bool Value) override { Show({"miTOpenFolder"}, Value); }
  void SetLaunchCorvaneMenuVisible(bool Value) override { Show({"miTLaunchCorvane"}, Value); }
  void SetLastUpdatedFilesMenuVisible(bool Value) override { Show({"miLastUpdateFiles"}, Value); }
  void SetLastUpdatedFilesMenuCaption(const std::string& Text) override {
    SetText("miLastUpdateFiles", Text);
  }
  void ShowViewHistoryMenuItem(bool Value) override { Show({"miTViewHistory", "miN2"}, Value); }
  void ShowFreeSpaceMenuItem(bool Value) override { Show({"miTFreeSpace", "miN4"}, Value); }
  void SetFreeSpaceMenuEnabled(bool Value) override { Enable({"miTFreeSpace"}, Value); }
  void UpdateFreeSpaceMenuCaption() override;
  void SetPremiumFeaturesMenuVisible(bool Value) override { Show({"miTPremiumFeatures"}, Value); }
  void SetPauseMenuChecked(bool Value) override { Check("miPauseSync", Value); }
  void ShowPauseMenuItem(bool Value) override { Show({"miPauseSync", "miN5"}, Value); }
  void SetPauseMenuEnabled(bool Value) override { Enable({"miPauseSync"}, Value); }

  bool GetAuthenticateChecked() override { return Control("cbAuthenticate").checked; }
  std::string GetProxyServerValue() override { return Control("eProxyServer").text; }
  TMainFormControl GetProxyPortEdit() override { return TMainFormControl::eProxyPort; }
  std::string GetProxyPortValue() override { return Control("eProxyPort").text; }
  std::string GetProxyUserValue() override { return Control("eProxyUser").text; }
  std::string GetProxyPasswordValue() override { return Control("eProxyPassword").text; }
  bool GetShowBalloonHintState() override { return Control("cbShowBalloonHint").checked; }
  bool GetRunOnWinStartupState() override { return Control("cbRunOnWinStartup").checked; }
  bool GetUseSSLChecked() override { return Control("cbUseSSL").checked; }
  bool GetHandleScreenshotsState() override { return Control("cbHandleScreenshots").checked; }
  bool GetOpenFolderOnStartupState() override { return Control("cbOpenFolderOnStartup").checked; }
  bool GetUseProxyChecked() override { return Control("cbUseProxy").checked; }
  bool GetUToLimitSpeedChecked() override { return Control("cbUToLimitSpeed").checked; }
  TMainFormControl GetUMaxSpeedEdit() override { return TMainFormControl::eUMaxSpeed; }
  std::string GetUploadLimitValue() override { return Control("eUMaxSpeed").text; }
  TMainFormControl GetDMaxSpeedEdit() override { return TMainFormControl::eDMaxSpeed; }
  std::string GetDownloadLimitValue() override { return Control("eDMaxSpeed").text; }
  bool GetDToLimitSpeedChecked() override { return Control("cbDToLimitSpeed").checked; }
  int GetDeleteActionIndex() override { return Control("cbSync").index; }
  void SetShowBalloonHintState(bool Value) override { Check("cbShowBalloonHint", Value); }
  void SetRunOnWinStartupState(bool Value) override { Check("cbRunOnWinStartup", Value); }
  void SetUseSSLState(bool Value) override { Check("cbUseSSL", Value); }
  void SetHandleScreenshotsVisible(bool Value) override { Show({"cbHandleScreenshots"}, Value); }
  void SetHandleScreenshotsState(bool Value) override { Check("cbHandleScreenshots", Value); }
  void SetOpenFolderOnStartupVisible(bool Value) override {
    Show({"cbOpenFolderOnStartup"}, Value);
  }
  void SetOpenFolderOnStartupChecked(bool Value) override { Check("cbOpenFolderOnStartup", Value); }
  void SetUseProxyChecked(bool Value) override { Check("cbUseProxy", Value); }
  void SetProxyServerValue(const std::string& Value) override { SetText("eProxyServer", Value); }
  // The port is stored exactly as given, with no number check: "080" keeps its zero and "abc"
  // raises nothing here. Only the two speed limits are converted.
  void SetProxyPortValue(const std::string& Value) override { SetText("eProxyPort", Value); }
  // Covers the server and port edits, their labels and "cbAuthenticate". The user and password
  // controls form a separate group, switched by EnableProxyCredentials.
  void EnableProxyServerPort(bool Value) override;
  void EnableProxyCredentials(bool Value) override;
  void SetAuthenticateChecked(bool Value) override { Check("cbAuthenticate", Value); }
  void SetProxyUserValue(const std::string& Value) override { SetText("eProxyUser", Value); }
  void SetProxyPasswordValue(const std::string& Value) override {
    SetText("eProxyPassword", Value);
  }
  void SetUploadLimitState(bool Value) override { Check("cbUToLimitSpeed", Value); }
  // The text is normalised on the way in, so reading it back can differ from what was written:
  // "0128" returns as "128". When the text is refused, the earlier value has to remain.
  void SetUploadLimitValue(const std::string& Value) override { SetLimit("eUMaxSpeed", Value); }
  void EnableUploadLimit(bool Value) override;
  void SetDownloadLimitValue(const std::string& Value) override { SetLimit("eDMaxSpeed", Value); }
  void EnableDownloadLimit(bool Value) override;
  void SetDToLimitSpeedChecked(bool Value) override { Check("cbDToLimitSpeed", Value); }
  // Writes through State directly, as no helper covers the index. The number is not checked
  // against the entries of a list, since none are kept.
  void SetDeleteActionIndex(int Index) override { State("cbSync").index = Index; }

  // The flag appears in the log as "True" with a capital, which tests compare literally.
  void SetControlsEx(bool OnTranslation) override;
  void SetCurrLangInCB() override { Record("SetCurrLangInCB()"); }
  // Logged with the text first and then the control's name, for example "ShowErrorHint(Not a
  // number, eProxyPort)".
  void ShowErrorHint(const std::string& Text, TMainFormControl Control) override;
  void FindLangs() override { Record("FindLangs()"); }
  // The busy animation runs while checked; stopping it also stops the
  // unlink animation.
  void AnimateForm(bool Animate) override;
  // Reads the check of "anmMainLoadImage", so AnimateForm has to store its flag under exactly that
  // name.
  bool IsAnimated() override { return Control("anmMainLoadImage").checked; }
  void SetActivePage(int Page) override;

 protected:
  // Indexing the map creates a default entry on first use. A misspelt name therefore raises no
  // error but silently starts a second control. The returned reference stays valid when other
  // entries are added, because map nodes do not move.
  TControlState& State(const std::string& Name) { return controls_[Name]; }
  // Takes the finished line, arguments included. It is protected so that a derived form can add
  // lines of its own to the same sequence.
  void Record(const std::string& call) { calls_.push_back(call); }

 private:
  void Check(const std::string& Name, bool Value) { State(Name).checked = Value; }
  void SetText(const std::string& Name, const std::string& Text) { State(Name).text = Text; }
  void Show(std::initializer_list<const char*> Names, bool Value);
  void Enable(std::initializer_list<const char*> Names, bool Value);
  // A tray status item's caption, shortened to the menu's width.
  void SetMenuText(const std::string& Name, const std::string& Text);
  // The speed edit's text as its up-down's position.
  void SetLimit(const std::string& Edit, const std::string& Value);

  std::map<std::string, TControlState> controls_;
  std::vector<std::string> calls_;
  TWindowState windowState_ = TWindowState::wsNormal;
};

}  // namespace vexil::test
