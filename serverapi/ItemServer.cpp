/*
 * Holds the installed item operations in one slot; a caller's shared_ptr keeps its set alive even
 * after SetItemServer installs another.
 */
#include "serverapi/ItemServer.h"

#include "foundation/Exceptions.h"
#include "foundation/ServiceSlot.h"

namespace vexil {
namespace {
TServiceSlot<IItemServer> serverSlot("ItemServer");
}  // namespace

void SetItemServer(std::shared_ptr<IItemServer> server) {
  serverSlot.Set(std::move(server));
}

std::shared_ptr<IItemServer> ItemServer() {
  auto server = serverSlot.Get();
  if (!server) throw TMyException("No server operations for items");
  return server;
}

}  // namespace vexil
