// The password change against the stand-in service, on the offscreen
// platform.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/controller/SecondaryWindows.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "serverapi/MyWeb.h"
#include "windows/changepassword/ChangePassword.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtInput.h"
#include "windows/tests/ServiceWindowTest.h"

namespace vexil::test {
namespace {

class ChangePasswordWindowTest : public ServiceWindowTest {
 protected:
  ChangePasswordWindowTest() {
    RegisterChangePasswordForm();
    // An account whose password the user knows, kept as the saved sign-in.
    user = "pw" + login;
    Service().CreateAccount(user, TMyProc::passwordToMD5(kOld));
    account->FLogin = user;
    account->password = TMyProc::passwordToMD5(kOld);
    userOptions->Path = sandbox.Dir("home/.local/share/Vexil/" + user).string();
    userOptions->Login = user;
    userOptions->Password = account->password;
    userOptions->RememberMe = true;
    Make();
  }

  // Makes and shows the window as the tray menu's command does.
  void Make() {
    window = InterfaceController()->CreateFormInstance<IModalWindow>(kChangePasswordForm);
    form = dynamic_cast<TfChangePassword*>(window.get());
    form->show();
    Pump();
  }

  static void Type(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    PressKey(edit, Qt::Key_Shift);  // a key press in the field
    edit->setText(QString::fromStdString(text));
  }
  void Enter(const std::string& current, const std::string& fresh, const std::string& repeated) {
    Type(form->Current(), current);
    Type(form->NewPassword(), fresh);
    Type(form->Repeated(), repeated);
  }
  void Ok() {
    form->Ok()->click();
    ASSERT_TRUE(PumpUntil([this] { return !form->Overlay()->On(); }));
  }
  static std::string Shown(QLabel* label) { return label->text().toStdString(); }
  static std::string T(const char* key) { return TranslatedText("ChangePasswordForm", key); }

