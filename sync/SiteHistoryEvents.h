#pragma once

#include <cstdint>
#include <memory>

#include "model/MyItem.h"
#include "serverapi/MyWeb.h"

namespace vexil {

// The web object of the history calls for one check: the one the sync
// controller reserves for them, else one of the pool. Raises TExitException
// when the program stops.
class THistoryWeb {
 public:
  THistoryWeb();
  TMyWeb* get() const { return reserved_ ? reserved_.get() : pooled_.GetInstance(); }
  TMyWeb* operator->() const { return get(); }

 private:
  std::shared_ptr<TMyWeb> reserved_;
  IMyWeb pooled_;
};

// The stored history events of every computer, checked before a sync
// folder's history check applies them. Both catch and log their failures
// under "TSyncFolder.<operation>" and never raise, but the TEmptyException of
// a stopping program.

// Deletes the stored events that later events of the same item make
// pointless, one item's events per transaction.
void RemoveMultiplyEvents();
// Fetches the server's descriptions of the items the stored events of other
// computers name, at most 100 ids of each kind per call, into the cache
// GetItemInfoCached reads.
void GetItemInfoMultiBase();

// The server's description of an item named by a history event: the row
// that GetItemInfoMultiBase cached, else asked of the server (through `web`,
// or a web object of the pool when nil). isError is the server call's error
// flag (false for a cached row); nil with isError false means the server
// does not know the item. Any thread; raises what the server call raises.
TOwnedRef<TMyItem> GetItemInfoCached(bool isFile, bool& isError, TMyWeb* web, std::int64_t id);

}  // namespace vexil
