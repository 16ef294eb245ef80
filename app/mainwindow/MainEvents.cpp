// The control events of the main window: each calls one method of the main
// controller, which changes the window only through IMainForm.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controls/CollapseMan.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/controls/WebLabel.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainFormEvents.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"

namespace vexil {
namespace {

using TCommand = void (IMainFormEvents::*)();

}  // namespace

// The window's own controller takes its events; none reach it while the
// window goes.
void TfMain::Deliver(const std::string& context,
                     const std::function<void(IMainFormEvents&)>& call) {
  // A window with no controller, or with one that does not implement IMainFormEvents, gives
  // nullptr here and the event is dropped without a log entry.
  auto* events = dynamic_cast<IMainFormEvents*>(Controller());
  if (FDestroying || events == nullptr) return;
  // Nothing thrown by a handler may pass through Qt's signal code, which does not support it, so
  // the exception ends here. The context names the event: "bOkClick" is logged as
  // "TfMain.bOkClick".
  try {
    call(*events);
  } catch (...) {
    LogCaught("TfMain." + context);
  }
}

// The controls must exist and carry their object names before this runs. Run it once only: a
// second run would add a second connection to each Qt signal, and one click would then reach the
// controller twice.
void TfMain::ConnectEvents() {
  // Builds a handler that goes through Deliver. The context and the method pointer are captured by
  // value because the handler outlives this call.
  const auto command = [this](std::string context, TCommand method) {
    return [this, context, method] {
      Deliver(context, [method](IMainFormEvents& events) { (events.*method)(); });
    };
  };
  for (int tag = 0; tag < kPageCount; ++tag) {
    pageButtons[tag]->OnClick = [this, tag] { OnPageButtonClick(tag); };
  }
  tbExpandFreeSpace->OnClick =
      command("tbExpandFreeSpaceClick", &IMainFormEvents::OnExpandFreeSpaceClick);
  lUnlink->OnClick = command("lUnlinkClick", &IMainFormEvents::OnUnlinkClick);
  lUpgradeToGet100->OnClick = command("lUpgradeToGet100Click", &IMainFormEvents::OnGetPremiumClick);
  // In the order of statusLines, which may hold no more than these four entries because the loop
  // indexes both with i.
  const char* statusContexts[4] = {"lUploadStatusClick", "lDownloadStatusClick",
                                   "lOtherStatusClick", "lErrorStatusClick"};
  for (std::size_t i = 0; i < statusLines.size(); ++i) {
    statusLines[i].label->OnClick = command(statusContexts[i], statusLines[i].click);
  }
  lHistory->OnClick = command("lHistoryClick", &IMainFormEvents::OnHistoryClick);
  lViewLog->OnClick = command("lViewLogClick", &IMainFormEvents::OnViewLogClick);
  connect(bChange, &QPushButton::clicked, this, [this] {
    // Deliver makes the same check, but the group's manager is used before Deliver is reached.
    if (FDestroying) return;
    cmAdvanced->Hide();
    Deliver("bChangeClick", [](IMainFormEvents& events) { events.OnChangeClick(); });
  });
  connect(bSelectFolders, &QPushButton::clicked, this, [this] {
    if (FDestroying) return;
    cmAdvanced->Hide();
    Deliver("bSelectFoldersClick", [](IMainFormEvents& events) { events.OnSelectFoldersClick(); });
  });
  connect(bOpenRecycle, &QPushButton::clicked, this,
          command("bOpenRecycleClick", &IMainFormEvents::OnOpenRecycleClick));
  wlChangePassword->OnClick = [this] {
    Deliver("wlChangePasswordClick",
            [](IMainFormEvents& events) { events.OnChangePasswordClick(); });
    // The flag is read again because the controller's call has run since Deliver checked it.
    if (!FDestroying) pcMain->update();
  };
  connect(bOk, &QPushButton::clicked, this, command("bOkClick", &IMainFormEvents::OnOkClick));
  connect(bCancel, &QPushButton::clicked, this,
          command("bCancelClick", &IMainFormEvents::OnCancelClick));
  connect(bApply, &QPushButton::clicked, this,
          command("bApplyClick", &IMainFormEvents::OnApplyClick));

  // QCheckBox::clicked comes from a click and not from setChecked, so boxes filled in by code
  // report no change. Its checked argument is dropped; the controller gets only the event.
  const std::pair<QCheckBox*, TCommand> boxes[] = {
      {cbShowBalloonHint, &IMainFormEvents::OnAnyChange},
      {cbRunOnWinStartup, &IMainFormEvents::OnAnyChange},
      {cbOpenFolderOnStartup, &IMainFormEvents::OnAnyChange},
      {cbUseSSL, &IMainFormEvents::OnUseSSLClick},
      {cbUseProxy, &IMainFormEvents::OnUseProxyClick},
      {cbAuthenticate, &IMainFormEvents::OnAuthenticateClick},
      {cbUToLimitSpeed, &IMainFormEvents::OnUToLimitSpeedClick},
      {cbDToLimitSpeed, &IMainFormEvents::OnDToLimitSpeedClick},
      {cbUseIESettings, &IMainFormEvents::OnProxyChange},
      {cbHandleScreenshots, &IMainFormEvents::OnHandleScreenshotsClick},
  };
  for (const auto& [box, method] : boxes) {
    // The context is built once, here, from the object name: a box named cbUseSSL is logged as
    // "TfMain.cbUseSSLClick".
    connect(box, &QCheckBox::clicked, this,
            command(box->objectName().toStdString() + "Click", method));
  }
  const std::pair<QLineEdit*, TCommand> edits[] = {
      {eUMaxSpeed, &IMainFormEvents::OnAnyChange},
      {eDMaxSpeed, &IMainFormEvents::OnAnyChange},
      {eUSegmentSize, &IMainFormEvents::OnAnyChange},
      {eDataToDisk, &IMainFormEvents::OnAnyChange},
      {eProxyServer, &IMainFormEvents::OnProxyChange},
      {eProxyPort, &IMainFormEvents::OnProxyChange},
      {eProxyUser, &IMainFormEvents::OnProxyChange},
      {eProxyPassword, &IMainFormEvents::OnProxyChange},
  };
  for (const auto& [edit, method] : edits) {
    // Unlike a box's clicked, textChanged also fires when code sets a different text, so filling
    // in the edits reaches the controller too. The textEdited signal below comes only from the
    // user's typing.
    connect(edit, &QLineEdit::textChanged, this,
            command(edit->objectName().toStdString() + "Change", method));
    // A refused value's balloon goes once the value is being corrected.
    connect(edit, &QLineEdit::textEdited, this, [this] { HideErrorHint(); });
  }
  // QComboBox::activated comes from the user's choice, even of the entry already current, and not
  // from setCurrentIndex.
  connect(cbSync, &QComboBox::activated, this, [this] {
    Deliver("cbSyncChange", [](IMainFormEvents& events) { events.OnAnyChange(); });
    if (!FDestroying) cbSync->update();
  });
  connect(cbLanguage, &QComboBox::activated, this, [this](int index) {
    // Each entry's data must hold its TLanguage pointer as a void*. An entry without data yields
    // nullptr, which OnLanguageChange takes as no choice.
    auto* language = static_cast<TLanguage*>(cbLanguage->itemData(index).value<void*>());
    Deliver("cbLanguageChange",
            [language](IMainFormEvents& events) { events.OnLanguageChange(language); });
  });
  lCheckForUpdates->OnClick =
      command("lCheckForUpdatesClick", &IMainFormEvents::OnCheckForUpdatesClick);
  lFeatures->OnClick = command("lFeaturesClick", &IMainFormEvents::OnFeaturesClick);
  lBlog->OnClick = command("lBlogClick", &IMainFormEvents::OnBlogClick);
  lHttp->OnClick = command("lHttpClick", &IMainFormEvents::OnSiteURLClick);
  // A picture and its label share one handler, and their index is the tag passed on: a click on
  // either at index 1 arrives as OnAppleClick(1), Android. mobileLabels therefore needs the order
  // of mobileButtons and at least as many entries.
  for (int tag = 0; tag < static_cast<int>(mobileButtons.size()); ++tag) {
    const auto click = [this, tag] {
      Deliver("wbAppleClick", [tag](IMainFormEvents& events) { events.OnAppleClick(tag); });
    };
    mobileButtons[tag]->OnClick = click;
    mobileLabels[tag]->OnClick = click;
    mobileButtons[tag]->OnMouseEnter = [this, tag] { OnMobileEnter(tag); };
  }
  // Follows the page change itself, so it runs whether the user or code switched to the About
  // page.
  connect(pcMain, &QTabWidget::currentChanged, this, [this] {
    if (pcMain->currentWidget() == tsAbout) OnAboutShow();
  });
  // Both actions have the window as parent, so Qt deletes them with it.
  auto* threadStat = new QAction(this);
  threadStat->setObjectName("actThreadStat");
  threadStat->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T));
  connect(threadStat, &QAction::triggered, this,
          command("actThreadStatExecute", &IMainFormEvents::OnOpenThreadsStats));
  auto* viewLog = new QAction(this);
  viewLog->setObjectName("actViewLog");
  connect(viewLog, &QAction::triggered, this,
          command("actViewLogExecute", &IMainFormEvents::OnOpenViewLog));
  // A shortcut works only once its action belongs to a widget; this makes Ctrl+Alt+T respond while
  // the window is active.
  addActions({threadStat, viewLog});
  // This installs event filters on the children the Advanced frame has at this moment, so a
  // control added to it later would not start the auto-collapse.
  ConnectGroupEvents();
}

// Only the button under the pointer shows its hover picture.
void TfMain::OnMobileEnter(int Tag) {
  for (int tag = 0; tag < static_cast<int>(mobileButtons.size()); ++tag) {
    // Entering button 2 sends a leave to 0, 1 and 3, whether or not they were hot, so no record of
    // the last hovered button is needed.
    if (tag != Tag) mobileButtons[tag]->SendMouseLeave();
  }
}

}  // namespace vexil
