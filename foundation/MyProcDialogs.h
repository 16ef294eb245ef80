#pragma once

#include <memory>
#include <string>

#include "foundation/MessageDialog.h"
#include "foundation/Notifications.h"

namespace vexil {

// Where the don't-ask choices of the signed-in account are kept (the
// registry store of that account).
class IUserFlags {
 public:
  virtual ~IUserFlags() = default;
  virtual bool GetUserFlag(const std::string& Name) = 0;
  virtual void SetUserFlag(const std::string& Name, bool Value) = 0;
};

// Installs the store; without one the application state's registry serves.
// Empty at start-up: the program keeps the choices in the application
// state's registry, which serves without it.
void SetUserFlags(std::shared_ptr<IUserFlags> flags);

namespace TMyProc {

// The id of questions whose caller names none.
inline constexpr const char* kDefaultDontAskID = "10D1C158-AA07-4356-91FE-28DC1C5A0C8C";

// The program's modal message box, from any thread. With ShowDontAsk the
// user may tick "don't ask again": remembered for the session, or with
// UseOnlyOneTimeForSession false for the account, whose later questions of
// that id are then skipped (result 0). Returns the modal result.
int MessageBox(const std::string& Text, const std::string& Caption, TMsgDlgType MsgDlgType,
               TMsgDlgButtons Buttons, bool ShowDontAsk = false,
               const std::string& DontAskID = kDefaultDontAskID,
               const std::string& DontAskMess = "", bool UseOnlyOneTimeForSession = true);

// A confirmation titled with the product name that asks Caption, with an
// apply-for-all check box (labelled ApplyForAllMess, or the standard label).
// Text is not shown. ApplyForAllChecked tells whether the box was ticked.
int MessageBoxWithApplyForAll(const std::string& Text, const std::string& Caption,
                              TMsgDlgButtons AButtons, bool& ApplyForAllChecked,
                              TMsgDlgBtn ADefaultButton, const std::string& AOK,
                              const std::string& ACancel, const std::string& AYes,
                              const std::string& ANo, const std::string& ApplyForAllID,
                              const std::string& ApplyForAllMess, bool AShowCloseButton);

// The icon of a tray balloon for a kind of notification.
TBalloonFlags HintTypeToBalloonType(THintTypeEx Icon);

}  // namespace TMyProc
}  // namespace vexil
