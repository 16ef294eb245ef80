/*
 * Tells the user about events through balloon hints and a message window. A hint is added to the
 * hint manager, then the main window is posted a message to show it. The two low-space notices
 * give up when a message window is already open; the account notice leads to the recycle bin for
 * premium accounts and to the payment page for others. The controller and the main window are
 * looked up when needed and may be absent. Exceptions are logged here and not passed on.
 */
#include "foundation/MyProcNotifications.h"

#include <memory>

#include "foundation/BuildSettings.h"
#include "foundation/Globals.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Seam.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"

namespace vexil {
namespace {

constexpr const char* kProductName = "Vexil";
// Looked for among the top-level windows to keep a second message window from opening over the
// first.
constexpr const char* kMessageWindowClass = "TfPNGMessage";

Seam<std::function<bool()>> g_accountPremium("AccountPremiumSource");

std::shared_ptr<IMainWindowState> MainWindow() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainWindow.Get() : nullptr;
}

// Without a main window there is nothing to ask, and the answer is false.
bool MessageWindowOpen() {
  const auto window = MainWindow();
  return window && window->TopLevelWindowExists(kMessageWindowClass);
}

std::string Text(const char* group, const char* key) {
  return TranslatedText(group, key);
}

std::string ProductText(const char* key) {
  return TMyProc::Format2(Text("Errors", key), {kProductName});
}

// A new message window, or nullptr when another one is open or none can be made.
std::shared_ptr<IPNGMessageForm> NewMessageWindow() {
  const auto controller = gInterfaceController.Get();
  if (!controller || MessageWindowOpen()) return nullptr;
  return controller->CreatePNGMessageFormInstance();
}

}  // namespace

void SetAccountPremiumSource(std::function<bool()> source) {
  g_accountPremium.Set(std::move(source));
}

namespace TMyProc {

bool ShowBalloonHint(const std::string& text, THintTypeEx icon, bool mustShow, bool* ShownFlag) {
  try {
    // A caller that keeps the flag between calls gets its hint once; later calls return here.
    if (ShownFlag && *ShownFlag) return true;
    const TUserOptions* options = gUserOptions.Get();
    // Until the user options exist, hints count as wanted.
    const bool wanted = !options || options->General.ShowBalloonHint;
    const bool always = icon == htError || icon == htErrorPermission || icon == htUpdate;
    // A suppressed hint leaves ShownFlag untouched, so a later call with the same flag can still
    // show one.
    if (text.empty() || !(wanted || always || mustShow)) return true;
    // The posted message carries no data, so the hint has to be with the manager before the window
    // is told.
    if (const auto manager = HintManager()) manager->AddHint(text, "", icon);
    const auto controller = gInterfaceController.Get();
    if (const auto window = MainWindow(); window && controller) {
      controller->PostMessage(window->GetHandle(), WM_SHOW_HINT_EX, 0, 0);
    }
    if (ShownFlag) *ShownFlag = true;
  } catch (...) {
    LogCaught("TMyProc.ShowBalloonHint");
  }
  return true;
}

// False means that no window was shown, whether one was already open, none could be made or an
// exception was logged.
bool NotEnoughtDiskSpaceQMess() {
  try {
    const auto form = NewMessageWindow();
    if (!form) return false;
    form->SetMessage(ProductText("spaceNotEnoughQueue"), Text("Errors", "NeedMoreSpace"), {mbOK},
                     nullptr, false, "");
    form->Show();
    return true;
  } catch (...) {
    LogCaught("TMyProc.NotEnoughtDiskSpaceQMess");
  }
  return false;
}

bool NotEnoughtAccountSpaceQMess(bool APremium) {
  try {
    const auto form = NewMessageWindow();
    if (!form) return false;
    // This notice is modeless: the function returns at once and OnNotEnoughtAccountSpaceEvent
    // handles the button later. The premium notice below has no handler and waits for the answer
    // in ShowModal.
    if (!APremium) {
      form->SetMessage(ProductText("spaceNotEnoughOnSiteQueue2"), Text("Errors", "NeedMoreSpace2"),
                       {mbYes, mbNo}, OnNotEnoughtAccountSpaceEvent, false, "");
      form->Show();
      return true;
    }
    form->SetMessage(ProductText("spaceNotEnoughOnSiteQueue"), Text("Errors", "NeedMoreSpace"),
                     {mbYes, mbNo}, nullptr, false, "");
    form->SetButtonCaption(mbYes, Text("PopupMenus", "Open"));
    if (form->ShowModal() == mrYes) {
      // The recycle-bin window shows itself once made.
      if (const auto controller = gInterfaceController.Get()) {
        controller->CreateFormInstance("RecycleBinForm");
      }
    }
    // True means that the notice was shown, whichever button closed it.
    return true;
  } catch (...) {
    LogCaught("TMyProc.NotEnoughtAccountSpaceQMess");
  }
  return false;
}

// The site's address keeps the scheme the build gives it.
TCloseAction OnNotEnoughtAccountSpaceEvent(IPNGMessageForm* /*Sender*/, TMsgDlgBtn ButtonPressed) {
  try {
    const auto premium = g_accountPremium.Get();
    const auto controller = gInterfaceController.Get();
    // Premium is asked at the moment of the press, so an account upgraded while the notice was
    // open is not sent to pay. With no source installed the account counts as not premium.
    if (ButtonPressed == mbYes && !(premium && premium()) && controller) {
      controller->OpenInternetExplorer(std::string(build::kWebSite) + "/payment.jsp", true);
    }
  } catch (...) {
    LogCaught("TMyProc.OnNotEnoughtAccountSpaceEvent");
  }
  return caFree;
}

}  // namespace TMyProc
}  // namespace vexil
