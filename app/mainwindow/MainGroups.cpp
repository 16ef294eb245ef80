// The collapsible groups: Advanced and Account on the Account page, which
// open only while the sync folder is linked and fold again when the pointer
// stays away; the accordion of the General page.
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/controls/CollapseMan.h"
#include "app/controls/CollapseWidget.h"
#include "app/controls/Image.h"
#include "app/controls/OneShotTimer.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainDesign.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "app/mainwindow/MainPictures.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"

namespace vexil {
namespace {

using namespace main_form;

bool IsLinked() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop && desktop->Linked();
}

// The controls of a group whose click switches it.
std::vector<QWidget*> SwitchControls(const auto& group) {
  return {group.title, group.button, group.shown, group.hidden};
}

// The arrow button points where a click takes the group.
void ShowGroupButton(TsPNGButton* button, bool open) {
  static const MainPictures::TButtonLooks kFold = MainPictures::GroupButton(false);
  static const MainPictures::TButtonLooks kUnfold = MainPictures::GroupButton(true);
  SetLooks(button, open ? kFold : kUnfold);
}

}  // namespace

std::function<QPoint()> TfMain::CursorSource = [] { return QCursor::pos(); };

void TfMain::ShowGroupPictures(TGroup& group, bool open) {
  group.shown->setVisible(open);
  group.hidden->setVisible(!open);
  ShowGroupButton(group.button, open);
}

void TfMain::AttachCollapseManagers() {
  cmAdvanced->Attach(gbAdvanced.control.get(), false, Bottom(bOpenRecycle) + 8,
                     kMainDesign.groupMinHeight);
  cmAdvanced->OnBeforeHide = [this](TCollapseMan&) {
    if (pcMain->currentWidget() == tsAccount) ShowGroupPictures(gbAdvanced, false);
  };
  cmAdvanced->OnBeforeShow = [this](TCollapseMan&) {
    if (pcMain->currentWidget() == tsAccount) ShowGroupPictures(gbAdvanced, true);
    gbAdvanced.frame->raise();
  };
  _cmAccount->OnBeforeShow = [this](TCollapseMan&) {
    // The names say what the picture shows next: the arrow that folds.
    gbAccount.hidden->show();
    gbAccount.shown->hide();
    ShowGroupButton(gbAccount.button, true);
    gbAccount.frame->raise();
    cmAdvanced->Hide();
  };
  _cmAccount->OnBeforeHide = [this](TCollapseMan&) {
    gbAccount.hidden->hide();
    gbAccount.shown->show();
    ShowGroupButton(gbAccount.button, false);
  };
  _cmGeneral->OnBeforeShow = [this](TCollapseMan&) { BeforeGeneralShows(gbGeneral); };
  _cmGeneral->OnBeforeHide = [this](TCollapseMan& man) {
    BeforeGeneralHides(gbGeneral, man, true);
  };
  _cmGeneral->OnHide = [this](TCollapseMan&) { GeneralHidden(); };
  _cmSync->OnBeforeShow = [this](TCollapseMan&) { BeforeGeneralShows(gbSync); };
  _cmSync->OnBeforeHide = [this](TCollapseMan& man) { BeforeGeneralHides(gbSync, man, false); };
  _cmSync->OnHide = [this](TCollapseMan&) { SyncHidden(); };
  _cmLanguage->OnBeforeShow = [this](TCollapseMan&) { BeforeGeneralShows(gbLanguage); };
  _cmLanguage->OnBeforeHide = [this](TCollapseMan& man) {
    BeforeGeneralHides(gbLanguage, man, false);
  };
}

TCollapseMan& TfMain::ManagerOf(const TGroup& group) const {
  if (&group == &gbAdvanced) return *cmAdvanced;
  if (&group == &gbAccount) return *_cmAccount;
  if (&group == &gbGeneral) return *_cmGeneral;
  if (&group == &gbSync) return *_cmSync;
  return *_cmLanguage;
}

void TfMain::ConnectGroupEvents() {
  for (TGroup* group : {&gbAdvanced, &gbAccount, &gbGeneral, &gbSync, &gbLanguage}) {
    const bool accountPage = group == &gbAdvanced || group == &gbAccount;
    const auto switchGroup = [this, group, accountPage] {
      if (FDestroying || (accountPage && !IsLinked())) return;
      ManagerOf(*group).Switch();
    };
    group->button->OnClick = switchGroup;
    for (QWidget* control : SwitchControls(*group)) {
      if (control != group->button) clickSwitches_[control] = switchGroup;
    }
    for (QWidget* control : SwitchControls(*group)) control->installEventFilter(this);
  }
  // The delete choice's caption also switches the Advanced group.
  clickSwitches_[lWhendeleted] = clickSwitches_[gbAdvanced.title];
  lWhendeleted->installEventFilter(this);
  // Leaving the Advanced group or any of its controls, or the Account group
  // or its button, starts the group's auto-collapse.
  gbAdvanced.frame->installEventFilter(this);
  for (QWidget* child : gbAdvanced.frame->findChildren<QWidget*>()) child->installEventFilter(this);
  gbAccount.frame->installEventFilter(this);
  tmrCollapse->OnTimer = [this] { AutoCollapse(gbAdvanced); };
  tcmAccount->OnTimer = [this] { AutoCollapse(gbAccount); };
}

