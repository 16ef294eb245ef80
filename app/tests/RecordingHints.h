#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Notifications.h"

namespace vexil::test {

// The notices queued, as text and kind.
class TRecordingHints : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override {
    hints.emplace_back(item->Msg, item->HintType());
  }
  std::vector<std::pair<std::string, THintTypeEx>> hints;
};

}  // namespace vexil::test
