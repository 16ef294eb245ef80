/*
 * Carries a window from construction to destruction and keeps it and its controller in step.
 * Attaching happens in the constructor, the creation hooks run afterwards, and
 * DestroyNotification, reached from Free or a caFree close, runs OnDestroy and detaches. Showing
 * and hiding pass through setVisible, which calls the window's handlers before Qt acts. A modal
 * showing runs a nested event loop that Close and SetModalResult end through FModalLoop.
 */
#include "app/forms/SyncForm.h"

#include <QCloseEvent>
#include <QEventLoop>

#include <utility>

#include "foundation/WindowMessages.h"

namespace vexil {
namespace {

constexpr int kModalCancel = 2;

}  // namespace

TSyncForm::TSyncForm() : TSyncForm(TakePendingCreator()) {}

TSyncForm::TSyncForm(ISyncFormController* Controller) {
  FSyncFormState = TSyncFormState::sfsCreating;
  SetController(Controller);
  FSyncFormState = TSyncFormState::sfsCreated;
}

TSyncForm::~TSyncForm() {
  // Closed first because the bus window's handler captures this object.
  CloseMessages();
  // A window that failed to build, or that the application frees at exit,
  // never leaves its controller pointing at it.
  if (!FDestroyed) SetController(nullptr);
  FSyncFormState = TSyncFormState::sfsClosed;
}

void TSyncForm::CreateNotification() {
  try {
    OnCreate();
    InitForm();
    SetControls();
    SetTranslation();
  } catch (...) {
    SetController(nullptr);
    // Nothing touches the object after this; the rethrow tells the caller of Make, who gets no
    // pointer to free.
    delete this;
    throw;
  }
}

void TSyncForm::DestroyNotification() {
  if (FDestroyed) return;
  // Set before OnDestroy, so a call from within that handler returns at once.
  FDestroyed = true;
  OnDestroy();
  SetController(nullptr);
}

void TSyncForm::Free() {
  DestroyNotification();
  delete this;
}

void TSyncForm::SetController(ISyncFormController* Controller) {
  if (Controller == nullptr && FController != nullptr) FController->DetachForm(this);
  FController = Controller;
  if (FController != nullptr) FController->AttachForm(this);
}

void TSyncForm::ForgetController(ISyncFormController* AController) {
  if (FController == AController) FController = nullptr;
}

void TSyncForm::OpenMessages(std::function<LResult(Message&)> handler) {
  CloseMessages();
  FMessages = Bus().CreateWindow(MainLoop(), [this, handle = std::move(handler)](Message& message) {
    if (message.msg != WM_CHANGE_LANGUAGE) return handle ? handle(message) : LResult{0};
    ChangeLanguage();
    return LResult{0};
  });
  SetHandle(FMessages);
}

void TSyncForm::CloseMessages() {
  if (FMessages == 0) return;
  Bus().DestroyWindow(FMessages);
  // A handle set to something else in the meantime is kept.
  if (FHandle.load() == FMessages) SetHandle(0);
  FMessages = 0;
}

void TSyncForm::setVisible(bool visible) {
  // No change of visibility, so neither handler runs.
  if (visible == isVisible()) {
    QWidget::setVisible(visible);
    return;
  }
  // While this is set, SetVisible calls from OnShow or OnHide are dropped; a throwing handler
  // clears it too, or later calls would be ignored.
  FShowing = true;
  FSyncFormState = visible ? TSyncFormState::sfsShowing : TSyncFormState::sfsHiding;
  try {
    visible ? OnShow() : OnHide();
  } catch (...) {
    FShowing = false;
    throw;
  }
  QWidget::setVisible(visible);
  FShowing = false;
}

void TSyncForm::SetVisible(bool Value) {
  if (FShowing) return;
  setVisible(Value);
}

bool TSyncForm::IsFormVisible() {
  return isVisible();
}

WindowHandle TSyncForm::GetHandle() {
  return FHandle.load();
}

void TSyncForm::Show() {
  QWidget::show();
}

void TSyncForm::Hide() {
  QWidget::hide();
}

void TSyncForm::Close() {
  // A modal showing ends through its loop, so OnClose is not asked here.
  if (FModalLoop != nullptr) {
    FModalResult = kModalCancel;
    FModalLoop->quit();
    return;
  }
  QWidget::close();
}

void TSyncForm::SetModalResult(int Value) {
  FModalResult = Value;
  if (Value != 0 && FModalLoop != nullptr) FModalLoop->quit();
}

int TSyncForm::ShowModal() {
  QEventLoop loop;
  FModalLoop = &loop;
  FModalResult = 0;
  setWindowModality(Qt::ApplicationModal);
  QWidget::show();
  loop.exec();
  FModalLoop = nullptr;
  QWidget::hide();
  return FModalResult;
}

void TSyncForm::closeEvent(QCloseEvent* event) {
  switch (OnClose()) {
    case caNone:
      event->ignore();
      return;
    case caFree:
      event->accept();
      DestroyNotification();
      // Deferred, since Qt is still working with the widget during its close event.
      deleteLater();
      return;
    case caHide:
    case caMinimize:
      event->accept();
      return;
  }
}

}  // namespace vexil
