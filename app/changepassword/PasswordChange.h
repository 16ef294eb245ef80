#pragma once

#include <string>

namespace vexil {

// The rules of the password change that need no window. Main thread.

// The first fault of the three entries, as the field of its text in the
// "ChangePasswordForm" texts: the current password does not give the
// account's stored form ("curMismatch"), the two new entries differ
// ("confMismatch"), the new password is empty ("newpswEmpty"); empty when
// the change may be sent.
std::string PasswordEntryFault(const std::string& ACurrent, const std::string& ANew,
                               const std::string& ARepeated, const std::string& AStoredForm);

// Both new entries are given and differ (checked when the user leaves one).
bool NewEntriesDiffer(const std::string& ANew, const std::string& ARepeated);

// After the service took the new password: the account keeps its form, and
// so does the saved sign-in of the options when it is this account's (the
// options are saved; the file is the user's alone).
void KeepNewPassword(const std::string& ANewForm);

}  // namespace vexil
