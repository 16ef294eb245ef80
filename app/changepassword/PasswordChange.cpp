/*
 * Checks the entries of a password change and stores the accepted password. The current password
 * is compared in its stored form, and the new form goes to the account in memory first, then to
 * the saved options.
 */
#include "app/changepassword/PasswordChange.h"

#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"

namespace vexil {

std::string PasswordEntryFault(const std::string& ACurrent, const std::string& ANew,
                               const std::string& ARepeated, const std::string& AStoredForm) {
  // The order decides which fault is reported: a wrong current password hides a mismatch of the
  // new ones, and two empty new entries match, so they end at "newpswEmpty".
  if (TMyProc::passwordToMD5(ACurrent) != AStoredForm) return "curMismatch";
  if (ANew != ARepeated) return "confMismatch";
  if (ANew.empty()) return "newpswEmpty";
  return "";
}

bool NewEntriesDiffer(const std::string& ANew, const std::string& ARepeated) {
  return !ANew.empty() && !ARepeated.empty() && ANew != ARepeated;
}

void KeepNewPassword(const std::string& ANewForm) {
  TAccount& account = Account();
  account.password = ANewForm;
  TUserOptions* options = gUserOptions.Get();
  // The next start signs in with what the options keep.
  if (options != nullptr && !options->Password.empty() &&
      SameText(options->Login, account.Login())) {
    options->Password = ANewForm;
    options->Save();
  }
}

}  // namespace vexil
