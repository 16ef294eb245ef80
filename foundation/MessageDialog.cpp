#include "foundation/MessageDialog.h"

#include <utility>

#include "foundation/ServiceSlot.h"

namespace vexil {

namespace {

TServiceSlot<IDialogService> serviceSlot;

void FillBlank(std::string& caption, const char* english) {
  if (caption.empty()) {
    caption = english;
  }
}

}  // namespace

void SetDialogService(std::shared_ptr<IDialogService> service) {
  serviceSlot.Set(std::move(service));
}

std::optional<int> TDontShowList::Find(const std::string& id) const {
  std::lock_guard guard(lock_);
  const auto found = answers_.find(id);
  if (found == answers_.end()) {
    return std::nullopt;
  }
  return found->second;
}

void TDontShowList::Add(const std::string& id, int answer) {
  std::lock_guard guard(lock_);
  answers_[id] = answer;
}

bool TDontShowList::Remove(const std::string& id) {
  std::lock_guard guard(lock_);
  return answers_.erase(id) > 0;
}

void TDontShowList::Clear() {
  std::lock_guard guard(lock_);
  answers_.clear();
}

TDontShowList& DontShowList() {
  static TDontShowList list;
  return list;
}

int ShowMessageDialog(TMessageDialogRequest request, bool& DontAskFlag) {
  DontAskFlag = false;
  if (request.showDontAsk) {
    if (const auto stored = DontShowList().Find(request.dontAskID)) {
      return *stored;
    }
  }
  if (request.noBlankCaptions) {
    FillBlank(request.ok, "OK");
    FillBlank(request.cancel, "Cancel");
    FillBlank(request.yes, "Yes");
    FillBlank(request.no, "No");
  }
  const auto dialogs = serviceSlot.Get();
  if (!dialogs) {
    return mrNone;
  }
  const TDialogAnswer answer = dialogs->RunDialog(request);
  DontAskFlag = request.showDontAsk && answer.dontAskChecked;
  if (DontAskFlag) {
    DontShowList().Add(request.dontAskID, answer.modalResult);
  }
  return answer.modalResult;
}

}  // namespace vexil
