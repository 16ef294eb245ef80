#include "app/controller/FormEvents.h"

namespace vexil {
namespace {

// Made with the program, so that the start-up's census counts it.
Seam<std::function<void(const std::string& label)>> gFormOpenedEvent{"TGALog.SendFormEvent"};

}  // namespace

Seam<std::function<void(const std::string& label)>>& FormOpenedEvent() {
  return gFormOpenedEvent;
}

void SendFormEvent(const std::string& label) {
  if (const auto send = gFormOpenedEvent.Get()) send(label);
}

}  // namespace vexil
