/*
 * Gives C callers a broadcast by message name, registering the name on each call.
 */
#include "platform/ProgramEntries.h"

#include "platform/MessageBus.h"

extern "C" int VexilBroadcastRegisteredMessage(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  vexil::MessageBus& bus = vexil::Bus();
  return bus.BroadcastMessage(bus.RegisterWindowMessage(name), 0, 0);
}
