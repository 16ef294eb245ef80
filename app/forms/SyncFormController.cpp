/*
 * Links controllers to the windows they create. CreateSyncForm looks up a maker by class name and
 * runs it with the controller as creator; the window calls AttachForm while it is built and
 * DetachForm when it goes. FSyncForm holds that link atomically, so other threads can read it.
 * SetCreator offers a second way, leaving a controller for the next window to take.
 */
#include "app/forms/SyncFormController.h"

#include <utility>

namespace vexil {
namespace {

ISyncFormController* g_pendingCreator = nullptr;

}  // namespace

std::mutex& TSyncFormClasses::Lock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, TSyncFormMaker>& TSyncFormClasses::Table() {
  static std::map<std::string, TSyncFormMaker> table;
  return table;
}

void TSyncFormClasses::Register(const std::string& className, TSyncFormMaker maker) {
  std::lock_guard guard(Lock());
  Table()[className] = std::move(maker);
}

TSyncFormMaker TSyncFormClasses::Find(const std::string& className) {
  std::lock_guard guard(Lock());
  const auto found = Table().find(className);
  // Returns a copy, so the maker runs after the lock is released.
  return found == Table().end() ? TSyncFormMaker() : found->second;
}

TSyncFormController::~TSyncFormController() {
  // The window drops its pointer, so its own end later makes no call on this freed controller.
  if (ISyncForm* form = FSyncForm.exchange(nullptr)) form->ForgetController(this);
}

ISyncForm* TSyncFormController::CreateSyncForm() {
  const std::string className = GetFormClass();
  const TSyncFormMaker maker = TSyncFormClasses::Find(className);
  if (!maker) throw EInvalidCast("Invalid class typecast: " + className);
  ISyncForm* form = maker(this);
  if (form == nullptr) throw EInvalidCast("Invalid class typecast: " + className);
  return form;
}

void TSyncFormController::AttachForm(ISyncForm* AForm) {
  FSyncForm = AForm;
}

void TSyncFormController::DetachForm(ISyncForm* /*AForm*/) {
  FSyncForm = nullptr;
}

ISyncForm* TSyncFormController::CurrentSyncForm() {
  return FSyncForm.load();
}

WindowHandle TSyncFormController::FormHandle() {
  ISyncForm* form = CurrentSyncForm();
  return form == nullptr ? 0 : form->GetHandle();
}

bool TSyncFormController::FormVisible() {
  ISyncForm* form = CurrentSyncForm();
  return form != nullptr && form->IsFormVisible();
}

void SetCreator(ISyncFormController* AController) {
  g_pendingCreator = AController;
}

ISyncFormController* TakePendingCreator() {
  // Clears as it reads: a second call gives nullptr until SetCreator runs again.
  return std::exchange(g_pendingCreator, nullptr);
}

}  // namespace vexil
