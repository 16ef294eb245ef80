#pragma once

#include <memory>
#include <string>

#include "app/forms/SyncFormController.h"
#include "foundation/InterfaceController.h"

namespace vexil {

// The shared pieces of the controllers made one per window (a new one for
// each window the program opens, freed with it). Main thread.

// The window closes: it is freed, and its controller forgets it and notes
// that it closed, so that the work still running for it stops before it
// reaches the window.
template <class TClosedFlag, class TForm>
void ForgetClosingForm(TCloseAction& Action, TClosedFlag& Closed, TForm*& Form) {
  Action = caFree;
  Closed = true;
  Form = nullptr;
}

}  // namespace vexil
