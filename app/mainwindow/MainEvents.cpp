// The control events of the main window: each calls one method of the main
// controller, which changes the window only through IMainForm.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controller/MainController.h"
#include "app/controls/CollapseMan.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/controls/WebLabel.h"
#include "app/mainwindow/Main.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"

namespace vexil {
namespace {

using TCommand = void (TMainController::*)();

}  // namespace

void TfMain::Deliver(const std::string& context, const std::function<void()>& call) {
  if (FDestroying || !MainControllerExists()) return;
  try {
    call();
  } catch (...) {
    LogCaught("TfMain." + context);
  }
}

void TfMain::ConnectEvents() {
  const auto command = [this](std::string context, TCommand method) {
    return
        [this, context, method] { Deliver(context, [method] { (MainController().*method)(); }); };
  };
  for (int tag = 0; tag < kPageCount; ++tag) {
    pageButtons[tag]->OnClick = [this, tag] { OnPageButtonClick(tag); };
  }
  tbExpandFreeSpace->OnClick =
      command("tbExpandFreeSpaceClick", &TMainController::OnExpandFreeSpaceClick);
  lUnlink->OnClick = command("lUnlinkClick", &TMainController::OnUnlinkClick);
  lUpgradeToGet100->OnClick = command("lUpgradeToGet100Click", &TMainController::OnGetPremiumClick);
  const char* statusContexts[4] = {"lUploadStatusClick", "lDownloadStatusClick",
                                   "lOtherStatusClick", "lErrorStatusClick"};
  for (std::size_t i = 0; i < statusLines.size(); ++i) {
    statusLines[i].label->OnClick = command(statusContexts[i], statusLines[i].click);
  }
  lHistory->OnClick = command("lHistoryClick", &TMainController::OnHistoryClick);
  lViewLog->OnClick = command("lViewLogClick", &TMainController::OnViewLogClick);
  connect(bChange, &QPushButton::clicked, this, [this] {
    cmAdvanced->Hide();
    Deliver("bChangeClick", [] { MainController().OnChangeClick(); });
  });
  connect(bSelectFolders, &QPushButton::clicked, this, [this] {
    cmAdvanced->Hide();
    Deliver("bSelectFoldersClick", [] { MainController().OnSelectFoldersClick(); });
  });
  connect(bOpenRecycle, &QPushButton::clicked, this,
          command("bOpenRecycleClick", &TMainController::OnOpenRecycleClick));
  wlChangePassword->OnClick = [this] {
    Deliver("wlChangePasswordClick", [] { MainController().OnChangePasswordClick(); });
    if (!FDestroying) pcMain->update();
  };
  connect(bOk, &QPushButton::clicked, this, command("bOkClick", &TMainController::OnOkClick));
  connect(bCancel, &QPushButton::clicked, this,
          command("bCancelClick", &TMainController::OnCancelClick));
  connect(bApply, &QPushButton::clicked, this,
          command("bApplyClick", &TMainController::OnApplyClick));

  const std::pair<QCheckBox*, TCommand> boxes[] = {
      {cbShowBalloonHint, &TMainController::OnAnyChange},
      {cbRunOnWinStartup, &TMainController::OnAnyChange},
      {cbOpenFolderOnStartup, &TMainController::OnAnyChange},
      {cbUseSSL, &TMainController::OnUseSSLClick},
      {cbUseProxy, &TMainController::OnUseProxyClick},
      {cbAuthenticate, &TMainController::OnAuthenticateClick},
      {cbUToLimitSpeed, &TMainController::OnUToLimitSpeedClick},
      {cbDToLimitSpeed, &TMainController::OnDToLimitSpeedClick},
      {cbUseIESettings, &TMainController::OnProxyChange},
      {cbHandleScreenshots, &TMainController::OnHandleScreenshotsClick},
  };
  for (const auto& [box, method] : boxes) {
    connect(box, &QCheckBox::clicked, this,
            command(box->objectName().toStdString() + "Click", method));
  }
  const std::pair<QLineEdit*, TCommand> edits[] = {
      {eUMaxSpeed, &TMainController::OnAnyChange},
      {eDMaxSpeed, &TMainController::OnAnyChange},
      {eUSegmentSize, &TMainController::OnAnyChange},
      {eDataToDisk, &TMainController::OnAnyChange},
      {eProxyServer, &TMainController::OnProxyChange},
      {eProxyPort, &TMainController::OnProxyChange},
      {eProxyUser, &TMainController::OnProxyChange},
      {eProxyPassword, &TMainController::OnProxyChange},
  };
  for (const auto& [edit, method] : edits) {
    connect(edit, &QLineEdit::textChanged, this,
            command(edit->objectName().toStdString() + "Change", method));
  }
  connect(cbSync, &QComboBox::activated, this, [this] {
    Deliver("cbSyncChange", [] { MainController().OnAnyChange(); });
    if (!FDestroying) cbSync->update();
  });
  connect(cbLanguage, &QComboBox::activated, this, [this](int index) {
    auto* language = static_cast<TLanguage*>(cbLanguage->itemData(index).value<void*>());
    Deliver("cbLanguageChange", [language] { MainController().OnLanguageChange(language); });
  });
  lCheckForUpdates->OnClick =
      command("lCheckForUpdatesClick", &TMainController::OnCheckForUpdatesClick);
  lFeatures->OnClick = command("lFeaturesClick", &TMainController::OnFeaturesClick);
  lBlog->OnClick = command("lBlogClick", &TMainController::OnBlogClick);
  lHttp->OnClick = command("lHttpClick", &TMainController::OnSiteURLClick);
  for (int tag = 0; tag < static_cast<int>(mobileButtons.size()); ++tag) {
    const auto click = [this, tag] {
      Deliver("wbAppleClick", [tag] { MainController().OnAppleClick(tag); });
    };
    mobileButtons[tag]->OnClick = click;
    mobileLabels[tag]->OnClick = click;
    mobileButtons[tag]->OnMouseEnter = [this, tag] { OnMobileEnter(tag); };
  }
  connect(pcMain, &QTabWidget::currentChanged, this, [this] {
    if (pcMain->currentWidget() == tsAbout) OnAboutShow();
  });
  auto* threadStat = new QAction(this);
  threadStat->setObjectName("actThreadStat");
  connect(threadStat, &QAction::triggered, this,
          command("actThreadStatExecute", &TMainController::OnOpenThreadsStats));
  auto* viewLog = new QAction(this);
  viewLog->setObjectName("actViewLog");
  connect(viewLog, &QAction::triggered, this,
          command("actViewLogExecute", &TMainController::OnOpenViewLog));
  addActions({threadStat, viewLog});
  ConnectGroupEvents();
}

// Only the button under the pointer shows its hover picture.
void TfMain::OnMobileEnter(int Tag) {
  for (int tag = 0; tag < static_cast<int>(mobileButtons.size()); ++tag) {
    if (tag != Tag) mobileButtons[tag]->SendMouseLeave();
  }
}

}  // namespace vexil
