/*
 * Builds requests for the shared message dialog and decides when a question may be skipped. A
 * request is filled with texts and buttons and handed to ShowMessageDialog, whose modal result
 * goes back to the caller. Choices kept for the account are read from the flag store before the
 * dialog and written after a tick; the apply-for-all variant leaves that store alone and takes its
 * tick from the session list. An exception is logged and answered with mrNone.
 */
#include "foundation/MyProcDialogs.h"

#include <exception>
#include <string_view>
#include <utility>

#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/ServiceSlot.h"
#include "foundation/TextTable.h"

namespace vexil {

namespace {

TServiceSlot<IUserFlags> userFlagsSlot("UserFlags");

// A caption from the text table, or its English word while the table has none.
std::string UiText(std::string_view group, std::string_view key, const char* english) {
  std::string text = TranslatedText(group, key);
  return text.empty() ? english : text;
}

// Prefers Yes, then OK, and otherwise answers mbNo without checking that the set holds it: OK with
// Cancel gives mbOK, an empty set gives mbNo.
TMsgDlgBtn DefaultButtonOf(TMsgDlgButtons buttons) {
  if (buttons.Contains(mbYes)) {
    return mbYes;
  }
  return buttons.Contains(mbOK) ? mbOK : mbNo;
}

// The installed store, else the application registry of the running program.
std::shared_ptr<IUserFlags> UserFlags() {
  if (auto flags = userFlagsSlot.Get()) return flags;
  const TDesktop* desktop = gDesktop.Get();
  return desktop ? desktop->Registry : nullptr;
}

// With no store at all the answer is false, so the question is shown rather than skipped.
bool AccountSaysDontAsk(const std::string& id) {
  const auto flags = UserFlags();
  return flags && flags->GetUserFlag(id);
}

void RememberForAccount(const std::string& id) {
  if (const auto flags = UserFlags()) {
    flags->SetUserFlag(id, true);
  }
}

}  // namespace

void SetUserFlags(std::shared_ptr<IUserFlags> flags) {
  userFlagsSlot.Set(std::move(flags));
}

namespace TMyProc {

int MessageBox(const std::string& Text, const std::string& Caption, TMsgDlgType MsgDlgType,
               TMsgDlgButtons Buttons, bool ShowDontAsk, const std::string& DontAskID,
               const std::string& DontAskMess, bool UseOnlyOneTimeForSession) {
  try {
    // Only this combination touches the account's store. For a session-only question the id just
    // travels with the request.
    const bool perAccount = ShowDontAsk && !UseOnlyOneTimeForSession;
    if (perAccount && AccountSaysDontAsk(DontAskID)) {
      // An exception below also ends in mrNone, so a caller cannot tell a skipped question from a
      // failed one.
      return mrNone;
    }
    TMessageDialogRequest request;
    request.caption = Caption;
    request.text = Text;
    request.type = MsgDlgType;
    request.buttons = Buttons;
    request.defaultButton = DefaultButtonOf(Buttons);
    request.ok = UiText("Common", "OK", "OK");
    request.cancel = UiText("Common", "Cancel", "Cancel");
    request.yes = UiText("OptionsForm", "yes", "Yes");
    request.no = UiText("OptionsForm", "no", "No");
    request.showDontAsk = ShowDontAsk;
    if (ShowDontAsk) {
      request.dontAskID = DontAskID;
      request.dontAskMess =
          DontAskMess.empty() ? UiText("Common", "dontshow", "Don't ask") : DontAskMess;
    }
    bool ticked = false;
    const int result = ShowMessageDialog(std::move(request), ticked);
    // The pressed button plays no part here: a tick is remembered even after No or Cancel. The
    // answer itself is not stored, so later skipped questions return mrNone.
    if (perAccount && ticked) {
      RememberForAccount(DontAskID);
    }
    return result;
  } catch (...) {
    LogCurrentException("TMyProc.MessageBox");
  }
  return mrNone;
}

int MessageBoxWithApplyForAll(const std::string& /*Text*/, const std::string& Caption,
                              TMsgDlgButtons AButtons, bool& ApplyForAllChecked,
                              TMsgDlgBtn ADefaultButton, const std::string& AOK,
                              const std::string& ACancel, const std::string& AYes,
                              const std::string& ANo, const std::string& ApplyForAllID,
                              const std::string& ApplyForAllMess, bool AShowCloseButton) {
  // Cleared first, so the caller reads false if the dialog fails.
  ApplyForAllChecked = false;
  try {
    TMessageDialogRequest request;
    request.caption = kProductName;
    request.text = Caption;
    request.type = mtConfirmation;
    request.buttons = AButtons;
    request.defaultButton = ADefaultButton;
    // Unlike in MessageBox, the button captions go through as given, with no standard word for an
    // empty one.
    request.ok = AOK;
    request.cancel = ACancel;
    request.yes = AYes;
    request.no = ANo;
    // The apply-for-all box is the don't-ask box under another label, with ApplyForAllID as the
    // key its tick is found by afterwards.
    request.showDontAsk = true;
    request.dontAskID = ApplyForAllID;
    request.dontAskMess = ApplyForAllMess.empty() ? UiText("Common", "applyForAll", "Apply for all")
                                                  : ApplyForAllMess;
    request.showCloseButton = AShowCloseButton;
    bool ticked = false;
    const int result = ShowMessageDialog(std::move(request), ticked);
    // The session list only carries the tick back: the next question shows the box again.
    ApplyForAllChecked = DontShowList().Remove(ApplyForAllID);
    return result;
  } catch (...) {
    LogCurrentException("TMyProc.MessageBoxWithApplyForAll");
  }
  return mrNone;
}

// Permission errors share the error icon and summaries the info icon; other kinds, htUpdate among
// them, get no icon.
TBalloonFlags HintTypeToBalloonType(THintTypeEx Icon) {
  switch (Icon) {
    case htError:
    case htErrorPermission:
      return bfError;
    case htWarning:
      return bfWarning;
    case htInfo:
    case htSummaryInfo:
      return bfInfo;
    default:
      return bfNone;
  }
}

}  // namespace TMyProc
}  // namespace vexil
