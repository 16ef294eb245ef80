#pragma once

#include <functional>

#include "app/controller/MainMessageHandler.h"
#include "platform/MessageBus.h"
#include "platform/SystemMessages.h"

namespace vexil {

// The main window's message map: turns each message the window handles into
// one call of the handler, with its parameters read as the message defines
// them, and does nothing else. Main thread (the window's procedure).
// Numbers it does not handle get the default handling (answer 0); a message
// whose payload is of another type than its number carries is logged and
// dropped. Owns nothing; the handler outlives the map.
class TMainMessageMap {
 public:
  // `postQuit` ends the message loop when the window is destroyed or its
  // close is allowed.
  TMainMessageMap(IMainMessageHandler& handler, std::function<void()> postQuit);

  // The window's answer to the message.
  LResult Dispatch(Message& message);

 private:
  void DispatchRegistered(const Message& message);

  IMainMessageHandler& handler_;
  std::function<void()> postQuit_;
};

}  // namespace vexil