  static constexpr const char* kOld = "old secret";
  std::string user;
  std::shared_ptr<IModalWindow> window;
  TfChangePassword* form = nullptr;
};

// Entries the window refuses before it sends anything, with the error it
// shows and the state its grab is named by.
struct TRefusedEntry {
  const char* current;
  const char* fresh;
  const char* repeated;
  const char* error;
  const char* state;
};
constexpr TRefusedEntry kRefusedEntries[] = {
    {"wrong", "new one", "new one", "curMismatch", "cur-mismatch"},
    {"old secret", "new one", "new two", "confMismatch", "conf-mismatch"},
    {"old secret", "", "", "newpswEmpty", "new-empty"},
};

TEST_F(ChangePasswordWindowTest, EntriesAreCheckedBeforeAnythingIsSent) {
  EXPECT_EQ(form->windowTitle().toStdString(), T("formCaption"));
  EXPECT_EQ(Events(), std::vector<std::string>{"Change password"});
  EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", GrabState("empty")));
  for (const TRefusedEntry& c : kRefusedEntries) {
    Enter(c.current, c.fresh, c.repeated);
    EXPECT_TRUE(form->Ok()->isEnabled());
    form->Ok()->click();
    EXPECT_EQ(Shown(form->Error()), T(c.error));
    EXPECT_FALSE(form->Ok()->isEnabled()) << "until the next key";
    EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", GrabState(c.state)));
    PressKey(form->Current(), Qt::Key_End);
    EXPECT_TRUE(form->Ok()->isEnabled());
    EXPECT_EQ(Shown(form->Error()), "");
  }
  EXPECT_EQ(Calls("changePassword"), 0u);

  // Leaving a new field with a differing repetition says so at once.
  Type(form->NewPassword(), "abc");
  Type(form->Repeated(), "abd");
  form->Current()->setFocus();
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(form->Repeated(), &out);
  EXPECT_EQ(Shown(form->Error()), T("confMismatch"));
  EXPECT_FALSE(form->Ok()->isEnabled());
}

TEST_F(ChangePasswordWindowTest, TheServiceTakesTheNewPasswordAndTheSavedSignInFollows) {
  const std::string fresh = "new säcret with spaces";
  Enter(kOld, fresh, fresh);
  dialogs.Answer(mrOk);
  Ok();
  const std::string form5 = TMyProc::passwordToMD5(fresh);
  EXPECT_EQ(account->password.Get(), form5);
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_EQ(dialogs.Last().text, T("pswChanged"));
  EXPECT_EQ(form->result(), QDialog::Accepted) << "closed after the message";
  EXPECT_FALSE(form->isVisible());
  // A fresh sign-in with the new form works.
  EXPECT_EQ(AcquireMyWeb()->login(true), "");
  // The next start signs in from the options file.
  TUserOptions stored;
  stored.Path = userOptions->Path;
  stored.Load();
  EXPECT_EQ(stored.Password, form5);
}

TEST_F(ChangePasswordWindowTest, ARefusalIsShownAndTheWindowStays) {
  Service().ScriptFault("changePassword", "fault", 1, "The password is too short");
  Enter(kOld, "x", "x");
  Ok();
  EXPECT_EQ(Shown(form->Error()), "The password is too short");
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(account->password.Get(), TMyProc::passwordToMD5(kOld));
  EXPECT_EQ(userOptions->Password, TMyProc::passwordToMD5(kOld));
}

TEST_F(ChangePasswordWindowTest, WhileTheChangeRunsTheWindowStaysAndALanguageChangeEmptiesIt) {
  Service().ScriptFault("changePassword", "delay", 1, "", 1500);
  Enter(kOld, "later", "later");
  form->Ok()->click();
  Pump();
  ASSERT_TRUE(form->Overlay()->On());
  EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", GrabState("busy")));
  PressKey(form, Qt::Key_Escape);
  Pump();
  EXPECT_TRUE(form->isVisible()) << "no Cancel while the change runs";
  dialogs.Answer(mrOk);
  ASSERT_TRUE(PumpUntil([this] { return !form->Overlay()->On(); }));
  EXPECT_FALSE(form->isVisible());

  form->show();
  Enter(kOld, "typed", "typed");
  Bus().BroadcastMessage(WM_CHANGE_LANGUAGE, 0, 0);
  Pump();
  EXPECT_TRUE(form->Current()->text().isEmpty());
  EXPECT_TRUE(form->NewPassword()->text().isEmpty());
  EXPECT_TRUE(form->Repeated()->text().isEmpty());
  PressKey(form, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible()) << "Escape is Cancel";
}

// The window made again on a desktop whose font is one point larger.
class ChangePasswordLargerFontTest : public TLargerFontTest<ChangePasswordWindowTest> {
 protected:
  ChangePasswordLargerFontTest() {
    form->close();
    Make();
  }
};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every label and button whole and nothing over its neighbour: the empty
// window, each refused entry with its error, the change being sent.
TEST_F(ChangePasswordLargerFontTest, EachStateShowsEveryTextWhole) {
  ASSERT_TRUE(InLargerFont(*form->Ok()));
  EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", LargerState("empty")));
  for (const TRefusedEntry& c : kRefusedEntries) {
    Enter(c.current, c.fresh, c.repeated);
    form->Ok()->click();
    ASSERT_EQ(Shown(form->Error()), T(c.error));
    EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", LargerState(c.state)));
    PressKey(form->Current(), Qt::Key_End);
  }
  Service().ScriptFault("changePassword", "delay", 1, "", 1500);
  Enter(kOld, "later", "later");
  form->Ok()->click();
  Pump();
  ASSERT_TRUE(form->Overlay()->On());
  EXPECT_TRUE(SaveScreen(*form, "TfChangePassword", LargerState("busy")));
  dialogs.Answer(mrOk);
  ASSERT_TRUE(PumpUntil([this] { return !form->Overlay()->On(); }));
}

}  // namespace
}  // namespace vexil::test
