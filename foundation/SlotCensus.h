#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vexil {

// The slots that the program's start-up fills (seams, service slots,
// interface factories), by name, for as long as each lives, so that a test
// of the program's composition can name every one the start-up left empty.
// Any thread; the census outlives every slot that entered it.
class TSlotCensus {
 public:
  void Enter(const void* slot, const char* name, std::function<bool()> filled);
  void Leave(const void* slot);
  // The names of the living slots that are empty, sorted, each once.
  std::vector<std::string> Empty() const;
  // Every living slot's name and whether it is filled; a name that several
  // slots carry counts as filled only when each of them is.
  std::map<std::string, bool> States() const;

 private:
  struct TEntry {
    const void* slot;
    const char* name;
    std::function<bool()> filled;
  };
  mutable std::mutex lock_;
  std::vector<TEntry> entries_;
};

TSlotCensus& SlotCensus();

// A slot's entry in the census for the slot's life; one made without a name
// counts nothing (a slot that no start-up fills, such as a cache).
class TCensusEntry {
 public:
  TCensusEntry() = default;
  TCensusEntry(const void* slot, const char* name, std::function<bool()> filled);
  ~TCensusEntry();
  TCensusEntry(const TCensusEntry&) = delete;
  TCensusEntry& operator=(const TCensusEntry&) = delete;

 private:
  const void* slot_ = nullptr;
};

}  // namespace vexil
