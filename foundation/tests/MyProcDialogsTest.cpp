/*
 * Checks how the message box helpers build a dialog request, remember "don't ask again" answers
 * and report failures, without opening a window. ScriptedDialogs takes the place of the real
 * dialogs: a test queues a reply with Answer or Fail, asks its question, and then inspects the
 * recorded request through Last and the number of dialogs through Count. Choices are remembered in
 * two places, the run's DontShowList and the account flags behind IUserFlags. Both are reached
 * through global functions, so the tests clear or replace them to imitate a new start or another
 * account.
 */
#include "foundation/MyProcDialogs.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "foundation/tests/NamingTextTable.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "platform/Registry.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil {
namespace {

// The registry's per-account flags: each login has its own set.
class FakeUserFlags : public IUserFlags {
 public:
  // Looking up an unknown login creates an empty set for it, so a flag that was not set reads as
  // false. Assigning login switches the account and keeps the flags of the previous one.
  bool GetUserFlag(const std::string& Name) override { return flags_[login].count(Name) > 0; }
  void SetUserFlag(const std::string& Name, bool Value) override {
    if (Value) {
      flags_[login].insert(Name);
    } else {
      flags_[login].erase(Name);
    }
  }
  std::string login = "anna@example.com";

 private:
  std::map<std::string, std::set<std::string>> flags_;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  // The fixture keeps a share of the object it registers, so that a test can change the login
  // while the message box code uses the same flags.
  MessageBoxTest() : flags(std::make_shared<FakeUserFlags>()) { SetUserFlags(flags); }
  // Unregisters the flags, so that a later test does not reach those of this fixture.
  ~MessageBoxTest() override { SetUserFlags(nullptr); }

  // The final false makes the choice last for the account. AskOncePerSession leaves that argument
  // at its default, which keeps the choice to the current run.
  int AskOncePerAccount(const std::string& id) {
    return TMyProc::MessageBox("Install the update?", "Update", mtConfirmation, {mbYes, mbNo}, true,
                               id, "", false);
  }
  int AskOncePerSession(const std::string& id) {
    return TMyProc::MessageBox("Delete the file?", "Delete", mtConfirmation, {mbYes, mbNo}, true,
                               id);
  }

