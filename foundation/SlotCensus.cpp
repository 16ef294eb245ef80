#include "foundation/SlotCensus.h"

#include <algorithm>
#include <utility>

namespace vexil {

void TSlotCensus::Enter(const void* slot, const char* name, std::function<bool()> filled) {
  std::lock_guard guard(lock_);
  entries_.push_back({slot, name, std::move(filled)});
}

void TSlotCensus::Leave(const void* slot) {
  std::lock_guard guard(lock_);
  std::erase_if(entries_, [slot](const TEntry& entry) { return entry.slot == slot; });
}

std::vector<std::string> TSlotCensus::Empty() const {
  std::vector<std::string> names;
  for (const auto& [name, filled] : States()) {
    if (!filled) names.push_back(name);
  }
  return names;
}

// Asked under the lock, so that no slot leaves while it is asked.
std::map<std::string, bool> TSlotCensus::States() const {
  std::map<std::string, bool> states;
  std::lock_guard guard(lock_);
  for (const TEntry& entry : entries_) {
    const bool filled = entry.filled();
    const auto [at, added] = states.emplace(entry.name, filled);
    if (!added) at->second = at->second && filled;
  }
  return states;
}

// Never destroyed: slots held by globals leave it during the program's exit,
// whatever the order the globals go in.
TSlotCensus& SlotCensus() {
  static TSlotCensus* const census = new TSlotCensus;
  return *census;
}

TCensusEntry::TCensusEntry(const void* slot, const char* name, std::function<bool()> filled)
    : slot_(slot) {
  SlotCensus().Enter(slot, name, std::move(filled));
}

TCensusEntry::~TCensusEntry() {
  if (slot_ != nullptr) SlotCensus().Leave(slot_);
}

}  // namespace vexil