// Where a press lands on a group's switch control, the release switches
// the group; the pointer leaving a group may start its auto-collapse.
bool TfMain::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget != nullptr && event->type() == QEvent::MouseButtonRelease && widget->isEnabled()) {
    if (const auto found = clickSwitches_.find(widget); found != clickSwitches_.end()) {
      found->second();
      return false;
    }
  }
  if (widget != nullptr && event->type() == QEvent::Leave) {
    if (widget == gbAdvanced.frame || widget->parentWidget() == gbAdvanced.frame) {
      StartAutoCollapse(gbAdvanced);
    } else if (widget == gbAccount.frame || widget == gbAccount.button) {
      StartAutoCollapse(gbAccount);
    }
  }
  return TSyncForm::eventFilter(watched, event);
}

bool TfMain::CursorOutside(const TGroup& group) const {
  const QPoint at = tsAccount->mapFromGlobal(CursorSource());
  return !group.frame->geometry().contains(at);
}

void TfMain::StartAutoCollapse(TGroup& group) {
  if (FDestroying) return;
  TOneShotTimer& timer = &group == &gbAdvanced ? *tmrCollapse : *tcmAccount;
  if (ManagerOf(group).isHidden() || !CursorOutside(group)) return;
  timer.Start();
}

void TfMain::AutoCollapse(TGroup& group) {
  if (FDestroying) return;
  TCollapseMan& man = ManagerOf(group);
  if (CursorOutside(group) && !man.isHidden()) man.Hide();
}

// The groups of the General page are stacked 1 pixel apart; the one about
// to open takes its full height, the others their folded height.
void TfMain::BeforeGeneralShows(TGroup& group) {
  TGroup* stack[3] = {&gbGeneral, &gbSync, &gbLanguage};
  for (TGroup* other : stack) {
    if (other != &group) ManagerOf(*other).Hide();
  }
  ShowGroupPictures(group, true);
  for (int i = 1; i < 3; ++i) {
    const TGroup& above = *stack[i - 1];
    const TCollapseMan& man = ManagerOf(above);
    const int height = &above == &group ? man.MaxHeight() : man.MinHeight();
    stack[i]->frame->move(stack[i]->frame->x(), above.frame->y() + height + 1);
  }
}

void TfMain::BeforeGeneralHides(TGroup& group, TCollapseMan& man, bool always) {
  if (always || (pcMain->currentWidget() == tsGeneral && man.isHidden())) {
    ShowGroupPictures(group, false);
  }
}

void TfMain::GeneralHidden() {
  gbSync.frame->move(gbSync.frame->x(), gbGeneral.frame->y() + _cmGeneral->MinHeight() + 1);
  const int sync = _cmSync->isHidden() ? _cmSync->MinHeight() : _cmSync->MaxHeight();
  gbLanguage.frame->move(gbLanguage.frame->x(), gbSync.frame->y() + sync + 1);
}

void TfMain::SyncHidden() {
  gbLanguage.frame->move(gbLanguage.frame->x(), gbSync.frame->y() + _cmSync->MinHeight() + 1);
}

void TfMain::AttachGroups(bool FirstTime) {
  if (FirstTime) {
    _cmGeneral->Attach(gbGeneral.control.get(), true, gbGeneral.frame->height() - 2,
                       kMainDesign.groupMinHeight);
    gbGeneral.shown->show();
    _cmLanguage->Attach(gbLanguage.control.get(), false, 65, kMainDesign.groupMinHeight);
    _cmSync->Attach(gbSync.control.get(), false, 85, kMainDesign.groupMinHeight);
    BeforeGeneralShows(gbGeneral);
  }
  _cmAccount->Attach(gbAccount.control.get(), false, lAccountType->y() + lAccount->height() + 8,
                     kMainDesign.groupMinHeight);
}

// The General group's manager again at the group's height, after its check
// boxes changed. A folded group keeps the height it opens to, and only an
// open one re-stacks the page.
void TfMain::AttachGeneralManager() {
  const bool shown = !_cmGeneral->isHidden();
  const int height = shown ? gbGeneral.frame->height() : _cmGeneral->MaxHeight();
  _cmGeneral->Attach(gbGeneral.control.get(), shown, height, kMainDesign.groupMinHeight);
  if (shown) BeforeGeneralShows(gbGeneral);
}

}  // namespace vexil
