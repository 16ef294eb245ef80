#include "foundation/MessageDialog.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/CaseFold.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/ServiceSlot.h"

namespace vexil {

namespace {

TServiceSlot<IDialogService> serviceSlot("DialogService");
std::atomic<bool> lastDontAskFlag{false};

void FillBlank(std::string& caption, const char* english) {
  if (caption.empty()) {
    caption = english;
  }
}

}  // namespace

void SetDialogService(std::shared_ptr<IDialogService> service) {
  serviceSlot.Set(std::move(service));
}

TDialogAnswer TUnattendedDialogs::RunDialog(const TMessageDialogRequest& request) {
  if (TLog* log = gLog.Get()) {
    log->AddText("Nobody to answer, left unanswered: " + request.caption + ": " + request.text,
                 "ShowMessageDialog");
  }
  return {};
}

std::vector<TDontShowList::TEntry>::const_iterator TDontShowList::FindEntry(
    const std::string& key) const {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&key](const TEntry& entry) { return entry.key == key; });
}

std::optional<int> TDontShowList::Find(const std::string& id) const {
  const std::string key = CaseFold(id);
  std::lock_guard guard(lock_);
  const auto found = FindEntry(key);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  return found->answer;
}

void TDontShowList::Add(const std::string& id, int answer) {
  TEntry entry{CaseFold(id), answer};
  std::lock_guard guard(lock_);
  entries_.push_back(std::move(entry));
}

bool TDontShowList::Remove(const std::string& id) {
  const std::string key = CaseFold(id);
  std::lock_guard guard(lock_);
  const auto found = FindEntry(key);
  if (found == entries_.end()) {
    return false;
  }
  entries_.erase(found);
  return true;
}

std::size_t TDontShowList::Count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

void TDontShowList::Clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

TDontShowList& DontShowList() {
  static TDontShowList list;
  return list;
}

int ShowMessageDialog(TMessageDialogRequest request, bool& DontAskFlag) {
  if (request.showDontAsk) {
    if (const auto stored = DontShowList().Find(request.dontAskID)) {
      return *stored;
    }
  }
  DontAskFlag = false;
  FillBlankCaptions(request);
  const auto dialogs = serviceSlot.Get();
  if (!dialogs) {
    return mrNone;
  }
  const TDialogAnswer answer = dialogs->RunDialog(request);
  DontAskFlag = request.showDontAsk && answer.dontAskChecked;
  if (DontAskFlag) {
    DontShowList().Add(request.dontAskID, answer.modalResult);
  }
  lastDontAskFlag = DontAskFlag;
  return answer.modalResult;
}

void FillBlankCaptions(TMessageDialogRequest& request) {
  if (!request.noBlankCaptions) return;
  FillBlank(request.ok, "OK");
  FillBlank(request.cancel, "Cancel");
  FillBlank(request.yes, "Yes");
  FillBlank(request.no, "No");
}

bool LastDontAskFlag() {
  return lastDontAskFlag.load();
}

}  // namespace vexil