  test::ScriptedDialogs dialogs;
  std::shared_ptr<FakeUserFlags> flags;
};

TEST_F(MessageBoxTest, PassesTheQuestionAndTheStandardCaptions) {
  dialogs.Answer(mrOk);
  EXPECT_EQ(TMyProc::MessageBox("Disk full", "Error", mtError, {mbOK}), mrOk);
  // Apart from caption, text, type and buttons, the checks below pin down the defaults of the
  // arguments that the call leaves out.
  const auto shown = dialogs.Last();
  EXPECT_EQ(shown.caption, "Error");
  EXPECT_EQ(shown.text, "Disk full");
  EXPECT_EQ(shown.type, mtError);
  EXPECT_EQ(shown.buttons, TMsgDlgButtons({mbOK}));
  EXPECT_EQ(shown.ok, "OK");
  EXPECT_EQ(shown.cancel, "Cancel");
  EXPECT_EQ(shown.yes, "Yes");
  EXPECT_EQ(shown.no, "No");
  EXPECT_EQ(shown.buttonWidth, 75);
  EXPECT_EQ(shown.maxShowTime, 0);
  EXPECT_FALSE(shown.ownerFormCenter);
  EXPECT_FALSE(shown.showButtonsGlyphs);
  EXPECT_TRUE(shown.noBlankCaptions);
  EXPECT_TRUE(shown.showCloseButton);
  EXPECT_FALSE(shown.showDontAsk);
}

TEST_F(MessageBoxTest, CaptionsComeFromTheTextTableOnceItHasThem) {
  test::NamingTextTable texts;
  texts.given["OptionsForm.no"] = "";  // a text the table lacks keeps its English word
  dialogs.Answer(mrYes, false);
  TMyProc::MessageBox("Keep both?", "Copy", mtConfirmation, {mbYes, mbNo}, true, "keep-both");
  // The table answers with the key itself, so the joined captions show which keys were looked up.
  // "No" is the built-in word for the one text the table lacks.
  const auto shown = dialogs.Last();
  EXPECT_EQ(shown.ok + "|" + shown.cancel + "|" + shown.yes + "|" + shown.no,
            "Common.OK|Common.Cancel|OptionsForm.yes|No");
  EXPECT_EQ(shown.dontAskMess, "Common.dontshow");
  bool applyForAll = false;
  dialogs.Answer(mrYes);
  TMyProc::MessageBoxWithApplyForAll("Vexil", "Replace?", {mbYes, mbNo}, applyForAll, mbNo, "", "",
                                     "", "", "replace-all", "", true);
  EXPECT_EQ(dialogs.Last().dontAskMess, "Common.applyForAll");
}

TEST_F(MessageBoxTest, DefaultButtonIsYesElseOkElseNo) {
  // The order within the set does not matter, as {mbOK, mbYes} shows. Without Yes and OK the
  // default is No, even if that button is not offered, as in the row with Retry and Cancel.
  const std::pair<TMsgDlgButtons, TMsgDlgBtn> cases[] = {
      {{mbYes, mbNo}, mbYes},
      {{mbYes, mbNo, mbCancel}, mbYes},
      {{mbOK, mbYes}, mbYes},
      {{mbOK, mbCancel}, mbOK},
      {{mbOK}, mbOK},
      {{mbNo, mbCancel}, mbNo},
      {{mbRetry, mbCancel}, mbNo},
  };
  for (const auto& [buttons, expected] : cases) {
    dialogs.Answer(mrCancel);
    TMyProc::MessageBox("text", "caption", mtWarning, buttons);
    EXPECT_EQ(dialogs.Last().defaultButton, expected);
  }
}

TEST_F(MessageBoxTest, DontAskBoxCarriesItsIdAndLabel) {
  dialogs.Answer(mrYes);
  dialogs.Answer(mrYes);
  AskOncePerSession("ask-delete");
  EXPECT_TRUE(dialogs.Last().showDontAsk);
  EXPECT_EQ(dialogs.Last().dontAskID, "ask-delete");
  EXPECT_EQ(dialogs.Last().dontAskMess, "Don't ask");
  TMyProc::MessageBox("q", "c", mtConfirmation, {mbYes, mbNo}, true, "ask-2", "Never again");
  EXPECT_EQ(dialogs.Last().dontAskMess, "Never again");
}

TEST_F(MessageBoxTest, SessionChoiceAnswersLaterQuestionsWithTheSameAnswer) {
  // The second argument ticks the box. One queued reply is enough for two questions, because the
  // second is answered from the run's list and shows no dialog.
  dialogs.Answer(mrNo, true);
  EXPECT_EQ(AskOncePerSession("ask-delete"), mrNo);
  EXPECT_EQ(AskOncePerSession("ask-delete"), mrNo);
  EXPECT_EQ(dialogs.Count(), 1u);
  // The choice for the run is not written to the account's flags, so it is forgotten with the
  // list.
  EXPECT_FALSE(flags->GetUserFlag("ask-delete"));

  // Another question and a new session ask again.
  dialogs.Answer(mrYes);
  EXPECT_EQ(AskOncePerSession("ask-other"), mrYes);
  DontShowList().Clear();
  dialogs.Answer(mrYes);
  EXPECT_EQ(AskOncePerSession("ask-delete"), mrYes);
  EXPECT_EQ(dialogs.Count(), 3u);
}

TEST_F(MessageBoxTest, UntickedBoxKeepsAsking) {
  dialogs.Answer(mrYes);
  dialogs.Answer(mrNo);
  EXPECT_EQ(AskOncePerSession("ask-delete"), mrYes);
  EXPECT_EQ(AskOncePerSession("ask-delete"), mrNo);
  // Queued replies are used up in order, one for each dialog shown. The box is unticked in these,
  // so the account question is asked twice and no flag is set.
  dialogs.Answer(mrYes);
  dialogs.Answer(mrYes);
  AskOncePerAccount("ask-update");
  AskOncePerAccount("ask-update");
  EXPECT_EQ(dialogs.Count(), 4u);
  EXPECT_FALSE(flags->GetUserFlag("ask-update"));
}

TEST_F(MessageBoxTest, AccountChoiceSkipsTheQuestionForThatAccountOnly) {
  dialogs.Answer(mrYes, true);
  EXPECT_EQ(AskOncePerAccount("4.1.0DD76DD4"), mrYes);
  EXPECT_TRUE(flags->GetUserFlag("4.1.0DD76DD4"));

  DontShowList().Clear();  // the next start of the client
  // The flag records that the question was ticked away but not the answer, so the caller gets
  // mrNone here and not the earlier mrYes.
  EXPECT_EQ(AskOncePerAccount("4.1.0DD76DD4"), mrNone);
  EXPECT_EQ(dialogs.Count(), 1u);

  flags->login = "ben@example.com";
  // The run's list is searched by question id alone, so an entry in it would answer for the new
  // account too.
  DontShowList().Clear();
  dialogs.Answer(mrNo);
  EXPECT_EQ(AskOncePerAccount("4.1.0DD76DD4"), mrNo);
  EXPECT_EQ(dialogs.Count(), 2u);

  // A session-only question never writes the account's flag.
  dialogs.Answer(mrYes, true);
  AskOncePerSession("ask-delete");
  EXPECT_FALSE(flags->GetUserFlag("ask-delete"));
}

// The running program: the flags live under the account's key of the registry.
class RegistryMessageBoxTest : public test::OptionsTest {
 protected:
  test::ScriptedDialogs dialogs;
};

TEST_F(RegistryMessageBoxTest, AccountChoiceIsKeptInTheApplicationRegistry) {
  std::string login = "anna@example.com";
  // The registry asks for the login through the lambda, which captures the variable by reference.
  // Assigning login further down is therefore enough to switch the account.
  desktop->Registry = std::make_shared<TAppRegistry>([&] { return login; });
  const auto ask = [] {
    return TMyProc::MessageBox("Install the update?", "Update", mtConfirmation, {mbYes, mbNo}, true,
                               "4.1.0DD76DD4", "", false);
  };
  dialogs.Answer(mrYes, true);
  EXPECT_EQ(ask(), mrYes);
  DontShowList().Clear();
  EXPECT_EQ(ask(), mrNone);
  // Read through the plain Registry class to pin down the storage: a DWORD of 1, named after the
  // question id, under the key of the login.
  Registry user(RegRoot::CurrentUser);
  EXPECT_EQ(user.ReadDword("\\SOFTWARE\\Vexil\\" + TAppRegistry::LoginKey(login), "4.1.0DD76DD4"),
            1u);
  login = "ben@example.com";
  dialogs.Answer(mrNo);
  // The run's list is not cleared before this question. A question skipped because of the flag
  // leaves no entry there, or that entry would have answered for this account as well.
  EXPECT_EQ(ask(), mrNo) << "another account is still asked";
}

// A composed text easily brings a blank to a line's end (a piece that ends
// with one before a break, an empty piece between two blanks): every dialog
// a test raises is checked for it, so no message window shows one.
TEST_F(MessageBoxTest, EveryDialogsTextIsCheckedForBlanksAtItsLinesEnds) {
  struct TCase {
    const char* text;
    bool leadingAllowed;
    bool fault;
  };
  // A blank at the start of a line can be permitted, for instance for a list of characters on its
  // own line. A blank at the end is a fault in both modes, and the end of the text counts as the
  // end of a line, as the fourth row shows.
  const TCase cases[] = {
      {"Unlink the folder?\nIts files stay on this computer.", false, false},
      {"Unlink the folder?\n Its files stay on this computer.", false, true},
      {"Unlink the folder? \nIts files stay on this computer.", false, true},
      {"Unlink the folder?\r\nIts files stay on this computer. ", false, true},
      {"Names cannot hold:\n \\ / : * ?", true, false},
      {"Names cannot hold: \n \\ / : * ?", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A new object for each row, so that AllowLeadingBlanks does not carry over to the rows after
    // it.
    test::ScriptedDialogs own;
    if (c.leadingAllowed) own.AllowLeadingBlanks();
    own.Answer(mrOk);
    if (c.fault) {
      // The check reports through a test failure. This macro intercepts it and passes if exactly
      // one non-fatal failure containing the given text was recorded.
      EXPECT_NONFATAL_FAILURE(TMyProc::MessageBox(c.text, "Vexil", mtConfirmation, {mbOK}),
                              "a blank at an end of a line");
    } else {
      EXPECT_EQ(TMyProc::MessageBox(c.text, "Vexil", mtConfirmation, {mbOK}), mrOk);
    }
  }
}

TEST_F(MessageBoxTest, FailuresAnswerNoButton) {
  // A failing dialog, a missing dialog service and, on top of that, missing account flags each end
  // in mrNone, and no exception reaches the caller.
  dialogs.Fail();
  EXPECT_EQ(TMyProc::MessageBox("text", "caption", mtError, {mbOK}), mrNone);
  SetDialogService(nullptr);
  EXPECT_EQ(TMyProc::MessageBox("text", "caption", mtError, {mbOK}), mrNone);
  SetUserFlags(nullptr);
  EXPECT_EQ(AskOncePerAccount("ask-update"), mrNone);
}

TEST_F(MessageBoxTest, WorkerThreadsAskThroughTheSameDialog) {
  dialogs.Answer(mrYes);
  int result = -1;
  std::thread worker([&] { result = TMyProc::MessageBox("q", "c", mtConfirmation, {mbYes}); });
  // The result is a plain int written by the worker; joining first is what makes reading it here
  // well defined.
  worker.join();
  EXPECT_EQ(result, mrYes);
  EXPECT_EQ(dialogs.Count(), 1u);
}

class ApplyForAllTest : public ::testing::Test {
 protected:
  int Ask(const std::string& label = "", const std::string& ok = "Replace") {
    return TMyProc::MessageBoxWithApplyForAll("Vexil", "Replace file a.txt?", {mbOK, mbCancel},
                                              checked, mbCancel, ok, "", "", "", "replace-all",
                                              label, false);
  }

  test::ScriptedDialogs dialogs;
  // Starts as true, so that a call which leaves the variable untouched is noticed when the box was
  // not ticked.
  bool checked = true;
};

TEST_F(ApplyForAllTest, AsksUnderTheProductNameWithTheCheckBox) {
  dialogs.Answer(mrOk);
  EXPECT_EQ(Ask(), mrOk);
  const auto shown = dialogs.Last();
  EXPECT_EQ(shown.caption, "Vexil");
  EXPECT_EQ(shown.text, "Replace file a.txt?");
  EXPECT_EQ(shown.type, mtConfirmation);
  EXPECT_EQ(shown.defaultButton, mbCancel);
  EXPECT_TRUE(shown.showDontAsk);
  EXPECT_EQ(shown.dontAskID, "replace-all");
  EXPECT_EQ(shown.dontAskMess, "Apply for all");
  EXPECT_FALSE(shown.showCloseButton);
  // Blank captions are filled with the plain words.
  EXPECT_EQ(shown.ok, "Replace");
  EXPECT_EQ(shown.cancel, "Cancel");
  EXPECT_EQ(shown.yes, "Yes");
  EXPECT_EQ(shown.no, "No");
  EXPECT_FALSE(checked);
  dialogs.Answer(mrOk);
  Ask("For all files");
  EXPECT_EQ(dialogs.Last().dontAskMess, "For all files");
}

TEST_F(ApplyForAllTest, TickedBoxIsReportedOnceAndTheNextQuestionShowsTheBoxAgain) {
  dialogs.Answer(mrOk, true);
  EXPECT_EQ(Ask(), mrOk);
  EXPECT_TRUE(checked);
  // The tick is handed to the caller through checked and must not stay in the run's list,
  // otherwise the next question would be answered from there without a dialog.
  EXPECT_FALSE(DontShowList().Find("replace-all").has_value());
  dialogs.Answer(mrCancel);
  EXPECT_EQ(Ask(), mrCancel);
  EXPECT_FALSE(checked);
  EXPECT_EQ(dialogs.Count(), 2u);
}

TEST_F(ApplyForAllTest, FailedDialogAnswersNoButtonAndNotChecked) {
  dialogs.Fail();
  EXPECT_EQ(Ask(), mrNone);
  EXPECT_FALSE(checked);
}

TEST(ShowMessageDialogTest, BlankCaptionsAreFilledOnlyWhenAsked) {
  test::ScriptedDialogs dialogs;
  TMessageDialogRequest request;
  request.yes = "Open";
  bool flag = true;
  dialogs.Answer(mrYes, true);
  EXPECT_EQ(ShowMessageDialog(request, flag), mrYes);
  EXPECT_FALSE(flag);  // no check box shown, so nothing was ticked
  EXPECT_EQ(dialogs.Last().yes, "Open");
  EXPECT_EQ(dialogs.Last().no, "No");
  // The same request is used again with this one change: captions that were not set now stay blank
  // and are not filled with the standard words.
  request.noBlankCaptions = false;
  dialogs.Answer(mrYes);
  ShowMessageDialog(request, flag);
  EXPECT_EQ(dialogs.Last().no, "");
  EXPECT_EQ(dialogs.Last().ok, "");
}

// The run's don't-ask list as the dialog layer keeps it.
class DontAskListTest : public ::testing::Test {
 protected:
  // Calls ShowMessageDialog directly, without the MessageBox layer above it. The result of the
  // check box arrives in flag, which the tests preset to see whether it was written.
  int Ask(const std::string& id, bool showDontAsk = true) {
    TMessageDialogRequest request;
    request.buttons = {mbYes, mbNo};
    request.showDontAsk = showDontAsk;
    request.dontAskID = id;
    return ShowMessageDialog(request, flag);
  }

  test::ScriptedDialogs dialogs;
  bool flag = false;
};

TEST_F(DontAskListTest, ATickedAnswerIsGivenAgainForTheIdInAnyLetterCase) {
  dialogs.Answer(mrNo, true);
  EXPECT_EQ(Ask("Delete-Folder"), mrNo);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(LastDontAskFlag());
  const std::string askedAgain[] = {"Delete-Folder", "DELETE-FOLDER", "delete-folder"};
  for (const std::string& id : askedAgain) {
    flag = true;
    EXPECT_EQ(Ask(id), mrNo) << id;
    EXPECT_TRUE(flag) << "a skipped dialog leaves the flag as it was: " << id;
  }
  EXPECT_EQ(dialogs.Count(), 1u);
  // Questions answered from the list add nothing to it, so one entry serves the three spellings.
  EXPECT_EQ(DontShowList().Count(), 1u);
}

TEST_F(DontAskListTest, ASkippedDialogLeavesTheLastFlagOfTheDialogClosedLast) {
  dialogs.Answer(mrYes, true);
  Ask("first");
  dialogs.Answer(mrYes, false);
  Ask("second");
  EXPECT_FALSE(LastDontAskFlag());
  // Two flags are told apart here. The caller's flag keeps this preset value when the dialog is
  // skipped, while LastDontAskFlag still belongs to the last dialog really shown, "second", whose
  // box was not ticked.
  flag = true;
  EXPECT_EQ(Ask("FIRST"), mrYes);
  EXPECT_FALSE(LastDontAskFlag()) << "skipped: still the flag of 'second'";
  EXPECT_TRUE(flag);
}

TEST_F(DontAskListTest, WithoutTheBoxTheListIsNeitherReadNorExtended) {
  dialogs.Answer(mrYes, true);
  Ask("remembered");
  dialogs.Answer(mrNo, true);
  // Without the box the listed mrYes is not used, and the tick in the scripted reply is dropped:
  // both flags become false and the list keeps its single entry.
  EXPECT_EQ(Ask("remembered", false), mrNo) << "asked although the id is listed";
  EXPECT_FALSE(flag);
  EXPECT_FALSE(LastDontAskFlag());
  EXPECT_EQ(DontShowList().Count(), 1u);
  EXPECT_EQ(dialogs.Count(), 2u);
}

TEST_F(DontAskListTest, EntriesAreAppendedAndTheFirstOfAnIdAnswers) {
  TDontShowList& list = DontShowList();
  // Add does not look for an existing id, so "Same" and "SAME" become two entries. Find returns
  // the first, mrYes; Remove takes out just that one, after which mrNo is found.
  list.Add("Same", mrYes);
  list.Add("other", mrCancel);
  list.Add("SAME", mrNo);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Find("same"), mrYes);
  EXPECT_TRUE(list.Remove("sAmE"));
  EXPECT_EQ(list.Find("same"), mrNo) << "the later entry comes forward";
  EXPECT_EQ(list.Find("OTHER"), mrCancel);
  EXPECT_FALSE(list.Find("unknown").has_value());
  EXPECT_FALSE(list.Remove("unknown"));
}

TEST_F(DontAskListTest, TheApplyForAllBoxTakesItsEntryInAnyLetterCase) {
  // The entry is placed by hand and no reply is queued, because no dialog may appear.
  DontShowList().Add("Replace-All", mrOk);
  bool checked = false;
  // An entry left by an earlier question answers it without a dialog and is taken out.
  EXPECT_EQ(TMyProc::MessageBoxWithApplyForAll("Vexil", "Replace?", {mbOK, mbCancel}, checked, mbOK,
                                               "", "", "", "", "REPLACE-ALL", "", true),
            mrOk);
  // An answer taken from the list counts as a ticked box, so the variable changes from false to
  // true.
  EXPECT_TRUE(checked);
  EXPECT_EQ(DontShowList().Count(), 0u);
  EXPECT_EQ(dialogs.Count(), 0u);
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

TEST(HintTypeToBalloonTypeTest, EveryKindHasItsIcon) {
  // Having no icon is a deliberate result for some kinds: htSingleError gives bfNone although the
  // two other error kinds give bfError, and htSummaryInfo shares its icon with htInfo while the
  // screenshot and file infos have none.
  const std::pair<THintTypeEx, TBalloonFlags> cases[] = {
      {htError, bfError},      {htErrorPermission, bfError},
      {htSingleError, bfNone}, {htWarning, bfWarning},
      {htInfo, bfInfo},        {htScreenshotInfo, bfNone},
      {htFileInfo, bfNone},    {htSummaryInfo, bfInfo},
      {htUpdate, bfNone},
  };
  for (const auto& [kind, icon] : cases) {
    EXPECT_EQ(TMyProc::HintTypeToBalloonType(kind), icon) << kind;
  }
}

}  // namespace
}  // namespace vexil
