// A stand-in of a client that hangs: it listens as the main window "TfMain"
// and takes every message, WM_CLOSE among them, without ending. The setup's
// tests stop it the hard way.
#include "platform/MessageBus.h"
#include "platform/WindowEndpoint.h"

int main() {
  vexil::MessageLoop loop;
  const vexil::WindowHandle window =
      vexil::Bus().CreateWindow(loop, [](vexil::Message&) { return vexil::LResult{0}; });
  const auto endpoint = vexil::WindowEndpoint::Listen("TfMain", window, "Vexil");
  if (!endpoint) {
    return 1;
  }
  loop.Run();
  return 0;
}
